#pragma once

// Math alphabets: letters are not set in a separate bold, script or fraktur
// font but rewritten into the Mathematical Alphanumeric Symbols block (or the
// Letterlike Symbols block where Unicode keeps a letter there), which the
// math font draws.

#include "math/Names.h"

#include <optional>

namespace verrin::math {

enum class Alphabet {
    math,  // Latin letters and small Greek in italic, as TeX sets them
    upright,
    italic,
    bold,
    boldItalic,
    script,
    fraktur,
    doubleStruck,
    sansSerif,
    sansBold,
    sansItalic,
    monospace,
};

// The position of a Greek character in the 58-character layout that each
// Greek alphabet of the Mathematical Alphanumeric Symbols block repeats.
std::optional<int> greekIndex(char32_t c);

// The scalar that stands for `c` in `alphabet`; characters the alphabet does
// not cover come back unchanged.
char32_t applyAlphabet(char32_t c, Alphabet alphabet);
Name applyAlphabet(NameView text, Alphabet alphabet);

}  // namespace verrin::math
