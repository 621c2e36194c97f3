#pragma once

// A tiny H.264 writer for tests: every macroblock is stored uncompressed
// (I_PCM), so a test can make real key and delta frames of one colour, in
// the length-prefixed form and with the avcC record the viewer is sent,
// without an encoder library.

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace verrin::test {

class PCMVideo {
public:
    // Frames of `size`, whose sides must be multiples of 16 (whole macroblocks).
    explicit PCMVideo(QSize size);

    // The decoder configuration record (avcC) for the stream.
    QByteArray avcC() const { return m_avcC; }
    // One access unit: a key frame (an IDR picture), or a delta frame that
    // refers to the frame before it (a P picture of intra macroblocks).
    // Each NAL unit has a 4-byte length before it.
    QByteArray keyFrame(QColor colour);
    QByteArray deltaFrame(QColor colour);

private:
    QByteArray slice(QColor colour, bool key);

    QSize m_size;
    QByteArray m_avcC;
    int m_frameNumber = 0;
    int m_idrNumber = 0;
};

}  // namespace verrin::test
