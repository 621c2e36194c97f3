#pragma once

// Plays an animated SVG picture of a page without drawing it whole for every
// frame: the picture is split into layers once (off the GUI thread), still
// and moved layers are drawn once, and the stage composites the layers'
// bitmaps with their transforms and opacities on a frame clock. Layers whose
// motion was sampled cost only that compositing; moved layers without one
// are placed at most every movedCycle; redrawn layers are drawn again off
// the GUI thread, paced by how long a redraw takes and how many players are
// redrawing. A player whose picture cannot be seen checks again every
// hiddenCheck and does nothing else. A finite animation ends on its last
// frame, shown as a still picture; with the desktop asking for less motion
// an endless one is not played and a finite one shows only that frame.
//
// No widgets: the owner answers through Host whether the picture is seen,
// at which pixel ratio and colour scheme, and takes the frames. Lives on the
// GUI thread; the clock is injectable so that tests drive time.

#include "svg/SVGImage.h"
#include "svg/SVGLayers.h"

#include <QImage>
#include <QObject>
#include <QSet>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace verrin {

class SVGPlayer : public QObject {
    Q_OBJECT
public:
    // Monotonic seconds, and a way to run something later on the GUI thread.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual double now() const = 0;
        // Runs `run` `seconds` from now unless `context` is gone by then.
        virtual void after(QObject* context, double seconds, std::function<void()> run) = 0;
        // The steady clock with Qt's precise timers.
        static Clock& monotonic();
    };

    struct Host {
        // Device pixels per user unit wanted for the layer bitmaps.
        std::function<double()> pixelsPerPoint;
        // None: the owner is gone and playback ends; false: not seen now.
        std::function<std::optional<bool>()> visible;
        std::function<bool()> dark;
        // A frame of the stage, or a still picture in place of the layers;
        // a null image goes back to the picture's own raster.
        std::function<void(const QImage&)> show;
    };

    // Seconds between visibility checks of a picture that is not seen.
    static constexpr double hiddenCheck = 0.1;
    // Seconds between cycles that have nothing to do but watch.
    static constexpr double idleCycle = 0.25;
    // Seconds between placements of moved layers without a motion.
    static constexpr double movedCycle = 0.016;
    // Seconds between cycles with redrawn layers, and the shortest wait
    // after a redraw.
    static constexpr double redrawnCycle = 0.033;
    // After a redraw the next waits this many times as long as it took,
    // times the players redrawing.
    static constexpr double redrawFactor = 4;
    // Seconds between composited frames while layers move.
    static constexpr double frameInterval = 1.0 / 60;
    // The last frame of a finite animation is taken this long after its end.
    static constexpr double finalFrameDelay = 0.001;
    // Samples per second of the motions of moved layers.
    static constexpr double motionRate = 60;

    explicit SVGPlayer(Clock& clock = Clock::monotonic(), QObject* parent = nullptr);
    ~SVGPlayer() override;

    // Plays `image` from its time 0; a picture without animations only
    // stops what played before.
    void play(std::shared_ptr<const SVGImage> image, Host host);
    void stop();

    // The stage at `t` seconds of the animation: every layer's bitmap with
    // its placement; null while nothing is built.
    QImage stageFrame(double t) const;
    bool hasStage() const { return bool(m_built); }
    bool isPlaying() const { return m_running; }
    // The players playing a picture that is seen.
    static int playingCount() { return int(s_playing.size()); }
    // The wait after a redraw that took `work` seconds among `players`.
    static double redrawWait(double work, int players);

    // For tests and measuring: layer builds, redraws, frames shown, and when
    // the next redraw is due on the clock.
    int builds() const { return m_builds; }
    int redraws() const { return m_redraws; }
    int framesShown() const { return m_framesShown; }
    double nextRedraw() const { return m_nextRedraw; }
    // Runs on the worker before each redraw, with the redraw's stop token
    // (tests stand in for slow redraws with it).
    void setRedrawHook(std::function<void(const std::stop_token&)> hook) { m_redrawHook = std::move(hook); }

Q_SIGNALS:
    void built();
    void redrawn();
    // Playback ended: stopped, owner gone, or the still frame shown.
    void ended();

private:
    struct Built {
        std::shared_ptr<const SVGLayers> layers;
        double pixelsPerPoint = 0;
        bool dark = false;
        bool overCap = false;
        std::map<int, SVGLayers::Motion> motions;
        std::vector<SVGLayers::LayerImage> images;
        SVGLayers::Looks looks;
        std::map<int, SVGLayers::Placement> placements;  // moved layers without a motion
    };
    static std::shared_ptr<Built> build(std::shared_ptr<const SVGImage> image, double scale, bool dark,
                                        const std::stop_token& stop);

    void cycle(quint64 task);
    void playCycle(quint64 task, double t, double scale, bool dark);
    void stillCycle(quint64 task);
    void showStill(quint64 task, double seconds, double scale, bool dark, bool dropLayers);
    void install(std::shared_ptr<Built> built);
    // The way back from the drawing threads: the player while it lives.
    struct Return;
    // Runs `work` (given the task's stop token) on a drawing thread and
    // hands its result to `deliver` on the player's thread, unless the
    // player went meanwhile: then the result is dropped on the drawing
    // thread. A player never waits for its work.
    template <typename Work, typename Deliver>
    void runOnDrawingThread(Work work, Deliver deliver);
    void tick(quint64 task);
    void present();
    void end();
    double elapsed() const { return m_clock->now() - m_start; }

    Clock* m_clock;
    Host m_host;
    std::shared_ptr<const SVGImage> m_image;
    std::shared_ptr<Built> m_built;
    quint64 m_task = 0;  // the running task's number; a new one makes the old results stale
    bool m_running = false;
    bool m_seen = false;
    bool m_ticking = false;
    double m_start = 0;
    double m_nextRedraw = 0;
    int m_builds = 0;
    int m_redraws = 0;
    int m_framesShown = 0;
    std::function<void(const std::stop_token&)> m_redrawHook;
    std::shared_ptr<Return> m_return;
    // Stops the running task's work on the drawing threads when it ends.
    std::stop_source m_cancel;

    static QSet<SVGPlayer*> s_playing;
};

}  // namespace verrin
