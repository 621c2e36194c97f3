#include "markdown/ThemeSheetRole_p.h"

#include "markdown/FrontMatter.h"
#include "markdown/ThemeSheetValues.h"
#include "markdown/ThemeText_p.h"

#include <algorithm>

namespace verrin {

namespace {

using Role = ThemeSheet::Role;
using Element = ThemeSheet::Element;

bool isBullet(QChar c)
{
    return c == u'-' || c == u'*' || c == u'+';
}

// Whether the line starts with a bullet and a space or tab.
bool startsWithBulletItem(QStringView line)
{
    return line.size() >= 2 && isBullet(line[0]) && isBlank(line[1]);
}

qsizetype skipBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// The length of one leading run of quote, list and table marks:
// ">" with blanks, "1." or "1)" with blanks, a bullet with blanks, "|".
// Each mark is taken greedily; no choice can make the run longer.
qsizetype leadingMarksLength(QStringView text)
{
    qsizetype at = 0;
    for (;;) {
        if (at < text.size() && text[at] == u'>') {
            at = skipBlanks(text, at + 1);
            continue;
        }
        if (at < text.size() && text[at] == u'|') {
            ++at;
            continue;
        }
        if (startsWithBulletItem(text.sliced(at))) {
            at = skipBlanks(text, at + 1);
            continue;
        }
        qsizetype digitsEnd = at;
        while (digitsEnd < text.size() && text[digitsEnd].isDigit())
            ++digitsEnd;
        if (digitsEnd > at && digitsEnd + 1 < text.size() && (text[digitsEnd] == u'.' || text[digitsEnd] == u')')
            && isBlank(text[digitsEnd + 1])) {
            at = skipBlanks(text, digitsEnd + 1);
            continue;
        }
        return at;
    }
}

// The text without link targets ("](...)", keeping the "]") and without the
// characters of Markdown emphasis, code, maths, links and tables.
QString withoutMarks(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    // Past the last ")" no link target can close: "](" there is kept, and
    // the search for ")" never runs over the same text twice.
    const qsizetype lastClose = text.lastIndexOf(u')');
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] == u']' && at + 2 <= lastClose && text[at + 1] == u'(') {
            at = text.indexOf(u')', at + 2) + 1;
            continue;
        }
        const QChar c = text[at++];
        if (!QStringView(u"*_~`$[]|").contains(c))
            kept.append(c);
    }
    return kept;
}

// "(-[ \t]*){3,}", "(\*[ \t]*){3,}" or "(_[ \t]*){3,}" as the whole line.
bool isThematicBreak(QStringView line)
{
    if (line.isEmpty() || !QStringView(u"-*_").contains(line[0]))
        return false;
    int marks = 0;
    for (QChar c : line) {
        if (c == line[0])
            ++marks;
        else if (!isBlank(c))
            return false;
    }
    return marks >= 3;
}

// The text of an ATX heading line without its closing "#" run; none for
// any other line.
std::optional<QStringView> headingText(QStringView line)
{
    constexpr qsizetype maxHeadingLevel = 6;
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > maxHeadingLevel || hashes == line.size() || !isBlank(line[hashes]))
        return std::nullopt;
    QStringView text = line.sliced(skipBlanks(line, hashes));
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'#')
        --end;
    const qsizetype hashesStart = end;
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    if (hashesStart < text.size() && end < hashesStart)
        text = text.first(end);
    return trimmedBlanks(text);
}

Role bulletRole(QStringView item)
{
    const qsizetype colon = item.indexOf(u':');
    if (colon < 0) {
        if (const auto element = elementNamed(item))
            return {Role::Opens{element, item.toString()}};
        return {Role::NotASetting{}};
    }
    return {Role::Setting{normalizedSettingKey(item.first(colon)), trimmedBlanks(item.sliced(colon + 1)).toString()}};
}

// Classifies trimmed lines one after another, carrying the fence state.
class LineClassifier {
public:
    Role classify(QStringView line, bool isFirst)
    {
        Role role = m_fence.isEmpty() ? outsideFence(line, isFirst) : insideFence(line);
        m_previous = line;
        return role;
    }

    void passFrontMatter(QStringView line) { m_previous = line; }

    // The run of backticks or tildes of the fence open after the last line; empty outside fences.
    QStringView openFence() const { return m_fence; }

private:
    QStringView m_fence;  // the opening fence's run of backticks or tildes; empty outside a fence
    bool m_lookingForName = false;
    QStringView m_previous;

    Role insideFence(QStringView line)
    {
        const QChar mark = m_fence[0];
        if (line.startsWith(m_fence) && std::all_of(line.begin(), line.end(), [mark](QChar c) { return c == mark; })) {
            m_fence = {};
            return {Role::Note{}};
        }
        if (m_lookingForName && !line.isEmpty()) {
            m_lookingForName = false;
            if (lowercased(line).contains(u"code block"))
                return {Role::Opens{Element::codeBlock, line.toString()}};
        }
        return {Role::Note{line.isEmpty() ? QStringLiteral(" ") : line.toString()}};
    }

    Role outsideFence(QStringView line, bool isFirst)
    {
        if (line.startsWith(u"```") || line.startsWith(u"~~~")) {
            qsizetype run = 0;
            while (run < line.size() && line[run] == line[0])
                ++run;
            m_fence = line.first(run);
            m_lookingForName = true;
            return {Role::Note{line.toString()}};
        }
        if (line.isEmpty())
            return {Role::Note{}};
        if (isThematicBreak(line)) {
            if (isFirst || opensRuleAfter(m_previous))
                return {Role::Opens{Element::rule, line.toString()}};
            return {Role::Note{line.toString()}};  // underlines the paragraph above
        }
        if (const auto text = headingText(line))
            return {Role::Opens{elementNamed(*text), text->toString()}};
        if (startsWithBulletItem(line))
            return bulletRole(line.sliced(skipBlanks(line, 1)));
        if (const auto element = elementNamed(line))
            return {Role::Opens{element, line.toString()}};
        return {Role::Note{line.toString()}};
    }

    // Whether a thematic break under this line is a rule rather than the
    // underline of a paragraph.
    static bool opensRuleAfter(QStringView previous)
    {
        return previous.isEmpty() || QStringView(u"#>|`~").contains(previous[0]) || startsWithBulletItem(previous);
    }
};

// Where the leading "---" front matter block ends (the offset of the body),
// or 0 when the page has none. The block is the one splitFrontMatter reads,
// so an unclosed "---" is no front matter and its lines stay settings.
qsizetype frontMatterEnd(QStringView text)
{
    const QStringView body = splitFrontMatter(text).body;
    const qsizetype bodyStart = body.data() - text.data();
    const qsizetype byteOrderMark = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    // A "+++" block names the theme, but its lines are read as ordinary lines.
    if (bodyStart <= byteOrderMark || !text.sliced(byteOrderMark).startsWith(u"---"))
        return 0;
    return bodyStart;
}

// Classifies the lines of `text` in order, handing each line's role and the
// fence open after it to `take`.
template <class Take> void classifyLines(QStringView text, Take take)
{
    const QList<QStringView> lines = themeLines(text);
    const qsizetype bodyStart = frontMatterEnd(text);
    LineClassifier classifier;
    qsizetype offset = 0;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QStringView line = trimmedWhiteSpace(lines[index]);
        if (offset < bodyStart) {
            classifier.passFrontMatter(line);
            take(Role{Role::FrontMatterLine{}}, classifier.openFence());
        } else {
            Role role = classifier.classify(line, index == 0);  // first: the line may open or close a fence
            take(std::move(role), classifier.openFence());
        }
        offset += lines[index].size() + 1;
    }
}

}  // namespace

QList<QStringView> themeLines(QStringView text)
{
    return text.split(u'\n');
}

std::vector<ThemeSheet::Role> lineRoles(QStringView text)
{
    std::vector<Role> roles;
    roles.reserve(size_t(text.count(u'\n') + 1));
    classifyLines(text, [&](Role role, QStringView) { roles.push_back(std::move(role)); });
    return roles;
}

QList<QStringView> openFences(QStringView text)
{
    QList<QStringView> fences;
    classifyLines(text, [&](const Role&, QStringView fence) { fences.append(fence); });
    return fences;
}

void SectionWalk::pass(const Role& role)
{
    const auto* opens = std::get_if<Role::Opens>(&role.value);
    if (!opens || (!opens->element && !m_seenSection))
        return;
    m_current = opens->element;
    m_seenSection = true;
}

std::optional<ThemeSheet::Element> elementNamed(QStringView text)
{
    static const QStringList lowerNames = [] {
        QStringList names;
        for (Element element : ThemeSheet::allElements())
            names.append(lowercased(ThemeSheet::rawValue(element)));
        return names;
    }();
    const QString bare = withoutMarks(text.sliced(leadingMarksLength(text)));
    QStringList words;
    for (QStringView word : whiteSpaceWords(bare))
        words.append(word.toString());
    const qsizetype index = lowerNames.indexOf(lowercased(words.join(u' ')));
    if (index < 0)
        return std::nullopt;
    return ThemeSheet::allElements()[size_t(index)];
}

}  // namespace verrin
