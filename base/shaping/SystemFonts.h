#pragma once

// The fonts of this computer through fontconfig: a family with bold and
// italic asked for, and a font for a character the chosen one lacks. Faces
// are read once per file and shared; every function may be called from any
// thread.

#include "base/shaping/Typeface.h"

#include <QString>

#include <memory>

namespace verrin::SystemFonts {

enum class Weight { regular, bold };
enum class Slant { upright, italic };

// Character fallbacks remembered for the whole process; further ones are
// looked up every time.
constexpr qsizetype maxRememberedFallbacks = 4096;

// The face fontconfig gives for `family`: a generic family ("serif",
// "sans-serif", "monospace", "cursive", "fantasy") always gives one; any
// other name only when fontconfig finds that family or one it names as its
// substitute before any generic family (as "Liberation Sans" stands in for
// "Arial"), else null. The nearest weight and slant are taken when the
// family lacks the asked ones.
std::shared_ptr<const Typeface> family(const QString& family, Weight weight, Slant slant);

// A face that has a glyph for `character`, or null when none has.
std::shared_ptr<const Typeface> covering(char32_t character, Weight weight, Slant slant);

// Whether fontconfig treats `family` (lower-case) as a generic family.
bool isGeneric(const QString& family);

}  // namespace verrin::SystemFonts
