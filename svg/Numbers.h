#pragma once

// The number scanner of attribute values and path data: numbers and arc flags
// read in place over a text, locale-independent, every number clamped so that
// later arithmetic stays finite.

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>
#include <vector>

namespace verrin::svg {

// Every scanned number lies within ±this: a hostile "1e308" would otherwise
// overflow the products and sums of geometry into infinities.
constexpr double maxScannedMagnitude = 10'000'000;
// Every conversion of a double to an integer is clamped to ±this.
constexpr double maxIntegerMagnitude = 1e15;

// A position in a text being read; owned by its caller and advanced in place.
struct TextCursor {
    QStringView text;
    qsizetype position = 0;

    bool atEnd() const { return position >= text.size(); }
    char16_t peek() const { return atEnd() ? 0 : text[position].unicode(); }
};

// Skips tab, line feed, carriage return, space and comma.
void skipSeparators(TextCursor& cursor);

// A number after separators: optional sign, digits with at most one ".", an
// exponent only when it has digits. None without a digit, the cursor then
// left after the separators.
std::optional<double> scanNumber(TextCursor& cursor);

// An arc flag after separators: "0" or "1", which needs no separator after it.
std::optional<bool> scanFlag(TextCursor& cursor);

// Numbers up to the first text that is neither a separator nor a number.
std::vector<double> numbers(QStringView text);

// NaN gives 0; otherwise clamped to ±maxIntegerMagnitude and truncated.
qint64 clampedInt(double value);

// An ASCII decimal number (optional sign, digits, point, exponent) read whole
// in the C locale: ±infinity when it overflows, 0 when it underflows, none for
// anything else.
std::optional<double> readDecimal(std::string_view text);
std::optional<double> readDecimal(QStringView text);

// Text of `value` as C's "%.6g" writes it, whatever the locale.
QString formatShort(double value);

}  // namespace verrin::svg
