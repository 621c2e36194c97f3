/*
 * Builds, reads and compares the values of fill and stroke. The private parse() tries the keywords
 * first, then a url() reference, and hands whatever is left to RGBA::parse. The id and fallback of
 * a reference sit in a const Server behind a shared_ptr, which copies of a Paint share.
 */
#include "svg/Paint.h"

#include "svg/Transform.h"
#include "svg/Words.h"

#include <utility>

namespace verrin::svg {

Paint Paint::color(RGBA color)
{
    Paint paint(Kind::color);
    paint.m_color = color;
    return paint;
}

Paint Paint::server(QString id, std::optional<Paint> fallback)
{
    Paint paint(Kind::server);
    paint.m_server = std::make_shared<const Server>(Server{std::move(id), std::move(fallback)});
    return paint;
}

const QString& Paint::serverID() const
{
    // A reference is returned, so a paint without a Server needs an object that outlives the call.
    static const QString none;
    return m_server ? m_server->id : none;
}

const std::optional<Paint>& Paint::fallback() const
{
    static const std::optional<Paint> none;
    return m_server ? m_server->fallback : none;
}

std::optional<Paint> Paint::parse(QStringView text)
{
    return parse(text, 0);
}

std::optional<Paint> Paint::parse(QStringView text, int depth)
{
    text = text.trimmed();
    if (text == u"none")
        return none();
    if (text.size() == 12 && text.compare(u"currentcolor", Qt::CaseInsensitive) == 0)
        return currentColor();
    if (text == u"context-fill")
        return contextFill();
    if (text == u"context-stroke")
        return contextStroke();
    if (text.startsWith(u"url(")) {
        const qsizetype close = text.indexOf(u')');
        if (close < 0)
            return std::nullopt;
        std::optional<QString> id = urlReferenceID(text.sliced(4, close - 4));
        if (!id)
            return std::nullopt;
        // For "url(#a) red" close is 6, the id is read from "#a" and the rest is "red". A rest
        // that cannot be read, or that is itself a url(), leaves the fallback empty; the server is
        // still returned.
        const QStringView rest = trimmedBlanks(text.sliced(close + 1));
        std::optional<Paint> fallback;
        if (!rest.isEmpty() && !rest.startsWith(u"url(") && depth + 1 < maxFallbackDepth)
            fallback = parse(rest, depth + 1);
        return server(std::move(*id), std::move(fallback));
    }
    if (const std::optional<RGBA> rgba = RGBA::parse(text))
        return color(*rgba);
    return std::nullopt;
}

bool Paint::operator==(const Paint& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::color:
        return m_color == other.m_color;
    case Kind::server:
        // Contents are compared, not pointers, so two paints parsed separately can be equal.
        return serverID() == other.serverID() && fallback() == other.fallback();
    default:
        return true;
    }
}

}  // namespace verrin::svg
