#pragma once

// Formulas in rendered text: one attachment character per typeset piece, with
// gap characters between pieces, or the TeX source in the code font when the
// formula cannot be typeset.

#include "Verrin/rendering/AttributedText.h"
#include "Verrin/rendering/FormatCache.h"
#include "Verrin/rendering/Theme.h"
#include "math/MathFormula.h"

namespace verrin {

struct MathAttachment {
    MathFormula piece;
    QString latex;  // the whole formula's source
    bool display = false;
    ThemeColor color;
    // A piece after the formula's first: copying gives the source once.
    bool laterPiece = false;

    // The source between "$" (or "$$" for a display formula) delimiters.
    static QString markdown(const QString& latex, bool display);
};

// Draws a piece with the left end of its baseline at `baseline`: ordinary
// parts in the attachment's colour, parts the formula colours itself made
// readable on the page when the theme's "formula-colors" is on, else in the
// theme's link colour.
void drawMathAttachment(QPainter& painter, const MathAttachment& attachment, QPointF baseline, const Theme& theme);

// A formula's own colour moved toward white on a dark page when it is too
// dark to read there, or toward black on a light page when too light.
QColor readableFormulaColor(const QColor& color, bool dark);

// A formula typeset as one attachment character per piece (with gap
// characters between them) in `base`, or as its source in the code font
// when it cannot be typeset.
AttributedText buildMathAttachment(const QString& latex, bool display, const QFont& font, const ThemeColor& color,
                                   const Theme& theme, const QTextCharFormat& base, MathMacros& macros,
                                   FormatCache& formats);

}  // namespace verrin
