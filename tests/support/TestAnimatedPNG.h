#pragma once

// Animated PNG files for the tests that read them, built chunk by chunk:
// each frame is a rectangle of one colour on the canvas, encoded by Qt's
// PNG writer and moved into the animation's fcTL and fdAT chunks. Header-
// only; a test that includes it links zlib for the chunks' CRCs.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>

#include <vector>

#include <zlib.h>

namespace verrin::test {

struct PNGFrame {
    QColor color;
    QRect region;
    quint16 delayNumerator = 1;
    quint16 delayDenominator = 10;
    quint8 dispose = 0;  // 0 none, 1 background, 2 previous
    quint8 blend = 0;    // 0 source, 1 over
};

inline void appendPNGWord(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(value >> shift & 0xff));
}

inline void appendPNGChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendPNGWord(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    appendPNGWord(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

// The joined IDAT data of the PNG Qt writes of `image` (eight bits of red,
// green, blue and alpha, not interlaced).
inline QByteArray pngImageData(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray data;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = quint32(quint8(png[at])) << 24 | quint32(quint8(png[at + 1])) << 16
                               | quint32(quint8(png[at + 2])) << 8 | quint32(quint8(png[at + 3]));
        if (png.mid(at + 4, 4) == "IDAT")
            data += png.mid(at + 8, length);
        at += 12 + length;
    }
    return data;
}

// An animated PNG of `size` whose first frame is also its default picture.
inline QByteArray apngBytes(QSize size, const std::vector<PNGFrame>& frames)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendPNGWord(header, quint32(size.width()));
    appendPNGWord(header, quint32(size.height()));
    header.append("\x08\x06\x00\x00\x00", 5);  // eight bits of red, green, blue and alpha
    appendPNGChunk(out, "IHDR", header);
    QByteArray control;
    appendPNGWord(control, quint32(frames.size()));
    appendPNGWord(control, 0);
    appendPNGChunk(out, "acTL", control);
    quint32 sequence = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PNGFrame& frame = frames[i];
        QImage image(frame.region.size(), QImage::Format_ARGB32);
        image.fill(frame.color);
        QByteArray frameControl;
        appendPNGWord(frameControl, sequence++);
        appendPNGWord(frameControl, quint32(frame.region.width()));
        appendPNGWord(frameControl, quint32(frame.region.height()));
        appendPNGWord(frameControl, quint32(frame.region.x()));
        appendPNGWord(frameControl, quint32(frame.region.y()));
        frameControl.append(char(frame.delayNumerator >> 8)).append(char(frame.delayNumerator & 0xff));
        frameControl.append(char(frame.delayDenominator >> 8)).append(char(frame.delayDenominator & 0xff));
        frameControl.append(char(frame.dispose)).append(char(frame.blend));
        appendPNGChunk(out, "fcTL", frameControl);
        const QByteArray data = pngImageData(image);
        if (i == 0) {
            appendPNGChunk(out, "IDAT", data);
        } else {
            QByteArray frameData;
            appendPNGWord(frameData, sequence++);
            appendPNGChunk(out, "fdAT", frameData + data);
        }
    }
    appendPNGChunk(out, "IEND", {});
    return out;
}

}  // namespace verrin::test
