#pragma once

// Runs of text inside formulas (\text, error markers, characters the math
// font lacks), set in the text fonts at sizes in the page's units. Glyphs
// come from QRawFont, so a size need not be a whole number and the same run
// measures and draws alike on every paint device.

#include "math/Node.h"

#include <QGlyphRun>
#include <QRectF>
#include <QString>

namespace verrin::math {

struct TextLine {
    QGlyphRun glyphs;   // positions relative to the line's origin, y down
    double width = 0;   // typographic width
    QRectF image;       // inked bounds, y up: (x, y) the lower left corner; null when nothing is inked
};

TextLine textLine(const QString& text, TextFont font, double size);

}  // namespace verrin::math
