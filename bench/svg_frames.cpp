// Frames of animated SVG pictures: for each animated fixture, the frame at
// 100 times spread over its duration (sampling, the tree copy and drawing),
// median per frame, beside drawing the still picture at time 0 of the same
// file in the same run (target: at most 1.3 times the still's time). The
// frame's own sampling and tree copy are given apart as well, since a frame
// may draw more than the still (an opacity below 1 draws through a layer).

#include "Percentiles.h"

#include "svg/SVGImage.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace verrin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int frameTimes = 100;
// Pixels per user unit: the fixtures drawn about 400 pixels wide.
constexpr double drawnScale = 2;
// Seconds spread over for a picture whose animations never end.
constexpr double endlessSpan = 10;

QStringList fixtureNames()
{
    return QDir(QStringLiteral(VERRIN_SVG_ANIMATED)).entryList({QStringLiteral("*.svg")}, QDir::Files);
}

SVGImage fixture(const QString& name)
{
    QFile file(QDir(QStringLiteral(VERRIN_SVG_ANIMATED)).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return SVGImage::read(QByteArray("<svg/>"), SVGImage::EmbeddedFonts::ignored);
    return SVGImage::read(file.readAll(), SVGImage::EmbeddedFonts::ignored);
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_FramesBesideTheStillPicture(benchmark::State& state, const QString& name)
{
    const SVGImage image = fixture(name);
    const SVGImage still = image.frame(0);
    const double span = image.duration().value_or(endlessSpan);
    std::vector<double> stills;
    std::vector<double> frames;
    std::vector<double> samplings;
    for (auto _ : state) {
        for (int i = 0; i < frameTimes; ++i) {
            const Clock::time_point before = Clock::now();
            benchmark::DoNotOptimize(still.render(drawnScale));
            const Clock::time_point middle = Clock::now();
            const SVGImage frame = image.frame(span * i / (frameTimes - 1));
            const Clock::time_point sampled = Clock::now();
            benchmark::DoNotOptimize(frame.render(drawnScale));
            frames.push_back(milliseconds(Clock::now() - middle));
            samplings.push_back(milliseconds(sampled - middle));
            stills.push_back(milliseconds(middle - before));
        }
    }
    const double frame = bench::median(frames);
    const double stillTime = bench::median(stills);
    state.counters["frame_ms"] = frame;
    state.counters["still_ms"] = stillTime;
    state.counters["frame_to_still"] = frame / stillTime;
    state.counters["sampling_to_still"] = bench::median(samplings) / stillTime;
}

const bool registered = [] {
    for (const QString& name : fixtureNames())
        benchmark::RegisterBenchmark(("BM_FramesBesideTheStillPicture/" + name.toStdString()).c_str(),
                                     BM_FramesBesideTheStillPicture, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

}  // namespace
