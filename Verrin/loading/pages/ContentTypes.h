#pragma once

// The small decisions taken on an answer before it is shown: feed or outline,
// source code and its language, its text, whether "Markdown" is really an
// HTML page, the attributes of an HTML tag, the header fields as text, and a
// title made safe for a Markdown heading. Pure functions that never fail;
// the tables they read are built once and are read-only afterwards.

#include "Verrin/loading/feeds/Feed.h"
#include "Verrin/loading/fetching/HTTPAnswer.h"
#include "base/URL.h"

#include <QByteArrayView>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace verrin {

// Whether an answer is a feed, an outline or neither: a Markdown media type or
// extension decides first, then the body's first bytes, then the media type
// and extension. `mediaType` is lower case without parameters and
// `extension` lower case; either may be empty (a local file has no media type).
Feed::Kind feedOrOutline(QStringView mediaType, QStringView extension, QByteArrayView body);

// The language in which an answer is shown as source code, from its
// Content-Type value and its address; none when it is not shown as code.
std::optional<QString> codeLanguage(const QString& contentType, const URL& address);

// The highlighter's name for `name` (lower case), after one alias lookup;
// none when the highlighter has no such language.
std::optional<QString> canonicalLanguage(const QString& name);

// Bodies larger than this are not read as text.
constexpr qsizetype maxDecodedTextBytes = 1024 * 1024;

// The body as text: in its declared charset when that is known and the bytes
// are valid in it, else as UTF-8, else (when its only non-ASCII bytes are
// invalid UTF-8) as Windows-1252. None for a body that is too large or that
// holds a zero byte in its first 8 KiB.
std::optional<QString> decodeText(QByteArrayView body, const std::optional<QString>& charset);

// The body in its declared charset when that is known and the bytes are
// valid in it, else as UTF-8 with every invalid sequence replaced.
QString decodeDeclaredText(QByteArrayView body, const std::optional<QString>& charset);

// The "charset" parameter of a Content-Type value, without quotes; none
// when there is none.
std::optional<QString> contentTypeCharset(const std::optional<QString>& contentType);

// Whether a body begins, after a byte order mark, blank space, comments and an
// XML declaration, with an HTML doctype or an "<html" tag.
bool looksLikeHTML(QByteArrayView body);

// The attributes written with "=" in the text of one tag, from "<" to ">":
// names (ASCII letters and "-") in lower case, values exactly as written; a
// later attribute of a name replaces an earlier one.
QHash<QString, QString> htmlAttributes(QStringView tag);
// One of those attributes, or none when the tag does not have it.
std::optional<QString> htmlAttribute(const QHash<QString, QString>& attributes, const QString& name);

// The header fields of a response by name as received, in name order; the
// values of fields received more than once are joined with ", ".
QMap<QString, QString> headerDictionary(const HTTPResponse& response);

// The items of a comma-separated header value: empty pieces dropped, each
// piece trimmed of spaces and tabs (so one of blanks only gives "").
QStringList headerListItems(QStringView value);

// The text with a backslash before each ASCII punctuation or symbol character
// except "(" and ")".
QString escapePunctuation(QStringView text);

// The last path component of `address` (after any trailing "/"), percent-decoded.
QString lastPathComponent(const URL& address);

// The extension of the last path component of `address`, lower case; empty
// when it has none.
QString pathExtension(const URL& address);

}  // namespace verrin
