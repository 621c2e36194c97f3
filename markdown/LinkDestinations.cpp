#include "markdown/LinkDestinations_p.h"

#include <cstring>
#include <vector>

namespace verrin::LinkDestinations {

namespace {

// The stand-in for byte b is U+E000 + b; for "*", "_" and "~" that is EE 80 AA,
// EE 81 9F and EE 81 BE in UTF-8.
constexpr char standInLead = char(0xEE);

void appendStandIn(QByteArray& text, char byte)
{
    text.append(standInLead);
    text.append(char(0x80 | (uchar(byte) >> 6)));
    text.append(char(0x80 | (uchar(byte) & 0x3F)));
}

bool isDelimiter(char c) { return c == '*' || c == '_' || c == '~'; }
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isASCIIPunctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool holdsStandIn(const QByteArray& text)
{
    return text.contains("\xEE\x80\xAA") || text.contains("\xEE\x81\x9F") || text.contains("\xEE\x81\xBE");
}

struct Scan {
    qsizetype stop = 0;  // where the walk goes on
    bool valid = false;
};

// Scans the destination that starts at `start` (just after "]("), noting the
// delimiter bytes in it.
Scan scanDestination(const QByteArray& text, qsizetype start, std::vector<qsizetype>& noted)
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
            else if (isDelimiter(c))
                noted.push_back(i);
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
        } else if (isDelimiter(c)) {
            noted.push_back(i);
        }
    }
    return {i, false};
}

}  // namespace

std::optional<QByteArray> protectLinkDestinations(const QByteArray& text)
{
    std::vector<qsizetype> positions;
    std::vector<qsizetype> noted;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while ((i = text.indexOf("](", i)) >= 0) {
        qsizetype backslashes = 0;
        while (backslashes < i && text[i - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 1) {
            ++i;
            continue;
        }
        noted.clear();
        const Scan scan = scanDestination(text, i + 2, noted);
        if (scan.valid)
            positions.insert(positions.end(), noted.begin(), noted.end());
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

std::string_view restoreLinkDelimiters(std::string_view bytes, std::string& storage)
{
    if (bytes.find(standInLead) == std::string_view::npos)
        return bytes;
    storage.clear();
    storage.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == standInLead && i + 2 < bytes.size()) {
            const std::string_view sequence = bytes.substr(i, 3);
            const char original = sequence == "\xEE\x80\xAA" ? '*'
                                : sequence == "\xEE\x81\x9F" ? '_'
                                : sequence == "\xEE\x81\xBE" ? '~'
                                                             : 0;
            if (original) {
                storage += original;
                i += 2;
                continue;
            }
        }
        storage += bytes[i];
    }
    return storage;
}

}  // namespace verrin::LinkDestinations
