/*
 * Replaces character references and cleans text from pages for display. decodeEntities passes
 * referenceAt to the shared scanner; referenceAt measures one reference and takes its text from
 * the number itself or from the entity table. cleanTitle decodes first and then shares every later
 * step with cleanDecodedTitle: white space to plain spaces, controls out, spaces joined, length
 * cut. The order of those steps matters, since each relies on the one before.
 */
#include "Verrin/loading/html/HTMLText.h"

#include "base/UnicodeText.h"
#include "markdown/HTMLMarkdown.h"

#include <array>
#include <optional>
#include <string_view>

namespace verrin {

namespace {

using namespace std::string_view_literals;

// The HTML 4 Latin-1 names, in the order of U+00A0 to U+00FF.
constexpr std::array<std::u16string_view, 96> latin1Names{
    u"nbsp"sv,   u"iexcl"sv,  u"cent"sv,   u"pound"sv,  u"curren"sv, u"yen"sv,    u"brvbar"sv, u"sect"sv,
    u"uml"sv,    u"copy"sv,   u"ordf"sv,   u"laquo"sv,  u"not"sv,    u"shy"sv,    u"reg"sv,    u"macr"sv,
    u"deg"sv,    u"plusmn"sv, u"sup2"sv,   u"sup3"sv,   u"acute"sv,  u"micro"sv,  u"para"sv,   u"middot"sv,
    u"cedil"sv,  u"sup1"sv,   u"ordm"sv,   u"raquo"sv,  u"frac14"sv, u"frac12"sv, u"frac34"sv, u"iquest"sv,
    u"Agrave"sv, u"Aacute"sv, u"Acirc"sv,  u"Atilde"sv, u"Auml"sv,   u"Aring"sv,  u"AElig"sv,  u"Ccedil"sv,
    u"Egrave"sv, u"Eacute"sv, u"Ecirc"sv,  u"Euml"sv,   u"Igrave"sv, u"Iacute"sv, u"Icirc"sv,  u"Iuml"sv,
    u"ETH"sv,    u"Ntilde"sv, u"Ograve"sv, u"Oacute"sv, u"Ocirc"sv,  u"Otilde"sv, u"Ouml"sv,   u"times"sv,
    u"Oslash"sv, u"Ugrave"sv, u"Uacute"sv, u"Ucirc"sv,  u"Uuml"sv,   u"Yacute"sv, u"THORN"sv,  u"szlig"sv,
    u"agrave"sv, u"aacute"sv, u"acirc"sv,  u"atilde"sv, u"auml"sv,   u"aring"sv,  u"aelig"sv,  u"ccedil"sv,
    u"egrave"sv, u"eacute"sv, u"ecirc"sv,  u"euml"sv,   u"igrave"sv, u"iacute"sv, u"icirc"sv,  u"iuml"sv,
    u"eth"sv,    u"ntilde"sv, u"ograve"sv, u"oacute"sv, u"ocirc"sv,  u"otilde"sv, u"ouml"sv,   u"divide"sv,
    u"oslash"sv, u"ugrave"sv, u"uacute"sv, u"ucirc"sv,  u"uuml"sv,   u"yacute"sv, u"thorn"sv,  u"yuml"sv,
};

struct NamedText {
    std::u16string_view name;
    std::u16string_view text;
};

// Applied after the Latin-1 names. "nbsp" and "thinsp" are ordinary spaces,
// so that titles and addresses split and trim at them.
constexpr std::array<NamedText, 22> otherNames{{
    {u"nbsp"sv, u" "sv},      {u"amp"sv, u"&"sv},       {u"lt"sv, u"<"sv},        {u"gt"sv, u">"sv},
    {u"quot"sv, u"\""sv},     {u"apos"sv, u"'"sv},      {u"mdash"sv, u"—"sv},     {u"ndash"sv, u"–"sv},
    {u"hellip"sv, u"…"sv},    {u"rsquo"sv, u"’"sv},     {u"lsquo"sv, u"‘"sv},     {u"rdquo"sv, u"”"sv},
    {u"ldquo"sv, u"“"sv},     {u"sbquo"sv, u"‚"sv},     {u"bdquo"sv, u"„"sv},     {u"bull"sv, u"•"sv},
    {u"euro"sv, u"€"sv},      {u"trade"sv, u"™"sv},     {u"OElig"sv, u"Œ"sv},     {u"oelig"sv, u"œ"sv},
    {u"Yuml"sv, u"Ÿ"sv},      {u"thinsp"sv, u" "sv},
}};

// The largest code point is 1114111, or 10FFFF in hex, so seven and six digits are enough. Leading
// zeros count too: "&#00000065;" has eight digits and stays as written.
constexpr int maxDecimalDigits = 7;
constexpr int maxHexDigits = 6;
constexpr int minNameLength = 2;
// The longest names in the tables have six characters, so a longer table name still fits up to
// eight; beyond that this bound must grow with it.
constexpr int maxNameLength = 8;

bool isASCIIAlphanumeric(QChar c) { return isASCIIAlpha(c.unicode()) || isASCIIDigit(c.unicode()); }

QString scalarText(char32_t scalar) { return QString::fromUcs4(&scalar, 1); }

// The text of the numeric reference whose digits are `digits`, or none when
// the number is too large to be a code point.
std::optional<QString> numericReferenceText(QStringView digits, int base)
{
    bool ok = false;
    const uint value = digits.toUInt(&ok, base);
    // The digit bounds alone do not keep the value in range: "&#9999999;" has seven digits and is
    // refused here.
    if (!ok || value > 0x10FFFF)
        return std::nullopt;
    // U+0000 and lone surrogates are no text; they would corrupt what follows.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return QString(QChar(0xFFFD));
    return scalarText(char32_t(value));
}

std::optional<QString> namedReferenceText(QStringView name)
{
    // The exact spelling goes first because case can tell two letters apart: "Eacute" and "eacute"
    // have entries of their own. Only a spelling without an entry falls back to lower case, so
    // "AMP" gives "&", and "EACUTE" gives the small letter.
    const QHash<QString, QString>& table = entityTable();
    const QString key = name.toString();
    if (const auto found = table.constFind(key); found != table.constEnd())
        return *found;
    if (const auto found = table.constFind(key.toLower()); found != table.constEnd())
        return *found;
    return std::nullopt;
}

// The length and text of the reference that begins with the "&" at `at`.
std::optional<std::pair<qsizetype, QString>> referenceAt(QStringView text, qsizetype at)
{
    // `at` must be the index of an "&". The length returned runs from it through the ";": for
    // "&#x41;" at 0, the digits start at 3, the scan stops at 5, and the length is 5 + 1 - 0 = 6.
    qsizetype i = at + 1;
    const qsizetype size = text.size();
    if (i < size && text[i] == u'#') {
        ++i;
        const bool hex = i < size && (text[i] == u'x' || text[i] == u'X');
        if (hex)
            ++i;
        const qsizetype start = i;
        while (i < size && (hex ? isASCIIHexDigit(text[i].unicode()) : isASCIIDigit(text[i].unicode())))
            ++i;
        const qsizetype count = i - start;
        // "&#;" and "&#x;" have no digits and end here. The test of `i` against `size` must come
        // before text[i], since the digits may run to the end of the text.
        if (count < 1 || count > (hex ? maxHexDigits : maxDecimalDigits) || i >= size || text[i] != u';')
            return std::nullopt;
        const auto replacement = numericReferenceText(text.sliced(start, count), hex ? 16 : 10);
        if (!replacement)
            return std::nullopt;
        return std::pair{i + 1 - at, *replacement};
    }
    if (i >= size || !isASCIIAlpha(text[i].unicode()))
        return std::nullopt;
    const qsizetype start = i;
    // The whole run is walked even past maxNameLength, but an "&" ends it, so the runs of
    // different references never overlap and the scans stay linear in total.
    while (i < size && isASCIIAlphanumeric(text[i]))
        ++i;
    const qsizetype count = i - start;
    if (count < minNameLength || count > maxNameLength || i >= size || text[i] != u';')
        return std::nullopt;
    const auto replacement = namedReferenceText(text.sliced(start, count));
    if (!replacement)
        return std::nullopt;
    return std::pair{i + 1 - at, *replacement};
}

bool isBlank(char32_t c) { return c == U'\t' || isSpaceSeparator(c); }

}  // namespace

const QHash<QString, QString>& entityTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> names;
        // The index is the offset from U+00A0, so the order of latin1Names is part of its meaning:
        // "copy" at index 9 gives 0xA0 + 9 = U+00A9.
        for (std::size_t i = 0; i < latin1Names.size(); ++i)
            names.insert(QStringView(latin1Names[i]).toString(), QString(QChar(char16_t(0xA0 + i))));
        // Inserting replaces the value of a key already present, which is how the second "nbsp"
        // wins over U+00A0. With the two loops swapped the no-break space would return.
        for (const NamedText& entry : otherNames)
            names.insert(QStringView(entry.name).toString(), QStringView(entry.text).toString());
        return names;
    }();
    return table;
}

QString decodeEntities(const QString& text)
{
    return HTMLMarkdown::replacingReferences(text, referenceAt);
}

QString withoutControlCharacters(QStringView text)
{
    QString result;
    result.reserve(text.size());
    Characters characters(text);
    Character character;
    while (characters.next(character)) {
        // The first code point decides for the whole user-perceived character, so marks attached
        // to a dropped one go with it.
        const auto category = QChar::category(character.first);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            result += text.sliced(character.start, character.length);
    }
    return result;
}

QString cleanTitle(const QString& text)
{
    // Decoding comes first so that white space and controls written as references are cleaned as
    // well: "a&#10;&#10;b" becomes two line ends, then two spaces, then "a b".
    return cleanDecodedTitle(decodeEntities(text));
}

QString cleanDecodedTitle(const QString& text)
{
    QString spaced = text;
    // Every White_Space character is in the BMP, so code units decide. Line
    // ends and tabs are controls too: they become spaces before controls go.
    for (QChar& c : spaced)
        if (isWhiteSpace(c.unicode()))
            c = u' ';
    // Controls go before spaces are joined, so none leaves two side by side or one at an end.
    const QString shown = withoutControlCharacters(spaced);
    QString visible;
    visible.reserve(shown.size());
    // A space is only remembered here and written when another character follows, so a run leaves
    // one space and a trailing run none. It is not remembered while `visible` is empty, which
    // drops leading ones: "  a  b " gives "a b".
    bool pendingSpace = false;
    for (QChar c : shown) {
        if (c == u' ') {
            pendingSpace = !visible.isEmpty();
            continue;
        }
        if (pendingSpace)
            visible += u' ';
        pendingSpace = false;
        visible += c;
    }

    // Counts user-perceived characters, not code units, so the cut never splits a surrogate pair
    // or an emoji sequence.
    Characters characters(visible);
    Character character;
    int count = 0;
    qsizetype cut = -1;
    while (characters.next(character)) {
        ++count;
        // The cut is noted at the start of the 100th character but used only if a 101st turns up.
        // A title of exactly 100 comes back whole; a longer one keeps 99 and gets "…" as its
        // 100th.
        if (count == maxTitleCharacters)
            cut = character.start;
        if (count > maxTitleCharacters)
            return visible.first(cut) + QStringLiteral("…");
    }
    return visible;
}

QStringView trimmedBlanks(QStringView text, LineEnds lineEnds)
{
    // Space separators and line terminators all lie in the BMP, so testing single code units
    // cannot split a surrogate pair.
    const auto trimmable = [&](QChar c) {
        return isBlank(c.unicode()) || (lineEnds == LineEnds::trimmed && isLineTerminator(c.unicode()));
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trimmable(text[start]))
        ++start;
    // Stopping at `start` makes text of nothing but blanks an empty view rather than a negative
    // length.
    while (end > start && trimmable(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

}  // namespace verrin
