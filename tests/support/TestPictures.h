#pragma once

// Pictures for tests that serve or decode them: a PNG of a picture or of one
// colour, an animated GIF of frames of one colour each. Header-only, since
// the support library itself needs no Qt GUI.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <algorithm>
#include <vector>

namespace verrin::test {

inline QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray pngBytes(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return pngOf(image);
}

// One frame of gifBytes: a colour (one of at most four in the picture) and
// its delay in hundredths of a second.
struct GifFrame {
    QColor color;
    int delay = 10;
};

// An animated GIF of `width` by `height` whose frames fill it with one
// colour each, looping for ever. Written by hand, since Qt writes no GIF:
// the pixels are coded without compression (a clear code before every two).
inline QByteArray gifBytes(int width, int height, const std::vector<GifFrame>& frames)
{
    std::vector<QColor> palette;
    for (const GifFrame& frame : frames)
        if (std::find(palette.begin(), palette.end(), frame.color) == palette.end())
            palette.push_back(frame.color);
    palette.resize(4, Qt::black);
    QByteArray gif("GIF89a");
    const auto word = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char((value >> 8) & 0xFF));
    };
    word(width);
    word(height);
    gif.append(char(0x91));  // a global table of four colours
    gif.append(2, '\0');
    for (const QColor& color : palette) {
        gif.append(char(color.red()));
        gif.append(char(color.green()));
        gif.append(char(color.blue()));
    }
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrame& frame : frames) {
        gif.append("\x21\xF9\x04\x00", 4);
        word(frame.delay);
        gif.append(2, '\0');
        gif.append(char(0x2C));
        word(0);
        word(0);
        word(width);
        word(height);
        gif.append('\0');
        gif.append(char(2));  // codes of three bits: four colours, clear 4, end 5
        const int index = int(std::find(palette.begin(), palette.end(), frame.color) - palette.begin());
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        const auto code = [&](int value) {
            bits |= quint32(value) << count;
            count += 3;
            while (count >= 8) {
                data.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (int pixel = 0; pixel < width * height; ++pixel) {
            if (pixel % 2 == 0)
                code(4);
            code(index);
        }
        code(5);
        if (count > 0)
            data.append(char(bits & 0xFF));
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append('\0');
    }
    gif.append(char(0x3B));
    return gif;
}

}  // namespace verrin::test
