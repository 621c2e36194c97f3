#include "Verrin/rendering/PngWriter.h"

#include <QIODevice>

#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace verrin {

namespace {

// zlib's fastest level: a page image of mostly one colour compresses
// nearly as small as at the default level, in a fraction of the time.
// Without a row filter it comes out smaller than with "up" or "sub", the
// text's pixels repeating along their rows, at the same speed.
constexpr int compressionLevel = 1;

void writeToDevice(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char*>(bytes), qint64(length)) != qint64(length))
        png_error(png, "cannot write");
}

void flushNothing(png_structp) {}

// A failed write is reported by finish(), not printed.
[[noreturn]] void stopWriting(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

}  // namespace

struct PngWriter::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QIODevice* out = nullptr;
    int width = 0;
    int height = 0;
    int written = 0;  // rows
    bool failed = false;
    bool finished = false;
    QImage rgba;  // the rows being written, converted
};

namespace {

// libpng reports errors by jumping back into these functions, which hold
// nothing that needs destroying: the state lives in `d`.
bool start(PngWriter::State& d)
{
    if (setjmp(png_jmpbuf(d.png)) != 0)
        return false;
    png_set_write_fn(d.png, d.out, writeToDevice, flushNothing);
    png_set_IHDR(d.png, d.info, png_uint_32(d.width), png_uint_32(d.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(d.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(d.png, compressionLevel);
    png_write_info(d.png, d.info);
    return true;
}

bool writeRows(PngWriter::State& d, int count)
{
    if (setjmp(png_jmpbuf(d.png)) != 0)
        return false;
    for (int y = 0; y < count; ++y)
        png_write_row(d.png, d.rgba.constScanLine(y));
    return true;
}

bool end(PngWriter::State& d)
{
    if (setjmp(png_jmpbuf(d.png)) != 0)
        return false;
    png_write_end(d.png, d.info);
    return true;
}

}  // namespace

PngWriter::PngWriter(QIODevice& out, int width, int height)
    : d(std::make_unique<State>())
{
    d->out = &out;
    d->width = width;
    d->height = height;
    d->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stopWriting, ignoreWarning);
    d->info = d->png ? png_create_info_struct(d->png) : nullptr;
    d->failed = !d->info || width < 1 || height < 1 || !start(*d);
}

PngWriter::~PngWriter()
{
    if (d->png)
        png_destroy_write_struct(&d->png, d->info ? &d->info : nullptr);
}

void PngWriter::write(const QImage& rows)
{
    if (d->failed || d->finished)
        return;
    if (rows.width() != d->width) {
        d->failed = true;
        return;
    }
    const int count = std::min(rows.height(), d->height - d->written);
    if (count <= 0)
        return;
    // The premultiplied colours are divided out, as Qt's writer does, and
    // put in the byte order of the file's pixels.
    d->rgba = rows.convertToFormat(QImage::Format_RGBA8888);
    d->failed = !writeRows(*d, count);
    d->written += count;
}

bool PngWriter::finish()
{
    if (d->finished)
        return !d->failed;
    d->finished = true;
    if (!d->failed && d->written == d->height)
        d->failed = !end(*d);
    else
        d->failed = true;
    return !d->failed;
}

}  // namespace verrin
