#pragma once

// Icon files for tests, made at test time: PNG files of any size, ICO files
// holding several pictures, and hostile files built byte by byte.

#include <QByteArray>
#include <QList>

namespace verrin::test {

// A PNG file of one colour.
QByteArray pngFile(int width, int height);

// A file of the picture in `format` ("webp", "jpeg", "gif" when Qt writes it).
QByteArray imageFile(int width, int height, const char* format);

// An ICO file holding one picture of each side in `sides`, in that order.
QByteArray icoFile(const QList<int>& sides);

// A small PNG file whose header declares `width` by `height` pixels of one
// bit each: a decoder that trusts it allocates the whole bitmap.
QByteArray declaredPNG(quint32 width, quint32 height);

// A valid 1-pixel GIF file (shorter than any icon the fetch accepts).
QByteArray tinyGIF();

}  // namespace verrin::test
