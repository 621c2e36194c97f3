#pragma once

// Copies of the pictures in pages at the device pixels they cover, made on
// the drawing threads. An SVG picture shown larger or smaller than its first
// raster is drawn again there. A raster picture shown smaller than its
// pixels is averaged down to them: the painter's smooth scaling samples only
// a few source pixels for each one it paints, so fine detail (text in a
// screenshot, the weave of a cloth) would alias into patterns the picture
// does not have. Painting never waits for a copy: until it is in, the page
// paints the best one already held, scaled, and is told when to paint the
// picture again. A size that is held or being drawn is never drawn again,
// the rasters of pictures on screen are never dropped for another's, at
// most redrawsPerSecond drawings start in any second, and a drawing that no
// place waits for any more is stopped. All of it lives on the GUI thread.

#include "svg/SVGImage.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace verrin {

class SharpRasters {
public:
    // Bytes of the rasters kept of pictures off screen; the least recently
    // shown go first.
    static constexpr qint64 keptBytes = 64LL * 1024 * 1024;
    // Bytes of the rasters of pictures on screen: a picture that would take
    // them past this is shown scaled rather than drawn again, so a page of
    // many huge pictures cannot take all memory.
    static constexpr qint64 maxShownBytes = 256LL * 1024 * 1024;
    // A raster painted this recently is on screen.
    static constexpr std::chrono::milliseconds onScreenFor{1000};
    // Drawings started in any one second, so that zooming or resizing through
    // many sizes cannot keep every drawing thread busy.
    static constexpr int redrawsPerSecond = 8;

    // Draws `picture` `pixels` wide and high, on a drawing thread; none when
    // it cannot, or when `stop` was set meanwhile.
    using Draw = std::function<std::optional<QImage>(const SVGImage& picture, QSize pixels, std::stop_token stop)>;
    // Averages `picture` down to `pixels`, on a drawing thread; none when
    // `stop` was set meanwhile.
    using Average = std::function<std::optional<QImage>(const QImage& picture, QSize pixels, std::stop_token stop)>;

    SharpRasters();
    ~SharpRasters();
    SharpRasters(const SharpRasters&) = delete;
    SharpRasters& operator=(const SharpRasters&) = delete;

    // What to paint `picture` with at `pixels` now, for `place` (a picture
    // where it stands in a page): the raster of that size when it is held
    // (or `first`, the picture's own raster, when that is within a pixel of
    // it), else the held raster nearest above it in size, scaled. Never waits.
    // Unless that raster is of the size asked, one is drawn, and `ready` runs
    // on the GUI thread once it is held. A place waits for one size at a
    // time: asking for another withdraws the one before.
    QImage raster(const void* place, const std::shared_ptr<const SVGImage>& picture, QSize pixels, const QImage& first,
                  std::function<void()> ready);
    // The same for a raster picture: its copy averaged down to `pixels`
    // when it is shown smaller than its own pixels by more than one, else
    // the picture itself, which the painter scales up smoothly.
    QImage raster(const void* place, const std::shared_ptr<const QImage>& picture, QSize pixels,
                  std::function<void()> ready);
    // `place` no longer shows its picture (it was scrolled away, or its page
    // is gone): a drawing that only it waited for is stopped.
    void withdraw(const void* place);

    // Draws with `draw` from now on in place of the picture's own renderer
    // (tests hold drawings back with it).
    void setDraw(Draw draw) { m_draw = std::move(draw); }
    // Averages raster pictures with `average` from now on (tests hold copies back with it).
    void setAverage(Average average) { m_average = std::move(average); }
    // Drawings started so far, and those asked for and not in yet, for
    // tests and measuring.
    int redraws() const { return m_redraws; }
    int pending() const { return int(m_jobs.size()); }
    // The bytes of the copies held.
    qint64 heldBytes() const { return bytesShownSince(Clock::time_point::min()); }

private:
    using Clock = std::chrono::steady_clock;
    // Makes a copy of one picture at `pixels`, on a drawing thread.
    using Make = std::function<std::optional<QImage>(QSize pixels, std::stop_token stop)>;
    struct Held {
        std::weak_ptr<const void> picture;
        QSize pixels;  // the size asked for; the raster may be smaller past the renderer's bound
        QImage image;
        Clock::time_point shown;
    };
    struct Waiter {
        const void* place;
        std::function<void()> ready;
    };
    struct Job {
        std::weak_ptr<const void> picture;
        QSize pixels;
        Make make;
        std::stop_source stop;
        std::vector<Waiter> waiting;
    };

    QImage copy(const void* place, const std::shared_ptr<const void>& picture, QSize pixels, const QImage& first,
                std::function<void()> ready, Make make);
    Held* held(const void* picture, QSize pixels);
    QImage nearest(const void* picture, QSize pixels, const QImage& first, Clock::time_point now);
    void want(const void* place, const std::shared_ptr<const void>& picture, QSize pixels, std::function<void()> ready,
              Make make);
    qint64 bytesShownSince(Clock::time_point since) const;
    void startDrawings();
    void finished(quint64 id, std::optional<QImage> image);
    void keep(Held held);

    Draw m_draw;
    Average m_average;
    QHash<const void*, std::vector<Held>> m_held;  // by picture
    std::map<quint64, Job> m_jobs;
    QHash<const void*, quint64> m_waitingFor;  // the drawing each place waits for
    std::deque<quint64> m_queue;               // drawings not started yet, oldest first
    std::deque<Clock::time_point> m_starts;    // drawings started within the last second
    quint64 m_nextJob = 1;
    int m_redraws = 0;
    QTimer m_timer;  // starts queued drawings once the rate allows
    // Finished drawings come back through this; it goes with the rasters.
    std::shared_ptr<SharpRasters*> m_self = std::make_shared<SharpRasters*>(this);
};

}  // namespace verrin
