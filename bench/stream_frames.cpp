// Streaming a 1600 × 1000 window whose page scrolls a little every frame,
// so that every frame changes: the window grabbed, scaled and encoded as
// H.264 per frame (median and 99th percentile), the processor time this
// costs per second of a 30 frames-a-second stream, and the time from the
// grab to the frame ready to send through the streaming pipeline's own
// thread. Beside it, in the same run, ffmpeg encodes the very frames we
// encoded (written out raw, BGRA) with libx264 in the same low-latency
// settings; its time per frame leaves out its start-up (a run of 10 frames
// taken from a run of all). Counters: ours and ffmpeg's milliseconds per
// frame, `encode_ratio` (our encoding over ffmpeg's; the target is at most
// 1.2), processor seconds per stream second on both sides, and the median
// grab-to-sent milliseconds (the target is at most 33).

#include "bench/Percentiles.h"
#include "bench/ToolRun.h"

#include "streaming/FramePipeline.h"
#include "streaming/H264Encoder.h"
#include "streaming/WindowRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int frameCount = 150;
// ffmpeg's start-up run.
constexpr int shortRunFrames = 10;
// Pixels the page moves per frame.
constexpr int scrollStep = 9;
constexpr double giveUpSeconds = 600;

QString pageHTML()
{
    QString html;
    for (int section = 0; section < 60; ++section) {
        html += u"<h2>Section %1: the birds of the shore</h2>"_qs.arg(section);
        for (int paragraph = 0; paragraph < 4; ++paragraph)
            html += u"<p>Waders feed along the tide line at dawn; <b>turnstones</b> flip the weed, "
                    "<i>sanderlings</i> run with the waves, and <a href='#'>oystercatchers</a> probe the "
                    "mud for worms and shells. Paragraph %1 of section %2.</p>"_qs.arg(paragraph).arg(section);
        html += u"<pre style='background:#223; color:#9cf'>count(birds) = %1 * tide + %2</pre>"_qs.arg(section).arg(
            section * 7);
    }
    return html;
}

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct ScrollingWindow {
    QTextBrowser view;

    ScrollingWindow()
    {
        view.setHtml(pageHTML());
        view.resize(1600, 1000);
        view.show();
        QCoreApplication::processEvents();
    }
    void step()
    {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->value() + scrollStep >= bar->maximum() ? 0 : bar->value() + scrollStep);
    }
};

std::vector<std::string> ffmpegArguments(const QString& raw, int frames)
{
    const int kbits = verrin::H264Encoder::defaultBitrate / 1000;
    return {"-nostdin", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1600x1000", "-framerate",
        "30", "-i", raw.toStdString(), "-pix_fmt", "yuv420p", "-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "superfast",
        "-tune", "zerolatency", "-profile:v", "high", "-b:v", std::to_string(kbits) + "k", "-maxrate",
        std::to_string(kbits) + "k", "-bufsize", std::to_string(kbits / 2) + "k", "-bf", "0", "-f", "h264", "-y",
        "/dev/null"};
}

void BM_StreamFrames(benchmark::State& state)
{
    std::vector<double> frameMs, encodeMs, sentMs, ffmpegMs, ourCPU, ffmpegCPU;
    for (auto _ : state) {
        ScrollingWindow window;
        QTemporaryDir folder;
        const QString raw = folder.filePath(u"frames.bgra"_qs);
        QFile out(raw);
        if (!out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the raw frames");
            return;
        }
        verrin::WindowRenderer renderer;
        verrin::H264Encoder encoder;
        double cpu = 0;
        for (int i = 0; i < frameCount; ++i) {
            window.step();
            const double cpuBefore = processorSeconds();
            QElapsedTimer timer;
            timer.start();
            const QImage composite = verrin::WindowRenderer::compositeWindow(&window.view);
            const std::optional<verrin::WindowRenderer::Frame> frame = renderer.renderFrame(composite);
            QElapsedTimer encoding;
            encoding.start();
            const std::optional<verrin::H264Encoder::Output> encoded = encoder.encode(frame->image, i, i == 0);
            encodeMs.push_back(milliseconds(encoding));
            frameMs.push_back(milliseconds(timer));
            cpu += processorSeconds() - cpuBefore;
            benchmark::DoNotOptimize(encoded);
            out.write(reinterpret_cast<const char*>(frame->image.constBits()), frame->image.sizeInBytes());
        }
        out.close();
        ourCPU.push_back(cpu / (frameCount / 30.0));

        // Grabbed on this thread, made ready to send on the pipeline's.
        QObject context;
        bool done = false;
        verrin::FramePipeline pipeline(&context, [&done](verrin::FramePipeline::Result) { done = true; });
        for (int i = 0; i < frameCount / 2; ++i) {
            window.step();
            QElapsedTimer timer;
            timer.start();
            verrin::FramePipeline::Job job;
            job.composite = verrin::WindowRenderer::compositeWindow(&window.view);
            job.h264 = true;
            job.wantKey = i == 0;
            done = false;
            pipeline.submit(std::move(job));
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            sentMs.push_back(milliseconds(timer));
        }

        const verrin::bench::ToolRun all = verrin::bench::runTool("/usr/bin/ffmpeg", ffmpegArguments(raw, frameCount), giveUpSeconds);
        const verrin::bench::ToolRun start =
            verrin::bench::runTool("/usr/bin/ffmpeg", ffmpegArguments(raw, shortRunFrames), giveUpSeconds);
        const int counted = frameCount - shortRunFrames;
        ffmpegMs.push_back((all.seconds - start.seconds) * 1000 / counted);
        ffmpegCPU.push_back((all.cpuSeconds - start.cpuSeconds) / (counted / 30.0));
    }
    using verrin::bench::median;
    state.counters["frame_ms_median"] = median(frameMs);
    state.counters["frame_ms_p99"] = verrin::bench::percentile99(frameMs);
    state.counters["encode_ms_median"] = median(encodeMs);
    state.counters["ffmpeg_encode_ms"] = median(ffmpegMs);
    state.counters["encode_ratio"] = median(encodeMs) / median(ffmpegMs);
    state.counters["cpu_s_per_s"] = median(ourCPU);
    state.counters["ffmpeg_cpu_s_per_s"] = median(ffmpegCPU);
    state.counters["grab_to_sent_ms_median"] = median(sentMs);
    state.counters["grab_to_sent_ms_p99"] = verrin::bench::percentile99(sentMs);
}

}  // namespace

BENCHMARK(BM_StreamFrames)->Unit(benchmark::kMillisecond)->Iterations(1);
