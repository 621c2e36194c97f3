#include "QuilletEditor/surface/PictureLoader.h"

#include "base/PictureFormats.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace verrin {

PictureLoader::PictureLoader(QObject* parent) : QObject(parent) {}

QNetworkAccessManager* PictureLoader::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

std::optional<QImage> PictureLoader::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!isWebPictureFormat(reader.format()))
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void PictureLoader::load(const URL& address, const std::optional<URL>& page, Loaded loaded)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    if (scheme == u"file") {
        // Only a page on this computer may show this computer's pictures.
        const bool localPage = page && page->scheme && page->scheme->compare(u"file", Qt::CaseInsensitive) == 0;
        QFile file(toQUrl(address).toLocalFile());
        std::optional<QImage> image;
        if (localPage && file.open(QIODevice::ReadOnly) && file.size() <= maxBytes)
            image = decode(file.read(maxBytes));
        // Answered on a later turn, as a network load would be.
        QTimer::singleShot(0, this, [loaded = std::move(loaded), image] { loaded(image); });
        return;
    }
    if (scheme != u"http" && scheme != u"https") {
        QTimer::singleShot(0, this, [loaded = std::move(loaded)] { loaded(std::nullopt); });
        return;
    }
    QNetworkRequest request(toQUrl(address));
    request.setTransferTimeout(transferTimeoutMs);
    // Never from https to http, and never to this computer's files.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network()->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, loaded = std::move(loaded)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            loaded(std::nullopt);
            return;
        }
        loaded(decode(reply->readAll()));
    });
}

}  // namespace verrin
