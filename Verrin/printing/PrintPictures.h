#pragma once

// A page's pictures made ready for paper before it is laid out: every
// picture is waited for (all loads side by side, for at most a bounded
// time), sized for the paper and put in the text as a PrintAttachment that
// draws it: a raster scaled into its place, an SVG picture drawn afresh at
// the printed size as it stands once its animations end (at their start
// when one repeats for ever), a missing one as a short label. Links whose scheme a
// PDF should not open lose their address (they keep their colour).

#include <QCoro/QCoroTask>

#include <QSizeF>

#include <chrono>

class QTextDocument;

namespace verrin {

class ImageCache;

namespace PagePrinter {

// Pixels per point an SVG picture is drawn at on paper: 288 dpi.
inline constexpr double svgPrintScale = 4;
// A floated picture takes at most this share of the text's width.
inline constexpr double floatedShare = 0.4;

// Changes `text` in place; `room` is the text's width and height on a page.
// `text` must have its layout and no width yet, and stay alive until the
// task ends.
QCoro::Task<void> preparePictures(QTextDocument& text, QSizeF room, ImageCache& pictures,
                                  std::chrono::milliseconds wait);

}  // namespace PagePrinter

}  // namespace verrin
