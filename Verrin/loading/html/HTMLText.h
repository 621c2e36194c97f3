#pragma once

// Small text functions for what HTML pages and HTTP headers say about a page:
// character references in attribute values and titles, and display titles.
// Pure functions; the reference table is built once, on first use, and is
// read-only afterwards, so every function may run on any thread.

#include <QHash>
#include <QString>
#include <QStringView>

namespace verrin {

// The named references that decodeEntities knows: the HTML 4 Latin-1 set,
// "nbsp" and "thinsp" as ordinary spaces, and the common punctuation names.
// Names are case-sensitive.
const QHash<QString, QString>& entityTable();

// The text with its character references replaced: "&name;" (2 to 8 letters
// and digits, looked up as written, then in lower case) and "&#digits;" or
// "&#xhex;". A reference to U+0000 or to a surrogate becomes U+FFFD; an
// unknown name, a number above U+10FFFF or a reference without its ";" stays
// as written. Text without "&" comes back unchanged.
QString decodeEntities(const QString& text);

// A title is a label, not a paragraph: a page cannot fill a tab or a menu with it.
constexpr int maxTitleCharacters = 100;

// A title fit for display: references decoded, runs of white space made one
// space, no space at either end, control and format characters removed, and at
// most maxTitleCharacters user-perceived characters (longer titles end in "…").
QString cleanTitle(const QString& text);

// The same for text whose references are already decoded, such as XML text:
// an "&" in it is a character, never the start of a reference.
QString cleanDecodedTitle(const QString& text);

// Control and format characters (general categories Cc and Cf, such as bidi
// overrides) removed; a format character inside a character that begins
// otherwise, such as the joiner of an emoji sequence, stays.
QString withoutControlCharacters(QStringView text);

enum class LineEnds { kept, trimmed };

// The text without blanks (space separators and tabs) at both ends, and also
// without line ends there when `lineEnds` is LineEnds::trimmed.
QStringView trimmedBlanks(QStringView text, LineEnds lineEnds);

}  // namespace verrin
