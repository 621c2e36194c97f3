/*
 * Converts between text and double through std::from_chars and QString::number. parseNumber()
 * narrows the text to ASCII and takes off one sign, parseUnsigned() must then use up all that
 * remains, and the sign is put back last.
 */
#include "base/Numbers.h"

#include <QLocale>

#include <charconv>
#include <string>

namespace verrin {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `digits` as a whole number without a sign.
std::optional<double> parseUnsigned(std::string_view digits)
{
    std::chars_format format = std::chars_format::general;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        // The hex format of from_chars expects no "0x" in front.
        digits.remove_prefix(2);
        // from_chars would read "inf" and "nan" here too; the C library stops after "0".
        if (digits.empty() || !(isHexDigit(digits[0]) || digits[0] == '.'))
            return std::nullopt;
        format = std::chars_format::hex;
    }
    // One sign is already gone, yet from_chars takes a minus itself, so "--5" would otherwise be
    // read as -5.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+')
        return std::nullopt;
    double value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, format);
    // Stopping early means other text follows, as in "1.5px"; the error covers numbers out of
    // range, such as "1e999".
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseNumber(QStringView text)
{
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (QChar unit : text) {
        // Tested before the narrowing, which drops the high byte: U+0131 would turn into 0x31, the
        // digit "1".
        if (unit.unicode() > 0x7F)
            return std::nullopt;
        bytes.push_back(char(unit.unicode()));
    }
    std::string_view digits = bytes;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        digits.remove_prefix(1);
    const std::optional<double> value = parseUnsigned(digits);
    if (!value)
        return std::nullopt;
    return negative ? -*value : *value;
}

QString formatNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace verrin
