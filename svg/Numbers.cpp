/*
 * Reads decimal numbers and flags out of text without regard to the locale. The scanning functions
 * share a TextCursor: they skip separators, take the longest readable piece and leave the cursor
 * behind it, so calls can follow one another through a list. scanNumber finds where a number ends
 * and leaves the conversion to readDecimal, which accepts a text just as a whole.
 */
#include "svg/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace verrin::svg {

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isSeparator(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u',';
}

}  // namespace

// Takes a run of commas and white space as one gap, so "1,,2" reads as 1 and 2.
void skipSeparators(TextCursor& cursor)
{
    while (!cursor.atEnd() && isSeparator(cursor.peek()))
        ++cursor.position;
}

// A sign or a second point ends the number, so "10-20" scans as 10 and -20, and "1.5.5" as 1.5 and
// 0.5.
std::optional<double> scanNumber(TextCursor& cursor)
{
    skipSeparators(cursor);
    const qsizetype start = cursor.position;
    qsizetype position = start;
    const QStringView text = cursor.text;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        ++position;
    int digits = 0;
    bool point = false;
    while (position < text.size()) {
        const char16_t c = text[position].unicode();
        if (isDigit(c))
            ++digits;
        else if (c == u'.' && !point)
            point = true;
        else
            break;
        ++position;
    }
    // A lone sign or point is no number. The cursor then stays after the separators, at the start
    // of the unread text.
    if (digits == 0)
        return std::nullopt;
    if (position < text.size() && (text[position] == u'e' || text[position] == u'E')) {
        qsizetype exponent = position + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        // The "e" belongs to the number when a digit follows it, after an optional sign. "2em"
        // therefore gives 2 and leaves "em" as the unit, while "1e3px" gives 1000.
        if (exponent < text.size() && isDigit(text[exponent].unicode())) {
            while (exponent < text.size() && isDigit(text[exponent].unicode()))
                ++exponent;
            position = exponent;
        }
    }
    cursor.position = position;
    const std::optional<double> value = readDecimal(text.sliced(start, position - start));
    if (!value || std::isnan(*value))
        return std::nullopt;
    // Also brings the infinities of readDecimal back to a bounded value.
    return std::clamp(*value, -maxScannedMagnitude, maxScannedMagnitude);
}

std::optional<bool> scanFlag(TextCursor& cursor)
{
    skipSeparators(cursor);
    // Takes a single character, so flags may be written together: "015" gives false, then true,
    // and leaves "5".
    if (cursor.peek() == u'0' || cursor.peek() == u'1')
        return cursor.text[cursor.position++] == u'1';
    return std::nullopt;
}

// Stops at the first text that is no number and keeps what came before: "1 2 x 3" gives 1 and 2.
std::vector<double> numbers(QStringView text)
{
    std::vector<double> list;
    TextCursor cursor{text};
    while (const std::optional<double> number = scanNumber(cursor))
        list.push_back(*number);
    return list;
}

qint64 clampedInt(double value)
{
    // NaN would pass through the clamp, and converting it or an out-of-range value to an integer
    // is undefined. The conversion drops the fraction, so -2.7 gives -2.
    if (std::isnan(value))
        return 0;
    return qint64(std::clamp(value, -maxIntegerMagnitude, maxIntegerMagnitude));
}

std::optional<double> readDecimal(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    // from_chars does not accept a leading plus, so the sign is removed here and a minus applied
    // at the end.
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    // from_chars would take "inf", "nan" and a second sign; only decimals pass.
    if (text.empty() || !(isDigit(char16_t(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Tested before the error because from_chars reports where the number ends even when it is out
    // of range, so "1e999x" is still refused.
    if (stop != end)
        return std::nullopt;
    // from_chars leaves the value unset here, so the sign of the exponent decides: "1e-999" gives
    // 0 and "1e999" infinity.
    if (error == std::errc::result_out_of_range) {
        const size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> readDecimal(QStringView text)
{
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    for (QChar c : text) {
        // Refusing characters beyond ASCII keeps the narrowing to char exact.
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.push_back(char(c.unicode()));
    }
    return readDecimal(std::string_view(ascii));
}

// Six significant digits, so 1234567 is written as "1.23457e+06".
QString formatShort(double value)
{
    // QString::number always writes in the C locale.
    return QString::number(value, 'g', 6);
}

}  // namespace verrin::svg
