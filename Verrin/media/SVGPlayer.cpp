/*
 * Animates an SVG picture by compositing bitmaps of its layers. play() opens a task and cycle()
 * carries it on: it asks the host whether the picture is seen, has build() draw the layers on a
 * drawing thread, and passes to playCycle(), which places and redraws layers while tick() shows
 * frames in between. Workers get copies and shared pointers and post their results back to the
 * player's thread. Ending a task raises m_task, and a callback with an older number changes
 * nothing.
 */
#include "Verrin/media/SVGPlayer.h"

#include "base/motion/DesktopMotion.h"
#include "svg/DrawingThreads.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>

namespace verrin {

QSet<SVGPlayer*> SVGPlayer::s_playing;

namespace {

class MonotonicClock final : public SVGPlayer::Clock {
public:
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void after(QObject* context, double seconds, std::function<void()> run) override
    {
        // Rounded up, so that a wait is not cut short: a frame of 1/60 s, 16.67 ms, becomes 17 ms.
        const int milliseconds = int(std::ceil(std::max(seconds, 0.0) * 1000));
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, std::move(run));
    }
};

// Blends element by element, which suits only samples close together: halfway between no turn and
// a half turn, m11 goes from 1 to -1 and comes out as 0, a collapsed picture.
QTransform mixed(const QTransform& a, const QTransform& b, double f)
{
    const auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m21(), b.m21()), mix(a.m22(), b.m22()),
                      mix(a.dx(), b.dx()), mix(a.dy(), b.dy()));
}

// The placement at `progress` (0 to 1) of evenly spaced samples, straight between them.
SVGLayers::Placement sampleAt(const std::vector<SVGLayers::Placement>& samples, double progress)
{
    // A single sample has no neighbour, and size() - 2 below would wrap round. The callers rule
    // out an empty list.
    if (samples.size() == 1)
        return samples.front();
    const double at = std::clamp(progress, 0.0, 1.0) * double(samples.size() - 1);
    // With 5 samples a progress of 0.6 gives at = 2.4, so index 2 and f 0.4. At progress 1 the
    // index is held at 3 and f becomes 1, the last sample.
    const size_t index = std::min(size_t(at), samples.size() - 2);
    const double f = at - double(index);
    const SVGLayers::Placement& a = samples[index];
    const SVGLayers::Placement& b = samples[index + 1];
    return {mixed(a.transform, b.transform, f), a.opacity + (b.opacity - a.opacity) * f};
}

// Where a motion has its layer at `t`; none leaves the layer where it was drawn.
std::optional<SVGLayers::Placement> motionAt(const SVGLayers::Motion& motion, double t)
{
    if (t < motion.start && !motion.intro.empty())
        return sampleAt(motion.intro, t / motion.start);
    // With start 1 and period 2, t = 6.5 is 1.5 s into a round, so progress 0.75. Before the
    // start, without an intro, the negative remainder is clamped to the first sample.
    if (motion.period && !motion.loop.empty())
        return sampleAt(motion.loop, std::fmod(t - motion.start, *motion.period) / *motion.period);
    if (!motion.intro.empty())
        return motion.intro.back();
    return std::nullopt;
}

QImage stillFrame(const SVGImage& image, double seconds, double scale, bool dark, const std::stop_token& stop)
{
    svg::Budget sampling(SVGImage::drawingBudget, stop);
    SVGImage frame = image.frame(seconds, sampling);
    if (dark && frame.usesColorScheme())
        frame = frame.withScheme(svg::StyleSheet::Scheme::dark);
    return frame.render(scale, stop).value_or(QImage());
}

}  // namespace

SVGPlayer::Clock& SVGPlayer::Clock::monotonic()
{
    static MonotonicClock clock;
    return clock;
}

// Shared by the player and its work on the drawing threads, so it can outlive the player. Workers
// read `player` and the destructor clears it under the same mutex.
struct SVGPlayer::Return {
    std::mutex mutex;
    SVGPlayer* player = nullptr;  // none once the player is going
};

SVGPlayer::SVGPlayer(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(&clock), m_return(std::make_shared<Return>())
{
    m_return->player = this;
}

SVGPlayer::~SVGPlayer()
{
    ++m_task;
    s_playing.remove(this);
    m_cancel.request_stop();
    // Waits at most for a delivery being posted, not for the work itself; once the pointer is
    // cleared, no worker can reach the player.
    const std::lock_guard lock(m_return->mutex);
    m_return->player = nullptr;
}

template <typename Work, typename Deliver>
void SVGPlayer::runOnDrawingThread(Work work, Deliver deliver)
{
    using Result = decltype(work(std::stop_token()));
    auto result = std::make_shared<std::optional<Result>>();
    // The token is taken now, so it stays tied to this task even after end() puts a new stop
    // source in m_cancel.
    svg::drawingThreads().start([way = m_return, stop = m_cancel.get_token(), work, deliver, result] {
        result->emplace(work(stop));
        // Delivered on a later turn of the player's thread, never within the
        // call that started the work, however soon the work is done. The
        // lock keeps the player from going while the delivery is posted; a
        // posted delivery goes with the player.
        const std::lock_guard lock(way->mutex);
        if (way->player)
            QMetaObject::invokeMethod(way->player, [deliver, result] { deliver(std::move(**result)); },
                                      Qt::QueuedConnection);
    });
}

double SVGPlayer::redrawWait(double work, int players)
{
    // A redraw of 0.02 s among 2 players waits 0.02 * 4 * 2 = 0.16 s; one of 0.002 s by a lone
    // player would wait 0.008 s and gets the floor of 0.033 s.
    return std::max(work * redrawFactor * players, redrawnCycle);
}

void SVGPlayer::play(std::shared_ptr<const SVGImage> image, Host host)
{
    // Runs before the checks, so a picture that cannot play still ends the old one. It also raises
    // m_task, which is why the number is read only afterwards.
    stop();
    if (!image || !image->isAnimated())
        return;
    const bool reduced = DesktopMotion::shared().reduced();
    if (reduced && !image->duration())
        return;
    m_image = std::move(image);
    m_host = std::move(host);
    m_running = true;
    m_start = m_clock->now();
    m_nextRedraw = m_start;
    const quint64 task = m_task;
    m_clock->after(this, 0, [this, task, reduced] {
        if (reduced)
            stillCycle(task);
        else
            cycle(task);
    });
}

void SVGPlayer::stop()
{
    m_built.reset();
    end();
}

void SVGPlayer::end()
{
    const bool wasRunning = m_running;
    ++m_task;
    // The task's work still running is wanted no longer.
    m_cancel.request_stop();
    // A stop source cannot be taken back once stopped, so the next task needs a fresh one.
    m_cancel = std::stop_source();
    m_running = false;
    m_ticking = false;
    s_playing.remove(this);
    if (wasRunning)
        Q_EMIT ended();
}

// One step of the task. It leads to one next cycle, directly or from a worker's delivery, or to
// the task's end, so jobs of one task do not overlap.
void SVGPlayer::cycle(quint64 task)
{
    if (task != m_task)
        return;
    const std::optional<bool> visible = m_host.visible();
    if (!visible) {
        end();
        return;
    }
    m_seen = *visible;
    if (!*visible) {
        // A hidden player no longer slows the others' redraws. Its time runs on, as elapsed()
        // counts from m_start, so the picture comes back where it would have been.
        s_playing.remove(this);
        m_clock->after(this, hiddenCheck, [this, task] { cycle(task); });
        return;
    }
    s_playing.insert(this);
    const double t = elapsed();
    const double scale = m_host.pixelsPerPoint();
    const bool dark = m_host.dark();
    if (const std::optional<double> duration = m_image->duration(); duration && *duration <= t) {
        showStill(task, *duration + finalFrameDelay, scale, dark, true);
        return;
    }
    // A new pixel ratio or colour scheme makes the bitmaps wrong, so they are built again; the old
    // stage goes on showing until the new one is installed.
    if (m_built && m_built->pixelsPerPoint == scale && m_built->dark == dark) {
        playCycle(task, t, scale, dark);
        return;
    }
    runOnDrawingThread([image = m_image, scale, dark](const std::stop_token& stop) {
            return build(image, scale, dark, stop);
        },
        [this, task, scale, dark](std::shared_ptr<Built> built) {
            if (task != m_task)
                return;
            ++m_builds;
            if (built->overCap) {
                // Past the cap of layer bitmaps the picture plays as its still frame.
                showStill(task, 0, scale, dark, true);
                return;
            }
            install(std::move(built));
            Q_EMIT this->built();
            playCycle(task, elapsed(), scale, dark);
        });
}

std::shared_ptr<SVGPlayer::Built> SVGPlayer::build(std::shared_ptr<const SVGImage> image, double scale, bool dark,
                                                   const std::stop_token& stop)
{
    auto built = std::make_shared<Built>();
    built->layers = std::make_shared<const SVGLayers>(*image);
    built->pixelsPerPoint = scale;
    built->dark = dark;
    SVGLayers::Rendered rendered = built->layers->renderLayers(dark, scale, stop);
    built->overCap = rendered.overCap;
    built->images = std::move(rendered.images);
    if (!built->overCap)
        built->motions = built->layers->motions(motionRate);
    return built;
}

void SVGPlayer::install(std::shared_ptr<Built> built)
{
    m_built = std::move(built);
    // The stage replaces the still picture from its first frame on.
    present();
}

void SVGPlayer::playCycle(quint64 task, double t, double scale, bool dark)
{
    const std::vector<SVGLayers::Layer>& layers = m_built->layers->layers();
    std::set<int> pending;
    bool redrawing = false;
    for (int i = 0; i < int(layers.size()); ++i) {
        // Layers with a sampled motion are placed by stageFrame() itself; only the moved ones
        // without a motion need placements from a worker.
        if (layers[size_t(i)].kind == SVGLayers::Kind::moved && !m_built->motions.contains(i))
            pending.insert(i);
        redrawing = redrawing || layers[size_t(i)].kind == SVGLayers::Kind::redrawn;
    }
    if (!m_built->motions.empty() && !m_ticking) {
        m_ticking = true;
        m_clock->after(this, frameInterval, [this, task] { tick(task); });
    }
    const bool due = redrawing && m_clock->now() >= m_nextRedraw;
    if (pending.empty() && !due) {
        // Nothing to place or redraw in this cycle: it only watches.
        m_clock->after(this, redrawing ? redrawnCycle : idleCycle, [this, task] { cycle(task); });
        return;
    }
    const double frameStart = m_clock->now();
    const double wait = pending.empty() ? redrawnCycle : movedCycle;
    auto hook = m_redrawHook;
    runOnDrawingThread([layers = m_built->layers, looks = m_built->looks, pending, due, t, scale, dark,
                        hook](const std::stop_token& stop) {
        std::pair<std::map<int, SVGLayers::Placement>, SVGLayers::Redrawn> result;
        if (!pending.empty())
            result.first = layers->placements(pending, t, stop);
        if (due) {
            if (hook)
                hook(stop);
            result.second = layers->looks(t, dark, scale, looks, stop);
        }
        return result;
    }, [this, task, due, frameStart, wait](std::pair<std::map<int, SVGLayers::Placement>, SVGLayers::Redrawn> result) {
        if (task != m_task || !m_built)
            return;
        for (auto& [index, placement] : result.first)
            m_built->placements[index] = placement;
        for (auto& [index, image] : result.second.images)
            m_built->images[size_t(index)] = std::move(image);
        if (due) {
            m_built->looks = std::move(result.second.looks);
            ++m_redraws;
            // The time counts from before the work was handed over, so waiting for a thread
            // lengthens the pause too. 0.05 s with one player puts the next redraw 0.2 s from now.
            m_nextRedraw = m_clock->now() + redrawWait(m_clock->now() - frameStart, playingCount());
            Q_EMIT redrawn();
        }
        present();
        m_clock->after(this, wait, [this, task] { cycle(task); });
    });
}

void SVGPlayer::tick(quint64 task)
{
    if (task != m_task || !m_built || !m_seen) {
        // A tick of an older task must leave the flag to the new task's chain. The current one
        // clears it, so that playCycle() can start ticking again.
        if (task == m_task)
            m_ticking = false;
        return;
    }
    present();
    m_clock->after(this, frameInterval, [this, task] { tick(task); });
}

QImage SVGPlayer::stageFrame(double t) const
{
    if (!m_built)
        return QImage();
    const double scale = m_built->pixelsPerPoint;
    const QSizeF size = m_built->layers->image().size();
    // Rounded up so that no edge is cut: 100.5 units at 1.5 give 150.75, so 151 pixels; an empty
    // picture still gets one pixel.
    QImage stage(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    if (stage.isNull())
        return stage;
    stage.fill(Qt::transparent);
    QPainter painter(&stage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QTransform toStage = QTransform::fromScale(scale, scale);
    for (int i = 0; i < int(m_built->images.size()); ++i) {
        const SVGLayers::LayerImage& layer = m_built->images[size_t(i)];
        if (layer.isEmpty())
            continue;
        std::optional<SVGLayers::Placement> placement;
        // A sampled motion is evaluated for `t`; a placement is the last one a worker delivered,
        // whatever `t` is. A layer with neither stays where it was drawn.
        if (const auto motion = m_built->motions.find(i); motion != m_built->motions.end())
            placement = motionAt(motion->second, t);
        else if (const auto placed = m_built->placements.find(i); placed != m_built->placements.end())
            placement = placed->second;
        // Qt applies the left factor first: the layer is moved in the picture's units and then
        // scaled to pixels.
        painter.setTransform(placement ? placement->transform * toStage : toStage);
        painter.setOpacity(placement ? std::clamp(placement->opacity, 0.0, 1.0) : 1.0);
        painter.drawImage(layer.frame, layer.image);
    }
    return stage;
}

void SVGPlayer::present()
{
    ++m_framesShown;
    m_host.show(stageFrame(elapsed()));
}

void SVGPlayer::stillCycle(quint64 task)
{
    if (task != m_task)
        return;
    const std::optional<bool> visible = m_host.visible();
    if (visible && !*visible) {
        m_clock->after(this, hiddenCheck, [this, task] { stillCycle(task); });
        return;
    }
    // play() lets only finite pictures come here. One of 2 s is taken at 2.001 s; no layers were
    // built, so there are none to drop.
    showStill(task, m_image->duration().value_or(0) + finalFrameDelay, m_host.pixelsPerPoint(), m_host.dark(),
              false);
}

void SVGPlayer::showStill(quint64 task, double seconds, double scale, bool dark, bool dropLayers)
{
    runOnDrawingThread([image = m_image, seconds, scale, dark](const std::stop_token& stop) {
            return stillFrame(*image, seconds, scale, dark, stop);
        },
        [this, task, dropLayers](QImage still) {
            if (task != m_task)
                return;
            // The layers go only after the still picture has been shown, and a null still leaves
            // them as they are; the task ends either way.
            if (!still.isNull()) {
                m_host.show(still);
                if (dropLayers)
                    m_built.reset();
            }
            end();
        });
}

}  // namespace verrin
