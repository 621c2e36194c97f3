#pragma once

// A picture of several frames held as bytes (an animated GIF, WebP or PNG),
// played a frame at a time: each frame is decoded on a worker thread, no
// larger than a given pixel size, handed to the GUI thread and shown for its
// own delay before the next is decoded, round and round until the playback
// is stopped. No decoded frame is kept but the one handed over.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template <typename T> class QFutureWatcher;

namespace verrin {

class AnimatedPNG;

class AnimatedFrames {
public:
    // A frame of more pixels is not decoded ten times a second: such a
    // picture stays still.
    static constexpr qint64 maxFramePixels = 4096LL * 4096;
    // More frames than this are not counted through (a hostile file could
    // claim millions): the picture plays its first ones.
    static constexpr int maxFrames = 10'000;
    // Shorter delays than this are the files' way of saying "as fast as you
    // like": they play as the usual 100 ms.
    static constexpr std::chrono::milliseconds shortestDelay{20};
    static constexpr std::chrono::milliseconds usualDelay{100};

    // The frames of `bytes`; none for no picture, a picture in no format of
    // the web, one of a single frame, or frames past the bounds above.
    static std::optional<AnimatedFrames> make(const QByteArray& bytes);
    static bool isAnimated(const QByteArray& bytes) { return make(bytes).has_value(); }

    struct Frame {
        QImage image;  // null when the frame cannot be decoded
        std::chrono::milliseconds delay;
    };

    int count() const { return m_count; }
    QSize size() const { return m_size; }
    qsizetype byteCount() const { return m_bytes.size(); }
    // Frame `index` with its longer side at most `largestPixelSize` pixels
    // (never enlarged), upright as the file says; null when it cannot be decoded.
    QImage frameImage(int index, int largestPixelSize) const;
    // How long frame `index` stays on screen.
    std::chrono::milliseconds frameDelay(int index) const;

    class Playback;
    // Plays from frame 0 until the playback is stopped or destroyed; `show`
    // runs on the GUI thread with each frame (it may stop the playback, not
    // destroy it). Made on the GUI thread, owned by the caller.
    std::unique_ptr<Playback> play(int largestPixelSize, std::function<void(const QImage&)> show) const;

    struct Decoder;

private:
    AnimatedFrames(QByteArray bytes, int count, QSize size, std::shared_ptr<const AnimatedPNG> png)
        : m_bytes(std::move(bytes)), m_png(std::move(png)), m_count(count), m_size(size)
    {
    }

    QByteArray m_bytes;  // shared with every copy and every playback
    // An animated PNG's frames, which Qt's reader does not see.
    std::shared_ptr<const AnimatedPNG> m_png;
    int m_count = 0;
    QSize m_size;
};

class AnimatedFrames::Playback : public QObject {
    Q_OBJECT
public:
    Playback(const AnimatedFrames& frames, int largestPixelSize, std::function<void(const QImage&)> show);
    ~Playback() override;

    // Stops for good: no frame is shown after it, also of a decode in flight.
    void stop();
    bool isPlaying() const { return !m_stopped; }
    // The frame shown last, counted from 0.
    int shownFrame() const { return m_shown; }

private:
    void decodeNext();
    void decoded();

    std::shared_ptr<Decoder> m_decoder;
    std::function<void(const QImage&)> m_show;
    int m_count;
    int m_next = 0;
    int m_shown = -1;
    bool m_stopped = false;
    QFutureWatcher<Frame>* m_watcher = nullptr;
    QTimer m_wait;
};

}  // namespace verrin
