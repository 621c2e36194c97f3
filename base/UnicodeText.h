#pragma once

// Unicode text semantics on QString: decoding, user-perceived characters,
// character properties, case mapping, normalisation and canonical equality.
// QString holds UTF-16; every operation here works on scalars or grapheme
// clusters, never on lone code units.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

namespace verrin {

// UTF-8 bytes as text; each invalid sequence becomes U+FFFD.
QString decodeUTF8(std::string_view bytes);

// The scalar at `index` (a surrogate pair is read whole; a lone surrogate is
// returned as it is).
char32_t scalarAt(QStringView text, qsizetype index);

// Unicode character properties of one scalar.
bool isWhiteSpace(char32_t scalar);      // White_Space
bool isAlphabetic(char32_t scalar);      // Alphabetic
bool hasNumericType(char32_t scalar);    // Numeric_Type other than None
bool isSpaceSeparator(char32_t scalar);  // general category Zs
bool isLineTerminator(char32_t scalar);  // LF, VT, FF, CR, NEL, LS, PS
bool isLetterOrNumber(char32_t scalar);  // general category L or N
// "\s" of ICU regular expressions: tab, line feed, form feed, carriage
// return and general category Z.
bool isPatternSpace(char32_t scalar);

// The Unicode name of a scalar ("LATIN SMALL LETTER A"), empty for one
// without a name.
QString characterName(char32_t scalar);

// The text with each line terminator made a space, for text that must stay on one line.
QString onOneLine(QString text);

// ASCII classes, for the parts of formats (addresses, numbers) that are ASCII.
constexpr bool isASCIIDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool isASCIIAlpha(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
constexpr bool isASCIIHexDigit(char32_t c)
{
    return isASCIIDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
bool isASCII(QStringView text);

// The index of the first character of `text` that is one of `characters`, or
// the size of `text` when there is none.
qsizetype indexOfAny(QStringView text, QStringView characters);

// The index of the first `pair` of units (or bytes) at or after `from`, or -1.
// Qt's search for needles this short compares at every position; this one
// jumps from one first unit to the next with Qt's vectorised search for one.
qsizetype indexOfPair(QStringView text, QStringView pair, qsizetype from = 0);
qsizetype indexOfPair(QByteArrayView text, QByteArrayView pair, qsizetype from = 0);

// Full default (locale-independent) lowercase mapping.
QString lowercased(QStringView text);

// Text folded for matching words a user typed: case folded, with the
// diacritics of decomposable letters removed ("Ça" and "ca" fold alike).
// For comparisons only, never for display.
QString foldedForMatching(QStringView text);

// Canonical composition (NFC); returns the same string when it already is NFC.
QString normalizedNFC(const QString& text);
bool isNFC(QStringView text);
// Compatibility composition (NFKC): full-width and other compatibility forms
// as their plain letters ("ＡＢＣ" becomes "ABC").
QString normalizedNFKC(QStringView text);

// Equality and hashing as Unicode text: canonically equivalent strings are
// equal and hash alike.
bool unicodeEqual(const QString& a, const QString& b);
std::size_t unicodeHash(const QString& text, std::size_t seed = 0);

// Text with Unicode White_Space removed at both ends, or at the end only.
QStringView trimmedWhiteSpace(QStringView text);
QStringView endTrimmedWhiteSpace(QStringView text);

// A user-perceived character: an extended grapheme cluster of a text.
struct Character {
    qsizetype start = 0;   // in UTF-16 code units
    qsizetype length = 0;
    char32_t first = 0;    // its first scalar, which gives its properties
};

// Iterates the extended grapheme clusters of a text, front to back.
// The text must outlive the iterator.
class Characters {
public:
    explicit Characters(QStringView text);
    ~Characters();
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;

    // The next character, or false at the end.
    bool next(Character& character);

private:
    QStringView m_text;
    void* m_iterator = nullptr;  // ICU UBreakIterator
    qsizetype m_position = 0;
};

// Whether `character`, one grapheme cluster, is an emoji: its first scalar
// has the Emoji property and either presents as an emoji by itself
// (Emoji_Presentation) or is followed by more scalars, as a variation
// selector, a keycap or a joined sequence is. A bare digit or a text-style
// symbol such as the copyright sign is not.
bool isEmojiCharacter(QStringView character);

}  // namespace verrin
