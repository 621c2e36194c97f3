#pragma once

// The frames of an animated PNG, which neither Qt's PNG decoder nor the
// system's libpng reads: the acTL chunk that counts them, an fcTL chunk for
// each (its place on the canvas, delay, dispose and blend operations) and
// the image data of each in the IDAT or fdAT chunks after it. A frame is
// decoded by handing Qt's decoder a PNG of its own (the picture's header
// chunks with the frame's size, and its image data), and the frames are
// composed on the canvas in turn as their operations say.

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class AnimatedPNG {
public:
    // A file of more chunks is read no further: each frame takes two or
    // three, so this leaves room for the frames AnimatedFrames plays, and a
    // file of millions of empty chunks is not walked through.
    static constexpr int maxChunks = 100'000;
    // More frames than this are not kept (AnimatedFrames plays no more).
    static constexpr int maxFrames = 10'000;
    // A canvas of more pixels is no picture composed ten times a second.
    static constexpr qint64 maxCanvasPixels = 4096LL * 4096;

    // The animation `bytes` hold; none for a file that is no PNG, a PNG
    // without acTL, or a canvas past the bound.
    static std::optional<AnimatedPNG> read(const QByteArray& bytes);

    QSize size() const { return m_size; }
    int frameCount() const { return int(m_frames.size()); }
    // As the file says it, before any rule on short delays: numerator over
    // denominator seconds, a denominator of 0 meaning hundredths.
    std::chrono::milliseconds frameDelay(int index) const;

    // Composes the frames in order, as they are shown. Going back starts
    // over from the first. Used by one thread at a time.
    class Composer {
    public:
        explicit Composer(std::shared_ptr<const AnimatedPNG> picture) : m_picture(std::move(picture)) {}
        // The canvas as frame `index` shows it; null when that frame cannot
        // be decoded (the canvas then stays as it was).
        QImage frame(int index);

    private:
        void compose(int index);

        std::shared_ptr<const AnimatedPNG> m_picture;
        QImage m_canvas;
        int m_next = 0;
        bool m_lastDecoded = false;
        // What the frame before the next one leaves behind it.
        QRect m_disposeRegion;
        int m_disposeOperation = 0;
        QImage m_saved;
    };

    // The frame's own PNG, or empty when it has no image data.
    QByteArray framePNG(int index) const;

    struct Frame {
        QRect region;
        quint16 delayNumerator = 0;
        quint16 delayDenominator = 0;
        quint8 dispose = 0;
        quint8 blend = 0;
        // Offsets and lengths of the frame's image data in the file.
        std::vector<std::pair<qsizetype, qsizetype>> data;
    };

private:
    QByteArray m_bytes;
    QSize m_size;
    // IHDR's bytes after width and height.
    QByteArray m_headerTail;
    // The chunks before the image data a frame's PNG needs too (palette,
    // transparency, colour space), whole as the file has them.
    QByteArray m_sharedChunks;
    std::vector<Frame> m_frames;
};

}  // namespace verrin
