/*
 * Reads the size and format of an encoded picture, then decodes it under a cap on pixels. header()
 * inspects the bytes, decimation() turns a pixel count into a factor, isDecodable() checks that
 * factor against the format, and decode() takes one of two paths: libpng with row averaging for a
 * PNG that has to shrink, QImageReader for the rest. decode() relies on the Header it is handed
 * for factor and format, but measures the finished image again before returning it.
 */
#include "svg/RasterPicture.h"

#include "base/PictureFormats.h"

#include <QBuffer>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace verrin::svg::RasterPicture {

namespace {

struct Source {
    const QByteArray* bytes;
    qsizetype offset = 0;
};

void readFromSource(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // The length is checked before the copy. png_error() does not return: it ends in
    // stopReading(), which jumps to the setjmp() in readDecimated().
    if (source->offset + qsizetype(length) > source->bytes->size())
        png_error(png, "truncated");
    std::memcpy(out, source->bytes->constData() + source->offset, length);
    source->offset += qsizetype(length);
}

// A picture's faults are no news to print: reading just stops.
[[noreturn]] void stopReading(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Everything one decimated read owns. It lives in decimatedPNG()'s frame, outside the function
// that is jumped into, so its buffers are destroyed normally after a libpng error.
struct Decimator {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Source source;
    int factor = 1;
    std::vector<png_byte> row;
    std::vector<quint32> sums;
    QImage image;
};

// libpng reports errors by jumping back into this function, which holds
// nothing that needs destroying: the state lives in `d`.
bool readDecimated(Decimator& d)
{
    if (setjmp(png_jmpbuf(d.png)) != 0)
        return false;
    png_set_read_fn(d.png, &d.source, readFromSource);
    png_read_info(d.png, d.info);
    const png_uint_32 width = png_get_image_width(d.png, d.info);
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    if (png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE || width == 0 || height == 0)
        return false;
    // These transformations bring every colour type to four bytes a pixel in the order blue,
    // green, red, alpha, which is how Format_ARGB32 lies in memory on a little-endian machine. The
    // filler supplies alpha 255 only where the picture has no alpha.
    png_set_expand(d.png);
    png_set_strip_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_filler(d.png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(d.png);
    png_read_update_info(d.png, d.info);
    const png_uint_32 factor = png_uint_32(d.factor);
    // Sides round up, so a partial block at the right or bottom edge still gets a pixel: width 5
    // at factor 2 gives 3.
    const int outWidth = int((width + factor - 1) / factor);
    const int outHeight = int((height + factor - 1) / factor);
    d.image = QImage(outWidth, outHeight, QImage::Format_ARGB32);
    if (d.image.isNull() || png_get_rowbytes(d.png, d.info) != png_size_t(width) * 4)
        return false;
    d.row.resize(size_t(width) * 4);
    d.sums.assign(size_t(outWidth) * 4, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(d.png, d.row.data(), nullptr);
        for (png_uint_32 x = 0; x < width; ++x)
            for (size_t c = 0; c < 4; ++c)
                d.sums[size_t(x / factor) * 4 + c] += d.row[size_t(x) * 4 + c];
        if ((y + 1) % factor != 0 && y + 1 != height)
            continue;
        // The last block may be short: at height 5 and factor 2 the final row is y = 4, so `rows`
        // is 1. Dividing by the true count keeps edge pixels from darkening.
        const png_uint_32 rows = y % factor + 1;
        uchar* out = d.image.scanLine(int(y / factor));
        for (int x = 0; x < outWidth; ++x) {
            const png_uint_32 columns = std::min(factor, width - png_uint_32(x) * factor);
            for (size_t c = 0; c < 4; ++c)
                out[size_t(x) * 4 + c] = uchar(d.sums[size_t(x) * 4 + c] / (rows * columns));
        }
        std::fill(d.sums.begin(), d.sums.end(), 0);
    }
    return true;
}

// A PNG read row by row, every block of factor by factor pixels averaged
// into one, so that only one full row and the decimated picture are held.
// Interlaced pictures, whose rows come in passes, are not decimated.
std::optional<QImage> decimatedPNG(const QByteArray& bytes, int factor)
{
    Decimator d;
    d.source.bytes = &bytes;
    d.factor = factor;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopReading, ignoreWarning);
    if (!d.png)
        return std::nullopt;
    d.info = png_create_info_struct(d.png);
    const bool read = d.info && readDecimated(d);
    png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
    if (!read)
        return std::nullopt;
    return d.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

std::optional<Header> header(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (!isWebPictureFormat(format))
        return std::nullopt;
    const QSize size = reader.size();
    // A size the reader cannot tell comes back as -1 by -1 and fails the lower bound.
    if (size.width() < 1 || size.height() < 1 || size.width() > maxSide || size.height() > maxSide)
        return std::nullopt;
    return Header{size, format};
}

Decimation decimation(qint64 pixels)
{
    if (pixels <= maxDecodedPixels)
        return {1, pixels};
    // 67,108,868 is 4 × 16,777,217, the first count whose quotient by 4 passes the cap;
    // 268,435,472 is 16 × 16,777,217 likewise. Even at factor 8 the quotient can be too large,
    // which isDecodable() rejects.
    if (pixels < 67'108'868)
        return {2, pixels / 4};
    if (pixels < 268'435'472)
        return {4, pixels / 16};
    return {8, pixels / 64};
}

bool isDecodable(const Header& header)
{
    const Decimation d = decimation(qint64(header.pixels.width()) * header.pixels.height());
    return d.decoded <= maxDecodedPixels && (d.factor == 1 || header.format == "png" || header.format == "jpeg");
}

std::optional<QImage> decode(const QByteArray& bytes, const Header& header)
{
    if (!isDecodable(header))
        return std::nullopt;
    const int factor = decimation(qint64(header.pixels.width()) * header.pixels.height()).factor;
    QImage image;
    if (factor > 1 && header.format == "png") {
        std::optional<QImage> decimated = decimatedPNG(bytes, factor);
        if (!decimated)
            return std::nullopt;
        image = std::move(*decimated);
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, header.format);
        // JPEG decoding scales by powers of two as it decodes.
        if (factor > 1)
            reader.setScaledSize(QSize((header.pixels.width() + factor - 1) / factor,
                                       (header.pixels.height() + factor - 1) / factor));
        image = reader.read();
    }
    // decimation() divides the product while the sides round up one by one, so the result can
    // exceed the estimate: 8,193 by 8,191 at factor 2 is estimated at 16,777,215 pixels but yields
    // 4,097 by 4,096, or 16,781,312, and is refused.
    if (image.isNull() || qint64(image.width()) * image.height() > maxDecodedPixels)
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace verrin::svg::RasterPicture
