/*
 * Encodes an image in memory as JPEG bytes, giving none for a null image or a failed write.
 */
#include "streaming/JPEGEncoding.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace verrin {

std::optional<QByteArray> encodeJPEG(const QImage& frame, double quality)
{
    if (frame.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Rounded, not cut: 0.29 * 100 falls just under 29 in binary.
    writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(frame))
        return std::nullopt;
    return bytes;
}

}  // namespace verrin
