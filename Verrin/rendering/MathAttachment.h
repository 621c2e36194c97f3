#pragma once

// Formulas in rendered text: one attachment character per typeset piece, with
// gap characters between pieces, or the TeX source in the code font when the
// formula cannot be typeset.

#include "Verrin/rendering/AttributedText.h"
#include "Verrin/rendering/Theme.h"
#include "math/MathFormula.h"

namespace verrin {

struct MathAttachment {
    MathFormula piece;
    QString latex;  // the whole formula's source
    bool display = false;
    ThemeColor color;

    // The source between "$" (or "$$" for a display formula) delimiters.
    static QString markdown(const QString& latex, bool display);
};

AttributedText buildMathAttachment(const QString& latex, bool display, const QFont& font, const ThemeColor& color,
                                   const Theme& theme, const QTextCharFormat& base, MathMacros& macros);

}  // namespace verrin
