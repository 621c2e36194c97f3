/*
 * Fetches a picture and re-encodes it as a small PNG. fetchPNG does the network part where it is
 * called and then hands the received bytes to pngThumbnail on a pool thread, so decoding does not
 * block the caller's event loop. Both report failure as an empty optional, without a reason.
 */
#include "Verrin/sharing/SharedPicture.h"

#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/fetching/RedirectGuard.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "base/PictureFormats.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <stop_token>

namespace verrin {

// `url` is copied into the coroutine, but `session` is a reference and has to outlive the task.
QCoro::Task<std::optional<QByteArray>> SharedPicture::fetchPNG(
    URL url, PageSession& session, std::chrono::milliseconds timeout)
{
    const QString scheme = url.scheme.value_or(QString()).toLower();
    if (scheme != u"http" && scheme != u"https")
        co_return std::nullopt;

    // `expired` is declared before the timer and so destroyed after it; the timer's lambda can't
    // run once the source it refers to is gone.
    std::stop_source expired;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&expired] { expired.request_stop(); });
    timer.start(timeout);

    QNetworkRequest request(toQUrl(url));
    // Manual on both attributes keeps Qt from adding stored cookies to the request and from
    // storing those of the answer.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const PageSession::BodyLimit limit = [](const QByteArray&) { return maxBodyBytes; };
    QByteArray body;
    try {
        const HTTPAnswer answer = co_await session.fetch(
            request, PageSession::CachePolicy::protocol, RedirectGuard::shared(), limit, expired.get_token());
        // Other successes are refused too: a 206, for instance, may carry just part of the
        // picture.
        if (answer.response.status != 200)
            co_return std::nullopt;
        body = answer.body;
    } catch (const RequestError&) {
        co_return std::nullopt;
    }
    // The decoder's bound is process-wide: raised here, on the GUI thread,
    // never lowered below what the page pictures use.
    if (QImageReader::allocationLimit() < decoderAllocationLimit)
        QImageReader::setAllocationLimit(decoderAllocationLimit);
    QFuture<std::optional<QByteArray>> making = QtConcurrent::run(pngThumbnail, body, thumbnailSide);
    std::optional<QByteArray> png = co_await making;
    co_return png;
}

std::optional<QByteArray> pngThumbnail(const QByteArray& data, int longestSide)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is decided from the bytes, so the check below judges what the data really holds.
    reader.setDecideFormatFromContent(true);
    if (!isWebPictureFormat(reader.format()))
        return std::nullopt;
    // The size as the header gives it, before any pixel is read.
    const QSize stored = reader.size();
    // An unknown size is reported as -1 by -1 and ends here. The product is taken in 64 bits
    // because 70000 by 70000 would overflow an int. 8000 by 6000 is 48,000,000 pixels and passes;
    // at 4 bytes a pixel the limit of 50,000,000 needs about 191 MiB, which fits
    // decoderAllocationLimit.
    if (stored.width() < 1 || stored.height() < 1
        || qint64(stored.width()) * stored.height() > SharedPicture::maxSourcePixels)
        return std::nullopt;
    // Scaled as stored; turning it upright afterwards keeps the longer side.
    if (stored.width() > longestSide || stored.height() > longestSide)
        reader.setScaledSize(stored.scaled(longestSide, longestSide, Qt::KeepAspectRatio));
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;

    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

}  // namespace verrin
