#pragma once

// Pictures for tests that serve or decode them: a PNG of one colour.
// Header-only, since the support library itself needs no Qt GUI.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace verrin::test {

inline QByteArray pngBytes(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace verrin::test
