#pragma once

// The one place that knows md4c, seen from the rest of the library. Only the
// .cpp files of the md4c adapter include md4c's own header.

#include <QByteArrayView>

#include <cstdint>
#include <limits>
#include <vector>

namespace verrin::md4c {

// Permissive URL, e-mail and "www." autolinks, tables, strikethrough, task
// lists and LaTeX math spans; indented code and raw HTML stay on.
constexpr unsigned dialectFlags = 0x1F0C;

// md4c takes the length of its input as an unsigned 32-bit number.
constexpr qsizetype maxInputBytes = std::numeric_limits<uint32_t>::max();

struct ByteRange {
    qsizetype start = 0;
    qsizetype end = 0;  // exclusive
};

// The byte ranges of `text` that md4c reads as code (code spans and code
// blocks), merged where they touch, in text order. Empty for a text longer
// than maxInputBytes.
std::vector<ByteRange> codeRanges(QByteArrayView text);

// md4c's own scan of `text` with callbacks that do nothing: the baseline that
// the parser's cost is measured against. Texts longer than maxInputBytes are
// not scanned.
void scanOnly(QByteArrayView text);

}  // namespace verrin::md4c
