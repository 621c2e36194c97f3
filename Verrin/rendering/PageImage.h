#pragma once

// A whole rendered page laid out for a width and painted into one image,
// for the verrin-render tool and for tests that look at pixels.

#include "Verrin/rendering/Theme.h"

#include <QImage>
#include <QTextDocument>

class QIODevice;

namespace verrin {

class PageLayout;
class PictureSource;

// The largest image painted, so a huge page cannot take all memory.
inline constexpr int maxPageImageHeight = 32768;

// Lays `document` out whole with a PageLayout at `width` pixels in the
// centred column of `theme` at `zoom`.
PageLayout& layOutPage(QTextDocument& document, const Theme& theme, double zoom, int width,
                       PictureSource* pictures = nullptr);

// Lays `document` out as layOutPage does, down to maxPageImageHeight (a
// longer page is cut there and not laid out further), and paints it on the
// theme's background.
QImage paintPageImage(QTextDocument& document, const Theme& theme, double zoom, int width,
                      PictureSource* pictures = nullptr);

// Writes the image paintPageImage paints to `out` as a PNG, painting it a
// strip at a time, so that a tall page never takes a whole image's memory.
// False when it could not be written.
bool writePagePNG(QTextDocument& document, const Theme& theme, double zoom, int width, QIODevice& out,
                  PictureSource* pictures = nullptr);

}  // namespace verrin
