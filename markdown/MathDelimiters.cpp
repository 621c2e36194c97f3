#include "markdown/MathDelimiters.h"

#include "base/UnicodeText.h"
#include "markdown/ByteText_p.h"
#include "markdown/LinkDestinations_p.h"

#include <QByteArray>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace verrin {

namespace {

using LinkDestinations::LinkOpeners;

// Whether a "\\(" or "\\[" stands anywhere in the text: one pass over a page
// that mostly holds neither.
bool holdsOpeningDelimiter(QStringView text)
{
    for (qsizetype at = text.indexOf(u'\\'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'\\', at + 1))
        if (text[at + 1] == u'(' || text[at + 1] == u'[')
            return true;
    return false;
}

QByteArrayView withoutTrailingWhiteSpace(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && (isSpaceOrTab(bytes.back()) || bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.chop(1);
    return bytes;
}

QByteArrayView droppingPrefix(QByteArrayView line, qsizetype prefix)
{
    return line.sliced(std::min(prefix, line.size()));
}

// A piece cut before its first "%" that no backslash escapes (a TeX comment).
QByteArrayView withoutComment(QByteArrayView piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i)
        if (piece[i] == '%' && (i == 0 || piece[i - 1] != '\\'))
            return piece.first(i);
    return piece;
}

struct LineShape {
    int indentation = 0;  // a space counts 1, a tab 4
    qsizetype indentationBytes = 0;
    bool blank = false;
};

LineShape shapeOf(QByteArrayView line)
{
    LineShape shape;
    while (shape.indentationBytes < line.size() && isSpaceOrTab(line[shape.indentationBytes]))
        shape.indentation += line[shape.indentationBytes++] == '\t' ? 4 : 1;
    const QByteArrayView rest = line.sliced(shape.indentationBytes);
    shape.blank = rest.isEmpty() || rest == "\r";
    return shape;
}

qsizetype runLength(QByteArrayView bytes, qsizetype start, char byte)
{
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] == byte)
        ++end;
    return end - start;
}

struct Fence {
    char mark = 0;
    qsizetype length = 0;
};

// The fence a line opens: three or more backquotes (with no backquote after
// them) or tildes, indented less than four columns.
std::optional<Fence> openedFence(QByteArrayView line, const LineShape& shape)
{
    if (shape.indentation >= 4 || shape.indentationBytes >= line.size())
        return std::nullopt;
    const char mark = line[shape.indentationBytes];
    if (mark != '`' && mark != '~')
        return std::nullopt;
    const qsizetype length = runLength(line, shape.indentationBytes, mark);
    if (length < 3)
        return std::nullopt;
    if (mark == '`' && line.sliced(shape.indentationBytes + length).contains('`'))
        return std::nullopt;
    return Fence{mark, length};
}

bool closesFence(QByteArrayView line, const LineShape& shape, const Fence& fence)
{
    if (shape.indentation >= 4)
        return false;
    const qsizetype length = runLength(line, shape.indentationBytes, fence.mark);
    if (length < fence.length)
        return false;
    for (char byte : line.sliced(shape.indentationBytes + length))
        if (!isSpaceOrTab(byte) && byte != '\r')
            return false;
    return true;
}

bool isSchemeByte(char byte)
{
    return isASCIILetter(byte) || (byte >= '0' && byte <= '9') || byte == '+' || byte == '.' || byte == '-';
}

// Just past the autolink "<scheme:...>" that opens at `i`, or -1: a scheme of
// 2 to 32 letters, digits, "+", "." and "-" after a first letter, then no
// space, control character, "<" or ">" before the closing ">".
qsizetype autolinkEnd(QByteArrayView line, qsizetype i)
{
    if (i + 1 >= line.size() || !isASCIILetter(line[i + 1]))
        return -1;
    qsizetype j = i + 1;
    while (j < line.size() && j - i <= 32 && isSchemeByte(line[j]))
        ++j;
    const qsizetype scheme = j - i - 1;
    if (scheme < 2 || scheme > 32 || j >= line.size() || line[j] != ':')
        return -1;
    for (++j; j < line.size(); ++j) {
        const uchar byte = uchar(line[j]);
        if (byte == '>')
            return j + 1;
        if (byte <= ' ' || byte == 0x7F || byte == '<')
            return -1;
    }
    return -1;
}

// Just past the bare web address that starts at `i` ("http://", "https://",
// "ftp://" or "www." where md4c may begin one), which runs to the next space
// or tab; -1 when none starts there.
qsizetype bareAddressEnd(QByteArrayView line, qsizetype i)
{
    const QByteArrayView rest = line.sliced(i);
    if (!rest.startsWith("http://") && !rest.startsWith("https://") && !rest.startsWith("ftp://")
        && !rest.startsWith("www."))
        return -1;
    if (i > 0 && !isSpaceOrTab(line[i - 1]) && !QByteArrayView("*_~(").contains(line[i - 1]))
        return -1;
    qsizetype end = i;
    while (end < line.size() && !isSpaceOrTab(line[end]) && line[end] != '<')
        ++end;
    return end;
}

// Rewrites "\(...\)" on one line. Every search is precomputed so that a line
// of a million openers costs linear time.
//
// Link destinations and titles, autolinks and bare web addresses are copied
// as they are: md4c reads "\(" there as "(" or as itself, never as math.
class InlineMathLine {
public:
    // `line` lies in `text`, into whose next lines a link's title may run on.
    InlineMathLine(QByteArrayView text, QByteArrayView line, LinkOpeners& openers)
        : m_text(text)
        , m_line(line)
        , m_offset(line.data() - text.data())
        , m_openers(openers)
    {
        const qsizetype size = line.size();
        // m_close[j]: where a search for "\)" that starts at j finds it, skipping
        // every backslash together with the byte after it; -1 when it does not.
        m_close.assign(size_t(size + 2), -1);
        for (qsizetype j = size - 1; j >= 0; --j) {
            if (line[j] == '\\')
                m_close[j] = j + 1 < size && line[j + 1] == ')' ? j : m_close[std::min(j + 2, size)];
            else
                m_close[j] = m_close[j + 1];
        }
        m_dollars.assign(size_t(size + 1), 0);
        for (qsizetype j = 0; j < size; ++j)
            m_dollars[j + 1] = m_dollars[j] + (line[j] == '$');
        for (qsizetype j = 0; j < size;) {
            const qsizetype length = runLength(line, j, '`');
            if (length > 0) {
                m_runs[length].push_back(j);
                j += length;
            } else {
                ++j;
            }
        }
    }

    // The line with its bytes from `from` on rewritten.
    QByteArray rewritten(qsizetype from)
    {
        QByteArray out;
        out.reserve(m_line.size());
        out.append(m_line.first(from));
        const qsizetype size = m_line.size();
        for (qsizetype i = from; i < size;) {
            const char byte = m_line[i];
            qsizetype end = -1;
            if (byte == ']' && i + 1 < size && m_line[i + 1] == '(') {
                end = linkEnd(i);
            } else if (byte == '<') {
                end = autolinkEnd(m_line, i);
            } else if (byte == 'h' || byte == 'f' || byte == 'w') {
                end = bareAddressEnd(m_line, i);
            }
            if (end >= 0) {
                out.append(m_line.sliced(i, end - i));
                i = end;
            } else if (byte == '`') {
                const qsizetype length = runLength(m_line, i, '`');
                const qsizetype closing = nextRun(length, i + length);
                const qsizetype end = closing < 0 ? i + length : closing + length;
                out.append(m_line.sliced(i, end - i));
                i = end;
            } else if (byte == '\\' && i + 1 < size && m_line[i + 1] == '(') {
                i = inlineMath(out, i);
            } else if (byte == '\\' && i + 1 < size) {
                out.append(m_line.sliced(i, 2));
                i += 2;
            } else {
                out.append(byte);
                ++i;
            }
        }
        return out;
    }

    // Where a link whose title runs on past this line ends, in `text`; 0 when
    // none does.
    qsizetype runsOnTo() const { return m_runsOnTo; }

private:
    QByteArrayView m_text;
    QByteArrayView m_line;
    qsizetype m_offset = 0;  // of the line in the text
    LinkOpeners& m_openers;
    qsizetype m_runsOnTo = 0;
    std::vector<qsizetype> m_close;
    std::vector<qsizetype> m_dollars;
    std::map<qsizetype, std::vector<qsizetype>> m_runs;  // backquote runs by length

    qsizetype nextRun(qsizetype length, qsizetype from) const
    {
        const auto runs = m_runs.find(length);
        if (runs == m_runs.end())
            return -1;
        const auto next = std::lower_bound(runs->second.begin(), runs->second.end(), from);
        return next == runs->second.end() ? -1 : *next;
    }

    // The end on this line of the link that the "](" at `i` goes on with, or
    // -1 when it closes no link.
    qsizetype linkEnd(qsizetype i)
    {
        if (!m_openers.close(m_offset + i))
            return -1;
        const qsizetype end = LinkDestinations::inlineLinkEnd(m_text, m_offset + i + 2);
        if (end < 0)
            return -1;
        m_openers.closedLink(end);
        if (end - m_offset <= m_line.size())
            return end - m_offset;
        m_runsOnTo = end;
        return m_line.size();
    }

    // Handles the "\(" at `i`; returns where the walk goes on.
    qsizetype inlineMath(QByteArray& out, qsizetype i) const
    {
        const qsizetype close = m_close[i + 2];
        if (close >= 0) {
            qsizetype start = i + 2;
            qsizetype end = close;
            while (start < end && isSpaceOrTab(m_line[start]))
                ++start;
            while (end > start && isSpaceOrTab(m_line[end - 1]))
                --end;
            if (start < end && m_dollars[end] == m_dollars[start]) {
                out.append('$').append(m_line.sliced(start, end - start)).append('$');
                return close + 2;
            }
        }
        out.append("\\(");
        return i + 2;
    }
};

// Where a line's content starts after its indentation, quote markers and
// list markers, as a link reference definition may stand there.
qsizetype contentStart(QByteArrayView line)
{
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && (isSpaceOrTab(line[i]) || line[i] == '>'))
            ++i;
        qsizetype marker = i;
        if (marker < line.size() && (line[marker] == '-' || line[marker] == '+' || line[marker] == '*')) {
            ++marker;
        } else {
            while (marker < line.size() && marker - i < 9 && line[marker] >= '0' && line[marker] <= '9')
                ++marker;
            if (marker == i || marker >= line.size() || (line[marker] != '.' && line[marker] != ')'))
                return i;
            ++marker;
        }
        if (marker < line.size() && !isSpaceOrTab(line[marker]))
            return i;
        i = marker;
    }
}

class MathRewriter {
public:
    explicit MathRewriter(QByteArrayView text)
        : m_text(text)
        , m_openers(text)
    {
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = text.indexOf('\n', start);
            if (end < 0) {
                m_lines.push_back(text.sliced(start));
                break;
            }
            m_lines.push_back(text.sliced(start, end - start));
            start = end + 1;
        }
    }

    // The rewritten text, or none when no line changed.
    std::optional<QByteArray> run()
    {
        std::optional<Fence> fence;
        bool previousBlank = true;
        bool inIndentedCode = false;
        for (size_t k = 0; k < m_lines.size();) {
            const QByteArrayView line = m_lines[k];
            const LineShape shape = shapeOf(line);
            size_t consumed = 1;
            bool indentedCode = false;
            const qsizetype lineStart = line.data() - m_text.data();
            if (m_runsOnTo > lineStart) {
                // The line goes on with a link or definition from the lines before.
                rewriteInline(line, std::min(m_runsOnTo - lineStart, line.size()));
            } else if (fence) {
                if (closesFence(line, shape, *fence))
                    fence.reset();
                appendLine(line);
            } else if ((fence = openedFence(line, shape))) {
                appendLine(line);
            } else if (shape.indentation >= 4 && (previousBlank || inIndentedCode)) {
                appendLine(line);
                indentedCode = true;
            } else {
                consumed = rewriteLine(k);
            }
            // Blank lines do not end indented code; any other line does.
            inIndentedCode = indentedCode || (shape.blank && inIndentedCode);
            previousBlank = consumed == 1 && shape.blank;
            k += consumed;
        }
        if (!m_changed)
            return std::nullopt;
        m_out.chop(1);  // the line feed after the last line
        return m_out;
    }

private:
    QByteArrayView m_text;
    std::vector<QByteArrayView> m_lines;
    LinkOpeners m_openers;
    // Where a link or definition that runs on over lines ends, in m_text.
    qsizetype m_runsOnTo = 0;
    QByteArray m_out;
    bool m_changed = false;

    void appendLine(QByteArrayView line) { m_out.append(line).append('\n'); }

    // Handles a line outside code; returns how many lines it consumed.
    size_t rewriteLine(size_t k)
    {
        const QByteArrayView line = m_lines[k];
        qsizetype prefix = 0;
        while (prefix < line.size() && (isSpaceOrTab(line[prefix]) || line[prefix] == '>'))
            ++prefix;
        if (line.sliced(prefix).startsWith("\\[")) {
            if (const size_t consumed = displayMath(k, prefix))
                return consumed;
        }
        const qsizetype content = contentStart(line);
        if (content < line.size() && line[content] == '[') {
            const qsizetype lineStart = line.data() - m_text.data();
            const qsizetype end = LinkDestinations::definitionEnd(m_text, lineStart + content);
            if (end >= 0) {
                // Only spaces and tabs follow a definition on its last line.
                m_runsOnTo = end;
                appendLine(line);
                return 1;
            }
        }
        rewriteInline(line, 0);
        return 1;
    }

    // Appends the line with inline math rewritten from `from` on. A line
    // without "](" cannot start a link that runs on, nor hold math, without "\(".
    void rewriteInline(QByteArrayView line, qsizetype from)
    {
        const QByteArrayView rest = line.sliced(from);
        if (indexOfPair(rest, "\\(") < 0 && indexOfPair(rest, "](") < 0) {
            appendLine(line);
            return;
        }
        InlineMathLine inlineMath(m_text, line, m_openers);
        const QByteArray rewritten = inlineMath.rewritten(from);
        m_runsOnTo = std::max(m_runsOnTo, inlineMath.runsOnTo());
        m_changed = m_changed || rewritten != line;
        appendLine(rewritten);
    }

    // "\[" at the start of line k, after `prefix` bytes of indentation and quote
    // markers; returns the lines consumed, or 0 when this is no display math.
    size_t displayMath(size_t k, qsizetype prefix)
    {
        const size_t last = std::min(m_lines.size(), k + maxDisplayMathLines);
        std::optional<size_t> closing;
        for (size_t j = k; j < last && !closing; ++j) {
            const QByteArrayView piece = withoutTrailingWhiteSpace(droppingPrefix(m_lines[j], prefix));
            if (piece.isEmpty() && j != k)
                return 0;
            if (!piece.endsWith("\\]"))
                continue;
            const bool alone = j != k && piece.size() == 2;
            const bool unescaped = piece.size() >= 3 && piece[piece.size() - 3] != '\\'
                && (j != k || piece.size() > 3);
            if (alone || unescaped)
                closing = j;
        }
        if (!closing)
            return 0;

        QByteArray content;
        for (size_t j = k; j <= *closing; ++j) {
            QByteArrayView piece = droppingPrefix(m_lines[j], prefix);
            if (j == k)
                piece = piece.sliced(2);
            if (j == *closing) {
                piece = withoutTrailingWhiteSpace(piece);
                piece.chop(2);
            }
            if (j > k)
                content.append(' ');
            content.append(withoutComment(piece));
        }
        const QByteArrayView trimmed = trimmedSpacesAndTabs(content);
        if (trimmed.isEmpty() || trimmed.contains('$'))
            return 0;
        m_out.append(m_lines[k].first(prefix)).append("$$").append(trimmed).append("$$\n");
        m_changed = true;
        return *closing - k + 1;
    }
};

}  // namespace

QString normalizeMathDelimiters(const QString& text)
{
    if (!holdsOpeningDelimiter(text))
        return text;
    const QByteArray bytes = text.toUtf8();
    const std::optional<QByteArray> rewritten = MathRewriter(bytes).run();
    if (!rewritten)
        return text;
    return decodeUTF8(std::string_view(rewritten->constData(), size_t(rewritten->size())));
}

}  // namespace verrin
