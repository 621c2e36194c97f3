/*
 * Converts a label to and from Punycode by working on whole code points instead of UTF-16 units.
 * Both directions keep the characters below U+0080 in front and describe the others, in rising
 * order of code point, as gaps between insertions. Each gap is a number of variable length, whose
 * digits depend on a bias that adaptedBias recomputes after every insertion. The decoder and
 * encoder must update that bias, the code point and the position in step, or the rest of the text
 * is read differently.
 */
#include "Verrin/loading/addresses/Punycode.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace verrin {

namespace {

// Parameters of Punycode (RFC 3492, section 5).
constexpr std::int64_t base = 36;
constexpr std::int64_t tMin = 1;
constexpr std::int64_t tMax = 26;
constexpr std::int64_t skew = 38;
constexpr std::int64_t damp = 700;
constexpr std::int64_t initialBias = 72;
constexpr std::int64_t initialN = 128;
constexpr char16_t delimiter = u'-';
constexpr std::int64_t maxInteger = std::numeric_limits<std::int64_t>::max();

std::vector<char32_t> scalars(QStringView text)
{
    std::vector<char32_t> result;
    result.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        // A scalar above U+FFFF takes two UTF-16 units, so the length limit counts it once.
        const char32_t scalar = scalarAt(text, i);
        result.push_back(scalar);
        i += scalar > 0xFFFF ? 2 : 1;
    }
    return result;
}

QString textFromScalars(const std::vector<char32_t>& scalars)
{
    return QString::fromUcs4(scalars.data(), qsizetype(scalars.size()));
}

// A digit below this threshold ends its number. With the initial bias of 72, the thresholds at k =
// 36, 72 and 108 are 1, 1 and 26.
std::int64_t threshold(std::int64_t k, std::int64_t bias)
{
    return std::clamp(k - bias, tMin, tMax);
}

// RFC 3492, section 6.1.
std::int64_t adaptedBias(std::int64_t delta, std::int64_t pointCount, bool firstTime)
{
    // The first gap also carries the jump from U+0080 to the label's script, so it is damped much
    // harder. A first gap of 745 over 6 code points becomes 1, and the new bias is 0.
    delta = firstTime ? delta / damp : delta / 2;
    delta += delta / pointCount;
    std::int64_t k = 0;
    while (delta > ((base - tMin) * tMax) / 2) {
        delta /= base - tMin;
        k += base;
    }
    return k + (base - tMin + 1) * delta / (delta + skew);
}

std::optional<std::int64_t> digitValue(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - U'a';
    if (c >= U'A' && c <= U'Z')
        return c - U'A';
    if (c >= U'0' && c <= U'9')
        return c - U'0' + 26;
    return std::nullopt;
}

char16_t digitCharacter(std::int64_t digit)
{
    return char16_t(digit < 26 ? u'a' + digit : u'0' + (digit - 26));
}

bool isScalarValue(std::int64_t codePoint)
{
    return codePoint < 0x110000 && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

}  // namespace

// RFC 3492, section 6.2, with every overflow of a signed 64-bit integer
// detected before it happens.
std::optional<QString> decodePunycode(QStringView text)
{
    const std::vector<char32_t> input = scalars(text);
    if (std::ssize(input) > maxPunycodeCodePoints)
        return std::nullopt;

    const auto lastDelimiter = std::find(input.rbegin(), input.rend(), char32_t(delimiter));
    // The last hyphen separates the parts, as the plain part may hold hyphens itself. A hyphen at
    // the very start gives a count of 0, is then read as a digit and makes the text malformed.
    const std::size_t basicCount = lastDelimiter == input.rend() ? 0 : std::size_t(input.rend() - lastDelimiter - 1);
    std::vector<char32_t> output(input.begin(), input.begin() + std::ptrdiff_t(basicCount));
    if (std::any_of(output.begin(), output.end(), [](char32_t c) { return c >= 0x80; }))
        return std::nullopt;

    std::int64_t n = initialN;
    std::int64_t i = 0;
    std::int64_t bias = initialBias;
    std::size_t in = basicCount > 0 ? basicCount + 1 : 0;
    while (in < input.size()) {
        const std::int64_t oldI = i;
        std::int64_t weight = 1;
        for (std::int64_t k = base;; k += base) {
            if (in >= input.size())
                return std::nullopt;
            const std::optional<std::int64_t> digit = digitValue(input[in++]);
            // Dividing first tests i + digit * weight against the limit without computing a sum
            // that could overflow.
            if (!digit || *digit > (maxInteger - i) / weight)
                return std::nullopt;
            i += *digit * weight;
            const std::int64_t t = threshold(k, bias);
            if (*digit < t)
                break;
            if (weight > maxInteger / (base - t))
                return std::nullopt;
            weight *= base - t;
        }
        const std::int64_t length = std::int64_t(output.size()) + 1;
        // After an insertion i is at least 1, so an old value of 0 marks just the first gap.
        bias = adaptedBias(i - oldI, length, oldI == 0);
        if (i / length > maxInteger - n)
            return std::nullopt;
        // One number holds both the code point and the place. For "bcher-kva" the digits 10, 21
        // and 0 give i = 10 + 21 * 35 = 745; with length 6, n grows by 124 to U+00FC and the place
        // is 1, which gives "bücher".
        n += i / length;
        i %= length;
        if (!isScalarValue(n))
            return std::nullopt;
        output.insert(output.begin() + std::ptrdiff_t(i), char32_t(n));
        // The next gap counts from behind the inserted character, so a repeated code point with a
        // gap of 0 lands right after it.
        ++i;
    }
    return textFromScalars(output);
}

// RFC 3492, section 6.3. With at most maxPunycodeCodePoints code points below
// U+110000, no value comes near the limits of a 64-bit integer.
std::optional<QString> encodePunycode(QStringView label)
{
    const std::vector<char32_t> input = scalars(label);
    if (std::ssize(input) > maxPunycodeCodePoints)
        return std::nullopt;

    QString output;
    for (const char32_t c : input) {
        if (c < 0x80)
            output += QChar(char16_t(c));
    }
    const std::int64_t basicCount = output.size();
    if (basicCount > 0)
        output += QChar(delimiter);

    std::int64_t n = initialN;
    std::int64_t delta = 0;
    std::int64_t bias = initialBias;
    std::int64_t handled = basicCount;
    while (handled < std::ssize(input)) {
        // Finds the smallest code point not yet written. One exists while handled is below the
        // input's length, so next doesn't keep its starting value.
        std::int64_t next = maxInteger;
        for (const char32_t c : input) {
            if (std::int64_t(c) >= n)
                next = std::min(next, std::int64_t(c));
        }
        // Each code point value passed over stands for handled + 1 possible places. For "bücher"
        // this is (252 - 128) * 6 = 744, and the "b" before the "ü" makes it 745.
        delta += (next - n) * (handled + 1);
        n = next;
        for (const char32_t c : input) {
            if (std::int64_t(c) < n)
                ++delta;
            if (std::int64_t(c) != n)
                continue;
            std::int64_t q = delta;
            for (std::int64_t k = base;; k += base) {
                const std::int64_t t = threshold(k, bias);
                if (q < t)
                    break;
                // Digits before the last are at least t, which tells the decoder that more follow;
                // the last is below its threshold.
                output += QChar(digitCharacter(t + (q - t) % (base - t)));
                q = (q - t) / (base - t);
            }
            output += QChar(digitCharacter(q));
            bias = adaptedBias(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

}  // namespace verrin
