#pragma once

// TeX delimiters "\(...\)" and "\[...\]" rewritten as the "$...$" and
// "$$...$$" that the Markdown parser reads as math, outside code.

#include <QString>

namespace verrin {

// Display math closes within this many lines, its opening line included.
constexpr int maxDisplayMathLines = 50;

// Returns `text` itself when it holds no delimiter to rewrite.
QString normalizeMathDelimiters(const QString& text);

}  // namespace verrin
