/*
 * Holds one table of setting keys and turns the text of a setting into a typed value. The table
 * drives both the listing order and the question of which element accepts which key, so a new key
 * is added in one place. Value text enters through parseValue, which lower-cases it once and hands
 * it to the reader for its kind. The small readers answer with an empty optional when the text
 * does not fit, and the caller turns that into a Problem quoting the text. Nothing here keeps
 * state between calls apart from constant tables built once.
 */
#include "markdown/ThemeSheetValues.h"

#include "base/Numbers.h"
#include "markdown/NamedColors.h"
#include "markdown/ThemeText_p.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace verrin {

namespace {

using Element = ThemeSheet::Element;
using Kind = ThemeSheet::Kind;

// The widest length a theme may give, in px; anything wider is a typing slip.
constexpr double maxLength = 4000;
// Line heights outside this range make text unreadable.
constexpr double minFactor = 0.5;
constexpr double maxFactor = 5;
// CSS font weights.
constexpr double minWeight = 1;
constexpr double maxWeight = 1000;

// Gives each element its own bit by shifting 1 by the enumerator's number, so the numbers must
// stay below 32 to fit the quint32 masks of the key table.
constexpr quint32 bit(Element element)
{
    return 1u << unsigned(element);
}

// The general heading element and its six levels share this mask, so a key open to one of them is
// open to all seven.
constexpr quint32 headingElements = bit(Element::headings) | bit(Element::heading1) | bit(Element::heading2)
    | bit(Element::heading3) | bit(Element::heading4) | bit(Element::heading5) | bit(Element::heading6);

// One setting key with the kind that selects its reader and the mask tested by elementKeys().
struct KeyRow {
    const char16_t* key;
    Kind kind;
    quint32 elements;  // bits of the elements that may set the key
};

// Row order is what settingOrder() hands out, so moving a row changes the listing. The array size
// must be kept in step with the rows: too many fail to compile, while too few leave zeroed rows
// with a null key.
constexpr std::array<KeyRow, 23> orderedKeys{{
    {u"font-family", Kind::font, bit(Element::page) | headingElements | bit(Element::code) | bit(Element::codeBlock)},
    {u"font-weight", Kind::weight, headingElements},
    {u"font-style", Kind::style, headingElements | bit(Element::quote) | bit(Element::caption)},
    {u"color", Kind::color,
     bit(Element::page) | headingElements | bit(Element::link) | bit(Element::bold) | bit(Element::italic)
         | bit(Element::strikethrough) | bit(Element::code) | bit(Element::codeBlock) | bit(Element::quote)
         | bit(Element::rule) | bit(Element::maths) | bit(Element::caption)},
    {u"background", Kind::color, bit(Element::page) | bit(Element::code) | bit(Element::codeBlock)},
    {u"accent-color", Kind::color, bit(Element::page)},
    {u"border-color", Kind::color, bit(Element::page)},
    {u"line-height", Kind::factor, bit(Element::page)},
    {u"max-width", Kind::length, bit(Element::page)},
    {u"text-align", Kind::align, headingElements | bit(Element::paragraph) | bit(Element::caption)},
    {u"border-bottom", Kind::border, headingElements},
    {u"border-left", Kind::border, bit(Element::quote)},
    {u"margin-top", Kind::length, headingElements},
    {u"margin-bottom", Kind::length, headingElements | bit(Element::paragraph)},
    {u"text-decoration", Kind::decoration, bit(Element::link)},
    {u"marker", Kind::color, bit(Element::list)},
    {u"header", Kind::color, bit(Element::table)},
    {u"stripes", Kind::flag, bit(Element::table)},
    {u"syntax-colors", Kind::flag, bit(Element::codeBlock)},
    {u"formula-colors", Kind::flag, bit(Element::maths)},
    {u"color-scheme", Kind::scheme, bit(Element::page)},
    {u"glow", Kind::flag, bit(Element::page)},
    {u"scanlines", Kind::flag, bit(Element::page)},
}};

// Colours of code token kinds, set by code blocks only, outside the order.
constexpr std::array<const char16_t*, 9> tokenColorKeys{
    u"keyword", u"type", u"string", u"comment", u"number", u"call", u"attribute", u"inserted", u"deleted",
};

// `what` follows the closing quote directly, so it has to begin with its own space.
ThemeSheet::Problem problem(QStringView text, const char16_t* what)
{
    return {quoted(text) + QString::fromUtf16(what)};
}

// A number with an optional "px", white space allowed before the unit.
std::optional<double> parseLength(QStringView lower)
{
    QStringView number = lower;
    if (number.endsWith(u"px"))
        number = endTrimmedWhiteSpace(number.chopped(2));
    const std::optional<double> value = parseNumber(number);
    // Both 0 and maxLength are accepted. Testing for "not inside the range" also turns away NaN,
    // for which every comparison is false.
    if (!value || !(*value >= 0 && *value <= maxLength))
        return std::nullopt;
    return value;
}

// Reads a plain factor or a percentage, and checks the range only after the division: "150%" gives
// 1.5 and passes, while "150" without the sign stays 150 and is refused.
std::optional<double> parseFactor(QStringView lower)
{
    std::optional<double> value;
    if (lower.endsWith(u'%')) {
        value = parseNumber(lower.chopped(1));
        if (value)
            *value /= 100;
    } else {
        value = parseNumber(lower);
    }
    if (!value || !(*value >= minFactor && *value <= maxFactor))
        return std::nullopt;
    return value;
}

// Weights by hundreds, as CSS numbers them.
QString numericWeight(double weight)
{
    // These words become the value without passing through parseChoice(), so their spelling must
    // match the weight words in settingChoices().
    static const std::array<const char16_t*, 9> byHundreds{
        u"thin", u"ultralight", u"light", u"regular", u"medium", u"semibold", u"bold", u"heavy", u"black",
    };
    // Rounds to the nearest hundred, then clamps to the array: 450 rounds up to 5 and gives index
    // 4, "medium"; 1 would give -1 and is raised to 0; 1000 would give 9 and is lowered to 8,
    // "black".
    const double index = std::clamp(std::round(weight / 100) - 1, 0.0, double(byHundreds.size() - 1));
    return QString::fromUtf16(byHundreds[size_t(index)]);
}

// The allowed word that a synonym stands for, or the word itself.
QString withSynonym(Kind kind, const QString& word)
{
    struct Synonym {
        Kind kind;
        const char16_t* word;
        const char16_t* meaning;
    };
    // The kind is part of the match because a word can mean different things: "normal" becomes
    // "regular" as a weight but stays "normal" as a style. Each meaning must be a word that
    // settingChoices() lists for that kind, or the synonym would be rejected afterwards.
    static constexpr std::array<Synonym, 7> synonyms{{
        {Kind::weight, u"normal", u"regular"},
        {Kind::weight, u"extralight", u"ultralight"},
        {Kind::weight, u"extrabold", u"heavy"},
        {Kind::style, u"oblique", u"italic"},
        {Kind::align, u"start", u"left"},
        {Kind::align, u"end", u"right"},
        {Kind::scheme, u"light dark", u"normal"},
    }};
    for (const Synonym& synonym : synonyms)
        if (synonym.kind == kind && word == QStringView(synonym.word))
            return QString::fromUtf16(synonym.meaning);
    return word;
}

// A number from 1 to 1000 is mapped to a word, so "700" reads as "bold". A number outside that
// range is not reported separately; it falls through to the word check and fails there with the
// list of allowed words.
ParsedValue parseWeight(const QString& lower)
{
    if (const std::optional<double> number = parseNumber(lower); number && *number >= minWeight && *number <= maxWeight)
        return ThemeSheet::Word{numericWeight(*number)};
    return parseChoice(withSynonym(Kind::weight, lower), settingChoices(Kind::weight));
}

// Compares the lower-case form but reports the text as the user wrote it.
ParsedValue parseFlag(QStringView text, QStringView lower)
{
    if (lower == u"yes" || lower == u"on" || lower == u"true")
        return ThemeSheet::Flag{true};
    if (lower == u"no" || lower == u"off" || lower == u"false")
        return ThemeSheet::Flag{false};
    return problem(text, u" isn't yes or no");
}

// "none", "0", or words in any order: at most one width (the first word
// that is a length), "solid", and colour words read together as one colour.
ParsedValue parseBorder(QStringView text, QStringView lower)
{
    if (lower == u"none" || lower == u"0")
        return ThemeSheet::Border{0.0, std::nullopt, std::nullopt};
    std::optional<double> width;
    QStringList colorWords;
    for (QStringView word : whiteSpaceWords(lower)) {
        // Once a width is found, later words are no longer tried as lengths. In "1px 2px" the
        // second word therefore counts as a colour, and the whole border is refused.
        if (!width) {
            width = parseLength(word);
            if (width)
                continue;
        }
        if (word != u"solid")
            colorWords.append(word.toString());
    }
    ThemeSheet::Border border{width, std::nullopt, std::nullopt};
    if (!colorWords.isEmpty()) {
        // The words are joined again with spaces because a colour pair was split with the rest:
        // "1px solid #ccc / #333" leaves "#ccc", "/" and "#333", which parseColor() needs as one
        // text.
        const std::optional<ThemeSheet::Color> color = parseColor(colorWords.join(u' '));
        if (!color)
            return problem(text, u" isn't a border (1px solid #ccc, or none)");
        border.light = color->light;
        // A border with only a colour is valid and keeps its width unset; one with only a width
        // keeps both colours unset. "solid" alone has neither and ends in the problem below.
        border.dark = color->dark;
    } else if (!width) {
        return problem(text, u" isn't a border (1px solid #ccc, or none)");
    }
    return border;
}

// Returns 0 to 15 for an ASCII hex digit of either case, and -1 for anything else, which
// parseHexColor() checks before using the result.
int hexDigitValue(QChar c)
{
    const char16_t unit = c.unicode();
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// Unpacks 0xRRGGBB into fractions of 1 with full opacity: 0xFF8000 becomes 1, about 0.502, and 0.
ThemeSheet::RGBA fromRGB(quint32 rgb)
{
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
}

// "#rgb", "#rrggbb" or "#rrggbbaa", either case.
std::optional<ThemeSheet::RGBA> parseHexColor(QStringView text)
{
    if (!text.startsWith(u'#'))
        return std::nullopt;
    QString digits = text.sliced(1).toString();
    if (digits.size() == 3) {  // "#abc" is "#aabbcc"
        const QString written = digits;
        digits.clear();
        for (QChar digit : written)
            digits += QString(2, digit);
    }
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    // Alpha starts at 1, so six digits give an opaque colour and only an eight-digit text
    // overwrites it.
    std::array<double, 4> components{0, 0, 0, 1};
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = hexDigitValue(digits[i]);
        const int low = hexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make one component: "80" is 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
        components[size_t(i / 2)] = (high * 16 + low) / 255.0;
    }
    return ThemeSheet::RGBA{components[0], components[1], components[2], components[3]};
}

// "light-dark(a, b)" as "a/b", cut at its last comma; anything else unchanged.
QString withoutLightDark(QStringView text)
{
    constexpr QStringView opener = u"light-dark(";
    // The match is case-sensitive, so callers pass text that is already lower case, as
    // parseValue() does.
    if (!text.startsWith(opener) || !text.endsWith(u')'))
        return text.toString();
    // The opener ends in "(" and the text in ")", so they cannot overlap and there is always a
    // character left to chop.
    const QStringView inside = text.sliced(opener.size()).chopped(1);
    const qsizetype comma = inside.lastIndexOf(u',');
    if (comma < 0)
        return text.toString();
    return inside.first(comma).toString() + u'/' + inside.sliced(comma + 1).toString();
}

}  // namespace

const QStringList& settingOrder()
{
    // Built on the first call and shared from then on. The token colour keys are not in it.
    static const QStringList keys = [] {
        QStringList list;
        for (const KeyRow& row : orderedKeys)
            list.append(QString::fromUtf16(row.key));
        return list;
    }();
    return keys;
}

// Builds a new map on each call. QMap sorts by key, so callers that need the listing order must
// take it from settingOrder().
QMap<QString, ThemeSheet::Kind> elementKeys(ThemeSheet::Element element)
{
    QMap<QString, Kind> keys;
    for (const KeyRow& row : orderedKeys)
        if (row.elements & bit(element))
            keys.insert(QString::fromUtf16(row.key), row.kind);
    if (element == Element::codeBlock)
        for (const char16_t* key : tokenColorKeys)
            keys.insert(QString::fromUtf16(key), Kind::color);
    return keys;
}

QString normalizedSettingKey(QStringView written)
{
    const QString lower = lowercased(written);
    QStringList words;
    qsizetype start = 0;
    // Runs one step past the end, so that the end acts as a separator and the last word is added
    // too. Runs of separators yield no empty words: "--Font__Family" gives "font-family", and
    // separators alone give an empty key.
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        if (i < lower.size() && !isWhiteSpace(lower[i].unicode()) && lower[i] != u'-' && lower[i] != u'_')
            continue;
        if (i > start)
            words.append(lower.sliced(start, i - start));
        start = i + 1;
    }
    return words.join(u'-');
}

QStringList settingChoices(ThemeSheet::Kind kind)
{
    switch (kind) {
    case Kind::weight:
        return {QStringLiteral("ultralight"), QStringLiteral("thin"), QStringLiteral("light"),
                QStringLiteral("regular"), QStringLiteral("medium"), QStringLiteral("semibold"),
                QStringLiteral("bold"), QStringLiteral("heavy"), QStringLiteral("black")};
    case Kind::style:
        return {QStringLiteral("normal"), QStringLiteral("italic")};
    case Kind::align:
        return {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right"), QStringLiteral("justify")};
    case Kind::scheme:
        return {QStringLiteral("normal"), QStringLiteral("light"), QStringLiteral("dark")};
    case Kind::decoration:
        return {QStringLiteral("none"), QStringLiteral("underline")};
    // The remaining kinds are spelled out instead of using a default, so a compiler that checks
    // switches can point here when a kind is added.
    case Kind::font:
    case Kind::length:
    case Kind::factor:
    case Kind::color:
    case Kind::flag:
    case Kind::border:
        break;
    }
    return {};
}

ParsedValue parseValue(QStringView text, ThemeSheet::Kind kind)
{
    const QString lower = lowercased(text);
    switch (kind) {
    case Kind::font:  // the family name as written
        if (text.isEmpty())
            return ThemeSheet::Problem{QStringLiteral("a font's name is missing")};
        // Uses `text` rather than `lower`, as the case of a family name is kept.
        return ThemeSheet::Word{text.toString()};
    case Kind::length:
        if (const auto length = parseLength(lower))
            return ThemeSheet::Number{*length};
        return problem(text, u" isn't a length (16px)");
    case Kind::factor:
        if (const auto factor = parseFactor(lower))
            return ThemeSheet::Number{*factor};
        return problem(text, u" isn't a line height (1.5)");
    case Kind::color:
        // Tested ahead of parseColor(), so these two words yield NoColor whatever the named
        // colours hold.
        if (lower == u"none" || lower == u"transparent")
            return ThemeSheet::NoColor{};
        if (const auto color = parseColor(lower))
            return *color;
        return problem(text, u" isn't a colour (#rrggbb, a CSS name, or light / dark)");
    case Kind::weight:
        return parseWeight(lower);
    case Kind::style:
    case Kind::align:
    case Kind::scheme:
    case Kind::decoration:
        return parseChoice(withSynonym(kind, lower), settingChoices(kind));
    case Kind::flag:
        return parseFlag(text, lower);
    case Kind::border:
        return parseBorder(text, lower);
    }
    // Each case above returns, so a new kind needs its own case here; reaching this line is
    // undefined behaviour.
    Q_UNREACHABLE();
    // Named, as clang judged the variant not default-constructible inside ThemeSheet, before its structs were complete.
    return ThemeSheet::Problem{};
}

std::optional<ThemeSheet::Color> parseColor(QStringView text)
{
    const QString rewritten = withoutLightDark(text);
    QList<QStringView> pieces;
    // The pieces are views into `rewritten`, which must outlive them. Empty parts are dropped, so
    // "#fff/" counts as a single colour.
    for (QStringView piece : QStringView(rewritten).split(u'/', Qt::SkipEmptyParts))
        pieces.append(trimmedBlanks(piece));
    if (pieces.size() != 1 && pieces.size() != 2)
        return std::nullopt;
    // With one piece, front and back are the same, so a single colour serves both appearances. The
    // size check above keeps both calls off an empty list.
    const std::optional<ThemeSheet::RGBA> light = parseColorComponent(pieces.front());
    const std::optional<ThemeSheet::RGBA> dark = parseColorComponent(pieces.back());
    if (!light || !dark)
        return std::nullopt;
    return ThemeSheet::Color{*light, *dark};
}

// Looks the name up first and treats the text as hex only when no name matches. It lower-cases for
// the lookup itself, so any letter case works here.
std::optional<ThemeSheet::RGBA> parseColorComponent(QStringView text)
{
    const auto named = namedColors().constFind(lowercased(text));
    if (named != namedColors().constEnd())
        return fromRGB(*named);
    return parseHexColor(text);
}

ParsedValue parseChoice(const QString& word, const QStringList& allowed)
{
    // The comparison is exact, so synonyms have to be replaced before the call.
    if (allowed.contains(word))
        return ThemeSheet::Word{word};
    return ThemeSheet::Problem{quoted(word) + QStringLiteral(" isn't one of ") + allowed.join(QStringLiteral(", "))};
}

}  // namespace verrin
