/*
 * Turns a picture's address or bytes into a decoded image of limited size and hands it to the
 * callers waiting under the same key. A request is looked up among the kept pictures first, then
 * put on the key's waiting list, and only the first caller on that list starts work: the host's
 * loader, a file read, an HTTP fetch or the decoding of given bytes. The work run on other threads
 * holds its own data and touches neither the cache nor the waiting lists. Whatever the outcome,
 * finish() ends the load, stores a picture if there is one, and answers the whole list.
 */
#include "QuilletEditor/surface/PictureLoader.h"

#include "base/ReadRegularFile.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace verrin {

namespace {

qsizetype keptCost(const QImage& image)
{
    // Widened before multiplying. A picture of 3840 by 640 counts as 9,830,400 bytes, so six of
    // them come close to keptBytes.
    return 4 * qsizetype(image.width()) * image.height();
}

// What is kept of a picture: no more pixels than the editor shows.
std::optional<QImage> keptOf(const std::optional<QImage>& image)
{
    return image ? std::optional(PictureLoader::fitted(*image)) : std::nullopt;
}

}  // namespace

PictureLoader::PictureLoader(HostLoad host, QObject* parent) : QObject(parent), m_host(std::move(host))
{
    // The decoder's bound is process-wide: raised here, on the GUI thread,
    // and not by the decoding threads.
    if (QImageReader::allocationLimit() < pictureDecoderAllocationLimit)
        QImageReader::setAllocationLimit(pictureDecoderAllocationLimit);
}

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
    // The format comes from the content, not from a claimed type, and is checked before any pixel
    // is decoded.
    if (!isWebPictureFormat(reader.format()))
        return std::nullopt;
    const QSize size = reader.size();
    // The size is known before the pixels are decoded, so a picture too large is turned away
    // without allocating for it. The product needs 64 bits: 50,000 by 50,000 already overflows an
    // int.
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QImage PictureLoader::fitted(const QImage& image)
{
    // Pictures are never enlarged. One of 7000 by 7000 becomes 640 by 640, and one of 4000 by 500
    // becomes 3840 by 480.
    if (image.width() <= largestKept.width() && image.height() <= largestKept.height())
        return image;
    return image.scaled(largestKept, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool PictureLoader::refuses(const URL& address, const std::optional<URL>& page)
{
    // Only a page on this computer may show this computer's pictures.
    return address.hasScheme(u"file") && !(page && page->hasScheme(u"file"));
}

std::optional<QImage> PictureLoader::kept(const URL& address, const std::optional<URL>& page)
{
    // Checked before the lookup, or a file's picture kept for a local page would be handed to a
    // web page.
    if (refuses(address, page))
        return std::nullopt;
    return m_kept.find(address.toString());
}

void PictureLoader::load(const URL& address, const std::optional<URL>& page, Loaded loaded)
{
    if (refuses(address, page)) {
        answerLater(std::move(loaded), std::nullopt);
        return;
    }
    if (join(address.toString(), std::move(loaded)))
        start(address, page);
}

std::optional<QImage> PictureLoader::keptData(const QString& address, const QByteArray& data)
{
    return m_kept.find(keyOfData(address, data));
}

void PictureLoader::loadData(const QString& address, const QByteArray& data, Loaded decoded)
{
    const QString key = keyOfData(address, data);
    if (join(key, std::move(decoded)))
        finishOnWorker(key, [data] { return keptOf(decode(data)); });
}

QString PictureLoader::keyOfData(const QString& address, const QByteArray& data)
{
    // Never an address: those have no line breaks.
    return address + u'\n' + QString::number(data.size()) + u'\n' + QString::number(qHash(data));
}

void PictureLoader::answerLater(Loaded loaded, const std::optional<QImage>& image)
{
    // With this loader as the timer's context, the answer is dropped if the loader is destroyed
    // first.
    QTimer::singleShot(0, this, [loaded = std::move(loaded), image] { loaded(image); });
}

bool PictureLoader::join(const QString& key, Loaded loaded)
{
    if (std::optional<QImage> image = m_kept.find(key)) {
        answerLater(std::move(loaded), image);
        return false;
    }
    // A new key gets an empty list here, so a size of one after the push marks the first caller,
    // who must start the load. Later callers only wait.
    std::vector<Loaded>& waiting = m_waiting[key];
    waiting.push_back(std::move(loaded));
    return waiting.size() == 1;
}

void PictureLoader::start(const URL& address, const std::optional<URL>& page)
{
    const QString key = address.toString();
    if (m_host) {
        // The host may answer after the loader is gone.
        QPointer<PictureLoader> self(this);
        m_host(address, page, [self, key](std::optional<QImage> image) {
            if (!self)
                return;
            // The host's picture is as large as it came; scaled on a worker.
            self->finishOnWorker(key, [image = std::move(image)] { return keptOf(image); });
        });
        return;
    }
    if (address.hasScheme(u"file")) {
        finishOnWorker(key, [path = toQUrl(address).toLocalFile()]() -> std::optional<QImage> {
            const std::optional<QByteArray> bytes = readRegularFile(path, maxBytes);
            return keptOf(bytes ? decode(*bytes) : std::nullopt);
        });
        return;
    }
    if (address.hasScheme(u"http") || address.hasScheme(u"https")) {
        fetch(address);
        // Ends through finish() rather than answerLater(), because the caller is already on the
        // waiting list; left there, later loads of this address would join a load that never ends.
        return;
    }
    // Answered on a later turn, as any load is.
    QTimer::singleShot(0, this, [this, key] { finish(key, std::nullopt); });
}

void PictureLoader::fetch(const URL& address)
{
    QNetworkRequest request(toQUrl(address));
    request.setTransferTimeout(transferTimeoutMs);
    // Never from https to http, and never to this computer's files.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network()->get(request);
    // The total is -1 when the server gives no length, so the bytes received are checked too.
    // Aborting still emits finished, with an error, and the callers get none.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key = address.toString()] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            finish(key, std::nullopt);
            return;
        }
        finishOnWorker(key, [bytes = reply->readAll()] { return keptOf(decode(bytes)); });
    });
}

void PictureLoader::finishOnWorker(const QString& key, std::function<std::optional<QImage>()> work)
{
    // The watcher goes with the loader; work that outlives it ends unheard.
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    // Connected before the future is set, so that even work that ends at once is heard.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        finish(key, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void PictureLoader::finish(const QString& key, const std::optional<QImage>& image)
{
    // A failure is not kept, so the next load of the key tries again.
    if (image)
        m_kept.insert(key, *image, keptCost(*image));
    // A caller told may load again: it starts afresh rather than joining this list.
    const std::vector<Loaded> waiting = m_waiting.take(key);
    for (const Loaded& loaded : waiting)
        loaded(image);
}

}  // namespace verrin
