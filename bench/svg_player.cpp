// Playing animated SVG pictures in a widget: each fixture of bench/svg_player
// played for five seconds by SVGPlayer (its layers composited on the frame
// clock, redrawn layers redrawn off the GUI thread), beside the naive route
// of drawing the frame at the time whole, 60 times a second, on the GUI
// thread, in the same run. Figures: processor time (all threads) per second
// of playback, frames shown per second, and the GUI thread's longest stall
// (the longest gap between turns of its event loop, as a 1 ms timer sees
// it), the watch's own processor time taken off both and its longest gap
// with nothing playing beside them, as the machine's own noise; and the
// processor time per frame shown, since the naive route falls behind. Targets: at most 0.2 times the naive route's processor time for
// pictures whose layers move, at most 1 times for pictures that are all
// redrawn; a longest stall of at most 8 ms.

#include "Verrin/media/SVGPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace verrin;

namespace {

// Seconds each route plays each picture.
constexpr double playSeconds = 5;
// Pixels per user unit the pictures are shown at.
constexpr double shownScale = 2;

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The page's stand-in: it paints the last frame it was given.
class Stage : public QWidget {
public:
    QImage frame;
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!frame.isNull())
            painter.drawImage(rect(), frame);
        ++painted;
    }
};

struct Measured {
    double processPerSecond = 0;
    double framesPerSecond = 0;
    double longestStallMs = 0;
};

// Runs the event loop for `seconds`, watching its longest gap.
double runWatchingStalls(double seconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = elapsed.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    watch.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return double(longest) / 1e6;
}

std::shared_ptr<const SVGImage> fixture(const QString& name)
{
    QFile file(QDir(QStringLiteral(VERRIN_SVG_PLAYER_FIXTURES)).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return SVGImage::load(file.readAll(), SVGImage::EmbeddedFonts::ignored);
}

Measured playLayered(const std::shared_ptr<const SVGImage>& image, Stage& stage, int& frames)
{
    SVGPlayer player;
    const double before = processSeconds();
    player.play(image, {[] { return shownScale; }, []() -> std::optional<bool> { return true; }, [] { return false; },
                        [&](const QImage& frame) {
                            stage.frame = frame;
                            stage.update();
                        }});
    const double stall = runWatchingStalls(playSeconds);
    frames = player.framesShown();
    player.stop();
    return {(processSeconds() - before) / playSeconds, frames / playSeconds, stall};
}

Measured playNaive(const std::shared_ptr<const SVGImage>& image, Stage& stage, int& frames)
{
    QElapsedTimer clock;
    clock.start();
    frames = 0;
    QTimer frameClock;
    frameClock.setTimerType(Qt::PreciseTimer);
    frameClock.setInterval(1000 / 60);
    QObject::connect(&frameClock, &QTimer::timeout, [&] {
        stage.frame = image->frame(double(clock.nsecsElapsed()) / 1e9).render(shownScale).value_or(QImage());
        stage.update();
        ++frames;
    });
    const double before = processSeconds();
    frameClock.start();
    const double stall = runWatchingStalls(playSeconds);
    frameClock.stop();
    return {(processSeconds() - before) / playSeconds, frames / playSeconds, stall};
}

void BM_PlayerBesideDrawingWhole(benchmark::State& state, const QString& name)
{
    const std::shared_ptr<const SVGImage> image = fixture(name);
    if (!image) {
        state.SkipWithError("fixture missing");
        return;
    }
    Stage stage;
    stage.resize((image->size() * shownScale).toSize());
    stage.show();
    Measured layered;
    Measured naive;
    double idle = 0;
    double idleStall = 0;
    int layeredFrames = 0;
    int naiveFrames = 0;
    for (auto _ : state) {
        // What the stall watch itself costs, taken off both routes.
        const double before = processSeconds();
        idleStall = runWatchingStalls(playSeconds);
        idle = (processSeconds() - before) / playSeconds;
        layered = playLayered(image, stage, layeredFrames);
        naive = playNaive(image, stage, naiveFrames);
    }
    const SVGLayers layers(*image);
    int moving = 0;
    for (const SVGLayers::Layer& layer : layers.layers())
        moving += layer.kind == SVGLayers::Kind::moved;
    state.counters["moved_layers"] = moving;
    state.counters["layers"] = double(layers.layers().size());
    state.counters["watch_cpu_s_per_s"] = idle;
    state.counters["cpu_s_per_s"] = layered.processPerSecond - idle;
    state.counters["naive_cpu_s_per_s"] = naive.processPerSecond - idle;
    state.counters["cpu_to_naive"] = (layered.processPerSecond - idle) / (naive.processPerSecond - idle);
    state.counters["frames_per_s"] = layered.framesPerSecond;
    state.counters["naive_frames_per_s"] = naive.framesPerSecond;
    state.counters["cpu_ms_per_frame"] = 1000 * (layered.processPerSecond - idle) / layered.framesPerSecond;
    state.counters["naive_cpu_ms_per_frame"] = 1000 * (naive.processPerSecond - idle) / naive.framesPerSecond;
    state.counters["stall_ms"] = layered.longestStallMs;
    state.counters["watch_stall_ms"] = idleStall;
    state.counters["naive_stall_ms"] = naive.longestStallMs;
}

const bool registered = [] {
    const QStringList names =
        QDir(QStringLiteral(VERRIN_SVG_PLAYER_FIXTURES)).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString& name : names)
        benchmark::RegisterBenchmark(("BM_PlayerBesideDrawingWhole/" + name.toStdString()).c_str(),
                                     BM_PlayerBesideDrawingWhole, name)
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    return true;
}();

}  // namespace
