#pragma once

// What the media tests share: short tones written at test time as WAV (and
// as MP3 through lame), short videos as MP4 and HLS (through ffmpeg), a
// loopback route that serves a file with ranges as the backend asks for
// them, and the episode of an address.

#include "Verrin/media/Episode.h"
#include "Verrin/media/VideoPlayback.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackServer.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace verrin::test {

// The longest block a media test's waits accept: GStreamer changes a
// pipeline's state on the calling thread and waits there for its streaming
// threads, which a loaded machine keeps waiting for a processor.
constexpr std::chrono::milliseconds mediaStateChangeBlock{3'000};

// `seconds` of a 440 Hz tone, 8000 samples a second, 16-bit mono.
QByteArray toneWAV(double seconds);
// The same tone as MP3, made by lame from a WAV written to `folder`; empty
// when lame failed.
QByteArray toneMP3(const QString& folder, double seconds);
// `seconds` of a moving test picture of `size` as H.264 in MP4, made by
// ffmpeg in `folder`, shown turned clockwise by `rotation` degrees (a
// multiple of 90) as a phone's portrait video is; empty when ffmpeg failed.
QByteArray testMP4(const QString& folder, double seconds, QSize size, int rotation = 0);
// The same picture streamed as HLS: routes for "/hls/clip.m3u8" and the
// segments it lists; none when ffmpeg failed.
QList<Route> testHLS(const QString& folder, double seconds, QSize size);
// A GET of `path` that serves `body` of type `type`, honouring a "Range" header.
Route rangedFile(QByteArray path, QByteArray body, QByteArray type);
// The video registry's settling delay on the test's clock: it passes when
// the test says so, for every departure so far.
struct SettleClock {
    std::vector<std::function<void()>> pending;
    VideoPlayback::Waiter waiter()
    {
        return [this](std::function<void()> step) { pending.push_back(std::move(step)); };
    }
    void pass()
    {
        const std::vector<std::function<void()>> steps = std::exchange(pending, {});
        for (const auto& step : steps)
            step();
    }
};
// Until `player` plays and its time has moved past `seconds`.
bool videoPlaysPast(const VideoPlayer& player, double seconds);
// Until `player`'s backend stands paused.
bool videoStandsPaused(const VideoPlayer& player);
Episode episodeOf(const URL& audio, const URL& page, const QString& title = u"Tone"_qs);

}  // namespace verrin::test
