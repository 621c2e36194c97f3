#pragma once

// Small readers of source text shared by the parser's files.

#include "math/Names.h"

#include <optional>

namespace verrin::math {

// Space, tab, line feed and carriage return: the blanks the parser skips.
constexpr bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r';
}

constexpr bool isASCIILetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

constexpr bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// The text without Unicode white space at either end.
NameView trimmedText(NameView text);

// The whole text as a decimal number: an optional sign, digits with at most
// one point (at least one digit), an optional exponent. A number out of a
// double's range reads as none.
std::optional<double> readDecimal(NameView text);

// The whole text as a decimal integer with an optional sign; none when it is
// no integer or out of range.
std::optional<long long> readInteger(NameView text);

}  // namespace verrin::math
