#include "markdown/HTMLMarkdown.h"

#include "base/UnicodeText.h"
#include "markdown/NamedCharacterReferences.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace verrin::HTMLMarkdown {

namespace {

using namespace std::string_view_literals;

// Sorted, so that a set lists its names in code unit order.
constexpr std::array<std::u16string_view, knownElementCount> knownElementNames{
    u"a"sv,        u"abbr"sv,     u"acronym"sv,  u"address"sv,  u"applet"sv,   u"area"sv,     u"article"sv,
    u"aside"sv,    u"audio"sv,    u"b"sv,        u"base"sv,     u"basefont"sv, u"bdi"sv,      u"bdo"sv,
    u"big"sv,      u"blink"sv,    u"blockquote"sv, u"body"sv,   u"br"sv,       u"button"sv,   u"canvas"sv,
    u"caption"sv,  u"center"sv,   u"cite"sv,     u"code"sv,     u"col"sv,      u"colgroup"sv, u"data"sv,
    u"datalist"sv, u"dd"sv,       u"del"sv,      u"details"sv,  u"dfn"sv,      u"dialog"sv,   u"dir"sv,
    u"div"sv,      u"dl"sv,       u"dt"sv,       u"em"sv,       u"embed"sv,    u"fieldset"sv, u"figcaption"sv,
    u"figure"sv,   u"font"sv,     u"footer"sv,   u"form"sv,     u"frame"sv,    u"frameset"sv, u"h1"sv,
    u"h2"sv,       u"h3"sv,       u"h4"sv,       u"h5"sv,       u"h6"sv,       u"head"sv,     u"header"sv,
    u"hgroup"sv,   u"hr"sv,       u"html"sv,     u"i"sv,        u"iframe"sv,   u"img"sv,      u"input"sv,
    u"ins"sv,      u"kbd"sv,      u"label"sv,    u"legend"sv,   u"li"sv,       u"link"sv,     u"main"sv,
    u"map"sv,      u"mark"sv,     u"marquee"sv,  u"math"sv,     u"menu"sv,     u"menuitem"sv, u"meta"sv,
    u"meter"sv,    u"nav"sv,      u"nobr"sv,     u"noframes"sv, u"noscript"sv, u"object"sv,   u"ol"sv,
    u"optgroup"sv, u"option"sv,   u"output"sv,   u"p"sv,        u"param"sv,    u"picture"sv,  u"pre"sv,
    u"progress"sv, u"q"sv,        u"rb"sv,       u"rp"sv,       u"rt"sv,       u"rtc"sv,      u"ruby"sv,
    u"s"sv,        u"samp"sv,     u"script"sv,   u"search"sv,   u"section"sv,  u"select"sv,   u"slot"sv,
    u"small"sv,    u"source"sv,   u"span"sv,     u"strike"sv,   u"strong"sv,   u"style"sv,    u"sub"sv,
    u"summary"sv,  u"sup"sv,      u"svg"sv,      u"table"sv,    u"tbody"sv,    u"td"sv,       u"template"sv,
    u"textarea"sv, u"tfoot"sv,    u"th"sv,       u"thead"sv,    u"time"sv,     u"title"sv,    u"tr"sv,
    u"track"sv,    u"tt"sv,       u"u"sv,        u"ul"sv,       u"var"sv,      u"video"sv,    u"wbr"sv,
};

constexpr std::size_t longestKnownElementName =
    std::max_element(knownElementNames.begin(), knownElementNames.end(),
                     [](auto a, auto b) { return a.size() < b.size(); })->size();

constexpr std::array<std::u16string_view, 15> blockElementNames{
    u"p"sv, u"div"sv, u"blockquote"sv, u"ul"sv, u"ol"sv, u"li"sv, u"figure"sv, u"pre"sv,
    u"table"sv, u"h1"sv, u"h2"sv, u"h3"sv, u"h4"sv, u"h5"sv, u"h6"sv,
};

constexpr std::array<std::u16string_view, 9> paragraphElementNames{
    u"p"sv, u"div"sv, u"blockquote"sv, u"figure"sv, u"details"sv, u"summary"sv, u"dl"sv, u"dt"sv, u"dd"sv,
};

constexpr std::array<std::u16string_view, 16> optionalEndTagNames{
    u"p"sv, u"li"sv, u"dt"sv, u"dd"sv, u"tr"sv, u"td"sv, u"th"sv, u"thead"sv,
    u"tbody"sv, u"tfoot"sv, u"colgroup"sv, u"optgroup"sv, u"rb"sv, u"rt"sv, u"rtc"sv, u"rp"sv,
};

constexpr std::array<std::u16string_view, 3> voidElementNames{u"br"sv, u"hr"sv, u"wbr"sv};

struct NamedReference {
    std::u16string_view name;
    char16_t text;
};
constexpr std::array<NamedReference, 6> basicNamedReferences{{
    {u"amp"sv, u'&'}, {u"lt"sv, u'<'}, {u"gt"sv, u'>'}, {u"quot"sv, u'"'}, {u"apos"sv, u'\''}, {u"nbsp"sv, u'\u00A0'},
}};

template <std::size_t N> bool contains(const std::array<std::u16string_view, N>& names, QStringView name)
{
    const std::u16string_view key(name.utf16(), std::size_t(name.size()));
    return std::any_of(names.begin(), names.end(), [&](std::u16string_view n) { return n == key; });
}

// Known element names by a hash of their text, probed linearly: names are
// looked up for every tag of a page, and a name is found here with one
// comparison, mostly, instead of a walk among the names of its first letter.
constexpr std::size_t elementSlotCount = 512;

constexpr std::size_t elementSlot(std::u16string_view name)
{
    std::size_t hash = name.size();
    for (char16_t unit : name)
        hash = hash * 31 + unit;
    return hash % elementSlotCount;
}

// Each slot holds one more than the place of its name in knownElementNames, or 0.
constexpr std::array<std::uint8_t, elementSlotCount> elementSlots = [] {
    std::array<std::uint8_t, elementSlotCount> slots{};
    for (std::size_t i = 0; i < knownElementNames.size(); ++i) {
        std::size_t slot = elementSlot(knownElementNames[i]);
        while (slots[slot] != 0)
            slot = (slot + 1) % elementSlotCount;
        slots[slot] = std::uint8_t(i + 1);
    }
    return slots;
}();

// The place of a name in knownElementNames, or none.
std::optional<std::size_t> knownElementIndex(QStringView name)
{
    if (name.isEmpty() || std::size_t(name.size()) > longestKnownElementName)
        return std::nullopt;
    const std::u16string_view key(name.utf16(), std::size_t(name.size()));
    for (std::size_t slot = elementSlot(key); elementSlots[slot] != 0; slot = (slot + 1) % elementSlotCount)
        if (knownElementNames[elementSlots[slot] - 1u] == key)
            return elementSlots[slot] - 1u;
    return std::nullopt;
}

// Tags are mostly ASCII: those units are told here, the others by ICU.
bool isSpace(QChar unit)
{
    const char16_t c = unit.unicode();
    return c < 0x80 ? c == u' ' || (c >= u'\t' && c <= u'\r') : isWhiteSpace(c);
}

bool endsAttributeName(QChar c)
{
    return c == u'/' || c == u'=' || c == u'>' || c == u'"' || c == u'\'' || isSpace(c);
}

// What escapeMarkdown escapes: "[" as a character reference, the others with a backslash.
bool isEscapedInMarkdown(char16_t c)
{
    switch (c) {
    case u'[': case u'\\': case u'`': case u'*': case u'_': case u']': case u'<': case u'|': case u'$': case u'~':
        return true;
    default:
        return false;
    }
}
bool isASCIILetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isASCIIDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isASCIIDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

QString asciiLowercased(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return result;
}

// The first `unit` at or after `from`, or -1. Tags lie close together: a plain
// loop beats the call into Qt's vectorised search there.
qsizetype unitIndex(QStringView text, char16_t unit, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i)
        if (text[i] == unit)
            return i;
    return -1;
}

// A tag's name in lower case, and its place among the known elements (or
// -1); known element names share the table's text instead of being allocated
// for every tag.
QString tagName(QStringView written, bool declaration, int& element)
{
    element = -1;
    if (!declaration && std::size_t(written.size()) <= longestKnownElementName) {
        char16_t lower[longestKnownElementName];
        for (qsizetype i = 0; i < written.size(); ++i) {
            const char16_t c = written[i].unicode();
            lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        }
        if (const auto index = knownElementIndex(QStringView(lower, written.size()))) {
            element = int(*index);
            const std::u16string_view known = knownElementNames[*index];
            return QString::fromRawData(reinterpret_cast<const QChar*>(known.data()), qsizetype(known.size()));
        }
    }
    QString name = asciiLowercased(written);
    if (declaration)
        name.prepend(u'!');
    return name;
}

// The end of a tag's attributes: the first ">" outside quotes after `from`,
// or none when a "<" outside quotes or the end of the text comes first. A
// quoted value runs to its closing quote, "<" and ">" included.
std::optional<qsizetype> quoteAwareEnd(QStringView text, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        } else if (c == u'<') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The character a numeric reference stands for, or none when it is no scalar.
std::optional<char32_t> numericReference(QStringView digits, int base)
{
    bool ok = false;
    const uint value = digits.toUInt(&ok, base);
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

// The length and text of the numeric reference at `text[at]` ("&#"), if it is a scalar's.
std::optional<std::pair<qsizetype, QString>> numericReferenceAt(QStringView text, qsizetype at)
{
    qsizetype i = at + 2;
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsStart = i;
    while (i < text.size() && (hex ? isHexDigit(text[i]) : isASCIIDigit(text[i])))
        ++i;
    const qsizetype count = i - digitsStart;
    if (count < 1 || count > (hex ? 6 : 7) || i >= text.size() || text[i] != u';')
        return std::nullopt;
    const auto scalar = numericReference(text.sliced(digitsStart, count), hex ? 16 : 10);
    if (!scalar)
        return std::nullopt;
    const char32_t value = *scalar;
    return std::pair{i + 1 - at, QString::fromUcs4(&value, 1)};
}

bool isNumericReference(QStringView text, qsizetype at) { return at + 1 < text.size() && text[at + 1] == u'#'; }

// The length and text of the reference at `text[at]` ("&"), if it is one that
// decodeCharacterReferences replaces.
std::optional<std::pair<qsizetype, QString>> referenceAt(QStringView text, qsizetype at)
{
    if (isNumericReference(text, at))
        return numericReferenceAt(text, at);
    qsizetype i = at + 1;
    const qsizetype nameStart = i;
    while (i < text.size() && isASCIILetter(text[i]))
        ++i;
    const qsizetype count = i - nameStart;
    if (count < 2 || count > 8 || i >= text.size() || text[i] != u';')
        return std::nullopt;
    const QStringView name = text.sliced(nameStart, count);
    for (const NamedReference& reference : basicNamedReferences)
        if (QStringView(reference.name) == name)
            return std::pair{i + 1 - at, QString(QChar(reference.text))};
    return std::nullopt;
}

// The same for every reference that md4c decodes in text: numeric ones and
// all the named references of HTML, so that an attribute reads as the text
// around it does.
std::optional<std::pair<qsizetype, QString>> htmlReferenceAt(QStringView text, qsizetype at)
{
    if (isNumericReference(text, at))
        return numericReferenceAt(text, at);
    // The reference as written, "&" to ";", is looked up as bytes.
    char written[longestNamedCharacterReference];
    std::size_t length = 0;
    written[length++] = '&';
    for (qsizetype i = at + 1; i < text.size() && length < longestNamedCharacterReference; ++i) {
        const QChar c = text[i];
        if (c == u';') {
            written[length++] = ';';
            const auto reference = namedCharacterReference(std::string_view(written, length));
            if (!reference)
                return std::nullopt;
            QString decoded = QString::fromUcs4(&reference->first, 1);
            if (reference->second != 0)
                decoded += QString::fromUcs4(&reference->second, 1);
            return std::pair{qsizetype(length), decoded};
        }
        if (!isASCIILetter(c) && !isASCIIDigit(c))
            return std::nullopt;
        written[length++] = char(c.unicode());
    }
    return std::nullopt;
}

}  // namespace

QString escapeMarkdown(QStringView text)
{
    QString result;
    appendEscapedMarkdown(result, text);
    return result;
}

void appendEscapedMarkdown(QString& target, QStringView text)
{
    // Most text holds nothing to escape and is copied whole.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isEscapedInMarkdown(c.unicode()); })) {
        target += text;
        return;
    }
    target.reserve(target.size() + text.size() + text.size() / 8);
    // Every escaped character is ASCII, so walking UTF-16 units walks code points.
    for (QChar c : text) {
        if (c == u'[') {
            target += u"&#91;";
        } else {
            if (isEscapedInMarkdown(c.unicode()))
                target += u'\\';
            target += c;
        }
    }
}

QString escapeBlockStart(const QString& text)
{
    const qsizetype at = blockStartEscape(text);
    if (at < 0)
        return text;
    QString result = text;
    result.insert(at, u'\\');
    return result;
}

qsizetype blockStartEscape(QStringView text)
{
    if (text.isEmpty())
        return -1;
    // The first code point decides, as it does for md4c: ">" followed by a
    // combining mark still opens a quote.
    if (QStringView(u"#>-+=").contains(text[0]))
        return 0;
    qsizetype i = 0;
    while (i < text.size() && text[i].isDigit())
        ++i;
    if (i > 0 && i < text.size() && (text[i] == u'.' || text[i] == u')'))
        return i;
    return -1;
}

QString angleLinkDestination(QStringView text)
{
    const QStringView trimmed = trimmedWhiteSpace(text);
    QString result;
    result.reserve(trimmed.size() + 2);
    result += u'<';
    for (QChar c : trimmed) {
        if (c == u'&')
            result += u"&amp;";
        else if (c == u'<')
            result += u"%3C";
        else if (c == u'>')
            result += u"%3E";
        else if (c == u'\\')
            result += u"%5C";
        else if (c.category() != QChar::Other_Control)
            result += c;
    }
    result += u'>';
    return result;
}

QString replacingReferences(const QString& text, ReferenceReader read)
{
    if (!text.contains(u'&'))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', at)) {
        const auto reference = read(text, at);
        if (!reference) {
            ++at;
            continue;
        }
        result += QStringView(text).sliced(copied, at - copied);
        result += reference->second;
        at += reference->first;
        copied = at;
    }
    result += QStringView(text).sliced(copied);
    return result;
}

QString decodeCharacterReferences(const QString& text)
{
    return replacingReferences(text, referenceAt);
}

std::optional<Tag> nextTag(QStringView text, qsizetype from)
{
    // The first ">" after a "<" serves every later "<" before it, so a text full
    // of "<" signs without tags is scanned once.
    qsizetype firstClose = -1;
    for (qsizetype open = unitIndex(text, u'<', from); open >= 0; open = unitIndex(text, u'<', open + 1)) {
        if (open + 3 < text.size() && text[open + 1] == u'!' && text[open + 2] == u'-' && text[open + 3] == u'-') {
            const qsizetype close = text.indexOf(u"-->", open);
            return Tag{open, close < 0 ? text.size() : close + 3, false, QStringLiteral("!--"), {}};
        }
        if (firstClose < open) {
            firstClose = unitIndex(text, u'>', open);
            if (firstClose < 0)
                return std::nullopt;
        }
        qsizetype nameStart = open + 1;
        const bool closing = nameStart < firstClose && text[nameStart] == u'/';
        const bool declaration = !closing && nameStart < firstClose && text[nameStart] == u'!';
        if (closing || declaration)
            ++nameStart;
        if (nameStart >= firstClose || !isASCIILetter(text[nameStart]))
            continue;
        qsizetype nameEnd = nameStart + 1;
        while (nameEnd < firstClose) {
            const QChar c = text[nameEnd];
            if (!isASCIILetter(c) && !isASCIIDigit(c) && c != u'-' && c != u':')
                break;
            ++nameEnd;
        }
        if (nameEnd < firstClose && !isSpace(text[nameEnd]) && text[nameEnd] != u'/')
            continue;
        const qsizetype close = quoteAwareEnd(text, nameEnd).value_or(firstClose);
        int element = -1;
        QString name = tagName(text.sliced(nameStart, nameEnd - nameStart), declaration, element);
        return Tag{open, close + 1, closing, std::move(name), text.sliced(nameEnd, close - nameEnd), element};
    }
    return std::nullopt;
}

namespace {

// The attribute that starts at or after `i`, which moves past it; none at the end.
std::optional<AttributePair> nextAttribute(QStringView attributes, qsizetype& i)
{
    const qsizetype size = attributes.size();
    auto skipSpaces = [&] {
        while (i < size && isSpace(attributes[i]))
            ++i;
    };
    while (true) {
        while (i < size && (isSpace(attributes[i]) || attributes[i] == u'/'))
            ++i;
        if (i >= size)
            return std::nullopt;
        const qsizetype nameStart = i;
        while (i < size && !endsAttributeName(attributes[i]))
            ++i;
        if (i == nameStart) {
            ++i;
            continue;
        }
        AttributePair pair{attributes.sliced(nameStart, i - nameStart), std::nullopt};
        skipSpaces();
        if (i < size && attributes[i] == u'=') {
            ++i;
            skipSpaces();
            if (i < size && (attributes[i] == u'"' || attributes[i] == u'\'')) {
                const QChar quote = attributes[i++];
                const qsizetype end = unitIndex(attributes, quote.unicode(), i);
                const qsizetype valueEnd = end < 0 ? size : end;
                pair.value = attributes.sliced(i, valueEnd - i);
                i = std::min(valueEnd + 1, size);
            } else {
                const qsizetype valueStart = i;
                while (i < size && !isSpace(attributes[i]))
                    ++i;
                pair.value = attributes.sliced(valueStart, i - valueStart);
            }
        }
        return pair;
    }
}

}  // namespace

std::vector<AttributePair> attributePairs(QStringView attributes)
{
    std::vector<AttributePair> pairs;
    qsizetype i = 0;
    while (const auto pair = nextAttribute(attributes, i))
        pairs.push_back(*pair);
    return pairs;
}

namespace {

// Whether an attribute's written name is `name` (lower case) in any case.
// ASCII units are compared here; from the first other unit on, which may
// fold to an ASCII letter, Qt's case folding decides.
bool isAttributeNamed(QStringView written, QStringView name)
{
    if (written.size() != name.size())
        return false;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const char16_t c = written[i].unicode();
        if (c >= 0x80)
            return written.compare(name, Qt::CaseInsensitive) == 0;
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != name[i].unicode())
            return false;
    }
    return true;
}

}  // namespace

std::optional<QStringView> writtenAttributeValue(QStringView name, QStringView attributes)
{
    qsizetype i = 0;
    while (const auto pair = nextAttribute(attributes, i))
        if (isAttributeNamed(pair->name, name))
            return pair->value;
    return std::nullopt;
}

std::optional<QString> attributeValue(QStringView name, QStringView attributes)
{
    if (const auto value = writtenAttributeValue(name, attributes))
        return replacingReferences(value->toString(), htmlReferenceAt);
    return std::nullopt;
}

QString stripTags(QStringView text)
{
    QString result;
    qsizetype position = 0;
    while (const auto tag = nextTag(text, position)) {
        result += text.sliced(position, tag->start - position);
        position = tag->end;
    }
    result += text.sliced(position);
    return result;
}

bool isMarkupTag(const Tag& tag, const ElementSet& closedElements)
{
    if (tag.isDeclarationOrComment())
        return true;
    if (tag.element < 0)
        return false;
    if (tag.closing || contains(voidElementNames, tag.name) || closedElements.contains(tag))
        return true;
    qsizetype i = 0;
    return nextAttribute(tag.attributes, i).has_value();
}

bool containsMarkupTag(QStringView text, const ElementSet& closedElements)
{
    qsizetype position = 0;
    while (const auto tag = nextTag(text, position)) {
        position = tag->end;
        if (tag->isDeclarationOrComment())
            continue;
        if (isMarkupTag(*tag, closedElements) || contains(optionalEndTagNames, tag->name))
            return true;
    }
    return false;
}

namespace {

char16_t unitAt(QStringView text, qsizetype i) { return text[i].unicode(); }
char16_t unitAt(QByteArrayView text, qsizetype i) { return static_cast<unsigned char>(text[i]); }

// The next "</" at or after `from`, or -1. A page's UTF-8 is searched with
// memchr straight away: closing tags are dense in HTML, and each search
// through QByteArrayView costs a call more.
qsizetype closerIndex(QByteArrayView text, qsizetype from)
{
    while (from + 1 < text.size()) {
        const auto* found = static_cast<const char*>(std::memchr(text.data() + from, '<', std::size_t(text.size() - from - 1)));
        if (!found)
            return -1;
        const qsizetype at = found - text.data();
        if (text[at + 1] == '/')
            return at;
        from = at + 1;
    }
    return -1;
}

qsizetype closerIndex(QStringView text, qsizetype from)
{
    return indexOfPair(text, u"</", from);
}

// Element names are ASCII, so UTF-16 and UTF-8 text are read alike.
template <class Text> ElementSet closedNames(Text text)
{
    ElementSet names;
    for (qsizetype at = closerIndex(text, 0); at >= 0; at = closerIndex(text, at + 1)) {
        qsizetype end = at + 2;
        while (end < text.size() && (isASCIILetter(unitAt(text, end)) || isASCIIDigit(unitAt(text, end)) || unitAt(text, end) == u'-'))
            ++end;
        const qsizetype length = end - at - 2;
        if (length == 0 || std::size_t(length) > longestKnownElementName)
            continue;  // no known element
        char16_t name[longestKnownElementName];
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = unitAt(text, at + 2 + i);
            name[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        }
        names.insert(QStringView(name, length));
    }
    return names;
}

}  // namespace

ElementSet closedElementNames(QStringView text)
{
    return closedNames(text);
}

ElementSet closedElementNames(QByteArrayView utf8)
{
    return closedNames(utf8);
}

namespace {

template <std::size_t N> ElementSet elementSetOf(const std::array<std::u16string_view, N>& names)
{
    ElementSet set;
    for (std::u16string_view name : names)
        set.insert(name);
    return set;
}

}  // namespace

const ElementSet& knownElements()
{
    static const ElementSet names = elementSetOf(knownElementNames);
    return names;
}

bool isKnownElement(QStringView name)
{
    return knownElementIndex(name).has_value();
}

ElementSet::ElementSet(std::initializer_list<QStringView> names)
{
    for (QStringView name : names)
        insert(name);
}

bool ElementSet::contains(QStringView name) const
{
    const auto index = knownElementIndex(name);
    return index && m_names.test(*index);
}

void ElementSet::insert(QStringView name)
{
    if (const auto index = knownElementIndex(name))
        m_names.set(*index);
}

QStringList ElementSet::names() const
{
    QStringList list;
    for (std::size_t i = 0; i < knownElementNames.size(); ++i)
        if (m_names.test(i))
            list.append(QStringView(knownElementNames[i]).toString());
    return list;
}

bool isBlockElement(QStringView name)
{
    return contains(blockElementNames, name);
}

const ElementSet& paragraphElements()
{
    static const ElementSet names = elementSetOf(paragraphElementNames);
    return names;
}

const ElementSet& emphasisElements()
{
    static const ElementSet names{u"em", u"i"};
    return names;
}

const ElementSet& strongElements()
{
    static const ElementSet names{u"strong", u"b"};
    return names;
}

const ElementSet& strikethroughElements()
{
    static const ElementSet names{u"del", u"s", u"strike"};
    return names;
}

}  // namespace verrin::HTMLMarkdown
