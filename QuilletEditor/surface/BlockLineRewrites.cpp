/*
 * Rewrites lines of Markdown for the block commands, for Return and for changing a list item's
 * level. The caret travels as a marker character inside the text, so the caller can find it again
 * in the result. Small recognisers such as listItemInfo() and quotePrefix() tell what a line is,
 * and the rewriters build on them, giving nullopt where they do not apply. Functions that take an
 * index use it unchecked, so it must lie within the lines.
 */
#include "QuilletEditor/surface/BlockLineRewrites.h"

#include <QRegularExpression>

namespace verrin::BlockLineRewrites {

namespace {

const QString fence = QStringLiteral("```");

// Only spaces count as indentation; a leading tab stays in the second part.
std::pair<QString, QString> splitIndent(const QString& line)
{
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    return {line.left(spaces), line.mid(spaces)};
}

bool startsBullet(QStringView rest)
{
    // The space belongs to the marker, so a lone "-" is no bullet. Callers rely on the marker
    // being exactly two characters long.
    return rest.startsWith(u"- ") || rest.startsWith(u"* ") || rest.startsWith(u"+ ");
}

// The number of leading number characters followed by ". " or ") ", or 0.
qsizetype orderedMarkerDigits(QStringView rest)
{
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits].isNumber())
        ++digits;
    // Also guards the read of rest[digits + 1] below: "1." ends too early and is no marker, while
    // "1. " is one with empty content.
    if (digits == 0 || digits + 1 >= rest.size())
        return 0;
    const QChar delimiter = rest[digits];
    if ((delimiter != u'.' && delimiter != u')') || rest[digits + 1] != u' ')
        return 0;
    return digits;
}

QString withIndent(const QString& line, qsizetype indent)
{
    return QString(indent, u' ') + splitIndent(line).second;
}

// True for ">" or "> > " but not for an empty line, which has no quote mark and so lies outside
// the quote.
bool isBlankQuoteLine(QStringView line)
{
    const std::optional<QString> prefix = quotePrefix(line);
    return prefix && line.mid(prefix->size()).trimmed().isEmpty();
}

}  // namespace

// Goes round from "a" to "# a", "## a", "### a" and back to "a"; deeper headings also lose their
// marks. Hashes without a space after them are text, so "#tag" becomes "# #tag".
QString cycleHeadingPrefix(const QString& line)
{
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    if (hashes >= 1 && hashes < line.size() && line[hashes] == u' ') {
        const QString text = line.mid(hashes + 1);
        return hashes >= 3 ? text : QString(hashes + 1, u'#') + u' ' + text;
    }
    return QStringLiteral("# ") + line;
}

std::optional<QString> orderedItemContent(QStringView rest)
{
    // For "12. a" there are 2 digits, and the delimiter and the space make 4 characters to skip.
    const qsizetype digits = orderedMarkerDigits(rest);
    if (digits == 0)
        return std::nullopt;
    return rest.mid(digits + 2).toString();
}

QString toggleBulletPrefix(const QString& line)
{
    const auto [indent, rest] = splitIndent(line);
    if (startsBullet(rest))
        return indent + rest.mid(2);
    // A numbered item changes its kind instead of getting a second marker: "  3. a" becomes "  -
    // a".
    return indent + QStringLiteral("- ") + orderedItemContent(rest).value_or(rest);
}

QString toggleNumberPrefix(const QString& line)
{
    const auto [indent, rest] = splitIndent(line);
    if (const std::optional<QString> content = orderedItemContent(rest))
        return indent + *content;
    // The new number is 1 whatever stands above, and a bullet is replaced: "- a" becomes "1. a".
    return indent + QStringLiteral("1. ") + (startsBullet(rest) ? rest.mid(2) : rest);
}

std::optional<ListItemInfo> listItemInfo(QStringView line)
{
    qsizetype indent = 0;
    while (indent < line.size() && line[indent] == u' ')
        ++indent;
    const QStringView rest = line.mid(indent);
    if (startsBullet(rest))
        return ListItemInfo{indent, rest.left(2).toString(), 2};
    // The marker is the one for a new item and restarts at 1, while the length measures what the
    // line really holds: "  12) a" gives indent 2, marker "1) " and length 4. To cut off the
    // content, use the length and not the marker's size.
    if (const qsizetype digits = orderedMarkerDigits(rest))
        return ListItemInfo{indent, QStringLiteral("1") + rest[digits] + u' ', digits + 2};
    return std::nullopt;
}

std::optional<QString> quotePrefix(QStringView line)
{
    // Takes in nested marks at once, so "> > a" gives "> > ". Four spaces before the first mark
    // make it no quote, as in Markdown.
    static const QRegularExpression prefix(QStringLiteral("^( {0,3}> ?)+"));
    const QRegularExpressionMatch match = prefix.match(line.toString());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

std::optional<QStringList> outdentLine(QStringList lines, qsizetype index)
{
    const std::optional<ListItemInfo> item = listItemInfo(lines[index]);
    if (!item || item->indent < 1)
        return std::nullopt;
    // The nearest item above with a smaller indent sets the new level, and the margin does if
    // there is none. With indents 0, 2, 4 and 4, the last item moves to 2. Other lines keep their
    // indentation, including any items nested below.
    qsizetype target = 0;
    for (qsizetype i = index - 1; i >= 0; --i) {
        const std::optional<ListItemInfo> above = listItemInfo(lines[i]);
        if (above && above->indent < item->indent) {
            target = above->indent;
            break;
        }
    }
    lines[index] = withIndent(lines[index], target);
    return lines;
}

std::optional<QStringList> indentLine(QStringList lines, qsizetype index)
{
    if (index < 1)
        return std::nullopt;
    const std::optional<ListItemInfo> item = listItemInfo(lines[index]);
    const std::optional<ListItemInfo> previous = listItemInfo(lines[index - 1]);
    if (!item || !previous)
        return std::nullopt;
    // The new indent is the column where the content of the item above starts, which is where
    // Markdown expects a nested list: 2 below "- a", 4 below "10. a". An item already that far in
    // is left alone, so it cannot go more than one level deeper than its neighbour.
    const qsizetype target = previous->indent + previous->markerLength;
    if (item->indent >= target)
        return std::nullopt;
    lines[index] = withIndent(lines[index], target);
    return lines;
}

std::optional<QString> rewriteCaretLine(const QString& markdown, BlockCommand command, QChar marker)
{
    const qsizetype at = markdown.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    // On the first line lastIndexOf() gives -1, which makes the start 0. With "|" as the marker,
    // "a\nb|c" gives start 2 and end 5, so the line is "b|c". The marker stays in it and is
    // carried along as ordinary text.
    const qsizetype start = markdown.lastIndexOf(u'\n', at) + 1;
    qsizetype end = markdown.indexOf(u'\n', at);
    if (end < 0)
        end = markdown.size();
    const QString line = markdown.mid(start, end - start);
    QString rewritten;
    switch (command) {
    case BlockCommand::cycleHeading: rewritten = cycleHeadingPrefix(line); break;
    case BlockCommand::bulletList: rewritten = toggleBulletPrefix(line); break;
    case BlockCommand::numberedList: rewritten = toggleNumberPrefix(line); break;
    case BlockCommand::quote:
        // Takes off one level at a time: "> > a" becomes "> a".
        rewritten = line.startsWith(u"> ") ? line.mid(2) : QStringLiteral("> ") + line;
        break;
    case BlockCommand::codeBlock: rewritten = fence + u'\n' + line + u'\n' + fence; break;
    }
    return markdown.left(start) + rewritten + markdown.mid(end);
}

// The line at `index` must hold the marker if it is a list item, as the split below relies on its
// position. An item inside a quote starts with ">", so it is handled as a quote line.
std::optional<Rewrite> returnRewrite(const QStringList& lines, qsizetype index, QChar marker)
{
    const QString& line = lines[index];
    const std::optional<ListItemInfo> item = listItemInfo(line);
    if (!item)
        return quotePrefix(line) ? quoteReturn(lines, index, marker) : std::nullopt;
    // The marker is taken out before measuring, so an item holding nothing but the caret counts as
    // empty.
    const QString content = QString(line).remove(marker).mid(item->indent + item->markerLength).trimmed();
    if (!content.isEmpty()) {
        const qsizetype at = line.indexOf(marker);
        QStringList result = lines;
        result[index] = line.left(at);
        // With "|" as the marker, "  3. ab|cd" splits into "  3. ab" and "  1. |cd".
        result.insert(index + 1, QString(item->indent, u' ') + item->marker + marker + line.mid(at + 1));
        return Rewrite{result.join(u'\n'), Rewrite::Typing::kept};
    }
    // Return on an empty item first moves it out one level at a time; at the margin it ends the
    // list.
    if (const std::optional<QStringList> outdented = outdentLine(lines, index))
        return Rewrite{outdented->join(u'\n'), Rewrite::Typing::kept};
    QStringList result = lines;
    // The emptied line stays as a blank one, because text directly below an item would be read as
    // part of that item.
    result[index] = QString();
    result.insert(index + 1, QString(marker));
    return Rewrite{result.join(u'\n'), Rewrite::Typing::plain};
}

std::optional<Rewrite> quoteReturn(QStringList lines, qsizetype index, QChar marker)
{
    const QString line = lines[index];
    // The line must have a quote prefix, or this reads an empty optional; returnRewrite() checks
    // that before calling. A missing marker counts as a caret at the end of the line.
    const QString prefix = *quotePrefix(line);
    const QString rest = line.mid(prefix.size());
    const qsizetype at = rest.indexOf(marker);
    const QString before = at < 0 ? rest : rest.left(at);
    const QString after = at < 0 ? QString() : rest.mid(at + 1);
    // Return leaves the quote when nothing stands before the caret and either nothing follows it
    // or the line above is a blank quote line. So "> |" leaves at once, but "> |b" only when it
    // stands below ">".
    const bool leave = before.trimmed().isEmpty()
        && (after.trimmed().isEmpty() || (index >= 1 && isBlankQuoteLine(lines[index - 1])));
    if (!leave) {
        static const QRegularExpression trailingSpace(QStringLiteral("\\s+$"));
        // The bare prefix in between keeps both halves in one quote as separate paragraphs: "> ab
        // |cd" becomes "> ab", ">" and "> |cd".
        const QString barePrefix = prefix.trimmed();
        lines[index] = prefix + QString(before).remove(trailingSpace);
        lines.insert(index + 1, barePrefix);
        lines.insert(index + 2, prefix + marker + after);
        return Rewrite{lines.join(u'\n'), after.isEmpty() ? Rewrite::Typing::fromPreceding : Rewrite::Typing::kept};
    }
    // Splits the quote around the caret and drops the blank quote lines that would be left at the
    // edges. From "> a", ">" and "> |b" come "> a", an empty line, "|", an empty line and "> b".
    QStringList head = lines.mid(0, index);
    while (!head.isEmpty() && isBlankQuoteLine(head.last()))
        head.removeLast();
    QStringList tail = lines.mid(index + 1);
    if (!after.trimmed().isEmpty())
        tail.prepend(prefix + after);
    while (!tail.isEmpty() && isBlankQuoteLine(tail.first()))
        tail.removeFirst();
    QStringList result = head;
    // The empty lines on both sides are needed: without the upper one, Markdown would take the new
    // paragraph as a continuation of the quote. None is added where that part is empty.
    if (!head.isEmpty())
        result.append(QString());
    result.append(QString(marker));
    if (!tail.isEmpty()) {
        result.append(QString());
        result.append(tail);
    }
    return Rewrite{result.join(u'\n'), Rewrite::Typing::plain};
}

std::optional<Rewrite> outdentOrUnlist(const QStringList& lines, qsizetype index)
{
    const std::optional<ListItemInfo> item = listItemInfo(lines[index]);
    if (!item)
        return std::nullopt;
    if (const std::optional<QStringList> outdented = outdentLine(lines, index))
        return Rewrite{outdented->join(u'\n'), Rewrite::Typing::kept};
    QStringList result = lines;
    // The indent is 0 here, since outdentLine() moves an item with any indentation. Only the
    // marker goes; the content and the caret stay on the same line.
    result[index] = result[index].mid(item->indent + item->markerLength);
    return Rewrite{result.join(u'\n'), Rewrite::Typing::plain};
}

}  // namespace verrin::BlockLineRewrites
