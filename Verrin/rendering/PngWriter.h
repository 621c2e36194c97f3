#pragma once

// A PNG image written as its rows are made: a tall page is painted a strip
// at a time and never held whole. The rows are stored as 8-bit RGBA, as
// Qt's own writer stores a premultiplied image, so they decode to the same
// pixels; they are compressed for speed (no row filter, zlib's fastest
// level): a page is mostly runs of one colour, which that finds at once.
// Bands of rows are compressed on the thread pool at once, each into a
// stretch of the file's one compressed stream, and written in order.

#include <QImage>

#include <memory>

class QIODevice;

namespace verrin {

class PngWriter {
public:
    // Writes to `out`, which must stay open until finish(), an image of
    // `width` by `height` pixels.
    PngWriter(QIODevice& out, int width, int height);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Appends the rows of `rows`, an image as wide as this one; rows past
    // the image's height are left out. The rows are copied: `rows` may
    // change as soon as this returns.
    void write(const QImage& rows);
    // Ends the image. False when anything could not be written or the rows
    // written fall short of the height; the output is then no image.
    bool finish();

    // The writer's state, known only to its own file.
    struct State;

private:
    std::unique_ptr<State> d;
};

}  // namespace verrin
