/*
 * Turns a theme page into a ThemeSheet and looks values up in the result. The parse seeds name and
 * summary from the front matter, then feeds the role of each line, in page order, to a reader that
 * tracks the open section and adds settings, issues, and any name or summary still lacking. The
 * names and order of the elements also live here, and both the parser and the editing code build
 * on them.
 */
#include "markdown/ThemeSheet.h"

#include "markdown/FrontMatter.h"
#include "markdown/ThemeSheetRole_p.h"
#include "markdown/ThemeSheetValues.h"
#include "markdown/ThemeText_p.h"

#include <QHashFunctions>

namespace verrin {

namespace {

using Element = ThemeSheet::Element;
using Role = ThemeSheet::Role;

// Indexed by the enumerator's number, so the order must match Element: codeBlock is 14 and finds
// "Code block". Section matching compares against these texts in lower case, so rewording one
// changes which headings open that section.
constexpr std::array<const char16_t*, ThemeSheet::elementCount> rawValues{
    u"Page", u"Headings", u"Heading 1", u"Heading 2", u"Heading 3", u"Heading 4", u"Heading 5",
    u"Heading 6", u"Paragraph", u"Link", u"Bold", u"Italic", u"Strikethrough", u"Code",
    u"Code block", u"Quote", u"List", u"Table", u"Rule", u"Maths", u"Caption",
};

// Reads the roles of a page into a sheet, one line after another.
class SheetReader {
public:
    explicit SheetReader(ThemeSheet& sheet) : m_sheet(sheet), m_summaryDone(!sheet.summary.isEmpty()) {}

    void read(const Role& role, qsizetype line)
    {
        // The walk moves first, so the handlers below see the section state with this line already
        // counted.
        m_walk.pass(role);
        std::visit([&](const auto& value) { read(value, line); }, role.value);
    }

private:
    ThemeSheet& m_sheet;
    SectionWalk m_walk;
    bool m_summaryDone;

    void read(const Role::FrontMatterLine&, qsizetype) {}

    void read(const Role::Note& note, qsizetype)
    {
        if (m_walk.seenSection() || m_summaryDone)
            return;
        // An empty note ends the summary only once it has text, so blank lines before the prose do
        // no harm: "", "A", "B", "", "C" gives "A B".
        if (note.text.isEmpty()) {
            m_summaryDone = !m_sheet.summary.isEmpty();
            return;
        }
        if (!m_sheet.summary.isEmpty())
            m_sheet.summary += u' ';
        m_sheet.summary += note.text;
    }

    void read(const Role::Opens& opens, qsizetype line)
    {
        if (opens.element)
            return;
        // The walk ignores unknown headings until a part has opened, so the first one can name the
        // theme. After that, an unknown heading closes the current section.
        if (!m_walk.seenSection()) {
            if (m_sheet.name.isEmpty())
                m_sheet.name = opens.text;
        } else {
            addIssue(line, quoted(opens.text) + QStringLiteral(" isn't a part of a page"));
        }
    }

    void read(const Role::NotASetting&, qsizetype line)
    {
        // Outside a known section a plain bullet is ordinary list text, so it raises no issue.
        if (m_walk.current())
            addIssue(line, QStringLiteral("Expected “key: value”"));
    }

    void read(const Role::Setting& setting, qsizetype line)
    {
        const std::optional<Element> current = m_walk.current();
        if (!current)
            return;  // under a heading that names no part
        const QString element = ThemeSheet::rawValue(*current);
        const QMap<QString, ThemeSheet::Kind> keys = elementKeys(*current);
        const auto kind = keys.constFind(setting.key);
        if (kind == keys.constEnd()) {
            addIssue(line,
                     quoted(setting.key) + QStringLiteral(" isn't something ") + element + QStringLiteral(" can set"));
            return;
        }
        ParsedValue parsed = parseValue(setting.value, *kind);
        if (auto* problem = std::get_if<ThemeSheet::Problem>(&parsed)) {
            addIssue(line, element + QStringLiteral(", ") + setting.key + QStringLiteral(": ") + problem->message);
            return;
        }
        // A repeated key replaces the earlier value, while a later line that fails to parse leaves
        // the earlier value standing.
        m_sheet.values[*current].insert(setting.key, std::get<ThemeSheet::Value>(std::move(parsed)));
    }

    void addIssue(qsizetype line, QString message) { m_sheet.issues.push_back({line, std::move(message)}); }
};

}  // namespace

std::optional<ThemeSheet::Value> ThemeSheet::themeValue(Element element, const QString& key) const
{
    const auto section = values.constFind(element);
    if (section == values.constEnd())
        return std::nullopt;
    const auto value = section->constFind(key);
    if (value == section->constEnd())
        return std::nullopt;
    return *value;
}

QString ThemeSheet::rawValue(Element element)
{
    return QString::fromUtf16(rawValues[size_t(element)]);
}

std::optional<ThemeSheet::Element> ThemeSheet::element(QStringView rawValue)
{
    for (Element element : allElements())
        if (rawValue == QStringView(rawValues[size_t(element)]))
            return element;
    return std::nullopt;
}

const std::array<ThemeSheet::Element, ThemeSheet::elementCount>& ThemeSheet::allElements()
{
    static const std::array<Element, elementCount> elements = [] {
        std::array<Element, elementCount> all{};
        // Relies on the enumerators running from 0 without gaps.
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = Element(i);
        return all;
    }();
    return elements;
}

std::size_t qHash(const ThemeSheet::RGBA& color, std::size_t seed)
{
    // Adding 0.0 turns -0.0 into 0.0, which compares equal and must hash alike.
    return qHashMulti(seed, color.red + 0.0, color.green + 0.0, color.blue + 0.0, color.alpha + 0.0);
}

ThemeSheet parseThemeSheet(QStringView text)
{
    ThemeSheet sheet;
    const FrontMatter::Fields fields = splitFrontMatter(text).fields;
    sheet.name = fields.value(QStringLiteral("title"));
    sheet.summary = fields.value(QStringLiteral("description"));
    // Built after the summary is seeded, because the constructor treats a non-empty one as
    // finished and then ignores prose.
    SheetReader reader(sheet);
    const std::vector<Role> roles = lineRoles(text);
    // Front matter lines have roles too, so index + 1 is the line number in the page.
    for (std::size_t index = 0; index < roles.size(); ++index)
        reader.read(roles[index], qsizetype(index) + 1);
    return sheet;
}

}  // namespace verrin
