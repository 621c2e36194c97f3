#pragma once

// The picture formats of the web, which pages and the pictures inside SVG
// pictures are decoded in. Qt's plugins decode many more (TIFF, TGA, XPM,
// ICNS, ...), each a decoder a hostile page could reach.

#include <QByteArray>

#include <algorithm>
#include <array>

namespace verrin {

// A larger picture file or answer is no picture for a page, and would be read whole into memory.
constexpr qint64 maxPictureBytes = 32LL * 1024 * 1024;
// A picture that would decode to more pixels (400 MB at 4 bytes each) is refused unread.
constexpr qint64 maxPicturePixels = 100'000'000;
// The bound of Qt's decoders, in MiB, above what maxPicturePixels needs
// (Qt's own default refuses a picture of 5800 by 5800). It holds for the
// whole process: whoever sets it raises it, never lowers it.
constexpr int pictureDecoderAllocationLimit = 512;

// `format` as QImageReader names it.
inline bool isWebPictureFormat(const QByteArray& format)
{
    static const std::array<QByteArray, 6> formats{"png", "jpeg", "gif", "webp", "bmp", "ico"};
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace verrin
