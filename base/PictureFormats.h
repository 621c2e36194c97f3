#pragma once

// The picture formats of the web, which pages and the pictures inside SVG
// pictures are decoded in. Qt's plugins decode many more (TIFF, TGA, XPM,
// ICNS, ...), each a decoder a hostile page could reach.

#include <QByteArray>

#include <algorithm>
#include <array>

namespace verrin {

// `format` as QImageReader names it.
inline bool isWebPictureFormat(const QByteArray& format)
{
    static const std::array<QByteArray, 6> formats{"png", "jpeg", "gif", "webp", "bmp", "ico"};
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace verrin
