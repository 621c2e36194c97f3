// The patterns of the chemistry machines, each matched at the start of the
// text by code of its own. The notation defines its patterns as regular
// expressions with lookahead; a backtracking engine would run them on page
// text, so each is written out here as a forward scan that reads every
// character at most a bounded number of times. The expression each scan
// stands for is in the comment above it, in ICU syntax: "\s" is
// [\t\n\f\r\p{Z}], "\d" a decimal digit of any script, "." any character
// but a line terminator, and "$" the end of the text or the place before a
// line terminator that ends it.

#include "math/chemistry/Match.h"

#include "math/chemistry/Chemistry.h"

#include "base/UnicodeText.h"

#include <QChar>

#include <optional>
#include <vector>

namespace verrin::math::chemistry {

namespace {

// Kept apart from 0, which is a real answer: braceFollows and an absent Part match with length 0.
constexpr size_t noMatch = NameView::npos;

// Offsets count from the start of the text the scan was given, so named and numberGroups can cut
// the group out of that same text.
struct Span {
    size_t start = 0;
    size_t length = 0;
};

// A named expression's match: its length, and its one capture group when
// it took part. (No named expression has a second group.)
struct Found {
    size_t length = 0;
    std::optional<Span> group;
};

// The capture groups of the number expressions, in order, and the length
// of the whole match.
struct NumberGroups {
    // numberGroups treats a length of 0 as no match, since all parts of numberWithExponent may be
    // missing at once.
    size_t length = 0;
    // The index is the capture group's number less one. An empty entry is a group that took no
    // part, which differs from a present group of length 0.
    std::vector<std::optional<Span>> groups;
};

// What charAt answers past the end: no character, so every class refuses it.
constexpr char32_t pastEnd = 0x110000;

// Lets the scans look ahead without testing the size first. A negated test such as !isLetter holds
// for pastEnd, which suits a negative lookahead. A scan that must consume the character it tests
// has to compare k with the size as well.
char32_t charAt(NameView s, size_t k)
{
    return k < s.size() ? s[k] : pastEnd;
}

// ASCII alone, as in the expressions' [a-z]; the Greek ranges are added in isPlainLetter and
// oneLowercaseGreekLetter.
bool isLower(char32_t c)
{
    return c >= U'a' && c <= U'z';
}
bool isUpper(char32_t c)
{
    return c >= U'A' && c <= U'Z';
}
bool isLetter(char32_t c)
{
    return isLower(c) || isUpper(c);
}
bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}
bool isSign(char32_t c)
{
    return c == U'+' || c == U'-';
}
// Tells the letters of a numeral and not their order, so a run such as "IIX" passes as a numeral
// too.
bool isRoman(char32_t c)
{
    return c == U'I' || c == U'V' || c == U'X';
}
bool isOneOf(char32_t c, NameView set)
{
    return c != pastEnd && set.find(c) != NameView::npos;
}
// "\s"
bool isSpace(char32_t c)
{
    return isPatternSpace(c);
}
// "\d"
bool isDecimalDigit(char32_t c)
{
    return c != pastEnd && QChar::isDigit(c);
}

// Returns k itself when the first character is refused, so callers detect an empty run by
// comparing the result with where they began. The result is an index into s, not a count of
// characters.
template <class Predicate> size_t skipWhile(NameView s, size_t k, Predicate predicate)
{
    while (k < s.size() && predicate(s[k]))
        ++k;
    return k;
}

bool startsWith(NameView s, size_t k, NameView literal)
{
    // The size test comes first so that substr is not asked for a start past the end. k may equal
    // the size, where the rest is empty and no non-empty literal fits.
    return k <= s.size() && s.substr(k).starts_with(literal);
}

// "$": the end, or a line terminator (CR LF counting as one) that ends the text.
bool atEndAnchor(NameView s, size_t k)
{
    // The anchor has no width: a terminator accepted here is not part of k and stays in the
    // remainder unless the caller has taken it. A k past the end gives false in all three tests.
    if (k == s.size())
        return true;
    if (k + 1 == s.size())
        return isLineTerminator(s[k]);
    // For "a\r\n" and k = 1 the size is 3, so k + 2 reaches it and the pair counts as one
    // terminator. The test above can't see this case because two characters are left.
    return k + 2 == s.size() && s[k] == U'\r' && s[k + 1] == U'\n';
}

// Without a group, named hands out the whole matched text.
Found whole(size_t length)
{
    return {length, std::nullopt};
}

// The length covers all that is consumed while the group is what named hands out, so spaces or
// marks around the group disappear from the result and from the remainder.
Found withGroup(size_t length, size_t groupStart, size_t groupLength)
{
    return {length, Span{groupStart, groupLength}};
}

// An empty text reaches the predicate as pastEnd, so the predicate has to refuse that value. This
// is why the negated classes of "else" and "else2" test for it themselves.
std::optional<Found> single(NameView s, bool (*accepts)(char32_t))
{
    if (accepts(charAt(s, 0)))
        return whole(1);
    return std::nullopt;
}

// The first of `literals` that the text begins with and after which
// `follows` holds.
template <class Follows>
std::optional<Found> firstLiteral(NameView s, std::initializer_list<NameView> literals, Follows follows)
{
    // Order matters when one literal begins another and `follows` would accept the shorter one.
    // Where `follows` refuses the shorter one, the loop goes on and may still reach the longer.
    for (const NameView literal : literals) {
        if (startsWith(s, 0, literal) && follows(literal.size()))
            return whole(literal.size());
    }
    return std::nullopt;
}

// --- Greek letter names ---

constexpr NameView lowerGreekNames[] = {
    U"alpha", U"beta", U"gamma", U"delta", U"epsilon", U"zeta",    U"eta", U"theta", U"iota", U"kappa", U"lambda", U"mu",
    U"nu",    U"xi",   U"omicron", U"pi",  U"rho",     U"sigma",   U"tau", U"upsilon", U"phi", U"chi",  U"psi",    U"omega",
};
constexpr NameView upperGreekNames[] = {
    U"Gamma", U"Delta", U"Theta", U"Lambda", U"Xi", U"Pi", U"Sigma", U"Upsilon", U"Phi", U"Psi", U"Omega",
};

// oneLowercaseGreekLetter asks for the lower-case names alone; greekCommandAt asks for both lists.
enum class Capitals { no, yes };

// The length of the Greek letter name at k, or 0. No name begins another,
// so the first that fits is the only one.
size_t greekNameAt(NameView s, size_t k, Capitals capitals)
{
    for (const NameView name : lowerGreekNames) {
        if (startsWith(s, k, name))
            return name.size();
    }
    if (capitals == Capitals::yes) {
        for (const NameView name : upperGreekNames) {
            if (startsWith(s, k, name))
                return name.size();
        }
    }
    // No name in the lists is empty, so 0 can't be mistaken for a match.
    return 0;
}

// (?:\s+|\{\}|(?![a-zA-Z])) at k: where it ends, or noMatch.
size_t afterLetterName(NameView s, size_t k)
{
    // Taking the whole run of spaces at once needs no way back, because the callers require
    // nothing after it.
    if (isSpace(charAt(s, k)))
        return skipWhile(s, k, isSpace);
    if (startsWith(s, k, U"{}"))
        return k + 2;
    // The last alternative consumes nothing, so success returns k unchanged. A letter here means
    // the command's name goes on and is a different command.
    return isLetter(charAt(s, k)) ? noMatch : k;
}

// \\(?:alpha|...|Omega)(?:\s+|\{\}|(?![a-zA-Z])) at k
size_t greekCommandAt(NameView s, size_t k)
{
    if (charAt(s, k) != U'\\')
        return noMatch;
    const size_t name = greekNameAt(s, k + 1, Capitals::yes);
    // In "\pint" the name "pi" fits, but the "n" after it makes afterLetterName refuse, so the
    // command isn't taken for a Greek letter.
    return name == 0 ? noMatch : afterLetterName(s, k + 1 + name);
}

// "?" and "@" count as letters here, as the expression of letters demands; isLetter refuses them.
bool isPlainLetter(char32_t c)
{
    return isLetter(c) || (c >= U'α' && c <= U'ω') || (c >= U'Α' && c <= U'Ω') || c == U'?' || c == U'@';
}

// (?:[a-zA-Zα-ωΑ-Ω?@]|(?:\\(?:alpha|...|Omega)(?:\s+|\{\}|(?![a-zA-Z]))))+
// Nothing follows the repetition, so the first way through is the longest.
std::optional<Found> letters(NameView s)
{
    size_t k = 0;
    // Both ways through the loop move k forward by at least one character, so it ends. "H\alpha 2"
    // goes from 0 to 1 over the "H", then to 8 over the command and its space, and stops at the
    // digit.
    for (;;) {
        if (isPlainLetter(charAt(s, k))) {
            ++k;
            continue;
        }
        const size_t next = greekCommandAt(s, k);
        if (next == noMatch)
            break;
        k = next;
    }
    // The repetition needs at least one round, so k still at 0 means no match.
    return k > 0 ? std::optional(whole(k)) : std::nullopt;
}

std::optional<Found> greekCommand(NameView s)
{
    const size_t end = greekCommandAt(s, 0);
    return end == noMatch ? std::nullopt : std::optional(whole(end));
}

// (?:\s+|\{\}|(?![a-zA-Z]))$ at k, for a pattern that is otherwise matched
// up to k: the match's length, or nothing.
std::optional<Found> letterNameToEnd(NameView s, size_t k)
{
    if (isSpace(charAt(s, k))) {
        // Line feeds count as spaces here, so one that ends the text is taken into the match and
        // not left behind as with the other alternatives.
        const size_t end = skipWhile(s, k, isSpace);
        return atEndAnchor(s, end) ? std::optional(whole(end)) : std::nullopt;
    }
    if (startsWith(s, k, U"{}") && atEndAnchor(s, k + 2))
        return whole(k + 2);
    // The match ends at k and adds nothing to what the caller has matched.
    if (!isLetter(charAt(s, k)) && atEndAnchor(s, k))
        return whole(k);
    return std::nullopt;
}

// An optional "$" at k, taken when it is there and the rest then fits,
// else left; then the rest as letterNameToEnd.
std::optional<Found> optionalDollarToEnd(NameView s, size_t k)
{
    if (charAt(s, k) == U'$') {
        // The "$" is given up again when the rest doesn't fit behind it, as an optional part of an
        // expression would be.
        if (std::optional<Found> found = letterNameToEnd(s, k + 1))
            return found;
    }
    return letterNameToEnd(s, k);
}

// (?:\$?[α-ω]\$?|\$?\\(?:alpha|...|omega)\s*\$?)(?:\s+|\{\}|(?![a-zA-Z]))$
std::optional<Found> oneLowercaseGreekLetter(NameView s)
{
    // The opening and closing "$" are independent options, so "$α" fits as well as "$α$". Taking
    // the opening one is final, since neither a Greek letter nor a backslash can be a "$".
    const size_t start = charAt(s, 0) == U'$' ? 1 : 0;
    const char32_t first = charAt(s, start);
    if (first >= U'α' && first <= U'ω')
        return optionalDollarToEnd(s, start + 1);
    if (first != U'\\')
        return std::nullopt;
    const size_t name = greekNameAt(s, start + 1, Capitals::no);
    if (name == 0)
        return std::nullopt;
    // For "$\alpha$" start is 1, the name ends at 7, the closing "$" is taken there, and the match
    // is all 8 characters. In "\alpha x" the space is skipped and the "x" then prevents a match.
    return optionalDollarToEnd(s, skipWhile(s, start + 1 + name, isSpace));
}

// (?:([a-z])(?:$|[^a-zA-Z]))$
std::optional<Found> oneLowercaseLatinLetter(NameView s)
{
    if (!isLower(charAt(s, 0)))
        return std::nullopt;
    // Tried before the longer form, so for "a" followed by a final line feed the match is the
    // letter alone and the line feed stays in the remainder.
    if (atEndAnchor(s, 1))
        return withGroup(1, 0, 1);
    // "a." gives the group "a" with length 2: the character after the letter is consumed but not
    // handed out. The size test is needed because a missing character would pass as no letter.
    if (s.size() > 1 && !isLetter(s[1]) && atEndAnchor(s, 2))
        return withGroup(2, 0, 1);
    return std::nullopt;
}

// \$(?:([a-z])(?:$|[^a-zA-Z]))\$$ (after the letter, "$" and "\$" cannot
// both hold, so the letter is followed by one character that is no letter)
std::optional<Found> dollarLowercaseLatinLetter(NameView s)
{
    if (charAt(s, 0) == U'$' && isLower(charAt(s, 1)) && s.size() > 2 && !isLetter(s[2]) && charAt(s, 3) == U'$'
        && atEndAnchor(s, 4))
        return withGroup(4, 1, 1);
    return std::nullopt;
}

// --- Numbers ---

// [0-9]+(?:[,.][0-9]+)? at k, and with a missing zero also [0-9]*(?:\.[0-9]+).
enum class MissingZero { no, yes };
// Returns the index where the number ends, or noMatch. "3,5" at 0 gives 3. ".5" gives 2 with
// MissingZero::yes and noMatch with no.
size_t decimalAt(NameView s, size_t k, MissingZero missingZero)
{
    const size_t digits = skipWhile(s, k, isDigit);
    if (digits > k) {
        // A separator belongs to the number when a digit follows it. "3." therefore ends at 1 and
        // leaves the dot for another pattern.
        if (isOneOf(charAt(s, digits), U",.") && isDigit(charAt(s, digits + 1)))
            return skipWhile(s, digits + 1, isDigit);
        return digits;
    }
    // The zero may be missing before a dot but not before a comma.
    if (missingZero == MissingZero::yes && charAt(s, k) == U'.' && isDigit(charAt(s, k + 1)))
        return skipWhile(s, k + 1, isDigit);
    return noMatch;
}

// Takes one sign at most, so "+-" is left at its "-". An unchanged k tells the caller that no sign
// was there.
size_t afterSign(NameView s, size_t k)
{
    return isSign(charAt(s, k)) ? k + 1 : k;
}

std::optional<Found> digits(NameView s)
{
    const size_t end = skipWhile(s, 0, isDigit);
    return end > 0 ? std::optional(whole(end)) : std::nullopt;
}

// [+\-]?(?:[0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\.[0-9]+))
std::optional<Found> signedDecimal(NameView s)
{
    const size_t end = decimalAt(s, afterSign(s, 0), MissingZero::yes);
    return end == noMatch ? std::nullopt : std::optional(whole(end));
}

// [+\-]?[0-9]+(?:[.,][0-9]+)?
std::optional<Found> signedDecimalWithZero(NameView s)
{
    const size_t end = decimalAt(s, afterSign(s, 0), MissingZero::no);
    return end == noMatch ? std::nullopt : std::optional(whole(end));
}

// [+\-]?(?:[0-9]+|\$[a-z]\$|[a-z])\/[0-9]+(?:\$[a-z]\$|[a-z])?$
std::optional<Found> simpleFractionToEnd(NameView s)
{
    // Returns the index after the variable, 3 further for the "$x$" form and 1 further for a bare
    // letter, or noMatch.
    const auto variableAt = [&](size_t k) {
        if (charAt(s, k) == U'$' && isLower(charAt(s, k + 1)) && charAt(s, k + 2) == U'$')
            return k + 3;
        return isLower(charAt(s, k)) ? k + 1 : noMatch;
    };
    size_t k = afterSign(s, 0);
    // A digit here rules out the variable forms and the reverse, so one look decides which
    // numerator to read.
    k = isDigit(charAt(s, k)) ? skipWhile(s, k, isDigit) : variableAt(k);
    if (k == noMatch || charAt(s, k) != U'/' || !isDigit(charAt(s, k + 1)))
        return std::nullopt;
    k = skipWhile(s, k + 1, isDigit);
    // The endings are tried from the longest to none, and each must reach the end. "1/2$x$"
    // matches 6 characters and "1/2x" 4, while "1/2 " matches nothing because the space can't be
    // an ending.
    if (charAt(s, k) == U'$' && isLower(charAt(s, k + 1)) && charAt(s, k + 2) == U'$' && atEndAnchor(s, k + 3))
        return whole(k + 3);
    if (isLower(charAt(s, k)) && atEndAnchor(s, k + 1))
        return whole(k + 1);
    return atEndAnchor(s, k) ? std::optional(whole(k)) : std::nullopt;
}

// --- Scripts, bonds, operators, punctuation ---

// _\{(\([a-z]{1,3}\))\}
std::optional<Found> subscriptStateOfAggregation(NameView s)
{
    if (!startsWith(s, 0, U"_{("))
        return std::nullopt;
    // The letters begin at index 3, so an end of 3 means none and an end above 6 more than three.
    const size_t end = skipWhile(s, 3, isLower);
    if (end == 3 || end > 6 || charAt(s, end) != U')' || charAt(s, end + 1) != U'}')
        return std::nullopt;
    // In "_{(aq)}" end is 5: the match is 7 characters and the group is the 4 from index 2,
    // "(aq)", with its parentheses but without the braces.
    return withGroup(end + 2, 2, end - 1);
}

// \^([0-9]+|[^\\_])
std::optional<Found> caretAtom(NameView s)
{
    if (charAt(s, 0) != U'^')
        return std::nullopt;
    // A run of digits goes before the single character, so "^12" gives "12" and not "1".
    const size_t end = skipWhile(s, 1, isDigit);
    if (end > 1)
        return withGroup(end, 1, end - 1);
    // "^-1" lands here with the group "-", leaving the "1"; caretInteger is the scan that takes
    // the "-1" together.
    if (s.size() > 1 && s[1] != U'\\' && s[1] != U'_')
        return withGroup(2, 1, 1);
    return std::nullopt;
}

// X(\\[a-zA-Z]+)\s* with X the script mark
std::optional<Found> scriptCommand(NameView s, char32_t mark)
{
    if (charAt(s, 0) != mark || charAt(s, 1) != U'\\')
        return std::nullopt;
    // For "^\circ C" name is 6, so the group is the 5 characters of "\circ". The space is consumed
    // as well, and the remainder is "C".
    const size_t name = skipWhile(s, 2, isLetter);
    if (name == 2)
        return std::nullopt;
    return withGroup(skipWhile(s, name, isSpace), 1, name - 1);
}

// \^(-?\d+)
std::optional<Found> caretInteger(NameView s)
{
    if (charAt(s, 0) != U'^')
        return std::nullopt;
    const size_t start = charAt(s, 1) == U'-' ? 2 : 1;
    // Uses the digits of any script, as "\d" does, where caretAtom and underscoreAtom take ASCII
    // digits. The minus sign is part of the group.
    const size_t end = skipWhile(s, start, isDecimalDigit);
    if (end == start)
        return std::nullopt;
    return withGroup(end, 1, end - 1);
}

// _([+\-]?[0-9]+|[^\\])
std::optional<Found> underscoreAtom(NameView s)
{
    if (charAt(s, 0) != U'_')
        return std::nullopt;
    const size_t start = afterSign(s, 1);
    // "_-12" gives the group "-12". When no digit follows the sign, the scan falls back to the
    // single character, so "_+a" gives "+" and leaves the "a".
    const size_t end = skipWhile(s, start, isDigit);
    if (end > start)
        return withGroup(end, 1, end - 1);
    if (s.size() > 1 && s[1] != U'\\')
        return withGroup(2, 1, 1);
    return std::nullopt;
}

// (?:\^(?=_)|_(?=\^)|[\^_]$)
std::optional<Found> emptyScript(NameView s)
{
    const char32_t first = charAt(s, 0);
    const char32_t second = charAt(s, 1);
    // One mark is consumed and the other stays for the next pattern: "^_2" leaves "_2", and the
    // subscript can still be read.
    if ((first == U'^' && second == U'_') || (first == U'_' && second == U'^'))
        return whole(1);
    if ((first == U'^' || first == U'_') && atEndAnchor(s, 1))
        return whole(1);
    return std::nullopt;
}

// -(?=[\s_},;\]/]|$|\([a-z]+\))
std::optional<Found> chargeMinus(NameView s)
{
    if (charAt(s, 0) != U'-')
        return std::nullopt;
    const char32_t next = charAt(s, 1);
    // What follows is looked at but not consumed, so the length is 1 in each case and the space,
    // bracket or end stays in the remainder.
    if (isSpace(next) || isOneOf(next, U"_},;]/") || atEndAnchor(s, 1))
        return whole(1);
    // This is the minus of "Cl-(aq)": a lower-case word in parentheses may stand right after a
    // charge. At least one letter is needed, so "-()" isn't accepted.
    if (next == U'(') {
        const size_t end = skipWhile(s, 2, isLower);
        if (end > 2 && charAt(s, end) == U')')
            return whole(1);
    }
    return std::nullopt;
}

// -(?=[0-9])
std::optional<Found> minusBeforeDigit(NameView s)
{
    if (charAt(s, 0) == U'-' && isDigit(charAt(s, 1)))
        return whole(1);
    return std::nullopt;
}

// -(?=(?:[spd]|sp)(?:$|[\s,;\)\]\}]))
std::optional<Found> orbitalOverlap(NameView s)
{
    const auto ends = [&](size_t k) {
        return atEndAnchor(s, k) || isSpace(charAt(s, k)) || isOneOf(charAt(s, k), U",;)]}");
    };
    if (charAt(s, 0) != U'-')
        return std::nullopt;
    // "-sp" fails the first test, because the "s" is followed by a "p", and passes the second when
    // the text or the word ends after it.
    if ((isOneOf(charAt(s, 1), U"spd") && ends(2)) || (startsWith(s, 1, U"sp") && ends(3)))
        return whole(1);
    return std::nullopt;
}

// (?:\\pm|\$\\pm\$|\+-|\+\/-)
std::optional<Found> plusMinus(NameView s)
{
    return firstLiteral(s, {U"\\pm", U"$\\pm$", U"+-", U"+/-"}, [](size_t) { return true; });
}

// (?:\+|(?:[\-=<>]|<<|>>|\\approx|\$\\approx\$)(?=\s|$|-?[0-9]))
std::optional<Found> operatorPattern(NameView s)
{
    // The plus needs no lookahead; the other operators do.
    if (charAt(s, 0) == U'+')
        return whole(1);
    const auto follows = [&](size_t k) {
        // The lookahead keeps arrows out: in "->" the minus is followed by ">", which is neither a
        // space, the end, nor a number. In "=-5" the minus counts because a digit comes after it.
        const char32_t next = charAt(s, k);
        return isSpace(next) || atEndAnchor(s, k) || isDigit(next) || (next == U'-' && isDigit(charAt(s, k + 1)));
    };
    // "<" may stand before "<<" in this list because a "<" behind it fails `follows`. For "<<5"
    // the loop refuses the first and then takes both characters.
    return firstLiteral(s, {U"-", U"=", U"<", U">", U"<<", U">>", U"\\approx", U"$\\approx$"}, follows);
}

// (?:v|\(v\)|\^|\(\^\))(?=$|[\s,;\)\]\}])
std::optional<Found> arrowUpDown(NameView s)
{
    const auto follows = [&](size_t k) {
        return atEndAnchor(s, k) || isSpace(charAt(s, k)) || isOneOf(charAt(s, k), U",;)]}");
    };
    // In all four forms the mark must be followed by the end, a space or closing punctuation, so
    // the "v" of a longer word and the "^" of a superscript with content are left alone.
    return firstLiteral(s, {U"v", U"(v)", U"^", U"(^)"}, follows);
}

// (?:<->|<-->|->|<-|<=>>|<<=>|<=>|[→⟶⇌])
std::optional<Found> arrow(NameView s)
{
    // With nothing asked after a literal the first fit wins, so longer arrows must precede those
    // that begin them: "<->" before "<-", and "<=>>" before "<=>". Otherwise the ">" would be left
    // over as text.
    return firstLiteral(s, {U"<->", U"<-->", U"->", U"<-", U"<=>>", U"<<=>", U"<=>", U"→", U"⟶", U"⇌"},
                        [](size_t) { return true; });
}

// [CMT](?=\[)
std::optional<Found> arrowTextType(NameView s)
{
    // The bracket is tested but stays in the remainder, ready for the pattern that reads the
    // bracketed text.
    if (isOneOf(charAt(s, 0), U"CMT") && charAt(s, 1) == U'[')
        return whole(1);
    return std::nullopt;
}

// (&|\\\\|\\hline)\s*
std::optional<Found> firstLevelEscape(NameView s)
{
    for (const NameView mark : {NameView(U"&"), NameView(U"\\\\"), NameView(U"\\hline")}) {
        // The group is the mark alone and the spaces after it are dropped: "& x" gives "&" and
        // leaves "x".
        if (startsWith(s, 0, mark))
            return withGroup(skipWhile(s, mark.size(), isSpace), 0, mark.size());
    }
    return std::nullopt;
}

// (?:\\[,\ ;:])
std::optional<Found> spacingCommand(NameView s)
{
    if (charAt(s, 0) == U'\\' && isOneOf(charAt(s, 1), U", ;:"))
        return whole(2);
    return std::nullopt;
}

// \\ca(?:\s+|(?![a-zA-Z]))
std::optional<Found> circa(NameView s)
{
    if (!startsWith(s, 0, U"\\ca"))
        return std::nullopt;
    if (isSpace(charAt(s, 3)))
        return whole(skipWhile(s, 3, isSpace));
    // "\cap" is refused because its name goes on after "\ca". Unlike the Greek commands, "\ca"
    // doesn't take a following "{}" with it.
    return isLetter(charAt(s, 3)) ? std::nullopt : std::optional(whole(3));
}

// (?:\\[a-zA-Z]+\s*|\\[_&{}%])
std::optional<Found> command(NameView s)
{
    if (charAt(s, 0) != U'\\')
        return std::nullopt;
    const size_t name = skipWhile(s, 1, isLetter);
    // A named command takes the spaces after it into the match, and named hands them out too since
    // there is no group. An escaped character such as "\%" takes no spaces.
    if (name > 1)
        return whole(skipWhile(s, name, isSpace));
    if (isOneOf(charAt(s, 1), U"_&{}%"))
        return whole(2);
    return std::nullopt;
}

// (?:[0-9]{1,2}[spdfgh]|[0-9]{0,2}sp)(?=$|[^a-zA-Z])
// Three digits leave a digit where a letter must stand, in both branches.
std::optional<Found> orbital(NameView s)
{
    const auto ends = [&](size_t k) { return atEndAnchor(s, k) || (k < s.size() && !isLetter(s[k])); };
    const size_t count = skipWhile(s, 0, isDigit);
    if (count > 2)
        return std::nullopt;
    // "2p" ends here with length 2. In "2sp" the "s" fits but the "p" after it fails `ends`, so
    // the text falls through to the test below and matches 3 characters.
    if (count > 0 && isOneOf(charAt(s, count), U"spdfgh") && ends(count + 1))
        return whole(count + 1);
    // Digits are optional in this form, and what follows may be a digit: "sp3" matches "sp" and
    // leaves the "3".
    if (startsWith(s, count, U"sp") && ends(count + 2))
        return whole(count + 2);
    return std::nullopt;
}

// (?:[+-][IVX]+|\\pm\s*0|\$\\pm\$\s*0)$, and with the sign optional and one
// optional space before the numeral.
enum class OxidationSign { required, optional };
std::optional<Found> oxidationToEnd(NameView s, OxidationSign sign)
{
    for (const NameView plusMinusZero : {NameView(U"\\pm"), NameView(U"$\\pm$")}) {
        if (startsWith(s, 0, plusMinusZero)) {
            const size_t zero = skipWhile(s, plusMinusZero.size(), isSpace);
            if (charAt(s, zero) == U'0' && atEndAnchor(s, zero + 1))
                return whole(zero + 1);
            // A text that begins with either form of plus-minus has no "+", "-" or numeral at its
            // start, so the branch below couldn't match it and the answer is final.
            return std::nullopt;
        }
    }
    size_t start = afterSign(s, 0);
    // afterSign answers 0 here when there is no sign.
    if (sign == OxidationSign::required && start == 0)
        return std::nullopt;
    // One space at most is skipped, with or without a sign before it: "+ II" starts its numeral at
    // 2 and matches 4 characters. With OxidationSign::required the same text has no match.
    if (sign == OxidationSign::optional && isSpace(charAt(s, start)))
        ++start;
    const size_t end = skipWhile(s, start, isRoman);
    return end > start && atEndAnchor(s, end) ? std::optional(whole(end)) : std::nullopt;
}

// (?:[A-Z][a-z]{0,2}|i)(?=,)
std::optional<Found> kvLetters(NameView s)
{
    if (isUpper(charAt(s, 0))) {
        const size_t end = skipWhile(s, 1, isLower);
        // The capital and up to two small letters make an end of 3 at most; a longer word is
        // refused whole and not cut. The comma stays in the remainder.
        return end <= 3 && charAt(s, end) == U',' ? std::optional(whole(end)) : std::nullopt;
    }
    if (charAt(s, 0) == U'i' && charAt(s, 1) == U',')
        return whole(1);
    return std::nullopt;
}

// (?:pH|pOH|pC|pK|iPr|iBu)(?=$|[^a-zA-Z])
std::optional<Found> uprightEntities(NameView s)
{
    const auto ends = [&](size_t k) { return atEndAnchor(s, k) || (k < s.size() && !isLetter(s[k])); };
    // "pKa" is refused because a letter follows "pK", while "pK_a" matches "pK" and leaves "_a".
    return firstLiteral(s, {U"pH", U"pOH", U"pC", U"pK", U"iPr", U"iBu"}, ends);
}

// \s*(X)\s* with X a literal, kept as the group; or \s*[*.]\s*
std::optional<Found> spacedLiteral(NameView s, NameView literal)
{
    const size_t start = skipWhile(s, 0, isSpace);
    if (!startsWith(s, start, literal))
        return std::nullopt;
    // " / x" gives the group "/" and consumes 3 characters. Against "//" the single slash matches
    // and leaves the second, so a caller that tells the two apart has to ask for "//" first.
    return withGroup(skipWhile(s, start + literal.size(), isSpace), start, literal.size());
}

std::optional<Found> spacedMultiplication(NameView s)
{
    const size_t start = skipWhile(s, 0, isSpace);
    if (!isOneOf(charAt(s, start), U"*."))
        return std::nullopt;
    // There is no group, so the text handed out keeps the spaces on both sides, unlike that of
    // spacedLiteral.
    return whole(skipWhile(s, start + 1, isSpace));
}

// ([X])\s* with X one of the characters
std::optional<Found> spacedCharacter(NameView s, NameView characters)
{
    // Spaces are accepted after the character but not before it.
    if (!isOneOf(charAt(s, 0), characters))
        return std::nullopt;
    return withGroup(skipWhile(s, 1, isSpace), 0, 1);
}

// --- The fixed expressions of the delimited groups and special patterns ---

// \\[a-zA-Z]+\{
size_t commandWithBrace(NameView s)
{
    if (charAt(s, 0) != U'\\')
        return noMatch;
    const size_t name = skipWhile(s, 1, isLetter);
    // The brace is part of the prefix, so delimited starts counting inside it at level 0. "\text{"
    // gives 6. A space between name and brace means no match.
    return name > 1 && charAt(s, name) == U'{' ? name + 1 : noMatch;
}

// (?=\{)
size_t braceFollows(NameView s)
{
    // Success has length 0: the brace is left for the group that follows.
    return charAt(s, 0) == U'{' ? 0 : noMatch;
}

// \([a-z]{1,3}(?=[\),])
size_t stateOpening(NameView s)
{
    if (charAt(s, 0) != U'(')
        return noMatch;
    const size_t end = skipWhile(s, 1, isLower);
    // Letters start at 1, so an end of 4 is three letters. The ")" or "," isn't consumed, so
    // delimited can still find the ")" as its end part.
    return end > 1 && end <= 4 && isOneOf(charAt(s, end), U"),") ? end : noMatch;
}

// \((?:\\ca\s?)?\$[amothc]\$\)
size_t stateVariable(NameView s)
{
    if (charAt(s, 0) != U'(')
        return noMatch;
    size_t k = 1;
    // At most one space may follow "\ca". In "(\ca $a$)" k is 5 and the result 9; in "($a$)" k is
    // 1 and the result 5.
    if (startsWith(s, 1, U"\\ca"))
        k = isSpace(charAt(s, 4)) ? 5 : 4;
    if (charAt(s, k) == U'$' && isOneOf(charAt(s, k + 1), U"amothc") && charAt(s, k + 2) == U'$'
        && charAt(s, k + 3) == U')')
        return k + 4;
    return noMatch;
}

// The number alternatives of the amount, in their order:
// \([+\-]?[0-9]+\/[0-9]+\) | [+\-]?(?:[0-9]+|\$[a-z]\$|[a-z])\/[0-9]+ |
// [+\-]?[0-9]+[.,][0-9]+ | [+\-]?\.[0-9]+ | [+\-]?[0-9]+
size_t amountNumber(NameView s)
{
    const auto fractionRest = [&](size_t k) {  // \/[0-9]+ at k
        return charAt(s, k) == U'/' && isDigit(charAt(s, k + 1)) ? skipWhile(s, k + 1, isDigit) : noMatch;
    };
    if (charAt(s, 0) == U'(') {
        // In "(1/2)" the numerator ends at 2, the fraction at 4, and the result is 5. A
        // parenthesis that doesn't hold a whole fraction falls through, and no later alternative
        // begins with one.
        const size_t numerator = skipWhile(s, afterSign(s, 1), isDigit);
        if (numerator > afterSign(s, 1)) {
            const size_t end = fractionRest(numerator);
            if (end != noMatch && charAt(s, end) == U')')
                return end + 1;
        }
    }
    const size_t start = afterSign(s, 0);
    size_t numerator = noMatch;
    if (isDigit(charAt(s, start)))
        numerator = skipWhile(s, start, isDigit);
    else if (charAt(s, start) == U'$' && isLower(charAt(s, start + 1)) && charAt(s, start + 2) == U'$')
        numerator = start + 3;
    else if (isLower(charAt(s, start)))
        numerator = start + 1;
    // A numerator without "/" and digits behind it isn't an error. "3x" goes on to the integer and
    // gives 1, while a bare "n" ends in noMatch and is left to amountPrefix.
    if (numerator != noMatch) {
        if (const size_t end = fractionRest(numerator); end != noMatch)
            return end;
    }
    const size_t integer = skipWhile(s, start, isDigit);
    // The decimal is tried before the plain integer, or "3.5" would stop at 1.
    if (integer > start && isOneOf(charAt(s, integer), U".,") && isDigit(charAt(s, integer + 1)))
        return skipWhile(s, integer + 1, isDigit);
    if (charAt(s, start) == U'.' && isDigit(charAt(s, start + 1)))
        return skipWhile(s, start + 1, isDigit);
    return integer > start ? integer : noMatch;
}

// (?=\s*[A-Z]) at k
bool capitalFollows(NameView s, size_t k)
{
    return isUpper(charAt(s, skipWhile(s, k, isSpace)));
}

// (?:(?:N)(?:[a-z](?=\s*[A-Z]))?)|[+\-]?[a-z](?=\s*[A-Z])|\+(?!\s) with N
// the number alternatives. The optional letter after a number always lets
// the match succeed, so the first number alternative that fits is final.
size_t amountPrefix(NameView s)
{
    // "2nH2O" gives 2, since a capital follows the "n". In "2na" none does, so the letter is left
    // and the result is 1.
    if (const size_t number = amountNumber(s); number != noMatch)
        return isLower(charAt(s, number)) && capitalFollows(s, number + 1) ? number + 1 : number;
    const size_t letter = afterSign(s, 0);
    // A letter without a number counts as an amount when a capital follows, with or without
    // spaces: "n H2O" gives 1, and "na" gives nothing.
    if (isLower(charAt(s, letter)) && capitalFollows(s, letter + 1))
        return letter + 1;
    // The end of the text is no space, so a "+" that stands last is accepted too.
    if (charAt(s, 0) == U'+' && !isSpace(charAt(s, 1)))
        return 1;
    return noMatch;
}

// The whole text as
// \$(?:\(?[+\-]?(?:[0-9]*[a-z]?[+\-])?[0-9]*[a-z](?:[+\-][0-9]*[a-z]?)?\)?|\+|-)\$
// The three optional parts of the core are tried in each combination, each
// one a plain scan since digits, letters and signs never overlap.
bool isVariableExpression(NameView s)
{
    // The size test keeps a lone "$" from serving as both the opening and the closing mark.
    if (s.size() < 2 || s.front() != U'$' || s.back() != U'$')
        return false;
    NameView core = s.substr(1, s.size() - 2);
    if (core == U"+" || core == U"-")
        return true;
    // The parentheses are two separate options in the expression, so either may be missing. A
    // further one inside the core makes `fits` fail, since no part of it accepts a parenthesis.
    if (!core.empty() && core.front() == U'(')
        core.remove_prefix(1);
    if (!core.empty() && core.back() == U')')
        core.remove_suffix(1);
    // Each flag fixes whether an optional part is present, and a part that is present must fit in
    // full. For "n-1" the choice with lastTerm alone succeeds: the letter takes k to 1, the sign
    // and digit take it to 3, the size of the core.
    const auto fits = [core](bool leadingSign, bool firstTerm, bool lastTerm) {
        size_t k = 0;
        if (leadingSign) {
            if (!isSign(charAt(core, k)))
                return false;
            ++k;
        }
        if (firstTerm) {  // [0-9]*[a-z]?[+\-]
            k = skipWhile(core, k, isDigit);
            if (isLower(charAt(core, k)))
                ++k;
            if (!isSign(charAt(core, k)))
                return false;
            ++k;
        }
        k = skipWhile(core, k, isDigit);  // [0-9]*[a-z]
        if (!isLower(charAt(core, k)))
            return false;
        ++k;
        if (lastTerm) {  // [+\-][0-9]*[a-z]?
            if (!isSign(charAt(core, k)))
                return false;
            k = skipWhile(core, k + 1, isDigit);
            if (isLower(charAt(core, k)))
                ++k;
        }
        return k == core.size();
    };
    // The order of the combinations doesn't affect the answer, since it is a yes or no for the
    // whole text. At most eight scans run.
    for (const bool leadingSign : {true, false}) {
        for (const bool firstTerm : {true, false}) {
            for (const bool lastTerm : {true, false}) {
                if (fits(leadingSign, firstTerm, lastTerm))
                    return true;
            }
        }
    }
    return false;
}

// The whole text as \([a-z]+\)
bool isParenthesisedWord(NameView s)
{
    // The size test requires a letter between the parentheses. The run from index 1 must end
    // exactly at the closing one, so a second word or a digit inside is refused.
    return s.size() > 2 && s.front() == U'(' && s.back() == U')' && skipWhile(s, 1, isLower) == s.size() - 1;
}

// The whole text as
// [a-z]|(?:[0-9\ \+\-\,\.\(\)]+[a-z])+[0-9\ \+\-\,\.\(\)]*|(?:[a-z][0-9\ \+\-\,\.\(\)]+)+[a-z]?
// which are together the texts of those characters that hold a letter and
// no two letters side by side.
bool isFormulaExpression(NameView s)
{
    bool letter = false;
    bool previousLetter = false;
    // "2x+1" passes; "ab" fails at the "b"; "123" and the empty text get through the loop but hold
    // no letter.
    for (const char32_t c : s) {
        const bool isLetterHere = isLower(c);
        if (!isLetterHere && !isDigit(c) && !isOneOf(c, U" +-,.()"))
            return false;
        if (isLetterHere && previousLetter)
            return false;
        letter = letter || isLetterHere;
        previousLetter = isLetterHere;
    }
    return letter;
}

// Takes the end index, which is what the number scans work with, and not a length. It returns an
// optional so that the result fits a group's slot.
std::optional<Span> spanOf(size_t start, size_t end)
{
    return Span{start, end - start};
}

// (\+\-|\+\/\-|\+|\-|\\pm\s?)? at 0: where it ends.
size_t numberSign(NameView s, std::optional<Span>& group)
{
    // The two-sided signs stand first: with "+" ahead of them, "+-5" would give the sign "+" and
    // no number after it.
    for (const NameView sign : {NameView(U"+-"), NameView(U"+/-"), NameView(U"+"), NameView(U"-")}) {
        if (startsWith(s, 0, sign)) {
            group = spanOf(0, sign.size());
            return sign.size();
        }
    }
    if (startsWith(s, 0, U"\\pm")) {
        // One space after "\pm" belongs to the sign and is kept in its group; a second one is not
        // taken.
        const size_t end = isSpace(charAt(s, 3)) ? 4 : 3;
        group = spanOf(0, end);
        return end;
    }
    return 0;
}

// [+\-]?[0-9]+|\{[+\-]?[0-9]+\} at k: where it ends, or noMatch.
size_t exponentAt(NameView s, size_t k)
{
    // For "{-3}" at 0 the digits run from 2 to 3 and the result is 4, with both braces inside the
    // exponent. A brace that isn't closed right after the digits makes the whole exponent fail.
    const bool braced = charAt(s, k) == U'{';
    const size_t start = afterSign(s, braced ? k + 1 : k);
    const size_t end = skipWhile(s, start, isDigit);
    if (end == start)
        return noMatch;
    if (!braced)
        return end;
    return charAt(s, end) == U'}' ? end + 1 : noMatch;
}

// (\+\-|\+\/\-|\+|\-|\\pm\s?)?
// ([0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\.[0-9]+))?
// (\((?:[0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\.[0-9]+))\))?
// (?:([eE]|\s*(\*|x|\\times|×)\s*10\^)([+\-]?[0-9]+|\{[+\-]?[0-9]+\}))?
// Every part is optional and nothing after it is required, so each part
// keeps the first way it fits.
NumberGroups numberWithExponent(NameView s)
{
    NumberGroups result;
    // The slots are sign, number, parenthesised number, the text between number and exponent, the
    // times sign, and exponent. All six are kept even when absent, so a reader can rely on their
    // positions.
    result.groups.resize(6);
    auto& groups = result.groups;
    size_t k = numberSign(s, groups[0]);
    if (const size_t number = decimalAt(s, k, MissingZero::yes); number != noMatch) {
        groups[1] = spanOf(k, number);
        k = number;
    }
    if (charAt(s, k) == U'(') {
        const size_t inner = decimalAt(s, k + 1, MissingZero::yes);
        // k moves past the parenthesis when it is complete. Otherwise both k and the group stay as
        // they were, and the "(" is left in the remainder.
        if (inner != noMatch && charAt(s, inner) == U')') {
            groups[2] = spanOf(k, inner + 1);
            k = inner + 1;
        }
    }
    if (charAt(s, k) == U'e' || charAt(s, k) == U'E') {
        // An "e" without an exponent isn't consumed, so "1e" matches "1". In "1e5" the fourth
        // group is "e", the fifth is absent and the sixth is "5".
        if (const size_t exponent = exponentAt(s, k + 1); exponent != noMatch) {
            groups[3] = spanOf(k, k + 1);
            groups[5] = spanOf(k + 1, exponent);
            k = exponent;
        }
    } else {
        const size_t sign = skipWhile(s, k, isSpace);
        size_t signEnd = noMatch;
        for (const NameView times : {NameView(U"*"), NameView(U"x"), NameView(U"\\times"), NameView(U"×")}) {
            if (startsWith(s, sign, times)) {
                signEnd = sign + times.size();
                break;
            }
        }
        // k changes after the whole of sign, "10^" and exponent has fitted. "2 x 5" therefore
        // matches "2" and leaves " x 5" with its space.
        if (signEnd != noMatch) {
            const size_t ten = skipWhile(s, signEnd, isSpace);
            if (startsWith(s, ten, U"10^")) {
                if (const size_t exponent = exponentAt(s, ten + 3); exponent != noMatch) {
                    // In "-1.5(2) x 10^{-3}" k is 7 here: the fourth group is " x 10^" from 7 to
                    // 13, the fifth the "x" from 8 to 9, and the sixth "{-3}" from 13 to 17.
                    groups[3] = spanOf(k, ten + 3);
                    groups[4] = spanOf(sign, signEnd);
                    groups[5] = spanOf(ten + 3, exponent);
                    k = exponent;
                }
            }
        }
    }
    result.length = k;
    return result;
}

// (\+\-|\+\/\-|\+|\-|\\pm\s?)?([0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\.[0-9]+)?)\^([+\-]?[0-9]+|\{[+\-]?[0-9]+\})
// The number may be empty. No other way through the sign or the number
// reaches the "^" when the first way does not: each leaves a sign, a digit,
// a space or a separator where the "^" must stand.
std::optional<NumberGroups> numberPowerGroups(NameView s)
{
    NumberGroups result;
    result.groups.resize(3);
    auto& groups = result.groups;
    size_t k = numberSign(s, groups[0]);
    const size_t number = decimalAt(s, k, MissingZero::yes);
    // A missing number becomes a present group of length 0, so for "^3" the second element is an
    // empty text and not an absent one.
    const size_t numberEnd = number == noMatch ? k : number;
    groups[1] = spanOf(k, numberEnd);
    if (charAt(s, numberEnd) != U'^')
        return std::nullopt;
    // "10^-3" has its "^" at 2 and its exponent from 3 to 5, so the match is 5 characters. Without
    // a valid exponent there is no match at all, unlike in numberWithExponent.
    const size_t exponent = exponentAt(s, numberEnd + 1);
    if (exponent == noMatch)
        return std::nullopt;
    groups[2] = spanOf(numberEnd + 1, exponent);
    result.length = exponent;
    return result;
}

// --- The tables ---

std::optional<Matched> named(NameView s, std::optional<Found> (*scan)(NameView))
{
    // Turns offsets into texts. The remainder starts after the full match, even where the group
    // handed out is shorter.
    const std::optional<Found> found = scan(s);
    if (!found)
        return std::nullopt;
    const NameView remainder = s.substr(found->length);
    if (found->group && found->group->length > 0)
        return Matched{Match::one(Name(s.substr(found->group->start, found->group->length))), remainder};
    return Matched{Match::one(Name(s.substr(0, found->length))), remainder};
}

// The scan is a plain function pointer, so the lambdas in the table can't capture anything.
struct NamedPattern {
    NameView name;
    std::optional<Found> (*scan)(NameView);
};

// In the order the notation lists them.
const NamedPattern namedPatterns[] = {
    {U"else", [](NameView s) { return single(s, [](char32_t c) { return c != pastEnd && !isLineTerminator(c); }); }},
    {U"else2", [](NameView s) { return single(s, [](char32_t c) { return c != pastEnd && !isLineTerminator(c); }); }},
    {U"space", [](NameView s) { return single(s, isSpace); }},
    // \s(?=[A-Z\\$])
    {U"space A",
     [](NameView s) {
         // One space is consumed; the character that had to follow stays in the remainder.
         return isSpace(charAt(s, 0)) && (isUpper(charAt(s, 1)) || isOneOf(charAt(s, 1), U"\\$"))
             ? std::optional(whole(1))
             : std::nullopt;
     }},
    // \s$
    {U"space$",
     [](NameView s) { return isSpace(charAt(s, 0)) && atEndAnchor(s, 1) ? std::optional(whole(1)) : std::nullopt; }},
    {U"a-z", [](NameView s) { return single(s, isLower); }},
    {U"x", [](NameView s) { return charAt(s, 0) == U'x' ? std::optional(whole(1)) : std::nullopt; }},
    {U"x$",
     [](NameView s) { return charAt(s, 0) == U'x' && atEndAnchor(s, 1) ? std::optional(whole(1)) : std::nullopt; }},
    {U"i$",
     [](NameView s) { return charAt(s, 0) == U'i' && atEndAnchor(s, 1) ? std::optional(whole(1)) : std::nullopt; }},
    {U"letters", letters},
    {U"\\greek", greekCommand},
    {U"one lowercase latin letter $", oneLowercaseLatinLetter},
    {U"$one lowercase latin letter$ $", dollarLowercaseLatinLetter},
    {U"one lowercase greek letter $", oneLowercaseGreekLetter},
    {U"digits", digits},
    {U"-9.,9", signedDecimal},
    {U"-9.,9 no missing 0", signedDecimalWithZero},
    {U"_{(state of aggregation)}$", subscriptStateOfAggregation},
    // (?:\\\{|\[|\()
    {U"{[(", [](NameView s) { return firstLiteral(s, {U"\\{", U"[", U"("}, [](size_t) { return true; }); }},
    // (?:\)|\]|\\\})
    {U")]}", [](NameView s) { return firstLiteral(s, {U")", U"]", U"\\}"}, [](size_t) { return true; }); }},
    // [,;]\s*
    {U", ",
     [](NameView s) {
         return isOneOf(charAt(s, 0), U",;") ? std::optional(whole(skipWhile(s, 1, isSpace))) : std::nullopt;
     }},
    {U",", [](NameView s) { return isOneOf(charAt(s, 0), U",;") ? std::optional(whole(1)) : std::nullopt; }},
    {U".", [](NameView s) { return charAt(s, 0) == U'.' ? std::optional(whole(1)) : std::nullopt; }},
    {U". ", [](NameView s) { return spacedCharacter(s, U".⋅·•"); }},
    // \.\.\.(?=$|[^.])
    {U"...",
     [](NameView s) {
         // A fourth dot refuses the match, so a longer row of dots isn't cut after three. The size
         // test is there because s[3] is read directly.
         return startsWith(s, 0, U"...") && (atEndAnchor(s, 3) || (s.size() > 3 && s[3] != U'.'))
             ? std::optional(whole(3))
             : std::nullopt;
     }},
    {U"* ", [](NameView s) { return spacedCharacter(s, U"*"); }},
    {U"^a", caretAtom},
    {U"^\\x", [](NameView s) { return scriptCommand(s, U'^'); }},
    {U"^(-1)", caretInteger},
    {U"'", [](NameView s) { return charAt(s, 0) == U'\'' ? std::optional(whole(1)) : std::nullopt; }},
    {U"_9", underscoreAtom},
    {U"_\\x", [](NameView s) { return scriptCommand(s, U'_'); }},
    {U"^_", emptyScript},
    {U"{}", [](NameView s) { return startsWith(s, 0, U"{}") ? std::optional(whole(2)) : std::nullopt; }},
    {U"=<>", [](NameView s) { return isOneOf(charAt(s, 0), U"=<>") ? std::optional(whole(1)) : std::nullopt; }},
    {U"#", [](NameView s) { return isOneOf(charAt(s, 0), U"#≡") ? std::optional(whole(1)) : std::nullopt; }},
    {U"+", [](NameView s) { return charAt(s, 0) == U'+' ? std::optional(whole(1)) : std::nullopt; }},
    {U"-$", chargeMinus},
    {U"-9", minusBeforeDigit},
    {U"- orbital overlap", orbitalOverlap},
    {U"-", [](NameView s) { return charAt(s, 0) == U'-' ? std::optional(whole(1)) : std::nullopt; }},
    {U"pm-operator", plusMinus},
    {U"operator", operatorPattern},
    {U"arrowUpDown", arrowUpDown},
    {U"->", arrow},
    {U"CMT", arrowTextType},
    {U"1st-level escape", firstLevelEscape},
    {U"\\,", spacingCommand},
    {U"\\ca", circa},
    {U"\\x", command},
    {U"orbital", orbital},
    {U"others", [](NameView s) { return isOneOf(charAt(s, 0), U"/~|") ? std::optional(whole(1)) : std::nullopt; }},
    {U"oxidation$", [](NameView s) { return oxidationToEnd(s, OxidationSign::required); }},
    {U"d-oxidation$", [](NameView s) { return oxidationToEnd(s, OxidationSign::optional); }},
    // [IVX]+
    {U"roman numeral",
     [](NameView s) {
         // Unlike in the oxidation patterns, the numeral needn't reach the end of the text.
         const size_t end = skipWhile(s, 0, isRoman);
         return end > 0 ? std::optional(whole(end)) : std::nullopt;
     }},
    {U"1/2$", simpleFractionToEnd},
    {U"(KV letters),", kvLetters},
    {U"uprightEntities", uprightEntities},
    {U"/", [](NameView s) { return spacedLiteral(s, U"/"); }},
    {U"//", [](NameView s) { return spacedLiteral(s, U"//"); }},
    {U"*", spacedMultiplication},
};

// A part of a delimited group: a literal text (empty: absent), or one of the
// fixed expressions.
class Part {
public:
    // The constructors are implicit so that the table can write a string, a function's name or {}
    // for a part. The view doesn't own its literal, which must outlive the part.
    constexpr Part() = default;
    constexpr Part(const char32_t* literal) : m_literal(literal) {}
    constexpr Part(size_t (*expression)(NameView)) : m_expression(expression) {}

    bool present() const { return m_expression || !m_literal.empty(); }
    // The length of the prefix of `s` that the part matches, or noMatch.
    size_t prefix(NameView s) const
    {
        if (m_expression)
            return m_expression(s);
        // An absent part has an empty literal, which fits anywhere with length 0. That lets
        // delimited apply both begin parts without asking whether they are present.
        return s.starts_with(m_literal) ? m_literal.size() : noMatch;
    }

private:
    NameView m_literal;
    size_t (*m_expression)(NameView) = nullptr;
};

struct GroupPattern {
    NameView name;
    // Exclusive parts are matched and consumed but left out of the group; inclusive parts belong
    // to it. A group needs one of its two end parts, since an absent one would match at once.
    Part beginExclusive, beginInclusive, endInclusive, endExclusive;
    Part secondBeginExclusive, secondBeginInclusive, secondEndInclusive, secondEndExclusive;
    bool combine = false;
};

// Leaves the four second parts absent, which is how matchGroups recognises a pattern with a single
// group.
constexpr GroupPattern group(NameView name, Part beginExclusive, Part beginInclusive, Part endInclusive,
                             Part endExclusive)
{
    return {name, beginExclusive, beginInclusive, endInclusive, endExclusive, {}, {}, {}, {}, false};
}

// A group followed by a second one, whose text is joined to the first when
// `combine` is set or kept apart otherwise.
constexpr GroupPattern twoGroups(GroupPattern first, Part beginExclusive, Part beginInclusive, Part endInclusive,
                                 Part endExclusive, bool combine)
{
    // `first` is a copy, so the pattern passed in is filled out here and returned without changing
    // another one.
    first.secondBeginExclusive = beginExclusive;
    first.secondBeginInclusive = beginInclusive;
    first.secondEndInclusive = endInclusive;
    first.secondEndExclusive = endExclusive;
    first.combine = combine;
    return first;
}

constexpr bool joined = true;

// In the order the notation lists them; {} is an absent part.
const GroupPattern groupPatterns[] = {
    group(U"^{(...)}", U"^{", {}, {}, U"}"),
    group(U"^($...$)", U"^", U"$", U"$", {}),
    twoGroups(group(U"^\\x{}{}", U"^", commandWithBrace, U"}", {}), {}, U"{", U"}", {}, joined),
    group(U"^\\x{}", U"^", commandWithBrace, U"}", {}),
    group(U"_{(...)}", U"_{", {}, {}, U"}"),
    group(U"_($...$)", U"_", U"$", U"$", {}),
    twoGroups(group(U"_\\x{}{}", U"_", commandWithBrace, U"}", {}), {}, U"{", U"}", {}, joined),
    group(U"_\\x{}", U"_", commandWithBrace, U"}", {}),
    group(U"{...}", {}, U"{", U"}", {}),
    group(U"{(...)}", U"{", {}, {}, U"}"),
    group(U"$...$", {}, U"$", U"$", {}),
    group(U"${(...)}$", U"${", {}, {}, U"}$"),
    group(U"$(...)$", U"$", {}, {}, U"$"),
    group(U"\\bond{(...)}", U"\\bond{", {}, {}, U"}"),
    group(U"[(...)]", U"[", {}, {}, U"]"),
    twoGroups(group(U"\\x{}{}", {}, commandWithBrace, U"}", {}), {}, U"{", U"}", {}, joined),
    group(U"\\x{}", {}, commandWithBrace, U"}", {}),
    twoGroups(group(U"\\frac{(...)}", U"\\frac{", {}, {}, U"}"), U"{", {}, {}, U"}", !joined),
    twoGroups(group(U"\\overset{(...)}", U"\\overset{", {}, {}, U"}"), U"{", {}, {}, U"}", !joined),
    twoGroups(group(U"\\underset{(...)}", U"\\underset{", {}, {}, U"}"), U"{", {}, {}, U"}", !joined),
    twoGroups(group(U"\\underbrace{(...)}", U"\\underbrace{", {}, {}, U"}_"), U"{", {}, {}, U"}", !joined),
    group(U"\\color{(...)}0", U"\\color{", {}, {}, U"}"),
    twoGroups(group(U"\\color{(...)}{(...)}1", U"\\color{", {}, {}, U"}"), U"{", {}, {}, U"}", !joined),
    twoGroups(group(U"\\color(...){(...)}2", U"\\color", U"\\", {}, braceFollows), U"{", {}, {}, U"}", !joined),
    group(U"\\ce{(...)}", U"\\ce{", {}, {}, U"}"),
};

struct Delimited {
    NameView group;
    NameView remainder;
};

// One delimited group: the begin parts at the start, then a scan for the end
// part at brace level 0. A "}" that closes nothing on the way is malformed.
std::optional<Delimited> delimited(NameView text, const Part& beginExclusive, const Part& beginInclusive,
                                   const Part& endInclusive, const Part& endExclusive)
{
    const size_t skipped = beginExclusive.prefix(text);
    if (skipped == noMatch)
        return std::nullopt;
    const NameView rest = text.substr(skipped);
    const size_t opening = beginInclusive.prefix(rest);
    if (opening == noMatch)
        return std::nullopt;
    const bool inclusive = endInclusive.present();
    // The inclusive end part wins when both are present, and the exclusive one is then not looked
    // at.
    const Part& end = inclusive ? endInclusive : endExclusive;
    // The begin parts have been consumed, so a brace they opened isn't counted, and the "}" that
    // closes it is met at level 0.
    int braces = 0;
    for (size_t k = opening; k <= rest.size(); ++k) {
        if (braces == 0) {
            // In "\frac{1}{2}" the rest is "1}{2}": the "}" fits at k = 1, giving the group "1"
            // and the remainder "{2}". Inside nested braces the end isn't looked for, so a "$"
            // there doesn't close "$...$".
            if (const size_t closing = end.prefix(rest.substr(k)); closing != noMatch)
                return Delimited{rest.substr(0, inclusive ? k + closing : k), rest.substr(k + closing)};
        }
        if (k == rest.size())
            break;
        if (rest[k] == U'{') {
            ++braces;
        } else if (rest[k] == U'}') {
            if (braces == 0)
                fail(Failure::Kind::malformed);
            --braces;
        }
    }
    // The text ran out before the end part, which is an ordinary failure to match and leaves other
    // patterns free to be tried.
    return std::nullopt;
}

std::optional<Matched> matchGroups(NameView text, const GroupPattern& pattern)
{
    const std::optional<Delimited> first = delimited(text, pattern.beginExclusive, pattern.beginInclusive,
                                                     pattern.endInclusive, pattern.endExclusive);
    if (!first)
        return std::nullopt;
    // Either begin part marks a second group: the joined patterns have an inclusive one, the
    // others an exclusive one.
    if (!pattern.secondBeginExclusive.present() && !pattern.secondBeginInclusive.present())
        return Matched{Match::one(Name(first->group)), first->remainder};
    // The second group must start right where the first stopped; a space between "\frac{1}" and
    // "{2}" means no match.
    const std::optional<Delimited> second =
        delimited(first->remainder, pattern.secondBeginExclusive, pattern.secondBeginInclusive,
                  pattern.secondEndInclusive, pattern.secondEndExclusive);
    if (!second)
        return std::nullopt;
    // Both groups of a joined pattern keep their braces, so "\x{a}{b}" comes back as one text that
    // is still a complete command.
    if (pattern.combine)
        return Matched{Match::one(Name(first->group) + Name(second->group)), second->remainder};
    return Matched{Match::many({Name(first->group), Name(second->group)}), second->remainder};
}

std::optional<Matched> numberGroups(NameView s, const NumberGroups& found)
{
    // An empty match would leave the remainder as long as the text, so it counts as no match.
    if (found.length == 0)
        return std::nullopt;
    Match::Elements elements;
    // Absent groups are added as empty optionals and not skipped, which keeps the later elements
    // at their positions.
    for (const std::optional<Span>& group : found.groups)
        elements.push_back(group ? std::optional(Name(s.substr(group->start, group->length))) : std::nullopt);
    return Matched{Match::many(std::move(elements)), s.substr(found.length)};
}

std::optional<Matched> emptyText(NameView s)
{
    return s.empty() ? std::optional(Matched{Match::one({}), s}) : std::nullopt;
}

std::optional<Matched> amount(NameView s)
{
    // Tried before the "$...$" form, so "$n$/2" is read as a fraction and not cut after "$n$".
    if (const size_t length = amountPrefix(s); length != noMatch)
        return Matched{Match::one(Name(s.substr(0, length))), s.substr(length)};
    const std::optional<Delimited> dollars = delimited(s, {}, U"$", U"$", {});
    // Both "$" are inclusive, so the group starts at the beginning of the text and its size is
    // also the length consumed. A "$...$" with other content isn't an amount.
    if (dollars && isVariableExpression(dollars->group))
        return Matched{Match::one(Name(dollars->group)), s.substr(dollars->group.size())};
    return std::nullopt;
}

std::optional<Matched> stateOfAggregationPattern(NameView s)
{
    const std::optional<Delimited> state = delimited(s, {}, stateOpening, U")", {});
    if (state) {
        const char32_t next = charAt(state->remainder, 0);
        // The state has to stand at the end of a word: "(aq)" followed by a space or ")" counts,
        // and "(aq)x" doesn't. What follows is left in the remainder.
        if (next == pastEnd || isWhiteSpace(next) || isOneOf(next, U",;)]}"))
            return Matched{Match::one(Name(state->group)), state->remainder};
    }
    // The variable forms are accepted whatever comes after them.
    if (const size_t length = stateVariable(s); length != noMatch)
        return Matched{Match::one(Name(s.substr(0, length))), s.substr(length)};
    return std::nullopt;
}

std::optional<Matched> formulaToEnd(NameView s)
{
    // The first test matters for a single letter: "(g)" has no two letters side by side and would
    // pass as a formula.
    if (isParenthesisedWord(s) || !isFormulaExpression(s))
        return std::nullopt;
    return Matched{Match::one(Name(s)), s.substr(s.size())};
}

// Unlike a NamedPattern, the function builds the Matched itself, so it can return several elements
// or an empty text.
struct SpecialPattern {
    NameView name;
    std::optional<Matched> (*match)(NameView);
};

const SpecialPattern specialPatterns[] = {
    {U"empty", emptyText},
    {U"amount", amount},
    {U"amount2", amount},
    {U"state of aggregation $", stateOfAggregationPattern},
    {U"formula$", formulaToEnd},
    {U"(-)(9.,9)(e)(99)", [](NameView s) { return numberGroups(s, numberWithExponent(s)); }},
    {U"(-)(9)^(-9)",
     [](NameView s) {
         const std::optional<NumberGroups> found = numberPowerGroups(s);
         return found ? numberGroups(s, *found) : std::nullopt;
     }},
};

}  // namespace

// Gives the three kinds of table entry one type. It stores a pointer to the entry and no copy, so
// the entry must outlive it, as those of the static tables do.
class Pattern {
public:
    explicit Pattern(const NamedPattern& named) : m_named(&named) {}
    explicit Pattern(const GroupPattern& group) : m_group(&group) {}
    explicit Pattern(const SpecialPattern& special) : m_special(&special) {}

    std::optional<Matched> match(NameView text) const
    {
        if (m_named)
            return named(text, m_named->scan);
        if (m_group)
            return matchGroups(text, *m_group);
        // Each constructor sets exactly one pointer, so with the other two null this one is set.
        return m_special->match(text);
    }

private:
    const NamedPattern* m_named = nullptr;
    const GroupPattern* m_group = nullptr;
    const SpecialPattern* m_special = nullptr;
};

namespace {

const NameMap<Pattern>& patterns()
{
    // Built on the first call and kept for the rest of the program, so pointers to its entries can
    // be handed out.
    static const NameMap<Pattern> table = [] {
        NameMap<Pattern> map;
        for (const NamedPattern& pattern : namedPatterns)
            map.emplace(pattern.name, Pattern(pattern));
        for (const GroupPattern& pattern : groupPatterns)
            map.emplace(pattern.name, Pattern(pattern));
        for (const SpecialPattern& pattern : specialPatterns)
            map.emplace(pattern.name, Pattern(pattern));
        return map;
    }();
    return table;
}

}  // namespace

// Lets a caller look a name up once and keep the pointer for repeated matching. The null check in
// match below covers a name that isn't in the table.
const Pattern* findPattern(NameView name)
{
    return lookup(patterns(), name);
}

std::optional<Matched> match(const Pattern& pattern, NameView text)
{
    return pattern.match(text);
}

std::optional<Matched> match(NameView name, NameView text)
{
    const Pattern* found = findPattern(name);
    // An unknown name is reported as a failure, not as nullopt, which would mean that the pattern
    // exists and doesn't fit. The line after this relies on fail not returning.
    if (!found)
        fail(Failure::Kind::malformed);
    return found->match(text);
}

PatternCounts patternCounts()
{
    // The first three counts come from the tables and the last from the map, so a name used twice
    // would show as a map smaller than the sum of the tables.
    return {std::size(namedPatterns), std::size(groupPatterns), std::size(specialPatterns), patterns().size()};
}

}  // namespace verrin::math::chemistry
