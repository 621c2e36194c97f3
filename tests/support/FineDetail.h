#pragma once

// Pictures of detail finer than the pixels they are shown at, and the
// measures that tell an averaged copy of them from a sampled one. Header-only,
// since the support library itself needs no Qt GUI.

#include <QImage>

#include <cmath>

namespace verrin::test {

// Concentric black and white rings one pixel wide about the centre of a
// `side` square. Shown smaller, every part of it is mid grey; a copy that
// samples a few of its pixels for each one it shows draws rings of its own
// (moiré) that the picture does not have.
inline QImage fineRings(int side)
{
    QImage rings(side, side, QImage::Format_RGB32);
    const double centre = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(rings.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double radius = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            row[x] = int(radius) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    return rings;
}

// `image` shrunk `factor` times each way, every pixel the mean of the
// `factor` by `factor` pixels it stands for (the sides are multiples of it).
inline QImage boxAveraged(const QImage& image, int factor)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage shrunk(source.width() / factor, source.height() / factor, QImage::Format_RGB32);
    const int count = factor * factor;
    for (int y = 0; y < shrunk.height(); ++y)
        for (int x = 0; x < shrunk.width(); ++x) {
            int red = 0, green = 0, blue = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y * factor + dy));
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb p = row[x * factor + dx];
                    red += qRed(p);
                    green += qGreen(p);
                    blue += qBlue(p);
                }
            }
            shrunk.setPixel(x, y, qRgb((red + count / 2) / count, (green + count / 2) / count, (blue + count / 2) / count));
        }
    return shrunk;
}

// The mean difference of two pictures of one size, per colour channel, 0 to 255.
inline double meanDifference(const QImage& a, const QImage& b)
{
    const QImage p = a.convertToFormat(QImage::Format_RGB32);
    const QImage q = b.convertToFormat(QImage::Format_RGB32);
    if (p.size() != q.size() || p.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            sum += std::abs(qRed(one[x]) - qRed(other[x])) + std::abs(qGreen(one[x]) - qGreen(other[x]))
                + std::abs(qBlue(one[x]) - qBlue(other[x]));
    }
    return sum / (3.0 * p.width() * p.height());
}

}  // namespace verrin::test
