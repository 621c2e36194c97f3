/*
 * Rewrites characters into the styled characters of a math alphabet by adding an offset to the
 * start of a contiguous range. applyAlphabet deals with the characters that break this arithmetic
 * first, then with Greek through greekIndex, and last with Latin letters and digits. The order
 * matters, because the later steps would compute a code point for an exceptional letter as well. A
 * character that no step covers comes back as it went in.
 */
#include "math/Alphabet.h"

#include <array>

namespace verrin::math {

namespace {

struct Letterlike {
    char32_t letter;
    char32_t character;
};

// Unicode had these letters in the Letterlike Symbols block first and leaves their places in the
// alphabets unassigned. Script B by arithmetic would be 0x1D49C + 1 = 0x1D49D, which is no
// character, so the table gives U+212C.
constexpr std::array scriptExceptions{
    Letterlike{U'B', U'\u212C'}, Letterlike{U'E', U'\u2130'}, Letterlike{U'F', U'\u2131'},
    Letterlike{U'H', U'\u210B'}, Letterlike{U'I', U'\u2110'}, Letterlike{U'L', U'\u2112'},
    Letterlike{U'M', U'\u2133'}, Letterlike{U'R', U'\u211B'}, Letterlike{U'e', U'\u212F'},
    Letterlike{U'g', U'\u210A'}, Letterlike{U'o', U'\u2134'},
};
constexpr std::array frakturExceptions{
    Letterlike{U'C', U'\u212D'}, Letterlike{U'H', U'\u210C'}, Letterlike{U'I', U'\u2111'},
    Letterlike{U'R', U'\u211C'}, Letterlike{U'Z', U'\u2128'},
};
constexpr std::array doubleStruckExceptions{
    Letterlike{U'C', U'\u2102'}, Letterlike{U'H', U'\u210D'}, Letterlike{U'N', U'\u2115'},
    Letterlike{U'P', U'\u2119'}, Letterlike{U'Q', U'\u211A'}, Letterlike{U'R', U'\u211D'},
    Letterlike{U'Z', U'\u2124'},
};

// Where an alphabet's capitals, small letters, digits and Greek begin; 0 for
// a range the alphabet leaves unchanged.
struct Bases {
    char32_t capital = 0;
    char32_t small = 0;
    char32_t digit = 0;
    char32_t greek = 0;
};

// The Greek bases lie 58 apart: 0x1D6A8 + 58 = 0x1D6E2 and 0x1D6E2 + 58 = 0x1D71C. Bold italic
// borrows the bold digits, as Unicode has no bold italic ones.
constexpr Bases bases(Alphabet alphabet)
{
    switch (alphabet) {
    case Alphabet::math:
    case Alphabet::italic:
        return {0x1D434, 0x1D44E, 0, 0x1D6E2};
    case Alphabet::bold:
        return {0x1D400, 0x1D41A, 0x1D7CE, 0x1D6A8};
    case Alphabet::boldItalic:
        return {0x1D468, 0x1D482, 0x1D7CE, 0x1D71C};
    case Alphabet::script:
        return {0x1D49C, 0x1D4B6, 0, 0};
    case Alphabet::fraktur:
        return {0x1D504, 0x1D51E, 0, 0};
    case Alphabet::doubleStruck:
        return {0x1D538, 0x1D552, 0x1D7D8, 0};
    case Alphabet::sansSerif:
        return {0x1D5A0, 0x1D5BA, 0x1D7E2, 0};
    case Alphabet::sansBold:
        return {0x1D5D4, 0x1D5EE, 0x1D7EC, 0x1D756};
    case Alphabet::sansItalic:
        return {0x1D608, 0x1D622, 0, 0};
    case Alphabet::monospace:
        return {0x1D670, 0x1D68A, 0x1D7F6, 0};
    case Alphabet::upright:
        break;
    }
    return {};
}

template <size_t N> std::optional<char32_t> letterlike(const std::array<Letterlike, N>& exceptions, char32_t c)
{
    for (const Letterlike& exception : exceptions) {
        if (exception.letter == c)
            return exception.character;
    }
    return std::nullopt;
}

std::optional<char32_t> letterlikeException(char32_t c, Alphabet alphabet)
{
    switch (alphabet) {
    case Alphabet::script:
        return letterlike(scriptExceptions, c);
    case Alphabet::fraktur:
        return letterlike(frakturExceptions, c);
    case Alphabet::doubleStruck:
        return letterlike(doubleStruckExceptions, c);
    default:
        return std::nullopt;
    }
}

// Capitals, small letters and digits from the alphabet's bases.
char32_t applyLatin(char32_t c, const Bases& base)
{
    if (c >= U'A' && c <= U'Z' && base.capital)
        return base.capital + (c - U'A');
    if (c >= U'a' && c <= U'z' && base.small)
        return base.small + (c - U'a');
    if (c >= U'0' && c <= U'9' && base.digit)
        return base.digit + (c - U'0');
    return c;
}

constexpr bool isASCIILetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

}  // namespace

// Capitals take 0 to 16 and 18 to 24, with ϴ at 17 in the gap that the unassigned U+03A2 leaves; ∇
// is 25, small letters are 26 to 50 and the variants 51 to 57. So α gives 26 and Σ gives 18.
std::optional<int> greekIndex(char32_t c)
{
    if (c >= 0x0391 && c <= 0x03A1)
        return int(c - 0x0391);
    if (c >= 0x03A3 && c <= 0x03A9)
        return int(c - 0x03A3) + 18;
    if (c >= 0x03B1 && c <= 0x03C9)
        return int(c - 0x03B1) + 26;
    switch (c) {
    case 0x03F4: return 17;  // ϴ
    case 0x2207: return 25;  // ∇
    case 0x2202: return 51;  // ∂
    case 0x03F5: return 52;  // ϵ
    case 0x03D1: return 53;  // ϑ
    case 0x03F0: return 54;  // ϰ
    case 0x03D5: return 55;  // ϕ
    case 0x03F1: return 56;  // ϱ
    case 0x03D6: return 57;  // ϖ
    default: return std::nullopt;
    }
}

char32_t applyAlphabet(char32_t c, Alphabet alphabet)
{
    if (alphabet == Alphabet::upright)
        return c;
    const Bases base = bases(alphabet);
    const std::optional<int> greek = greekIndex(c);
    // From index 26 on come the small letters, ∂ and the variants; capital Greek, ∇ and digits
    // stay upright. α becomes 0x1D6E2 + 26 = 0x1D6FC.
    if (alphabet == Alphabet::math && !isASCIILetter(c))
        return greek && *greek >= 26 ? base.greek + char32_t(*greek) : c;
    if (alphabet == Alphabet::math || alphabet == Alphabet::italic) {
        // The italic h would fall on 0x1D44E + 7 = 0x1D455, which is unassigned; Unicode uses the
        // Planck constant sign for it.
        if (c == U'h')
            return U'\u210E';
        if (alphabet == Alphabet::italic && c == U'\u0131')
            return U'\U0001D6A4';
        if (alphabet == Alphabet::italic && c == U'\u0237')
            return U'\U0001D6A5';
    }
    if (const std::optional<char32_t> exception = letterlikeException(c, alphabet))
        return *exception;
    // Greek in an alphabet without a Greek base falls through to applyLatin, whose ASCII ranges
    // leave it unchanged.
    if (greek && base.greek)
        return base.greek + char32_t(*greek);
    return applyLatin(c, base);
}

Name applyAlphabet(NameView text, Alphabet alphabet)
{
    // Each scalar is replaced by exactly one scalar, so the length and the positions stay the
    // same.
    Name mapped(text);
    for (char32_t& c : mapped)
        c = applyAlphabet(c, alphabet);
    return mapped;
}

}  // namespace verrin::math
