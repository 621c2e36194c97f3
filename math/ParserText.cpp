#include "math/ParserText_p.h"

#include "base/UnicodeText.h"

#include <charconv>
#include <string>

namespace verrin::math {

namespace {

// The text as ASCII for std::from_chars, which reads the same in every
// locale; none when a scalar is no ASCII character.
std::optional<std::string> asciiText(NameView text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (const char32_t c : text) {
        if (c >= 0x80)
            return std::nullopt;
        ascii += char(c);
    }
    return ascii;
}

bool isDecimalSyntax(NameView text)
{
    size_t k = 0;
    if (k < text.size() && (text[k] == U'+' || text[k] == U'-'))
        ++k;
    size_t digits = 0;
    bool point = false;
    for (; k < text.size(); ++k) {
        if (isDigit(text[k]))
            ++digits;
        else if (text[k] == U'.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (k < text.size() && (text[k] == U'e' || text[k] == U'E')) {
        ++k;
        if (k < text.size() && (text[k] == U'+' || text[k] == U'-'))
            ++k;
        const size_t exponentStart = k;
        while (k < text.size() && isDigit(text[k]))
            ++k;
        if (k == exponentStart)
            return false;
    }
    return k == text.size();
}

}  // namespace

NameView trimmedText(NameView text)
{
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> readDecimal(NameView text)
{
    if (!isDecimalSyntax(text))
        return std::nullopt;
    if (!text.empty() && text.front() == U'+')
        text.remove_prefix(1);
    const std::string ascii = *asciiText(text);
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

std::optional<long long> readInteger(NameView text)
{
    if (!text.empty() && text.front() == U'+')
        text.remove_prefix(1);
    const std::optional<std::string> ascii = asciiText(text);
    if (!ascii || ascii->empty() || (*ascii)[0] == '+')
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(ascii->data(), ascii->data() + ascii->size(), value);
    if (error != std::errc() || end != ascii->data() + ascii->size())
        return std::nullopt;
    return value;
}

}  // namespace verrin::math
