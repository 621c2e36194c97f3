/*
 * Decides how a host is shown to the reader: in Unicode when each of its encoded labels passes the
 * checks, otherwise in its ASCII form. displayAddress() splits the host, unicodeLabel() decodes a
 * label and checks that its spelling is canonical, and isSafeUnicodeLabel() judges its characters
 * and scripts against the top-level label. displayURL() puts the result back into a whole address,
 * and hostLabel() falls back to other parts of the address when there is no host to show. One
 * refused label keeps the whole host in ASCII.
 */
#include "Verrin/loading/addresses/AddressDisplay.h"

#include "Verrin/loading/addresses/Punycode.h"
#include "Verrin/loading/addresses/WebAddress.h"

#include "base/UnicodeText.h"

#include <QStringList>
#include <QUrl>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace verrin {

namespace {

// Matched case-sensitively, so displayAddress() lowercases the host before looking for it.
constexpr QStringView idnaPrefix = u"xn--";

// Both ends belong to the range: {0x00BC, 0x00BE} covers three code points.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Code points drawn like a dot, slash, hyphen, fraction or another letter.
constexpr CodePointRange blockedCodePoints[] = {
    {0x00BC, 0x00BE}, {0x01C3, 0x01C3}, {0x0237, 0x0237}, {0x0251, 0x0251}, {0x0261, 0x0261},
    {0x02D0, 0x02D0}, {0x0335, 0x0338}, {0x05B4, 0x05B4}, {0x05BC, 0x05BC}, {0x05C3, 0x05C3},
    {0x05F4, 0x05F4}, {0x0660, 0x0660}, {0x06D4, 0x06D4}, {0x06F0, 0x06F0}, {0x115F, 0x115F},
    {0x1160, 0x1160}, {0x2010, 0x2015}, {0x2024, 0x2024}, {0x2027, 0x2027}, {0x2039, 0x2039},
    {0x203A, 0x203A}, {0x2041, 0x2041}, {0x2044, 0x2044}, {0x2052, 0x2052}, {0x2215, 0x2215},
    {0x23AE, 0x23AE}, {0x2571, 0x2571}, {0x29F6, 0x29F6}, {0x29F8, 0x29F8}, {0x2AFB, 0x2AFB},
    {0x2AFD, 0x2AFD}, {0x3014, 0x3014}, {0x3015, 0x3015}, {0x3033, 0x3033}, {0x3035, 0x3035},
    {0x321D, 0x321D}, {0x321E, 0x321E}, {0x33AE, 0x33AE}, {0x33AF, 0x33AF}, {0x33C6, 0x33C6},
    {0x33DF, 0x33DF}, {0xA789, 0xA789}, {0xFE14, 0xFE14}, {0xFE15, 0xFE15}, {0xFE3F, 0xFE3F},
    {0xFE5D, 0xFE5D}, {0xFE5E, 0xFE5E}, {0xFEFF, 0xFEFF}, {0xFF0E, 0xFF0E}, {0xFF0F, 0xFF0F},
    {0xFF61, 0xFF61}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFD},
};

constexpr std::size_t blockedCodePointCount()
{
    std::size_t count = 0;
    for (const CodePointRange& range : blockedCodePoints)
        count += range.last - range.first + 1;
    return count;
}
// An edit to the table has to change this number as well, so a mistyped range stops the build.
static_assert(blockedCodePointCount() == 67);

// The scripts a displayed label may use; a set of them is a bit mask over
// this list.
constexpr std::array<UScriptCode, 19> labelScripts{
    USCRIPT_LATIN,    USCRIPT_HAN,      USCRIPT_HIRAGANA,   USCRIPT_KATAKANA, USCRIPT_HANGUL,
    USCRIPT_BOPOMOFO, USCRIPT_ARABIC,   USCRIPT_ARMENIAN,   USCRIPT_HEBREW,   USCRIPT_THAI,
    USCRIPT_DEVANAGARI, USCRIPT_GUJARATI, USCRIPT_GURMUKHI, USCRIPT_TAMIL, USCRIPT_CANADIAN_ABORIGINAL,
    USCRIPT_DESERET,  USCRIPT_YI,       USCRIPT_CYRILLIC,   USCRIPT_GREEK,
};

using ScriptSet = std::uint32_t;

// The bit is the script's position in labelScripts: Latin gives 1, Han 2 and Cyrillic, at index
// 17, 0x20000. Zero means that the script isn't listed. ScriptSet has room for 32 scripts.
constexpr ScriptSet scriptBit(UScriptCode script)
{
    for (std::size_t i = 0; i < labelScripts.size(); ++i) {
        if (labelScripts[i] == script)
            return ScriptSet(1) << i;
    }
    return 0;
}

constexpr ScriptSet latin = scriptBit(USCRIPT_LATIN);
constexpr ScriptSet han = scriptBit(USCRIPT_HAN);
constexpr ScriptSet cyrillic = scriptBit(USCRIPT_CYRILLIC);
constexpr ScriptSet greek = scriptBit(USCRIPT_GREEK);

// Scripts that one label may combine, as Japanese, Chinese and Korean names do.
constexpr std::array<ScriptSet, 3> allowedScriptMixes{
    latin | han | scriptBit(USCRIPT_HIRAGANA) | scriptBit(USCRIPT_KATAKANA),
    latin | han | scriptBit(USCRIPT_BOPOMOFO),
    latin | han | scriptBit(USCRIPT_HANGUL),
};

// Top-level labels under which a label written only in Cyrillic, or only in
// Greek, is shown in Unicode.
constexpr std::array<QStringView, 21> cyrillicTopLevelLabels{
    u"рф", u"ru", u"su", u"by", u"бел", u"ua", u"укр", u"bg", u"бг", u"rs", u"срб",
    u"mk", u"мкд", u"kz", u"қаз", u"kg", u"tj", u"mn", u"мон", u"ba", u"me",
};
constexpr std::array<QStringView, 3> greekTopLevelLabels{u"gr", u"ελ", u"cy"};

template <std::size_t size>
bool contains(const std::array<QStringView, size>& labels, QStringView label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Calls `body` with each scalar of `text` and the one before it (0 first).
template <typename Body>
bool anyScalar(QStringView text, Body body)
{
    char32_t previous = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        if (body(scalar, previous))
            return true;
        previous = scalar;
        // A scalar above 0xFFFF takes two UTF-16 units, so the index has to skip both.
        i += scalar > 0xFFFF ? 2 : 1;
    }
    return false;
}

// Uppercase letters, symbols and spaces fall to the default and are refused. A mark needs a
// character before it in the label, so it can't come first.
bool isAllowedCategory(char32_t scalar, bool first)
{
    switch (u_charType(UChar32(scalar))) {
    case U_LOWERCASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
        return true;
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
        return !first;
    case U_DASH_PUNCTUATION:
        return scalar == U'-';
    default:
        return false;
    }
}

UScriptCode scriptOf(char32_t scalar)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(scalar), &status);
    // The invalid code isn't in labelScripts, so a failed lookup makes labelScriptSet() refuse the
    // label.
    return U_SUCCESS(status) ? script : USCRIPT_INVALID_CODE;
}

// The set of the label's scripts, passing over Common and Inherited; none when
// a script outside labelScripts appears.
std::optional<ScriptSet> labelScriptSet(QStringView label)
{
    ScriptSet set = 0;
    const bool foreign = anyScalar(label, [&](char32_t scalar, char32_t) {
        const UScriptCode script = scriptOf(scalar);
        // Digits and the hyphen are Common, so they go with any script; a label made of them alone
        // ends with an empty set.
        if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED)
            return false;
        const ScriptSet bit = scriptBit(script);
        set |= bit;
        return bit == 0;
    });
    if (foreign)
        return std::nullopt;
    return set;
}

// Every character outside U+0021 to U+007E as percent-encoded UTF-8, or the
// empty text when the host holds a lone surrogate.
QString percentEncodedHost(QStringView host)
{
    QString result;
    const bool unencodable = anyScalar(host, [&](char32_t scalar, char32_t) {
        // A lone surrogate has no UTF-8 form.
        if (scalar >= 0xD800 && scalar <= 0xDFFF)
            return true;
        if (scalar >= 0x21 && scalar <= 0x7E)
            result += QChar(char16_t(scalar));
        else
            appendPercentEncoded(result, scalar);
        return false;
    });
    return unencodable ? QString() : result;
}

QString decodedTopLevelLabel(QStringView label)
{
    if (!label.startsWith(idnaPrefix))
        return label.toString();
    // A label that can't be decoded becomes empty, which matches no entry in the top-level lists.
    return lowercased(decodePunycode(label.sliced(idnaPrefix.size())).value_or(QString()));
}

}  // namespace

bool hasBlockedCodePoint(QStringView label)
{
    return anyScalar(label, [](char32_t scalar, char32_t) {
        return std::any_of(std::begin(blockedCodePoints), std::end(blockedCodePoints),
                           [&](const CodePointRange& range) { return scalar >= range.first && scalar <= range.last; });
    });
}

bool hasConfusableSequence(QStringView label)
{
    constexpr char32_t combiningDotAbove = 0x0307;
    constexpr char32_t prolongedSoundMark = 0x30FC;
    return anyScalar(label, [](char32_t scalar, char32_t previous) {
        // On these letters the extra dot is hard to see, so "i" followed by U+0307 could pass for
        // a plain "i".
        if (scalar == combiningDotAbove)
            return previous == U'i' || previous == U'j' || previous == U'l';
        // The mark looks like a dash, and belongs after kana: カー passes, but the same mark after a
        // Han or Latin letter is reported. At the start of a label, or after a character that
        // isn't alphabetic, it isn't.
        if (scalar == prolongedSoundMark && previous != 0 && isAlphabetic(previous)) {
            const UScriptCode script = scriptOf(previous);
            return script != USCRIPT_HIRAGANA && script != USCRIPT_KATAKANA;
        }
        return false;
    });
}

// Cyrillic-only and Greek-only labels depend on the top-level label, as many of their letters look
// Latin: "пример" is accepted under "ru" and refused under "com".
bool isSafeUnicodeLabel(QStringView label, QStringView topLevelLabel)
{
    if (hasBlockedCodePoint(label) || hasConfusableSequence(label))
        return false;
    const std::optional<ScriptSet> scripts = labelScriptSet(label);
    if (!scripts)
        return false;
    if (*scripts == cyrillic)
        return contains(cyrillicTopLevelLabels, topLevelLabel);
    if (*scripts == greek)
        return contains(greekTopLevelLabels, topLevelLabel);
    // The unmixed cases have returned above, so this refuses Cyrillic or Greek combined with any
    // other script.
    if (*scripts & (cyrillic | greek))
        return false;
    // An empty set, as from digits alone, passes here too.
    if (std::popcount(*scripts) <= 1)
        return true;
    // The label's scripts must all lie within one mix. Latin with Hiragana fits the first;
    // Hiragana with Hangul fits none, since no mix holds both.
    return std::any_of(allowedScriptMixes.begin(), allowedScriptMixes.end(),
                       [&](ScriptSet mix) { return (*scripts & ~mix) == 0; });
}

// The label must be lowercase and start with idnaPrefix, as the prefix is cut off without a check.
std::optional<QString> unicodeLabel(QStringView label)
{
    const std::optional<QString> decoded = decodePunycode(label.sliced(idnaPrefix.size()));
    if (!decoded || decoded->isEmpty())
        return std::nullopt;
    // Encoding the decoded text again must give the same label, so a second spelling of one name
    // is refused. A failed encoding leaves the bare prefix, which doesn't match either.
    if (idnaPrefix.toString() + encodePunycode(*decoded).value_or(QString()) != label)
        return std::nullopt;
    // Pure ASCII needed no encoding, and text that changes under lowercasing or NFC isn't in
    // canonical form.
    if (isASCII(*decoded) || lowercased(*decoded) != *decoded || normalizedNFC(*decoded) != *decoded)
        return std::nullopt;
    bool first = true;
    const bool disallowed = anyScalar(*decoded, [&](char32_t scalar, char32_t) {
        const bool allowed = isAllowedCategory(scalar, first);
        first = false;
        return !allowed;
    });
    if (disallowed)
        return std::nullopt;
    return decoded;
}

QString displayAddress(QStringView host)
{
    if (!isASCII(host))
        return percentEncodedHost(host);
    const QString lowercasedText = host.toString().toLower();
    // The labels are views into lowercasedText, which has to outlive them.
    const QList<QStringView> labels = QStringView(lowercasedText).split(u'.');
    if (std::none_of(labels.begin(), labels.end(), [](QStringView label) { return label.startsWith(idnaPrefix); }))
        return lowercasedText;

    // Decoded once, since each encoded label is judged against it: "xn--e1afmkfd.xn--p1ai" becomes
    // "пример.рф", while "xn--e1afmkfd.com" stays as it is.
    const QString topLevelLabel = decodedTopLevelLabel(labels.back());
    QStringList shown;
    for (const QStringView label : labels) {
        if (!label.startsWith(idnaPrefix)) {
            shown.append(label.toString());
            continue;
        }
        const std::optional<QString> unicode = unicodeLabel(label);
        // Returns the host as given, with its original capitals, and drops the labels decoded so
        // far.
        if (!unicode || !isSafeUnicodeLabel(*unicode, topLevelLabel))
            return host.toString();
        shown.append(*unicode);
    }
    return shown.join(u'.');
}

QString displayURL(const URL& address)
{
    const QString text = address.toString();
    const std::optional<QString> host = lowercasedHost(address);
    if (!host)
        return text;
    const qsizetype separator = text.indexOf(u"://");
    if (separator < 0)
        return text;
    const QString display = displayAddress(*host);
    if (display == *host)
        return text;
    const qsizetype authorityStart = separator + 3;
    const QStringView afterSeparator = QStringView(text).sliced(authorityStart);
    const QStringView authority = afterSeparator.first(indexOfAny(afterSeparator, u"/?#"));
    // The last match is the host, because user information stands before it and may contain the
    // same text. The case is ignored since the host was lowercased and the address text may not
    // be.
    const qsizetype found = authority.lastIndexOf(*host, Qt::CaseInsensitive);
    if (found < 0)
        return text;
    return text.first(authorityStart + found) + display + text.sliced(authorityStart + found + host->size());
}

}  // namespace verrin

namespace verrin {

QString hostLabel(const URL& address)
{
    if (const std::optional<QString> host = lowercasedHost(address)) {
        // Empty when percentEncodedHost() met a lone surrogate; the address is then labelled by
        // its scheme like one without a host.
        if (QString display = displayAddress(*host); !display.isEmpty())
            return display;
    }
    const QString scheme = address.scheme.value_or(QString()).toLower();
    const QString text = address.toString();
    if (scheme == u"about")
        return QUrl::fromPercentEncoding(text.toUtf8());
    if (scheme == u"file") {
        // Without a slash lastIndexOf() gives -1, so the whole path is taken. "/notes/a%20b.md" is
        // shown as "a b.md".
        const QString name = address.path.sliced(address.path.lastIndexOf(u'/') + 1);
        return QUrl::fromPercentEncoding(name.toUtf8());
    }
    return text;
}

}  // namespace verrin
