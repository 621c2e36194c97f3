#pragma once

// Compresses rendered frames into one H.264 stream with libx264, set up for
// low latency: no frame reordering and no look-ahead, so each frame comes
// out as soon as it went in, a key frame at least every four seconds and
// whenever one is asked for. Its output carries what a browser's decoder
// needs to start: the stream's AVC decoder configuration record (avcC).
//
// An encoder is used from one thread at a time.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <chrono>
#include <memory>
#include <optional>

namespace verrin {

class H264Encoder {
public:
    static constexpr int defaultBitrate = 6'000'000;
    static constexpr int frameRate = 30;
    // A key frame comes at least this often, so a viewer that lost a frame recovers.
    static constexpr int keyFrameIntervalSeconds = 4;

    // One compressed frame.
    struct Output {
        // NAL units, each after its 4-byte big-endian length, as avcC declares.
        QByteArray data;
        bool isKeyframe = false;
        // On key frames only.
        std::optional<QByteArray> avcC;
        int width = 0;
        int height = 0;
    };

    // libx264's speed presets, fastest last.
    enum class Preset { superfast, ultrafast };
    // On a scrolling 1600 × 1000 window (bench/stream_frames) ultrafast
    // encodes a frame in about three quarters of superfast's time but needs
    // a quarter more bytes for the same PSNR; with the grab overlapping the
    // encoding, superfast already keeps a frame within its 33 ms.
    static constexpr Preset defaultPreset = Preset::superfast;

    explicit H264Encoder(int bitrate = defaultBitrate, Preset preset = defaultPreset);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // Compresses one frame (BGRA, even sides, as WindowRenderer makes them),
    // making a new encoder first when the size changed. None when the
    // encoder cannot be made or fails on this frame (the frame is dropped).
    std::optional<Output> encode(const QImage& frame, qint64 frameNumber, bool keyFrameWanted);

    // The size the current encoder was made for; empty before the first.
    QSize size() const { return m_size; }

private:
    struct Session;

    bool configure(QSize size);

    int m_bitrate;
    Preset m_preset;
    QSize m_size;
    std::unique_ptr<Session> m_session;
    std::optional<std::chrono::steady_clock::time_point> m_lastKeyFrameAt;
};

// The AVC decoder configuration record for one sequence and one picture
// parameter set (NAL units without start code or length), 4-byte lengths.
QByteArray avcDecoderConfiguration(QByteArrayView sps, QByteArrayView pps);

}  // namespace verrin
