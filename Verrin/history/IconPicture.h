#pragma once

// Reading site icon files: which picture of a file to take, its 64-pixel
// thumbnail as PNG, and the cache's own PNG files. Pure functions of bytes,
// safe on any thread; the fetch runs them on a worker thread.
//
// Only ICO, PNG, GIF, JPEG and WebP files are read (WebP when the image
// format plugin is installed). A picture's size is read from its header and
// checked before any pixels are decoded, so that a small file cannot make
// the decoder allocate a huge bitmap; Qt's own process-wide allocation limit
// stays behind that check for a header that lies.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace verrin {

// Of a file's pictures, at most this many are looked at: an ICO or GIF file
// can hold thousands, and each costs a header read.
constexpr int maxIconFrames = 16;
// A picture larger than this is not an icon; decoding it would cost up to
// 16 MB, and an icon file declaring a huge size is a decompression bomb.
constexpr qint64 maxIconPixels = 4'000'000;
// Thumbnails are at most this long on their longer side.
constexpr int iconThumbnailSide = 64;

struct IconFrame {
    int index = 0;
    // The shorter of its width and height.
    int shorterSide = 0;
};

// The picture with the largest area among the file's first maxIconFrames
// (the first of several as large), skipping those with a side below 1 or an
// area above maxIconPixels; none for a file of another type or without one.
std::optional<IconFrame> bestFrame(const QByteArray& data);

struct IconThumbnail {
    QByteArray png;
    QImage image;
};

// The best picture's thumbnail (its orientation applied), when its shorter
// side is at least `minimumSide`.
std::optional<IconThumbnail> iconThumbnail(const QByteArray& data, int minimumSide);

// The picture of a cache file, which must be a PNG file.
std::optional<QImage> readCachedIcon(const QByteArray& data);

}  // namespace verrin
