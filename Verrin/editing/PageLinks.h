#pragma once

// The text operations that grow a site page by page: wiki links turned into
// links to new pages, file names made from titles, the address of one page
// as seen from another, a link to a new page added to its parent, words of a
// page's source made into a link and a link made plain words again. Pure
// functions without state.

#include "base/URL.h"

#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace verrin {

// "[[Title]]": a title of 1 to 120 characters, none a bracket or a line break.
const QRegularExpression& wikiLinkPattern();

// An inline link "[text](destination "title")": the text (capture 1) may
// hold one level of bracketed parts, the destination (capture 2) is
// optionally in angle brackets, the title is optional.
const QRegularExpression& markdownLinkPattern();

// "[" and "]" written "\[" and "\]", for a title or words made a link text.
QString escapedLinkText(QStringView text);

// The Markdown link that replaces one wiki link: "[Title](slug.md)" ("page.md"
// when the title gives no slug). Appends the trimmed title to `titles`.
QString wikiLinkReplacement(const QRegularExpressionMatch& match, QStringList& titles);

// A file name stem for a title: folded for case, diacritics and width, each
// run of characters other than ASCII letters and digits made one "-", at most
// 60 characters, lower case, never beginning or ending with "-". May be empty.
QString pageSlug(QStringView title);

// The address of `target` as a link written in `page`: the target's whole
// address when their origins differ; otherwise a relative path of
// percent-encoded segments, with "/" after a folder, "./" for the folder itself.
QString relativeLink(const URL& page, const URL& target);

// The destination written in `page` for a link to `target`: the target's
// whole address when their origins differ; otherwise the relative link to it
// (relativeLink) followed by its query and its fragment, when it has them.
QString linkDestination(const URL& target, const URL& page);

// `source` with a list item "[title](link)" added at its end, continuing a
// list that ends it; none when the source already links to `link`.
std::optional<QString> appendingLinkItem(const QString& title, const QString& link, const QString& source);

// `source` with the first occurrence of `words` that is not already a link's
// text made into a link to `link`; none when there is no such occurrence.
std::optional<QString> linkWords(QStringView words, const QString& source, const QString& link);

// `source` with the first inline link whose text, emphasis and escapes
// aside, reads `words` pointed at `link` instead (pictures left alone);
// none when no link reads so.
std::optional<QString> linkWordsIgnoringEmphasis(QStringView words, const QString& source, const QString& link);

// `source` with the first inline link (pictures left alone) whose text,
// emphasis and escapes aside, reads `words` and whose destination, resolved
// against `page`, is `link`, replaced by its text as written; none when no
// link matches.
std::optional<QString> unlinkingWords(QStringView words, const URL& link, const QString& source, const URL& page);

}  // namespace verrin
