/*
 * Finds a raster a place can paint at once and, where none fits, has a better one made in the
 * background. Both `raster` overloads go through `copy`, unless the picture itself will do; it
 * answers from the held rasters or has `want` queue a job. `startDrawings` hands jobs to the
 * drawing threads within the rate, and each result returns through the event loop to `finished`,
 * which stores it with `keep` and then calls the waiting places. The maps have no lock, so worker
 * code gets its own copies of what it needs and reports back by job id.
 */
#include "Verrin/rendering/SharpRasters.h"

#include "svg/Canvas.h"
#include "svg/DrawingThreads.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace verrin {

namespace {

constexpr std::chrono::seconds rateWindow{1};

bool withinAPixel(QSize a, QSize b)
{
    return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
}

qint64 bytesOf(QSize pixels)
{
    // Four bytes a pixel, so 1000 by 500 counts as 2,000,000. The product is widened first so that
    // it cannot overflow an int, and is capped because the renderer draws no more pixels than
    // that.
    return 4 * std::min<qint64>(qint64(pixels.width()) * pixels.height(), SVGImage::maxRenderPixels);
}

}  // namespace

SharpRasters::SharpRasters()
    : m_draw([](const SVGImage& picture, QSize pixels, std::stop_token stop) {
          // A picture's width is always positive.
          return picture.render(pixels.width() / picture.size().width(), std::move(stop));
      }),
      m_average([](const QImage& picture, QSize pixels, std::stop_token) { return svg::averagedDown(picture, pixels); })
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { startDrawings(); });
}

SharpRasters::~SharpRasters()
{
    // Drawings under way are only asked to stop, not waited for; they hold no pointer to this
    // object that outlives it.
    for (auto& [id, job] : m_jobs)
        job.stop.request_stop();
}

QImage SharpRasters::raster(const void* place, const std::shared_ptr<const SVGImage>& picture, QSize pixels,
                            const QImage& first, std::function<void()> ready)
{
    // Held weakly, so that a queued drawing does not keep a closed page's picture alive. If the
    // picture is gone by then, the drawing yields nothing.
    const std::weak_ptr<const SVGImage> drawn = picture;
    return copy(place, picture, pixels, first, std::move(ready),
                [draw = m_draw, drawn](QSize size, std::stop_token stop) -> std::optional<QImage> {
                    const std::shared_ptr<const SVGImage> shown = drawn.lock();
                    return shown ? draw(*shown, size, std::move(stop)) : std::nullopt;
                });
}

QImage SharpRasters::raster(const void* place, const std::shared_ptr<const QImage>& picture, QSize pixels,
                            std::function<void()> ready)
{
    // Shown at its own size or larger, nothing is lost between its pixels.
    if (pixels.width() >= picture->width() - 1 && pixels.height() >= picture->height() - 1) {
        // A smaller copy this place may still be waiting for is no longer needed.
        withdraw(place);
        return *picture;
    }
    // Neither side is enlarged: a 1000 by 500 picture asked for at 1200 by 300 is averaged to 1000
    // by 300.
    const QSize shrunk = pixels.boundedTo(picture->size());
    const std::weak_ptr<const QImage> source = picture;
    return copy(place, picture, shrunk, *picture, std::move(ready),
                [average = m_average, source](QSize size, std::stop_token stop) -> std::optional<QImage> {
                    const std::shared_ptr<const QImage> shown = source.lock();
                    return shown ? average(*shown, size, std::move(stop)) : std::nullopt;
                });
}

QImage SharpRasters::copy(const void* place, const std::shared_ptr<const void>& picture, QSize pixels,
                          const QImage& first, std::function<void()> ready, Make make)
{
    Q_ASSERT(QThread::currentThread() == m_timer.thread());
    const Clock::time_point now = Clock::now();
    if (Held* found = held(picture.get(), pixels)) {
        // Painting renews the time, which keeps the raster counted as on screen and out of reach
        // of `keep`.
        found->shown = now;
        withdraw(place);
        return found->image;
    }
    if (withinAPixel(first.size(), pixels)) {
        withdraw(place);
        return first;
    }
    // `ready` cannot run before this returns, since results come back as queued events.
    want(place, picture, pixels, std::move(ready), std::move(make));
    return nearest(picture.get(), pixels, first, now);
}

SharpRasters::Held* SharpRasters::held(const void* picture, QSize pixels)
{
    const auto found = m_held.find(picture);
    if (found == m_held.end())
        return nullptr;
    // The size asked for is compared, not the image's own, so a raster the renderer made smaller
    // is still found and not drawn again and again. The weak pointer guards against a new picture
    // at a dead one's address, which would have the same key.
    for (Held& each : *found)
        if (withinAPixel(each.pixels, pixels) && each.picture.lock().get() == picture)
            return &each;
    return nullptr;
}

QImage SharpRasters::nearest(const void* picture, QSize pixels, const QImage& first, Clock::time_point now)
{
    // The smallest raster at least as wide as asked, else the widest.
    Held* best = nullptr;
    int bestWidth = first.width();
    // Asked for 400 wide, 500 wins over both 300 and 800; with only 200 and 300 to choose from,
    // 300 wins. `first` is the starting candidate and is kept on a tie.
    const auto better = [&](int width) {
        const bool wide = width >= pixels.width();
        const bool bestWide = bestWidth >= pixels.width();
        return wide != bestWide ? wide : (wide ? width < bestWidth : width > bestWidth);
    };
    const auto found = m_held.find(picture);
    if (found != m_held.end())
        for (Held& each : *found)
            if (each.picture.lock().get() == picture && better(each.image.width())) {
                best = &each;
                bestWidth = each.image.width();
            }
    if (!best)
        return first;
    best->shown = now;
    return best->image;
}

void SharpRasters::want(const void* place, const std::shared_ptr<const void>& picture, QSize pixels,
                        std::function<void()> ready, Make make)
{
    const auto sameDrawing = [&](const Job& job) { return job.pixels == pixels && job.picture.lock() == picture; };
    if (const auto waiting = m_waitingFor.constFind(place); waiting != m_waitingFor.constEnd()) {
        const auto job = m_jobs.find(*waiting);
        if (job != m_jobs.end() && sameDrawing(job->second)) {
            // The drawing goes on as it is; only the callback is replaced, so a place that
            // repaints often is still called once.
            for (Waiter& waiter : job->second.waiting)
                if (waiter.place == place)
                    waiter.ready = std::move(ready);
            return;
        }
        // This must come before the place joins another job, as `m_waitingFor` holds one job for
        // each place.
        withdraw(place);
    }
    // Places that show the same picture at exactly the same size share one drawing.
    for (auto& [id, job] : m_jobs)
        if (sameDrawing(job)) {
            job.waiting.push_back({place, std::move(ready)});
            m_waitingFor.insert(place, id);
            return;
        }
    // Over the bound nothing is queued and `ready` is dropped: the place keeps the scaled raster,
    // and a later request is judged afresh.
    if (bytesShownSince(Clock::now() - onScreenFor) + bytesOf(pixels) > maxShownBytes)
        return;
    const quint64 id = m_nextJob++;
    Job job{picture, pixels, std::move(make), {}, {}};
    job.waiting.push_back({place, std::move(ready)});
    m_jobs.emplace(id, std::move(job));
    m_waitingFor.insert(place, id);
    m_queue.push_back(id);
    startDrawings();
}

void SharpRasters::withdraw(const void* place)
{
    const auto waiting = m_waitingFor.constFind(place);
    if (waiting == m_waitingFor.constEnd())
        return;
    const auto job = m_jobs.find(*waiting);
    // The job was looked up first, because erasing the entry invalidates `waiting`.
    m_waitingFor.erase(waiting);
    if (job == m_jobs.end())
        return;
    std::erase_if(job->second.waiting, [&](const Waiter& waiter) { return waiter.place == place; });
    if (job->second.waiting.empty()) {
        // The id may still be in `m_queue`, where `startDrawings` skips it. A drawing already
        // running sees the stop request, and `finished` ignores its result as the job is gone.
        job->second.stop.request_stop();
        m_jobs.erase(job);
    }
}

qint64 SharpRasters::bytesShownSince(Clock::time_point since) const
{
    qint64 bytes = 0;
    for (const std::vector<Held>& rasters : m_held)
        for (const Held& each : rasters)
            if (each.shown > since)
                bytes += bytesOf(each.image.size());
    return bytes;
}

void SharpRasters::startDrawings()
{
    const Clock::time_point now = Clock::now();
    // Starts are recorded in order of time, so the expired ones are all at the front.
    while (!m_starts.empty() && now - m_starts.front() >= rateWindow)
        m_starts.pop_front();
    while (!m_queue.empty() && int(m_starts.size()) < redrawsPerSecond) {
        const quint64 id = m_queue.front();
        m_queue.pop_front();
        const auto job = m_jobs.find(id);
        if (job == m_jobs.end())
            continue;  // withdrawn before it started
        // No copy can be made of a picture that is gone, so its waiters are forgotten uncalled.
        // Like withdrawn jobs, it uses up none of the rate.
        if (job->second.picture.expired()) {
            for (const Waiter& waiter : job->second.waiting)
                m_waitingFor.remove(waiter.place);
            m_jobs.erase(job);
            continue;
        }
        m_starts.push_back(now);
        ++m_redraws;
        // Everything is captured by value, since the job may be erased while the thread still
        // draws.
        svg::drawingThreads().start([make = job->second.make, pixels = job->second.pixels,
                                     stop = job->second.stop.get_token(), self = std::weak_ptr<SharpRasters*>(m_self),
                                     id] {
            std::optional<QImage> image = stop.stop_requested() ? std::nullopt : make(pixels, stop);
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;  // the program is ending
            QMetaObject::invokeMethod(
                application,
                [self, id, image = std::move(image)]() mutable {
                    // Checked on the GUI thread: once the rasters are destroyed `self` has
                    // expired, and the image is dropped.
                    if (const std::shared_ptr<SharpRasters*> rasters = self.lock())
                        (*rasters)->finished(id, std::move(image));
                },
                Qt::QueuedConnection);
        });
    }
    if (!m_queue.empty() && !m_timer.isActive()) {
        // A queue that is left over means the rate is used up, so `m_starts` has a front. If the
        // oldest start was 300 ms ago, the timer waits 700 ms; rounding up keeps it from firing
        // just before the slot is free.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_starts.front() + rateWindow - now);
        m_timer.start(std::max(wait, std::chrono::milliseconds(1)));
    }
}

void SharpRasters::finished(quint64 id, std::optional<QImage> image)
{
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return;  // no place waits for it any more
    // The job is taken out before any callback runs, so a `ready` that asks for a raster at once
    // changes the maps without disturbing this loop, and does not join a finished drawing.
    const Job job = std::move(found->second);
    m_jobs.erase(found);
    for (const Waiter& waiter : job.waiting)
        m_waitingFor.remove(waiter.place);
    // The strong reference lasts through `keep`, which needs the picture's address as its key.
    const std::shared_ptr<const void> picture = job.picture.lock();
    if (!image || !picture)
        return;
    // Stored before the callbacks, so that a repaint finds it held.
    keep({picture, job.pixels, std::move(*image), Clock::now()});
    for (const Waiter& waiter : job.waiting)
        waiter.ready();
}

void SharpRasters::keep(Held raster)
{
    const void* key = raster.picture.lock().get();
    m_held[key].push_back(std::move(raster));
    // Rasters of pictures gone go first, then those off screen, least
    // recently shown first, until the rest fit.
    const Clock::time_point now = Clock::now();
    struct OffScreen {
        Clock::time_point shown;
        const void* picture;
        QSize pixels;
        qint64 bytes;
    };
    std::vector<OffScreen> offScreen;
    qint64 total = 0;
    for (auto rasters = m_held.begin(); rasters != m_held.end();) {
        // Rasters whose picture has died no longer lock to their key, so they go whatever the
        // total is.
        std::erase_if(*rasters, [&](const Held& each) { return each.picture.lock().get() != rasters.key(); });
        if (rasters->empty()) {
            rasters = m_held.erase(rasters);
            continue;
        }
        for (const Held& each : *rasters) {
            // Rasters on screen count towards the total but are not candidates: with 60 MiB on
            // screen and 20 MiB off it, the total of 80 is over 64 and the ones off screen go.
            total += bytesOf(each.image.size());
            if (now - each.shown >= onScreenFor)
                offScreen.push_back({each.shown, rasters.key(), each.pixels, bytesOf(each.image.size())});
        }
        ++rasters;
    }
    std::sort(offScreen.begin(), offScreen.end(),
              [](const OffScreen& a, const OffScreen& b) { return a.shown < b.shown; });
    for (const OffScreen& each : offScreen) {
        if (total <= keptBytes)
            break;
        // Candidates are found again by picture and size, because erasing moves the vector's
        // elements and a pointer kept from the scan would dangle.
        std::vector<Held>& rasters = m_held[each.picture];
        std::erase_if(rasters, [&](const Held& held) { return held.pixels == each.pixels; });
        if (rasters.empty())
            m_held.remove(each.picture);
        total -= each.bytes;
    }
}

}  // namespace verrin
