#include "markdown/ThemeSheetEditing.h"

#include "markdown/FrontMatter.h"
#include "markdown/ThemeSheetRole_p.h"
#include "markdown/ThemeSheetValues.h"
#include "markdown/ThemeText_p.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace verrin {

namespace {

using Element = ThemeSheet::Element;
using Role = ThemeSheet::Role;

template <class Case> bool is(const Role& role)
{
    return std::holds_alternative<Case>(role.value);
}

QString joined(const QList<QStringView>& lines)
{
    qsizetype length = lines.size();
    for (QStringView line : lines)
        length += line.size();
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += lines[i];
    }
    return text;
}

// Where an element's settings stand in a page.
struct Section {
    std::optional<qsizetype> lastLine;   // its last opener or setting; none when it has no section
    std::optional<qsizetype> keyLine;    // the last line setting the key
};

Section findSection(const std::vector<Role>& roles, const QString& key, Element target)
{
    Section section;
    SectionWalk walk;
    for (qsizetype index = 0; index < qsizetype(roles.size()); ++index) {
        const Role& role = roles[size_t(index)];
        walk.pass(role);
        if (walk.current() != target)
            continue;
        if (const auto* opens = std::get_if<Role::Opens>(&role.value); opens && opens->element == target) {
            section.lastLine = index;
        } else if (const auto* setting = std::get_if<Role::Setting>(&role.value)) {
            section.lastLine = index;
            if (setting->key == key)
                section.keyLine = index;
        }
    }
    return section;
}

// The line after the section's last line; an opener keeps the notes right
// under it (a code block's closing fence, a table's dashes row, prose), but
// not a code fence opening there, whose first line may open another section.
qsizetype insertionLine(const QList<QStringView>& lines, const std::vector<Role>& roles,
                        const QList<QStringView>& fences, qsizetype last)
{
    const auto keptNote = [&](qsizetype at) {
        const bool opensFence = !fences[at].isEmpty() && fences[at - 1].isEmpty();
        return !trimmedBlanks(lines[at]).isEmpty() && is<Role::Note>(roles[size_t(at)]) && !opensFence;
    };
    qsizetype at = last;
    if (is<Role::Opens>(roles[size_t(last)]))
        while (at + 1 < lines.size() && keptNote(at + 1))
            ++at;
    return at + 1;
}

// The first line from `at` that lies outside a code fence: past the closing
// line of the fence open there, or, when the page leaves that fence open,
// after a closing line added for it (`closing` keeps its text alive).
qsizetype outsideFence(QList<QStringView>& lines, const QList<QStringView>& fences, qsizetype at, QString& closing)
{
    while (at > 0 && at < lines.size() && !fences[at - 1].isEmpty())
        ++at;
    if (at > 0 && !fences[at - 1].isEmpty()) {
        closing = fences[at - 1].toString();
        lines.insert(at++, closing);
    }
    return at;
}

QString hexPair(double component)
{
    const double limited = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
    return QString::number(int(std::round(limited * 255)), 16).rightJustified(2, u'0');
}

// A front matter field that names the title, whatever the key's case and the
// blanks around it.
bool isTitleField(QStringView field)
{
    const qsizetype colon = field.indexOf(u':');
    return colon > 0 && !isBlank(field[0]) && lowercased(trimmedWhiteSpace(field.first(colon))) == u"title";
}

struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The last title field in a line of the page. The front matter reader ends
// its lines at every line terminator, not only at line feeds, so one line of
// the page can hold several of its fields.
std::optional<Range> lastTitleField(QStringView line)
{
    std::optional<Range> found;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= line.size(); ++at) {
        if (at < line.size() && !isLineTerminator(line[at].unicode()))
            continue;
        if (isTitleField(line.sliced(start, at - start)))
            found = Range{start, at};
        start = at + 1;
    }
    return found;
}

}  // namespace

QStringList settingKeys(ThemeSheet::Element element)
{
    const QMap<QString, ThemeSheet::Kind> keys = elementKeys(element);
    QStringList ordered;
    for (const QString& key : settingOrder())
        if (keys.contains(key))
            ordered.append(key);
    for (auto it = keys.keyBegin(); it != keys.keyEnd(); ++it)  // a QMap iterates in string order
        if (!settingOrder().contains(*it))
            ordered.append(*it);
    return ordered;
}

std::optional<ThemeSheet::Kind> settingKind(const QString& key, ThemeSheet::Element element)
{
    const QMap<QString, ThemeSheet::Kind> keys = elementKeys(element);
    const auto kind = keys.constFind(key);
    if (kind == keys.constEnd())
        return std::nullopt;
    return *kind;
}

ThemeSheet::Element headingElement(qsizetype level)
{
    constexpr qsizetype levels = 6;
    return Element(qsizetype(Element::heading1) + std::clamp<qsizetype>(level, 1, levels) - 1);
}

QString sampleMarkdown(ThemeSheet::Element element)
{
    switch (element) {
    case Element::heading1:
    case Element::heading2:
    case Element::heading3:
    case Element::heading4:
    case Element::heading5:
    case Element::heading6:
        return QString(qsizetype(element) - qsizetype(Element::heading1) + 1, u'#') + u' '
            + ThemeSheet::rawValue(element);
    case Element::link:
        return QStringLiteral("[Link](#)");
    case Element::bold:
        return QStringLiteral("**Bold**");
    case Element::italic:
        return QStringLiteral("*Italic*");
    case Element::strikethrough:
        return QStringLiteral("~~Strikethrough~~");
    case Element::code:
        return QStringLiteral("`Code`");
    case Element::codeBlock:
        return QStringLiteral("```\n// Code block\n```");
    case Element::quote:
        return QStringLiteral("> Quote");
    case Element::list:
        return QStringLiteral("1. List");
    case Element::rule:
        // Not "---": after a front matter the page left open, that would close
        // it and take the rule's settings into the front matter.
        return QStringLiteral("***");
    case Element::maths:
        return QStringLiteral("$$Maths$$");
    case Element::table:
        return QStringLiteral("| Table |\n|---|");
    case Element::page:
    case Element::headings:
    case Element::paragraph:
    case Element::caption:
        break;
    }
    return ThemeSheet::rawValue(element);
}

QString hexColor(const ThemeSheet::RGBA& color)
{
    QString text = u'#' + hexPair(color.red) + hexPair(color.green) + hexPair(color.blue);
    if (color.alpha < 1)
        text += hexPair(color.alpha);
    return text;
}

QString updatingSetting(const QString& key, ThemeSheet::Element element, const std::optional<QString>& value,
                        QStringView source)
{
    QList<QStringView> lines = themeLines(source);
    const std::vector<Role> roles = lineRoles(source);
    const Section section = findSection(roles, key, element);
    if (!value) {
        if (!section.keyLine)
            return source.toString();
        lines.removeAt(*section.keyLine);
        return joined(lines);
    }
    const QString newLine = QStringLiteral("- ") + key + QStringLiteral(": ") + *value;
    const QString sample = sampleMarkdown(element);
    // A line written inside a code block would be code, not a setting.
    const QList<QStringView> fences = openFences(source);
    QString closingFence;
    if (section.keyLine) {
        lines[*section.keyLine] = newLine;
    } else if (section.lastLine) {
        const qsizetype at = insertionLine(lines, roles, fences, *section.lastLine);
        lines.insert(outsideFence(lines, fences, at, closingFence), newLine);
    } else {
        while (!lines.isEmpty() && trimmedBlanks(lines.back()).isEmpty())
            lines.removeLast();
        outsideFence(lines, fences, lines.size(), closingFence);
        lines << QStringView() << sample << newLine << QStringView();
    }
    return joined(lines);
}

QString settingThemeTitle(const QString& title, QStringView source)
{
    // On one line: a line break would end the field and put the rest of the title into the page.
    const QString titleLine = QStringLiteral("title: ") + onOneLine(title);
    QList<QStringView> lines = themeLines(source);
    const std::vector<Role> roles = lineRoles(source);
    const auto frontMatterLines =
        std::find_if_not(roles.begin(), roles.end(), is<Role::FrontMatterLine>) - roles.begin();
    if (frontMatterLines > 1) {
        // The last title field is the one the reader keeps: an earlier one would be overridden.
        // The block ends with its closing line, which another line terminator than a line
        // feed may end: the rest of that line of the page is the body.
        const qsizetype bodyStart = splitFrontMatter(source).body.data() - source.data();
        QString rewritten;
        for (qsizetype index = frontMatterLines - 1; index > 0; --index) {
            const QStringView line = lines[index];
            const qsizetype inBlock = std::min(line.size(), bodyStart - (line.data() - source.data()));
            if (const std::optional<Range> field = lastTitleField(line.first(inBlock))) {
                rewritten = line.first(field->start).toString() + titleLine + line.sliced(field->end).toString();
                lines[index] = rewritten;
                return joined(lines);
            }
        }
        lines.insert(1, titleLine);
        return joined(lines);
    }
    // A byte order mark stays first: behind the new block it would be part of
    // the page's first line, which would then no longer be a heading.
    const QChar byteOrderMark(0xFEFF);
    const bool hasMark = source.startsWith(byteOrderMark);
    const QString block = QStringLiteral("---\n") + titleLine + QStringLiteral("\n---\n\n");
    return hasMark ? byteOrderMark + block + source.sliced(1).toString() : block + source.toString();
}

QString removingCommonIndent(QStringView text)
{
    const QList<QStringView> lines = text.split(u'\n');
    const auto isBlankLine = [](QStringView line) { return trimmedWhiteSpace(line).isEmpty(); };
    qsizetype common = std::numeric_limits<qsizetype>::max();
    for (QStringView line : lines) {
        if (isBlankLine(line))
            continue;
        qsizetype indent = 0;
        while (indent < line.size() && isBlank(line[indent]))
            ++indent;
        common = std::min(common, indent);
    }
    if (common == std::numeric_limits<qsizetype>::max() || common == 0)
        return text.toString();
    QList<QStringView> kept;
    kept.reserve(lines.size());
    for (QStringView line : lines)
        kept.append(isBlankLine(line) ? QStringView() : line.sliced(common));
    return joined(kept);
}

}  // namespace verrin
