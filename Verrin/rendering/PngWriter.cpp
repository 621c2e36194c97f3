#include "Verrin/rendering/PngWriter.h"

#include <QByteArray>
#include <QFuture>
#include <QIODevice>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <deque>
#include <initializer_list>

namespace verrin {

namespace {

// zlib's fastest level: a page image of mostly one colour compresses
// nearly as small as at the default level, in a fraction of the time.
// Without a row filter it comes out smaller than with "up" or "sub", the
// text's pixels repeating along their rows, at the same speed.
constexpr int compressionLevel = 1;
// The rows compressed together, as a band on a thread of its own. Each
// band starts without a dictionary, which at this many rows costs nothing
// that a page's file shows.
constexpr int bandRows = 256;
// Bands compressed or waiting to be written, for each thread of the pool:
// each holds its compressed rows, and those rows' strip, until written.
constexpr int bandsPerThread = 2;
// The room kept free in a band's output before each call into zlib, and
// what it starts with: a band of one colour compresses to far less.
constexpr qsizetype leastRoom = 16 * 1024;
constexpr qsizetype firstRoom = 64 * 1024;

constexpr std::array<char, 8> signature{char(137), 'P', 'N', 'G', '\r', '\n', char(26), '\n'};
// The header of the image's compressed stream: deflate in a 32 KiB window,
// marked as made at the fastest level.
constexpr std::array<char, 2> streamHeader{0x78, 0x01};
constexpr uchar noFilter = 0;

std::array<char, 4> bigEndian(quint32 value)
{
    std::array<char, 4> bytes;
    qToBigEndian(value, bytes.data());
    return bytes;
}

bool writeAll(QIODevice& out, QByteArrayView bytes)
{
    return out.write(bytes.data(), bytes.size()) == bytes.size();
}

// Writes a chunk of `type` whose data is `parts`, one after the other.
bool writeChunk(QIODevice& out, const char (&type)[5], std::initializer_list<QByteArrayView> parts)
{
    qint64 length = 0;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    for (const QByteArrayView part : parts) {
        length += part.size();
        // zlib starts over at a null part, as it does to give the first value.
        if (!part.isEmpty())
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(part.data()), size_t(part.size()));
    }
    if (!writeAll(out, QByteArrayView(bigEndian(quint32(length)))) || !writeAll(out, QByteArrayView(type, 4)))
        return false;
    for (const QByteArrayView part : parts)
        if (!writeAll(out, part))
            return false;
    return writeAll(out, QByteArrayView(bigEndian(quint32(crc))));
}

// One band's stretch of the image's compressed stream: raw deflate ended
// on a byte boundary (a sync flush), so that the stretches of the bands
// follow one another as one stream; the last band's ends the stream.
struct Band {
    bool compressed = false;
    QByteArray deflated;
    uLong adler = adler32(0, nullptr, 0);  // of the band's bytes before compression
    qint64 length = 0;                     // their count
    bool last = false;
};

// Deflates `size` bytes into `out`, after what the stream has put there,
// growing it as the stream needs.
bool deflateInto(z_stream& stream, QByteArray& out, const uchar* bytes, uInt size, int flush)
{
    stream.next_in = const_cast<uchar*>(bytes);
    stream.avail_in = size;
    do {
        const auto used = qsizetype(stream.total_out);
        if (out.size() - used < leastRoom)
            out.resize(std::max(2 * out.size(), used + firstRoom));
        stream.next_out = reinterpret_cast<uchar*>(out.data()) + used;
        stream.avail_out = uInt(out.size() - used);
        if (deflate(&stream, flush) == Z_STREAM_ERROR)
            return false;
    } while (stream.avail_out == 0);
    return stream.avail_in == 0;
}

// The `count` rows of `rows` from `first`, each after its filter byte.
Band compressBand(const QImage& rows, int first, int count, bool last)
{
    Band band;
    band.last = last;
    z_stream stream{};
    if (deflateInit2(&stream, compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return band;
    const uInt rowBytes = uInt(rows.width()) * 4;
    bool compressed = true;
    for (int y = first; compressed && y < first + count; ++y) {
        const uchar* row = rows.constScanLine(y);
        band.adler = adler32(adler32(band.adler, &noFilter, 1), row, rowBytes);
        compressed = deflateInto(stream, band.deflated, &noFilter, 1, Z_NO_FLUSH)
            && deflateInto(stream, band.deflated, row, rowBytes, Z_NO_FLUSH);
    }
    band.compressed = compressed && deflateInto(stream, band.deflated, nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.deflated.resize(qsizetype(stream.total_out));
    band.length = qint64(count) * (rowBytes + 1);
    deflateEnd(&stream);
    return band;
}

}  // namespace

struct PngWriter::State {
    QIODevice* out = nullptr;
    int width = 0;
    int height = 0;
    int written = 0;  // rows handed to bands
    bool failed = false;
    bool finished = false;
    bool streamBegun = false;
    uLong adler = adler32(0, nullptr, 0);  // of the stream's bytes written so far
    std::deque<QFuture<Band>> bands;       // in the image's order
};

namespace {

bool writeStart(PngWriter::State& d)
{
    std::array<char, 13> header{};
    qToBigEndian(quint32(d.width), header.data());
    qToBigEndian(quint32(d.height), header.data() + 4);
    header[8] = 8;  // bits per channel
    header[9] = 6;  // red, green, blue and alpha
    // Compression, filtering and interlacing are the only kind there is, and none.
    return writeAll(*d.out, QByteArrayView(signature)) && writeChunk(*d.out, "IHDR", {QByteArrayView(header)});
}

// Waits for the first band in flight and writes it.
void writeFirstBand(PngWriter::State& d)
{
    const Band band = d.bands.front().result();
    d.bands.pop_front();
    if (d.failed)
        return;
    if (!band.compressed) {
        d.failed = true;
        return;
    }
    d.adler = adler32_combine(d.adler, band.adler, band.length);
    const std::array<char, 4> trailer = bigEndian(quint32(d.adler));
    const QByteArrayView begin = d.streamBegun ? QByteArrayView() : QByteArrayView(streamHeader);
    const QByteArrayView end = band.last ? QByteArrayView(trailer) : QByteArrayView();
    d.streamBegun = true;
    d.failed = !writeChunk(*d.out, "IDAT", {begin, QByteArrayView(band.deflated), end});
}

}  // namespace

PngWriter::PngWriter(QIODevice& out, int width, int height)
    : d(std::make_unique<State>())
{
    d->out = &out;
    d->width = width;
    d->height = height;
    d->failed = width < 1 || height < 1 || !writeStart(*d);
}

// Bands still in flight hold copies of their rows and nothing of the writer's.
PngWriter::~PngWriter() = default;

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
    // put in the byte order of the file's pixels, in an image of the bands' own.
    const QImage rgba = rows.format() == QImage::Format_RGBA8888 ? rows.copy()
                                                                 : rows.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype inFlight = qsizetype(std::max(1, QThreadPool::globalInstance()->maxThreadCount())) * bandsPerThread;
    for (int first = 0; first < count; first += bandRows) {
        const int band = std::min(bandRows, count - first);
        d->written += band;
        d->bands.push_back(QtConcurrent::run(compressBand, rgba, first, band, d->written == d->height));
        while (qsizetype(d->bands.size()) > inFlight)
            writeFirstBand(*d);
    }
}

bool PngWriter::finish()
{
    if (d->finished)
        return !d->failed;
    d->finished = true;
    while (!d->bands.empty())
        writeFirstBand(*d);
    d->failed = d->failed || d->written != d->height || !writeChunk(*d->out, "IEND", {});
    return !d->failed;
}

}  // namespace verrin
