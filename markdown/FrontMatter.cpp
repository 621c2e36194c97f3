/*
 * Splits a page into metadata fields and the body after them, in one forward pass. The opener must
 * be the first line; each later line goes to a BlockReader until a closing line is met, and only
 * then do the collected fields leave the reader. The reader remembers the current parent key and
 * its children's indentation from line to line, so lines must reach it in page order.
 */
#include "markdown/FrontMatter.h"

#include "base/UnicodeText.h"

#include <optional>

namespace verrin::FrontMatter {

namespace {

struct Line {
    QStringView text;     // without its terminator
    qsizetype next = 0;   // where the following line starts
};

// The line starting at `start`; CR LF counts as one terminator.
Line lineAt(QStringView text, qsizetype start)
{
    qsizetype end = start;
    while (end < text.size() && !isLineTerminator(text[end].unicode()))
        ++end;
    qsizetype next = end;
    // At the end of the text `next` stays at text.size(), which ends the caller's loop. For
    // "a\r\nb" from 0, the text is "a" and `next` is 3.
    if (next < text.size())
        next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
    return {text.sliced(start, end - start), next};
}

bool hasLineTerminator(QStringView text)
{
    for (QChar unit : text)
        if (isLineTerminator(unit.unicode()))
            return true;
    return false;
}

QString unquoted(QStringView value)
{
    // The size check keeps a lone quote from counting as both ends. Only \" is unescaped, and only
    // within double quotes; unmatched quotes stay in the value.
    if (value.size() >= 2 && value.front() == value.back()) {
        if (value.front() == u'"')
            return value.sliced(1, value.size() - 2).toString().replace(QStringLiteral("\\\""), QStringLiteral("\""));
        if (value.front() == u'\'')
            return value.sliced(1, value.size() - 2).toString();
    }
    return value.toString();
}

struct Field {
    QString key;
    QString value;
};

// "key SEPARATOR value" with the key trimmed and the value trimmed and unquoted;
// none when the separator is missing or the key is empty.
std::optional<Field> readField(QStringView content, QChar separator)
{
    // The first separator splits, so "time: 10:30" gives the key "time" and the value "10:30".
    const qsizetype at = content.indexOf(separator);
    if (at < 0)
        return std::nullopt;
    const QStringView key = trimmedWhiteSpace(content.first(at));
    if (key.isEmpty())
        return std::nullopt;
    return Field{key.toString(), unquoted(trimmedWhiteSpace(content.sliced(at + 1)))};
}

// Reads the lines of one block, between its opener and its closing line.
class BlockReader {
public:
    explicit BlockReader(bool isDashBlock)
        : m_separator(isDashBlock ? u':' : u'='), m_nests(isDashBlock)
    {
    }

    void read(QStringView line)
    {
        qsizetype indentation = 0;
        while (indentation < line.size() && (line[indentation] == u' ' || line[indentation] == u'\t'))
            ++indentation;
        const QStringView content = line.sliced(indentation);
        const QStringView trimmed = trimmedWhiteSpace(content);
        // Returning before any state changes lets blank and comment lines stand between a parent
        // and its children.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            return;
        if (indentation == 0)
            readTopLevel(content);
        else
            readIndented(content, indentation);
    }

    Fields fields;

private:
    QChar m_separator;
    bool m_nests;
    std::optional<QString> m_parent;
    qsizetype m_childIndentation = 0;  // 0 until the parent's first child line

    void readTopLevel(QStringView content)
    {
        m_parent.reset();
        const auto field = readField(content, m_separator);
        if (!field)
            return;
        fields.insert(field->key, field->value);
        // The value is already unquoted here, so `key: ""` opens a parent too. The parent also
        // keeps its own empty field.
        if (field->value.isEmpty() && m_nests) {
            m_parent = field->key;
            m_childIndentation = 0;
        }
    }

    void readIndented(QStringView content, qsizetype indentation)
    {
        if (!m_parent)
            return;
        // Zero can mean "not set" because an indented line has at least one unit. If the first
        // child sets 2, a line indented by 4 is skipped.
        if (m_childIndentation == 0) {
            if (content.startsWith(u'-')) {  // a list, which is not read
                m_parent.reset();
                return;
            }
            m_childIndentation = indentation;
        } else if (indentation != m_childIndentation) {
            return;
        }
        if (const auto field = readField(content, u':'))
            fields.insert(*m_parent + u'.' + field->key, field->value);
    }
};

}  // namespace

Split splitFrontMatter(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    if (text.isEmpty() || !hasLineTerminator(text))
        return {{}, text};

    const Line first = lineAt(text, 0);
    const QStringView opener = endTrimmedWhiteSpace(first.text);
    const bool isDashBlock = opener == u"---";
    if (!isDashBlock && opener != u"+++")
        return {{}, text};

    BlockReader reader(isDashBlock);
    qsizetype position = first.next;
    while (position < text.size()) {
        const Line line = lineAt(text, position);
        const QStringView trimmed = endTrimmedWhiteSpace(line.text);
        // Only trailing white space was trimmed, so an indented "---" does not close the block.
        if (trimmed == opener || (isDashBlock && trimmed == u"..."))
            return {std::move(reader.fields), text.sliced(line.next)};
        reader.read(line.text);
        position = line.next;
    }
    return {{}, text};
}

}  // namespace verrin::FrontMatter
