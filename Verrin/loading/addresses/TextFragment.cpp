/*
 * Finds the passage that a text directive names. directiveOf splits the directive into its parts,
 * and textFragmentRange looks for them in a folded copy of the page's text. Each try fixes one
 * place for the prefix or the start, then tests what must follow. A failed try resumes one
 * position after that place, until nothing is found or the tries run out.
 */
#include "Verrin/loading/addresses/TextFragment.h"

#include "base/FoldedText.h"
#include "base/UnicodeText.h"

#include <QStringList>

namespace verrin {
namespace {

// A directive matches one passage; a page where its start or prefix stands
// this often without the rest following is not searched further, as each
// try looks through the rest of the page again.
constexpr int maxFragmentTries = 100;

// Runs after the split, so an encoded comma ("%2C") or hyphen ("%2D") stays part of the words and
// doesn't act as a separator or mark.
QString decoded(const QString& piece)
{
    return decodeUTF8(QByteArray::fromPercentEncoding(piece.toUtf8()).toStdString());
}

// An empty prefix, end or suffix means that the directive sets no such condition; the start is
// never empty in a returned directive.
struct Directive {
    QString prefix;
    QString start;
    QString end;
    QString suffix;
};

std::optional<Directive> directiveOf(const QString& fragment)
{
    const qsizetype at = fragment.indexOf(textDirectivePrefix);
    if (at < 0)
        return std::nullopt;
    const QString first = fragment.mid(at + textDirectivePrefix.size()).split(u'&', Qt::SkipEmptyParts).value(0);
    QStringList pieces = first.split(u',');
    Directive directive;
    // A lone piece is the start even when it ends with a hyphen. "the-,quick,fox,-jumps" gives the
    // prefix "the", start "quick", end "fox" and suffix "jumps".
    if (pieces.size() > 1 && pieces.first().endsWith(u'-'))
        directive.prefix = decoded(pieces.takeFirst().chopped(1));
    if (pieces.size() > 1 && pieces.last().startsWith(u'-'))
        directive.suffix = decoded(pieces.takeLast().mid(1));
    pieces.removeAll(QString());
    if (pieces.isEmpty())
        return std::nullopt;
    // The start ends at the first comma; the rest is the end.
    directive.start = decoded(pieces.takeFirst());
    directive.end = decoded(pieces.join(u','));
    if (directive.start.isEmpty())
        return std::nullopt;
    return directive;
}

int afterSpace(const QString& text, int at)
{
    while (at < text.size() && isWhiteSpace(text.at(at).unicode()))
        ++at;
    return at;
}

}  // namespace

std::optional<std::pair<int, int>> textFragmentRange(const QString& text, const QString& fragment)
{
    const std::optional<Directive> directive = directiveOf(fragment);
    if (!directive)
        return std::nullopt;
    const FoldedText folded(text);
    int from = 0;
    for (int tries = 0; tries < maxFragmentTries; ++tries) {
        std::optional<std::pair<int, int>> range;
        if (!directive->prefix.isEmpty()) {
            const std::optional<std::pair<int, int>> prefix = folded.findFirst(directive->prefix, from);
            if (!prefix)
                return std::nullopt;
            // Moving on by one from the match's beginning, not its end, lets overlapping matches
            // be tried and makes each retry advance.
            from = prefix->first + 1;
            range = folded.matchAt(directive->start, afterSpace(text, prefix->second));
            if (!range)
                continue;
        } else {
            range = folded.findFirst(directive->start, from);
            if (!range)
                return std::nullopt;
            from = range->first + 1;
        }
        if (!directive->end.isEmpty()) {
            // The search begins where the start ends, so the two can't overlap. Without a match
            // the range stays the start alone, and the suffix is tested after that.
            if (const std::optional<std::pair<int, int>> end = folded.findFirst(directive->end, range->second))
                range->second = end->second;
        }
        if (!directive->suffix.isEmpty() && !folded.matchAt(directive->suffix, afterSpace(text, range->second)))
            continue;
        return range;
    }
    return std::nullopt;
}

}  // namespace verrin
