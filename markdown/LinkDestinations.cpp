#include "markdown/LinkDestinations_p.h"

#include "base/UnicodeText.h"
#include "markdown/ByteText_p.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace verrin::LinkDestinations {

namespace {

// The stand-in for byte b is U+E000 + b; for "*", "_" and "~" that is EE 80 AA,
// EE 81 9F and EE 81 BE in UTF-8.
constexpr char standInLead = char(0xEE);

void appendStandIn(QByteArray& text, char byte)
{
    const char standIn[] = {standInLead, char(0x80 | (uchar(byte) >> 6)), char(0x80 | (uchar(byte) & 0x3F))};
    text.append(standIn, qsizetype(sizeof standIn));
}

bool isDelimiter(char c) { return c == '*' || c == '_' || c == '~'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isASCIIPunctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// CommonMark's longest link label.
constexpr qsizetype maxLabelLength = 999;

bool isTitleOpener(char c) { return c == '"' || c == '\'' || c == '('; }

qsizetype skipSpacesAndTabs(QByteArrayView text, qsizetype i)
{
    while (i < text.size() && isSpaceOrTab(text[i]))
        ++i;
    return i;
}

// Past the line end at `i` ("\r\n" is one).
qsizetype skipLineEnd(QByteArrayView text, qsizetype i)
{
    return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
}

// Past spaces and tabs with at most one line end among them. A blank line
// leaves `i` on its own line end, which nothing in a link accepts.
qsizetype skipWhiteSpace(QByteArrayView text, qsizetype i)
{
    i = skipSpacesAndTabs(text, i);
    if (i < text.size() && isLineEnd(text[i]))
        i = skipSpacesAndTabs(text, skipLineEnd(text, i));
    return i;
}

// Just past the title that opens at `i`, or -1 when it does not close before
// a blank line. A title in parentheses holds no unescaped "(".
qsizetype titleEnd(QByteArrayView text, qsizetype i)
{
    const char closer = text[i] == '(' ? ')' : text[i];
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && isASCIIPunctuation(text[i + 1])) {
            ++i;
        } else if (c == closer) {
            return i + 1;
        } else if (c == '(' && closer == ')') {
            return -1;
        } else if (isLineEnd(c)) {
            const qsizetype next = skipSpacesAndTabs(text, skipLineEnd(text, i));
            if (next >= text.size() || isLineEnd(text[next]))
                return -1;
            i = next - 1;
        }
    }
    return -1;
}

bool holdsStandIn(QByteArrayView text)
{
    for (qsizetype at = text.indexOf(standInLead); at >= 0; at = text.indexOf(standInLead, at + 1)) {
        const QByteArrayView sequence = text.sliced(at).first(std::min<qsizetype>(3, text.size() - at));
        if (sequence == "\xEE\x80\xAA" || sequence == "\xEE\x81\x9F" || sequence == "\xEE\x81\xBE")
            return true;
    }
    return false;
}

struct Scan {
    qsizetype stop = 0;  // where the walk goes on
    bool valid = false;
};

// Scans the destination that starts at `start` (just after "]("), noting the
// delimiter bytes in it when `noted` is given.
Scan scanDestination(QByteArrayView text, qsizetype start, std::vector<qsizetype>* noted)
{
    const qsizetype size = text.size();
    qsizetype i = start;
    while (i < size && isSpaceOrTab(text[i]))
        ++i;
    if (i >= size)
        return {i, false};
    if (text[i] == '<') {
        for (++i; i < size; ++i) {
            const char c = text[i];
            if (c == '>')
                return {i, true};
            if (isLineEnd(c) || c == '<')
                return {i, false};
            if (c == '\\' && i + 1 < size && isASCIIPunctuation(text[i + 1]))
                ++i;
            else if (noted && isDelimiter(c))
                noted->push_back(i);
        }
        return {i, false};
    }
    int depth = 0;
    for (; i < size; ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < size && isASCIIPunctuation(text[i + 1])) {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0)
                return {i, true};
            --depth;
        } else if (isSpaceOrTab(c)) {
            // Valid only when a title or the closing parenthesis follows.
            qsizetype next = i;
            while (next < size && isSpaceOrTab(text[next]))
                ++next;
            const bool valid = next < size && std::strchr("\"'()", text[next]) != nullptr;
            return {i, valid};
        } else if (isLineEnd(c) || (c == ']' && i + 1 < size && text[i + 1] == '(')) {
            return {i, false};
        } else if (noted && isDelimiter(c)) {
            noted->push_back(i);
        }
    }
    return {i, false};
}

// Where the destination that starts at `start` (after white space) ends, as
// an inline link or a definition reads it: past the ">" of "<...>", or at
// the first space, tab or line end after a bare one, which is never empty.
// -1 when there is none there.
qsizetype destinationEnd(QByteArrayView text, qsizetype start)
{
    if (start >= text.size())
        return -1;
    const Scan scan = scanDestination(text, start, nullptr);
    if (text[start] == '<')
        return scan.valid ? scan.stop + 1 : -1;
    if (scan.stop == start)
        return -1;
    if (scan.stop >= text.size())
        return scan.stop;
    const char c = text[scan.stop];
    return isSpaceOrTab(c) || isLineEnd(c) || (c == ')' && scan.valid) ? scan.stop : -1;
}

}  // namespace

bool LinkOpeners::close(qsizetype position)
{
    scanTo(position);
    m_scanned = position + 1;
    return takeOpener();
}

void LinkOpeners::closedLink(qsizetype end)
{
    if (!opensImage(m_lastOpener))
        m_bound = m_open.size();
    m_scanned = std::max(m_scanned, end);
}

// The first `bracket` at or after m_scanned (the end of the text when there
// is none), kept in `cached` for the searches before it. Asked for every
// bracket: the search runs only when the one kept lies behind.
inline qsizetype LinkOpeners::next(qsizetype& cached, char bracket)
{
    if (cached < m_scanned)
        searchFrom(cached, bracket);
    return cached;
}

void LinkOpeners::searchFrom(qsizetype& cached, char bracket)
{
    cached = m_text.indexOf(bracket, m_scanned);
    if (cached < 0)
        cached = m_text.size();
}

// memchr jumps from one bracket to the next; the bytes between them are
// looked at for a blank line only while a "[" is open, each of them once.
void LinkOpeners::scanTo(qsizetype position)
{
    while (m_scanned < position) {
        // With no "[" open, the "]" before the next "[" close nothing.
        if (m_open.empty())
            m_scanned = std::min(next(m_nextOpener, '['), position);
        if (m_scanned >= position)
            break;
        const qsizetype bracket = std::min({next(m_nextOpener, '['), next(m_nextCloser, ']'), position});
        if (!m_open.empty() && blankLineBetween(m_scanned, bracket)) {
            m_open.clear();
            m_bound = 0;
        }
        m_scanned = bracket + 1;
        if (bracket >= position || escaped(bracket))
            continue;
        if (m_text[bracket] == '[')
            m_open.push_back(bracket);
        else
            takeOpener();
    }
    m_scanned = std::max(m_scanned, position);
}

bool LinkOpeners::takeOpener()
{
    if (m_open.empty())
        return false;
    m_lastOpener = m_open.back();
    m_open.pop_back();
    const bool opens = m_open.size() >= m_bound || opensImage(m_lastOpener);
    m_bound = std::min(m_bound, m_open.size());
    return opens;
}

bool LinkOpeners::opensImage(qsizetype opener) const
{
    return opener > 0 && m_text[opener - 1] == '!' && !escaped(opener - 1);
}

bool LinkOpeners::escaped(qsizetype position) const
{
    if (position == 0 || m_text[position - 1] != '\\')
        return false;
    qsizetype backslashes = 0;
    while (position - backslashes > 0 && m_text[position - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

bool LinkOpeners::blankLineBetween(qsizetype from, qsizetype to) const
{
    for (qsizetype i = from; i < to; ++i) {
        if (!isLineEnd(m_text[i]))
            continue;
        const qsizetype next = skipSpacesAndTabs(m_text, skipLineEnd(m_text, i));
        if (next < to && isLineEnd(m_text[next]))
            return true;
    }
    return false;
}

qsizetype inlineLinkEnd(QByteArrayView text, qsizetype start)
{
    const qsizetype destination = skipWhiteSpace(text, start);
    if (destination < text.size() && text[destination] == ')')
        return destination + 1;
    const qsizetype end = destinationEnd(text, destination);
    if (end < 0 || end >= text.size())
        return -1;
    if (text[end] == ')')
        return end + 1;
    qsizetype i = skipWhiteSpace(text, end);
    if (i < text.size() && text[i] == ')')
        return i + 1;
    if (i == end || i >= text.size() || !isTitleOpener(text[i]))
        return -1;
    i = titleEnd(text, i);
    if (i < 0)
        return -1;
    i = skipWhiteSpace(text, i);
    return i < text.size() && text[i] == ')' ? i + 1 : -1;
}

qsizetype definitionEnd(QByteArrayView text, qsizetype start)
{
    qsizetype i = start + 1;
    bool labelHasContent = false;
    for (; i < text.size() && text[i] != ']'; ++i) {
        const char c = text[i];
        if (c == '[' || isLineEnd(c) || i - start > maxLabelLength)
            return -1;
        if (c == '\\' && i + 1 < text.size() && isASCIIPunctuation(text[i + 1]))
            ++i;
        labelHasContent = labelHasContent || !isSpaceOrTab(c);
    }
    if (!labelHasContent || i + 1 >= text.size() || text[i + 1] != ':')
        return -1;
    const qsizetype end = destinationEnd(text, skipWhiteSpace(text, i + 2));
    if (end < 0)
        return -1;
    const qsizetype lineEnd = skipSpacesAndTabs(text, end);
    const bool destinationEndsLine = lineEnd >= text.size() || isLineEnd(text[lineEnd]);
    const qsizetype title = skipWhiteSpace(text, end);
    if (title > end && title < text.size() && isTitleOpener(text[title])) {
        const qsizetype afterTitle = titleEnd(text, title);
        if (afterTitle >= 0) {
            const qsizetype titleLineEnd = skipSpacesAndTabs(text, afterTitle);
            if (titleLineEnd >= text.size() || isLineEnd(text[titleLineEnd]))
                return titleLineEnd;
        }
    }
    return destinationEndsLine ? lineEnd : -1;
}

std::optional<QByteArray> protectLinkDestinations(const QByteArray& text)
{
    std::vector<qsizetype> positions;
    std::vector<qsizetype> noted;
    const qsizetype size = text.size();
    LinkOpeners openers(text);
    qsizetype i = 0;
    while ((i = indexOfPair(text, "](", i)) >= 0) {
        qsizetype backslashes = 0;
        while (backslashes < i && text[i - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 1) {
            ++i;
            continue;
        }
        // Without an opener this bracket makes no link: its "*", "_" and "~"
        // keep their meaning.
        if (!openers.close(i)) {
            i += 2;
            continue;
        }
        noted.clear();
        const Scan scan = scanDestination(text, i + 2, &noted);
        if (scan.valid) {
            positions.insert(positions.end(), noted.begin(), noted.end());
            openers.closedLink(scan.stop);
        }
        i = std::max(scan.stop, i + 2);
    }
    if (positions.empty() || holdsStandIn(text))
        return std::nullopt;
    QByteArray result;
    result.reserve(size + 2 * qsizetype(positions.size()));
    qsizetype copied = 0;
    for (qsizetype position : positions) {
        result.append(text.constData() + copied, position - copied);
        appendStandIn(result, text[position]);
        copied = position + 1;
    }
    result.append(text.constData() + copied, size - copied);
    return result;
}

namespace {

// The byte that the stand-in at the start of `sequence` (three bytes) stands for, or 0.
char standInOriginal(std::string_view sequence)
{
    return sequence == "\xEE\x80\xAA" ? '*'
         : sequence == "\xEE\x81\x9F" ? '_'
         : sequence == "\xEE\x81\xBE" ? '~'
                                      : 0;
}

}  // namespace

std::string_view restoreLinkDelimiters(std::string_view bytes, std::string& storage)
{
    std::size_t lead = bytes.find(standInLead);
    if (lead == std::string_view::npos)
        return bytes;
    storage.clear();
    storage.reserve(bytes.size());
    // The bytes between stand-ins are copied a run at a time.
    std::size_t copied = 0;
    for (; lead != std::string_view::npos; lead = bytes.find(standInLead, lead + 1)) {
        if (lead + 2 >= bytes.size())
            break;
        if (const char original = standInOriginal(bytes.substr(lead, 3))) {
            storage.append(bytes.substr(copied, lead - copied));
            storage += original;
            copied = lead + 3;
            lead += 2;
        }
    }
    storage.append(bytes.substr(copied));
    return storage;
}

}  // namespace verrin::LinkDestinations
