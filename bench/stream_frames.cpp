// Streaming a 1600 × 1000 window whose page scrolls a little every frame,
// so that every frame changes: the window grabbed, scaled and encoded as
// H.264 per frame one after another (median and 99th percentile), the
// processor time this costs per second of a 30 frames-a-second stream, and
// the time from the grab to the frame ready to send through the streaming
// pipeline at the controller's pace (a grab every 33 ms on this thread while
// the pipeline's thread encodes the last one; the first frame, which opens
// the encoder, apart), with the share of the grabs
// that came out as frames. Beside it, in the same run, ffmpeg encodes the
// very frames we encoded (written out raw, BGRA) with libx264 in the same
// preset and low-latency settings; its time per frame leaves out its
// start-up (a run of 10 frames taken from a run of all). Then each libx264
// preset that the encoder offers encodes the same frames: its milliseconds
// and bytes per frame, and its picture's PSNR over the colour channels,
// the frames decoded back by ffmpeg and compared with the ones encoded.
// Counters: ours and ffmpeg's milliseconds per frame, `encode_ratio` (our
// encoding over ffmpeg's; the target is at most 1.2), processor seconds per
// stream second on both sides, and the median and 99th percentile
// grab-to-sent milliseconds (the targets are at most 33 and 50).

#include "bench/Percentiles.h"
#include "bench/ToolRun.h"

#include "streaming/FramePipeline.h"
#include "streaming/H264Encoder.h"
#include "streaming/Pantile.h"
#include "streaming/WindowRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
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
constexpr QSize windowSize(1600, 1000);

using verrin::H264Encoder;
using Preset = H264Encoder::Preset;

struct PresetInfo {
    Preset preset;
    const char* name;
};
constexpr PresetInfo presets[] = {{Preset::superfast, "superfast"}, {Preset::ultrafast, "ultrafast"}};

const char* presetName(Preset preset)
{
    for (const PresetInfo& info : presets)
        if (info.preset == preset)
            return info.name;
    return "";
}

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
        "30", "-i", raw.toStdString(), "-pix_fmt", "yuv420p", "-frames:v", std::to_string(frames), "-c:v", "libx264",
        "-preset", presetName(H264Encoder::defaultPreset),
        "-tune", "zerolatency", "-profile:v", "high", "-b:v", std::to_string(kbits) + "k", "-maxrate",
        std::to_string(kbits) + "k", "-bufsize", std::to_string(kbits / 2) + "k", "-bf", "0", "-f", "h264", "-y",
        "/dev/null"};
}

// The encoder's length-prefixed units as an Annex B stream, after the
// parameter sets of its avcC record (one of each, 2-byte lengths).
QByteArray annexB(const QByteArray& avcC, const std::vector<QByteArray>& frames)
{
    static const QByteArray startCode("\0\0\0\1", 4);
    const auto unitAt = [&avcC](qsizetype at) {
        return avcC.mid(at + 2, (quint8(avcC[at]) << 8) | quint8(avcC[at + 1]));
    };
    const QByteArray sps = unitAt(6);
    const QByteArray pps = unitAt(6 + 2 + sps.size() + 1);
    QByteArray stream = startCode + sps + startCode + pps;
    for (const QByteArray& frame : frames) {
        for (qsizetype at = 0; at + 4 <= frame.size();) {
            const qsizetype length = (qsizetype(quint8(frame[at])) << 24) | (quint8(frame[at + 1]) << 16)
                | (quint8(frame[at + 2]) << 8) | quint8(frame[at + 3]);
            stream += startCode + frame.mid(at + 4, length);
            at += 4 + length;
        }
    }
    return stream;
}

// The PSNR of one decoded BGRA frame against its source, over blue, green and red.
double psnr(const uchar* decoded, const uchar* source, qsizetype bytes)
{
    double squares = 0;
    for (qsizetype i = 0; i < bytes; i += 4)
        for (int channel = 0; channel < 3; ++channel) {
            const double difference = double(decoded[i + channel]) - double(source[i + channel]);
            squares += difference * difference;
        }
    const double meanSquare = squares / (double(bytes) / 4 * 3);
    return meanSquare > 0 ? 10 * std::log10(255.0 * 255.0 / meanSquare) : 100;
}

struct PresetFigures {
    double encodeMs = 0;
    double bytesPerFrame = 0;
    double psnrDB = 0;
};

// Encodes the raw frames with `preset`, then has ffmpeg decode them back
// to BGRA and compares each with its source.
std::optional<PresetFigures> measurePreset(Preset preset, const QString& raw, const QString& folder)
{
    QFile source(raw);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qsizetype frameBytes = qsizetype(windowSize.width()) * windowSize.height() * 4;
    H264Encoder encoder(H264Encoder::defaultBitrate, preset);
    std::vector<double> encodeMs;
    std::vector<QByteArray> frames;
    QByteArray avcC;
    double bytes = 0;
    for (int i = 0; i < frameCount; ++i) {
        const QByteArray pixels = source.read(frameBytes);
        const QImage frame(reinterpret_cast<const uchar*>(pixels.constData()), windowSize.width(),
            windowSize.height(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        const std::optional<H264Encoder::Output> encoded = encoder.encode(frame, i, i == 0);
        encodeMs.push_back(milliseconds(timer));
        if (!encoded)
            return std::nullopt;
        if (encoded->avcC)
            avcC = *encoded->avcC;
        frames.push_back(encoded->data);
        bytes += double(encoded->data.size());
    }
    const QString streamPath = folder + u"/"_qs + QString::fromLatin1(presetName(preset)) + u".h264"_qs;
    QFile stream(streamPath);
    if (!stream.open(QIODevice::WriteOnly) || stream.write(annexB(avcC, frames)) < 0)
        return std::nullopt;
    stream.close();

    QProcess decoder;
    decoder.start(u"/usr/bin/ffmpeg"_qs, {u"-nostdin"_qs, u"-loglevel"_qs, u"error"_qs, u"-f"_qs, u"h264"_qs,
        u"-i"_qs, streamPath, u"-f"_qs, u"rawvideo"_qs, u"-pix_fmt"_qs, u"bgra"_qs, u"-"_qs});
    source.seek(0);
    std::vector<double> psnrs;
    QByteArray decoded;
    while (int(psnrs.size()) < frameCount && (decoder.state() != QProcess::NotRunning || decoder.bytesAvailable())) {
        if (!decoder.bytesAvailable())
            decoder.waitForReadyRead(int(giveUpSeconds * 1000));
        decoded += decoder.read(frameBytes - decoded.size());
        if (decoded.size() < frameBytes)
            continue;
        const QByteArray original = source.read(frameBytes);
        psnrs.push_back(psnr(reinterpret_cast<const uchar*>(decoded.constData()),
            reinterpret_cast<const uchar*>(original.constData()), frameBytes));
        decoded.clear();
    }
    decoder.waitForFinished(int(giveUpSeconds * 1000));
    if (int(psnrs.size()) != frameCount)
        return std::nullopt;
    double psnrSum = 0;
    for (double value : psnrs)
        psnrSum += value;
    return PresetFigures{verrin::bench::median(encodeMs), bytes / frameCount, psnrSum / frameCount};
}

struct PipelinedFigures {
    // Grab to ready to send, the first frame (which opens the encoder) left out.
    std::vector<double> sentMs;
    double firstMs = 0;
    // The share of the grabs that came out as frames; the others were
    // replaced by newer ones while they waited.
    double sentShare = 0;
};

// Grabs a frame every frame interval on this thread, as the controller's
// timer does, and hands it to the pipeline, which encodes on its own thread.
PipelinedFigures pipelinedFrames(ScrollingWindow& window)
{
    PipelinedFigures figures;
    using Clock = std::chrono::steady_clock;
    QObject context;
    int produced = 0;
    // The last grab is never replaced: its result ends the run.
    std::optional<Clock::time_point> lastGrab;
    bool lastDone = false;
    verrin::FramePipeline pipeline(&context, [&](verrin::FramePipeline::Result result) {
        if (result.h264) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - result.grabbedAt).count();
            (produced++ == 0 ? figures.firstMs : figures.sentMs.emplace_back()) = ms;
        }
        lastDone = result.grabbedAt == lastGrab;
    });
    const int grabs = frameCount;
    int grabbed = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(verrin::Pantile::frameInterval);
    ticks.callOnTimeout([&] {
        window.step();
        verrin::FramePipeline::Job job;
        job.grabbedAt = Clock::now();
        job.composite = verrin::WindowRenderer::compositeWindow(&window.view);
        job.h264 = true;
        job.wantKey = grabbed == 0;
        if (++grabbed == grabs) {
            lastGrab = job.grabbedAt;
            ticks.stop();
        }
        pipeline.submit(std::move(job));
    });
    ticks.start();
    QElapsedTimer giveUp;
    giveUp.start();
    while (!lastDone && giveUp.elapsed() < giveUpSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    figures.sentShare = double(produced) / grabs;
    return figures;
}

void BM_StreamFrames(benchmark::State& state)
{
    std::vector<double> frameMs, grabMs, encodeMs, sentMs, firstSentMs, sentShare, ffmpegMs, ourCPU, ffmpegCPU;
    std::map<std::string, std::vector<PresetFigures>> presetFigures;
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
            grabMs.push_back(milliseconds(timer));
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

        const PipelinedFigures pipelined = pipelinedFrames(window);
        sentMs.insert(sentMs.end(), pipelined.sentMs.begin(), pipelined.sentMs.end());
        firstSentMs.push_back(pipelined.firstMs);
        sentShare.push_back(pipelined.sentShare);
        for (const PresetInfo& info : presets)
            if (const std::optional<PresetFigures> figures = measurePreset(info.preset, raw, folder.path()))
                presetFigures[info.name].push_back(*figures);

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
    state.counters["grab_scale_ms_median"] = median(grabMs);
    state.counters["pipelined_frames_share"] = median(sentShare);
    state.counters["first_frame_grab_to_sent_ms"] = median(firstSentMs);
    for (const auto& [name, figures] : presetFigures) {
        std::vector<double> ms, bytes, psnrDB;
        for (const PresetFigures& figure : figures) {
            ms.push_back(figure.encodeMs);
            bytes.push_back(figure.bytesPerFrame);
            psnrDB.push_back(figure.psnrDB);
        }
        state.counters[name + "_encode_ms"] = median(ms);
        state.counters[name + "_kbytes_per_frame"] = median(bytes) / 1000;
        state.counters[name + "_psnr_db"] = median(psnrDB);
    }
}

}  // namespace

BENCHMARK(BM_StreamFrames)->Unit(benchmark::kMillisecond)->Iterations(1);
