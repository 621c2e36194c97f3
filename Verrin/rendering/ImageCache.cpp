#include "Verrin/rendering/ImageCache.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/fetching/RedirectGuard.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "base/PictureFormats.h"
#include "base/ReadRegularFile.h"
#include "svg/DataAddress.h"
#include "svg/DrawingThreads.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace verrin {

namespace {

// QCache counts in whole units; one unit is a KiB of pixels.
constexpr qint64 costUnit = 1024;
// Bytes looked at for an SVG root element before a body is taken for no picture.
constexpr qsizetype svgSniffBytes = 4096;
// How long the waiters for one picture are told of it in one turn of the
// event loop before the rest wait for the next: a long page may show one
// picture thousands of times, and each waiter places its paragraph anew.
constexpr std::chrono::milliseconds deliveryBudget{2};
// Waiters told between two reads of the clock, which may be a system call.
constexpr std::size_t waitersPerClockRead = 16;

// Markup whose first bytes name an svg element: an XML declaration,
// comments or a doctype may come before it.
bool looksLikeSVG(const QByteArray& body)
{
    const QByteArray start = body.left(svgSniffBytes).trimmed();
    const qsizetype markup = start.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return start.mid(markup).startsWith('<') && start.contains("<svg");
}

std::optional<ImageCache::Picture> decodeSVG(const QByteArray& body, SVGImage::EmbeddedFonts fonts)
{
    std::shared_ptr<const SVGImage> vector = SVGImage::load(body, fonts);
    if (!vector)
        return std::nullopt;
    // Pages show an animated picture as it stands when its animations start.
    if (vector->isAnimated())
        vector = std::make_shared<const SVGImage>(vector->frame(0));
    std::optional<QImage> image = vector->render(ImageCache::vectorRasterScale);
    if (!image || vector->size().width() <= 0)
        return std::nullopt;
    image->setDevicePixelRatio(image->width() / vector->size().width());
    return ImageCache::Picture{std::move(*image), std::move(vector), nullptr, nullptr};
}

}  // namespace

ImageCache::ImageCache(PageSession& session, PageSession& tokenSession, SVGImage::EmbeddedFonts svgFonts)
    : m_session(&session), m_tokenSession(&tokenSession), m_svgFonts(svgFonts), m_cache(costLimit / costUnit)
{
    // The decoder's bound is process-wide, so it is set here and not by
    // the decoding threads.
    QImageReader::setAllocationLimit(decoderAllocationLimit);
}

ImageCache::~ImageCache()
{
    // Nothing is in flight for a cache that is gone.
    wakeWaiters();
}

ImageCache& ImageCache::shared()
{
    static ImageCache* cache = new ImageCache(PageSession::pageSession(), PageSession::tokenSession());
    return *cache;
}

qint64 ImageCache::cost(const QImage& image)
{
    return 4 * qint64(image.width()) * qint64(image.height());
}

qint64 ImageCache::cost(const Picture& picture)
{
    return cost(picture.image) + (picture.animation ? picture.animation->byteCount() : 0);
}

std::optional<int> ImageCache::shownWidth()
{
    std::optional<int> widest;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const int pixels = int(std::ceil(screen->geometry().width() * screen->devicePixelRatio()));
        widest = std::max(widest.value_or(keptWidth), pixels);
    }
    return widest;
}

std::optional<ImageCache::Picture> ImageCache::decode(const QByteArray& body, SVGImage::EmbeddedFonts svgFonts,
                                                      std::optional<int> widest)
{
    if (body.isEmpty() || body.size() > maxBody)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // SVG is drawn by our own engine, never by a plugin of Qt's.
    if (!isWebPictureFormat(reader.format()))
        return looksLikeSVG(body) ? decodeSVG(body, svgFonts) : std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    std::shared_ptr<const AnimatedFrames> animation;
    if (std::optional<AnimatedFrames> frames = AnimatedFrames::make(body))
        animation = std::make_shared<const AnimatedFrames>(std::move(*frames));
    // Pixels past what can be shown only take memory; the frames of a
    // moving picture are decoded at their own size, so it keeps its own.
    const bool reduced = !animation && widest && size.isValid() && size.width() > *widest;
    if (reduced)
        reader.setScaledSize(
            QSize(*widest, std::max(1, int(std::lround(double(size.height()) * *widest / size.width())))));
    QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > maxPixels)
        return std::nullopt;
    // Both sides shrink alike, also when the reader turns the picture.
    if (reduced)
        image.setDevicePixelRatio(double(*widest) / size.width());
    auto raster = std::make_shared<const QImage>(image);
    return Picture{std::move(image), nullptr, std::move(animation), std::move(raster)};
}

bool ImageCache::refusesFile(const URL& url, const std::optional<QString>& pageOrigin) const
{
    // Only a local page may show local pictures.
    return url.hasScheme(u"file") && pageOrigin != QStringLiteral("file://");
}

const ImageCache::Entry* ImageCache::freshEntry(const URL& url, const std::optional<QString>& pageOrigin) const
{
    if (refusesFile(url, pageOrigin))
        return nullptr;
    const Entry* entry = m_cache.object(url.toString());
    if (!entry || (m_reloadTime && entry->time < *m_reloadTime))
        return nullptr;
    return entry;
}

std::optional<QImage> ImageCache::cachedImage(const URL& url, const std::optional<QString>& pageOrigin) const
{
    if (const Entry* entry = freshEntry(url, pageOrigin))
        return entry->picture.image;
    return std::nullopt;
}

std::shared_ptr<const SVGImage> ImageCache::cachedVector(const URL& url, const std::optional<QString>& pageOrigin) const
{
    const Entry* entry = freshEntry(url, pageOrigin);
    return entry ? entry->picture.vector : nullptr;
}

std::shared_ptr<const AnimatedFrames> ImageCache::cachedAnimation(const URL& url,
                                                                  const std::optional<QString>& pageOrigin) const
{
    const Entry* entry = freshEntry(url, pageOrigin);
    return entry ? entry->picture.animation : nullptr;
}

std::shared_ptr<const QImage> ImageCache::cachedRaster(const URL& url, const std::optional<QString>& pageOrigin) const
{
    const Entry* entry = freshEntry(url, pageOrigin);
    return entry ? entry->picture.raster : nullptr;
}

void ImageCache::load(const URL& url, const std::optional<QString>& pageOrigin, Finished finished)
{
    if (refusesFile(url, pageOrigin)) {
        finished(std::nullopt);
        return;
    }
    const QString key = url.toString();
    const bool started = m_inflight.contains(key);
    m_inflight[key].push_back(std::move(finished));
    if (!started)
        fetch(url, pageOrigin);
}

QCoro::Task<void> ImageCache::fetch(URL url, std::optional<QString> pageOrigin)
{
    QPointer<ImageCache> self(this);
    const QString key = url.toString();
    QByteArray body;
    if (url.hasScheme(u"data")) {
        // The renderer's inline SVG pictures come as data addresses.
        if (const auto address = svg::readDataAddress(url.toString()); address && address->bytes.size() <= maxBody)
            body = address->bytes;
    } else if (url.hasScheme(u"file")) {
        // Off the GUI thread, and only from a plain file: a FIFO named as a
        // picture would wait for a writer.
        QFuture<std::optional<QByteArray>> reading =
            QtConcurrent::run(&readRegularFile, toQUrl(url).toLocalFile(), maxBody);
        const std::optional<QByteArray> read = co_await reading;
        if (!self)
            co_return;
        body = read.value_or(QByteArray());
    } else if (url.hasScheme(u"http") || url.hasScheme(u"https")) {
        QNetworkRequest request(toQUrl(url));
        request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
        auto policy = PageSession::CachePolicy::protocol;
        if (const Entry* entry = m_cache.object(key); entry && m_reloadTime && entry->time < *m_reloadTime)
            policy = PageSession::CachePolicy::revalidate;
        std::optional<QString> token;
        if (pageOrigin && originKey(url) == *pageOrigin && m_tokens && PageLoader::mayCarryToken(url))
            token = m_tokens(*pageOrigin);
        PageSession* session = m_session;
        if (token) {
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
            policy = PageSession::CachePolicy::revalidate;
            session = m_tokenSession;
        }
        try {
            const PageSession::BodyLimit limit = [](const QByteArray&) { return maxBody; };
            HTTPAnswer answer = co_await session->fetch(request, policy, RedirectGuard::shared(), limit, {});
            // A failed answer shows the failed state, whatever its body.
            if (answer.response.status >= 200 && answer.response.status < 300)
                body = std::move(answer.body);
        } catch (const RequestError&) {
        }
    }
    std::optional<Picture> picture;
    if (!body.isEmpty()) {
        // On the drawing threads, whose stacks an SVG picture's drawing needs.
        // Named, not a temporary of the co_await expression: GCC 12 destroys
        // such temporaries twice.
        QFuture<std::optional<Picture>> decoding =
            QtConcurrent::run(&svg::drawingThreads(), &ImageCache::decode, body, m_svgFonts, shownWidth());
        picture = co_await decoding;
    }
    if (!self)
        co_return;
    std::optional<QImage> image;
    if (picture) {
        image = picture->image;
        const qint64 units = std::max<qint64>(cost(*picture) / costUnit, 1);
        m_cache.insert(key, new Entry{std::move(*picture), std::chrono::steady_clock::now()}, units);
    }
    deliver(key, image);
}

void ImageCache::deliver(const QString& key, const std::optional<QImage>& image)
{
    // The address stays loading until its last waiter is told: a load of it
    // meanwhile joins the waiters rather than fetching it again.
    const auto until = std::chrono::steady_clock::now() + deliveryBudget;
    for (std::size_t told = 1;; ++told) {
        const auto waiting = m_inflight.find(key);
        if (waiting == m_inflight.end())
            return;
        if (waiting->empty()) {
            m_inflight.erase(waiting);
            if (m_inflight.isEmpty())
                wakeWaiters();
            return;
        }
        const Finished finished = std::move(waiting->front());
        waiting->pop_front();
        finished(image);
        if (told % waitersPerClockRead == 0 && std::chrono::steady_clock::now() >= until) {
            QTimer::singleShot(0, this, [this, key, image] { deliver(key, image); });
            return;
        }
    }
}

QCoro::Task<void> ImageCache::waitForLoads()
{
    struct Idle {
        ImageCache& cache;
        bool await_ready() const noexcept { return cache.m_inflight.isEmpty(); }
        void await_suspend(std::coroutine_handle<> waiting) { cache.m_waiters.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    co_await Idle{*this};
}

void ImageCache::wakeWaiters()
{
    // A woken coroutine may start loads and wait again: it joins a new list.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiters, {});
    for (const std::coroutine_handle<> waiter : waiting)
        waiter.resume();
}

}  // namespace verrin
