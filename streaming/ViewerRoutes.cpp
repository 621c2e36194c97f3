#include "streaming/ViewerRoutes.h"

#include "streaming/ViewerHost.h"
#include "streaming/ViewerPage.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

namespace verrin {

namespace {

using Response = StreamServer::Response;

const QString plainText = u"text/plain; charset=utf-8"_qs;

// The viewer page keeps the access token in the browser's storage: another
// site that framed it could lead the user to click into a window they
// cannot see, so no page may frame it.
const QMap<QString, QString> unframed{
    {u"Content-Security-Policy"_qs, u"frame-ancestors 'none'"_qs},
    {u"X-Frame-Options"_qs, u"DENY"_qs},
};

Response empty(int status)
{
    return {status, plainText, {}, {}};
}

// One JSON value as text: a string escaped as JSON needs, a number, a
// Boolean or null.
QByteArray jsonText(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

QJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}  // namespace

ViewerRoutes::ViewerRoutes(QString token, ViewerHost& host)
    : m_token(std::move(token))
    , m_host(host)
{
}

Response ViewerRoutes::answer(const HTTPRequest& request)
{
    const bool get = request.method == u"GET";
    const QString& path = request.path;
    if (get && (path == u"/" || path == u"/index.html"))
        return {200, u"text/html; charset=utf-8"_qs, viewerPage(), unframed};
    if (get && path == u"/manifest.webmanifest") {
        const std::optional<QString> token = carriesToken(request, m_token) ? std::optional(m_token) : std::nullopt;
        return {200, u"application/manifest+json"_qs, webManifest(m_host.appName(), token), {}};
    }
    if (get && path == u"/icon.png")
        return icon();

    const bool guarded = (get && (path == u"/snapshot.png" || path == u"/state"))
        || (request.method == u"POST" && path == u"/input");
    if (!guarded)
        return {404, plainText, "not found", {}};
    if (!carriesToken(request, m_token))
        return empty(403);
    if (path == u"/snapshot.png") {
        const std::optional<QByteArray> snapshot = m_host.snapshotPNG();
        return snapshot ? Response{200, u"image/png"_qs, *snapshot, {}} : empty(503);
    }
    if (path == u"/state")
        return state();
    const std::optional<InputMessage> message = decodeInputMessage(request.body);
    return message && m_host.inject(*message) ? empty(204) : empty(400);
}

Response ViewerRoutes::icon()
{
    if (!m_iconPNG)
        m_iconPNG = iconPNG(m_host.appIcon());
    return {200, u"image/png"_qs, *m_iconPNG, {}};
}

Response ViewerRoutes::state() const
{
    // Written by hand: the keys keep this order, which a JSON object would sort.
    const std::optional<ViewerHost::Window> window = m_host.streamedWindow();
    const QByteArray body = "{\"app\":" + jsonText(m_host.appName())
        + ",\"window\":" + jsonText(optionalText(window ? std::optional(window->title) : std::nullopt))
        + ",\"w\":" + jsonText(window ? window->width : 0) + ",\"h\":" + jsonText(window ? window->height : 0)
        + ",\"clients\":" + jsonText(m_host.viewerCount()) + ",\"active\":" + jsonText(m_host.isActive())
        + ",\"keyWindow\":" + jsonText(optionalText(m_host.activeWindowTitle()))
        + ",\"firstResponder\":" + jsonText(optionalText(window ? window->focusClass : std::nullopt)) + "}";
    return {200, u"application/json"_qs, body, {}};
}

QByteArray webManifest(const QString& appName, const std::optional<QString>& token)
{
    // Double quotes are taken out of the name; the rest is escaped as JSON
    // needs (nothing at all for an ordinary name).
    const QString name = QString(appName).remove(u'"');
    const QString start = token ? u"/?k="_qs + *token : u"/"_qs;
    return "{\"name\":" + jsonText(name + u" \u00B7 Pantile"_qs) + ",\"short_name\":" + jsonText(name)
        + ",\"start_url\":" + jsonText(start) + ",\"display\":\"fullscreen\",\n \"background_color\":\"#000000\","
        + "\"theme_color\":\"#000000\",\"icons\":[{\"src\":\"/icon.png\",\"sizes\":\"512x512\",\"type\":\"image/png\"}]}";
}

QByteArray iconPNG(const QIcon& icon)
{
    constexpr int side = 512;
    QImage image(side, side, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

}  // namespace verrin
