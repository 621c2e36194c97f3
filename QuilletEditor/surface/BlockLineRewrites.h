#pragma once

// The Markdown line rewrites behind the block commands and list editing of a
// text block. A block command serializes the block with a caret marker in
// it, rewrites lines here and renders the block again from the result; the
// marker tells where the caret goes. Pure functions of text.

#include <QString>
#include <QStringList>

#include <optional>

namespace verrin::BlockLineRewrites {

enum class BlockCommand { cycleHeading, bulletList, numberedList, quote, codeBlock };

struct ListItemInfo {
    qsizetype indent = 0;      // leading spaces
    QString marker;            // what a following item starts with
    qsizetype markerLength = 0;  // the line's own marker with its space
};

QString cycleHeadingPrefix(const QString& line);
QString toggleBulletPrefix(const QString& line);
QString toggleNumberPrefix(const QString& line);
std::optional<QString> orderedItemContent(QStringView rest);
std::optional<ListItemInfo> listItemInfo(QStringView line);
// Quote marks at the start of a line ("> ", "> > "), or none.
std::optional<QString> quotePrefix(QStringView line);

std::optional<QStringList> outdentLine(QStringList lines, qsizetype index);
std::optional<QStringList> indentLine(QStringList lines, qsizetype index);

// The line holding the first `marker` rewritten by the command; none
// without a marker.
std::optional<QString> rewriteCaretLine(const QString& markdown, BlockCommand command, QChar marker);

// What Return does to the caret line of a list item or a quote: the new
// Markdown, and whether typing starts plain (the list or quote was left) or
// from the text before the caret. None: Return is no block edit here.
struct Rewrite {
    enum class Typing { kept, plain, fromPreceding };
    QString markdown;
    Typing typing = Typing::kept;
};
std::optional<Rewrite> returnRewrite(const QStringList& lines, qsizetype index, QChar marker);
std::optional<Rewrite> quoteReturn(QStringList lines, qsizetype index, QChar marker);
// Shift-Tab: the item outdented, or its marker removed at the top level.
std::optional<Rewrite> outdentOrUnlist(const QStringList& lines, qsizetype index);

}  // namespace verrin::BlockLineRewrites
