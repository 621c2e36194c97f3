/*
 * Rewrites the formulas of a Markdown page as code marked with a word joiner, and turns them back.
 * The constructor cuts the page into head, body and tail and encodes only the body; joined()
 * decodes an edited body and puts the same head and tail around it. encoded() walks the lines,
 * passes fenced and indented code through, and gathers the rest into paragraphs in which
 * formulaSpans finds the formulas. A display formula alone in its paragraph becomes a fenced
 * block, other formulas become code spans.
 */
#include "Verrin/rendering/RichSource.h"

#include "markdown/FrontMatter.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace verrin {
namespace {

constexpr char16_t wordJoiner = 0x2060;     // marks a disguised formula
constexpr char16_t lineFeedMark = 0xE000;  // a line feed inside a disguised inline formula
constexpr int minimumFence = 3;
constexpr int maximumIndent = 3;  // columns before a line counts as indented code

const QString& mathInfo()
{
    // The joiner sets these blocks apart from a page's own fences with the info string math, which
    // must stay as written.
    static const QString info = QString(QChar(wordJoiner)) + u"math"_qs;
    return info;
}

// Indentation in columns (a tab counts 4) and where the content starts.
std::pair<int, qsizetype> indentation(const QString& line)
{
    // A tab adds 4 wherever it stands, so a space and a tab make 5 columns. On a blank line the
    // position returned is the line's length, which callers must test before reading there.
    int columns = 0;
    qsizetype at = 0;
    for (; at < line.size(); ++at) {
        if (line[at] == u' ')
            columns += 1;
        else if (line[at] == u'\t')
            columns += 4;
        else
            break;
    }
    return {columns, at};
}

bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

qsizetype runLength(QStringView text, qsizetype at, QChar c)
{
    qsizetype end = at;
    while (end < text.size() && text[end] == c)
        ++end;
    return end - at;
}

struct Fence {
    QChar marker;
    qsizetype length = 0;
};

std::optional<Fence> openingFence(const QString& line)
{
    const auto [columns, at] = indentation(line);
    if (columns > maximumIndent || at >= line.size() || (line[at] != u'`' && line[at] != u'~'))
        return std::nullopt;
    const QChar marker = line[at];
    const qsizetype length = runLength(line, at, marker);
    if (length < minimumFence)
        return std::nullopt;
    // A backtick fence may have no backtick after it, as such a line is inline code in Markdown;
    // tildes have no such limit.
    if (marker == u'`' && QStringView(line).mid(at + length).contains(u'`'))
        return std::nullopt;
    return Fence{marker, length};
}

bool closesFence(const QString& line, const Fence& fence)
{
    const auto [columns, at] = indentation(line);
    if (columns > maximumIndent || at >= line.size() || line[at] != fence.marker)
        return false;
    const qsizetype length = runLength(line, at, fence.marker);
    // A longer run closes too, but only white space may follow: a fence of three is closed by
    // four, not by three and a word.
    return length >= fence.length && QStringView(line).mid(at + length).trimmed().isEmpty();
}

qsizetype longestRun(QStringView text, QChar c)
{
    qsizetype longest = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = runLength(text, at, c);
        longest = std::max(longest, length);
        at += std::max<qsizetype>(length, 1);
    }
    return longest;
}

// Whether a maximal run of exactly `length` backticks starts at or after `from`;
// where it starts.
std::optional<qsizetype> laterRun(QStringView text, qsizetype from, qsizetype length)
{
    for (qsizetype at = from; at < text.size();) {
        if (text[at] != u'`') {
            ++at;
            continue;
        }
        // A run of another length is skipped whole, so a single backtick is never found inside a
        // pair.
        const qsizetype run = runLength(text, at, u'`');
        if (run == length)
            return at;
        at += run;
    }
    return std::nullopt;
}

// What may stand outside a dollar sign: it keeps the sign in a$b from opening a formula.
bool isFlank(QChar c)
{
    return c.isSpace() || c.isPunct() || c.isSymbol();
}

struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The formulas of a paragraph, left to right, never overlapping.
std::vector<Span> formulaSpans(QStringView text)
{
    std::vector<Span> spans;
    std::vector<std::pair<qsizetype, qsizetype>> openers;  // start and run length of "$" runs
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == u'\\') {
            const QChar next = at + 1 < text.size() ? text[at + 1] : QChar();
            if (next == u'(' || next == u'[') {
                const QString closer = next == u'(' ? u"\\)"_qs : u"\\]"_qs;
                const qsizetype close = text.indexOf(closer, at + 2);
                if (close >= 0) {
                    spans.push_back({at, close + 2});
                    // Dollar signs waiting from before the formula are dropped, as a span from one
                    // of them would overlap it.
                    openers.clear();
                    at = close + 2;
                    continue;
                }
            }
            // Skips the escaped character too, so an escaped dollar sign neither opens nor closes
            // and a doubled backslash does not start a formula.
            at += 2;
            continue;
        }
        if (c == u'`') {
            // A code span is passed over whole, dollar signs and all; a run without a partner
            // counts as plain text.
            const qsizetype run = runLength(text, at, u'`');
            const std::optional<qsizetype> close = laterRun(text, at + run, run);
            at = close ? *close + run : at + run;
            continue;
        }
        if (c == u'$') {
            const qsizetype run = runLength(text, at, u'$');
            const qsizetype end = at + run;
            if (run <= 2) {
                // In "$5 and $6" the second sign is followed by a digit, so it cannot close and
                // there is no formula. In "$x$" the second stands at the end and closes, giving
                // the span 0 to 3.
                const bool canClose = !openers.empty() && openers.back().second == run
                    && (end == text.size() || isFlank(text[end]));
                if (canClose) {
                    spans.push_back({openers.back().first, end});
                    openers.clear();
                } else if (at == 0 || isFlank(text[at - 1])) {
                    openers.emplace_back(at, run);
                }
            }
            at = end;
            continue;
        }
        ++at;
    }
    return spans;
}

QString backticks(qsizetype count)
{
    return QString(count, u'`');
}

// One paragraph, its lines joined with "\n".
QString encodedParagraph(const QString& text)
{
    const std::vector<Span> spans = formulaSpans(text);
    if (spans.empty())
        return text;
    if (spans.size() == 1) {
        const Span& only = spans.front();
        const QStringView formula = QStringView(text).mid(only.start, only.end - only.start);
        const bool display = formula.startsWith(u"$$") || formula.startsWith(u"\\[");
        const bool alone = isBlank(QStringView(text).left(only.start)) && QStringView(text).mid(only.end).trimmed().isEmpty();
        if (display && alone) {
            // One backtick more than the longest run in the text, and at least three, so no line
            // of it can close the block early.
            const QString fence = backticks(std::max<qsizetype>(minimumFence, longestRun(text, u'`') + 1));
            return fence + mathInfo() + u'\n' + text + u'\n' + fence;
        }
    }
    QString result;
    qsizetype at = 0;
    for (const Span& span : spans) {
        result += QStringView(text).mid(at, span.start - at);
        QString formula = text.mid(span.start, span.end - span.start);
        // Longer than the runs inside, so a formula holding a pair of backticks gets three.
        const QString fence = backticks(longestRun(formula, u'`') + 1);
        const bool endsInBacktick = formula.endsWith(u'`');
        // Markdown turns a line feed in a code span into a space, so a mark takes its place;
        // decodedSpans puts it back.
        formula.replace(u'\n', QChar(lineFeedMark));
        result += fence + QChar(wordJoiner) + formula + (endsInBacktick ? u" "_qs : QString()) + fence;
        at = span.end;
    }
    result += QStringView(text).mid(at);
    return result;
}

// The opening run of a disguised display block on this line, if it is one.
std::optional<qsizetype> disguisedBlockOpening(const QString& line)
{
    qsizetype at = 0;
    while (at < line.size() && line[at] == u' ')
        ++at;
    const qsizetype run = runLength(line, at, u'`');
    if (run < minimumFence || QStringView(line).mid(at + run).trimmed() != mathInfo())
        return std::nullopt;
    return run;
}

bool closesDisguisedBlock(const QString& line, qsizetype run)
{
    qsizetype at = 0;
    while (at < line.size() && line[at] == u' ')
        ++at;
    if (runLength(line, at, u'`') < run)
        return false;
    for (qsizetype rest = at; rest < line.size(); ++rest)
        if (line[rest] != u'`' && !line[rest].isSpace())
            return false;
    return true;
}

QString decodedBlocks(const QString& body)
{
    const QStringList lines = body.split(u'\n');
    QStringList result;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const std::optional<qsizetype> run = disguisedBlockOpening(lines[index]);
        qsizetype close = index + 1;
        if (run)
            while (close < lines.size() && !closesDisguisedBlock(lines[close], *run))
                ++close;
        // An opening with no closing line is kept as it stands, and the search goes on with the
        // next line.
        if (!run || close >= lines.size()) {
            result.append(lines[index]);
            continue;
        }
        for (qsizetype inner = index + 1; inner < close; ++inner)
            result.append(lines[inner]);
        // The loop's own step then passes the closing line, so neither fence reaches the result.
        index = close;
    }
    return result.join(u'\n');
}

QString decodedSpans(const QString& text)
{
    QString result;
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] != u'`') {
            const qsizetype backtick = text.indexOf(u'`', at);
            const qsizetype end = backtick < 0 ? text.size() : backtick;
            result += QStringView(text).mid(at, end - at);
            at = end;
            continue;
        }
        const qsizetype run = runLength(text, at, u'`');
        qsizetype marker = at + run;
        if (marker < text.size() && text[marker] == u' ' && marker + 1 < text.size() && text[marker + 1] == QChar(wordJoiner))
            ++marker;
        const bool disguised = marker < text.size() && text[marker] == QChar(wordJoiner);
        const std::optional<qsizetype> close = disguised ? laterRun(text, marker + 1, run) : std::nullopt;
        // For other code just the opening backticks are copied, and the scan goes on inside it.
        if (!close) {
            result += QStringView(text).mid(at, run);
            at += run;
            continue;
        }
        QString formula = text.mid(marker + 1, *close - marker - 1);
        if (formula.endsWith(u' '))
            formula.chop(1);
        formula.replace(QChar(lineFeedMark), u'\n');
        result += formula;
        at = *close + run;
    }
    return result;
}

qsizetype trailingLineFeeds(QStringView text)
{
    qsizetype count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == u'\n')
        ++count;
    return count;
}

}  // namespace

RichSource::RichSource(const QString& page)
{
    const QStringView afterFrontMatter = splitFrontMatter(page).body;
    // The difference of pointers is where the body starts in the page, which holds only while
    // splitFrontMatter returns a view into page itself.
    qsizetype start = afterFrontMatter.data() - page.constData();
    while (start < page.size() && page[start] == u'\n')
        ++start;
    head = page.left(start);
    const QStringView rest = QStringView(page).mid(start);
    // Counted after head is taken, so a page of line feeds alone puts them all in head and none in
    // tail.
    const qsizetype feeds = trailingLineFeeds(rest);
    tail = QString(feeds, u'\n');
    body = encoded(rest.chopped(feeds).toString());
}

QString RichSource::joined(const QString& fromEditor) const
{
    QString text = decoded(fromEditor);
    // Line feeds added or dropped at the end by the editor do not count; tail brings back the
    // page's own number.
    text.chop(trailingLineFeeds(text));
    return head + text + tail;
}

QString RichSource::encoded(const QString& body)
{
    const QStringList lines = body.split(u'\n');
    QStringList result;
    QStringList paragraph;
    std::optional<Fence> fence;
    bool mayIndent = true;  // the start of the body counts as a blank line
    const auto flush = [&] {
        if (paragraph.isEmpty())
            return;
        result.append(encodedParagraph(paragraph.join(u'\n')));
        paragraph.clear();
    };
    for (const QString& line : lines) {
        // Until its closing line a fence hides everything, and one never closed runs to the end.
        if (fence) {
            result.append(line);
            if (closesFence(line, *fence))
                fence.reset();
            continue;
        }
        if ((fence = openingFence(line))) {
            flush();
            result.append(line);
            mayIndent = false;
            continue;
        }
        const auto [columns, at] = indentation(line);
        const bool blank = isBlank(line);
        // Indented code cannot break into a paragraph: it needs a blank line, the body's start or
        // more such code before it. mayIndent stays true for the next line.
        if (columns > maximumIndent && !blank && mayIndent && paragraph.isEmpty()) {
            result.append(line);
            continue;
        }
        if (blank) {
            flush();
            result.append(line);
            mayIndent = true;
            continue;
        }
        mayIndent = false;
        // A heading is encoded alone, so a dollar sign in it cannot pair with one in the next
        // line.
        if (line[at] == u'#') {
            flush();
            result.append(encodedParagraph(line));
            continue;
        }
        paragraph.append(line);
    }
    flush();
    return result.join(u'\n');
}

QString RichSource::decoded(const QString& body)
{
    // Every disguise holds a word joiner: a body without one is as it was,
    // and a long page is not copied again at each keystroke.
    if (!body.contains(QChar(wordJoiner)))
        return body;
    // Blocks must go first: an opening fence followed by its joiner looks like a disguised span,
    // and decodedSpans would take the fences off and leave the word math in the text.
    return decodedSpans(decodedBlocks(body));
}

}  // namespace verrin
