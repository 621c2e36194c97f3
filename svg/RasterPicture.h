#pragma once

// Raster pictures inside SVG pictures (PNG, JPEG and the web's other
// formats), decoded within fixed bounds: a picture's side is at most
// 1,048,576 pixels and at most 16,777,216 pixels are decoded, a larger PNG
// or JPEG being decimated by 2, 4 or 8 while it is decoded, so its full
// size is never held in memory.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace verrin::svg::RasterPicture {

constexpr int maxSide = 1'048'576;
constexpr qint64 maxDecodedPixels = 16'777'216;

struct Header {
    QSize pixels;       // as the picture states it
    QByteArray format;  // as QImageReader names it
};

// The size and format of the picture in `bytes`, or none when it is no
// picture of the web's formats or its size is out of bounds.
std::optional<Header> header(const QByteArray& bytes);

// The decimation a picture of `pixels` needs (1, 2, 4 or 8) and the pixels
// it then decodes to.
struct Decimation {
    int factor;
    qint64 decoded;
};
Decimation decimation(qint64 pixels);

// Whether a picture can be decoded within the bounds: decimation, when it
// needs any, only for PNG and JPEG.
bool isDecodable(const Header& header);

// The picture decoded (premultiplied ARGB), decimated as it needs; none
// when it cannot be decoded within the bounds.
std::optional<QImage> decode(const QByteArray& bytes, const Header& header);

}  // namespace verrin::svg::RasterPicture
