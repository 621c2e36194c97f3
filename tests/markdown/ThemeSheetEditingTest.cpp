#include "markdown/ThemeSheetEditing.h"
#include "markdown/ThemeSheetRole_p.h"
#include "markdown/ThemeSheetValues.h"

#include <gtest/gtest.h>

#include <span>

using namespace verrin;

namespace {

using Element = ThemeSheet::Element;
using Kind = ThemeSheet::Kind;

std::string show(QStringView text)
{
    return text.toString().toStdString();
}

// A value text that reads as the kind.
QString sampleValue(Kind kind)
{
    switch (kind) {
    case Kind::font: return QStringLiteral("Georgia");
    case Kind::length: return QStringLiteral("12px");
    case Kind::factor: return QStringLiteral("1.25");
    case Kind::color: return QStringLiteral("#102030 / tomato");
    case Kind::weight: return QStringLiteral("600");
    case Kind::style: return QStringLiteral("italic");
    case Kind::align: return QStringLiteral("center");
    case Kind::flag: return QStringLiteral("yes");
    case Kind::scheme: return QStringLiteral("dark");
    case Kind::decoration: return QStringLiteral("underline");
    case Kind::border: return QStringLiteral("2px solid navy");
    }
    return {};
}

// A page with prose, front matter and sections of several shapes.
const QString authorsPage = QStringLiteral(
    "---\n"
    "title: Mine\n"
    "---\n"
    "My own theme, with  odd   spacing kept.\n"
    "\n"
    "Page\n"
    "* Font Family:   Palatino\n"
    "\n"
    "# Heading 1\n"
    "Words right under the heading.\n"
    "\n"
    "```\n"
    "// Code block\n"
    "```\n"
    "\n"
    "| Table |\n"
    "|---|\n"
    "\n"
    "> Quote\n"
    "+ color: gray\n"
    "\n"
    "Closing words.  \n"
    "\n"
    "\n");
const QList<Element> sectionsOfThePage{Element::page, Element::heading1, Element::codeBlock, Element::table,
                                       Element::quote};

// A page before and after the colour #123456 is set for an element.
struct ColorSettingCase {
    const char16_t* source;
    Element element;
    const char16_t* expected;
};

// Each page gets the setting where the case says, and reads it back.
void expectColorSettings(std::span<const ColorSettingCase> cases)
{
    for (const ColorSettingCase& c : cases) {
        const QString source = QString::fromUtf16(c.source);
        const QString updated = updatingSetting(QStringLiteral("color"), c.element, QStringLiteral("#123456"), source);
        EXPECT_EQ(updated, QString::fromUtf16(c.expected)) << show(source);
        EXPECT_EQ(parseThemeSheet(updated).themeValue(c.element, QStringLiteral("color")),
                  ThemeSheet::Value(ThemeSheet::Color{{0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1},
                                                      {0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}}))
            << show(source);
    }
}

}  // namespace

TEST(ThemeSheetEditing, LooksUpWithoutFallback)
{
    const ThemeSheet sheet = parseThemeSheet(u"Headings\n- color: red\n## Heading 2\n- font-style: italic");
    EXPECT_TRUE(sheet.themeValue(Element::headings, QStringLiteral("color")));
    EXPECT_FALSE(sheet.themeValue(Element::heading2, QStringLiteral("color")));
    EXPECT_TRUE(sheet.themeValue(Element::heading2, QStringLiteral("font-style")));
    EXPECT_FALSE(sheet.themeValue(Element::quote, QStringLiteral("color")));
}

TEST(ThemeSheetEditing, ListsSettingsInTheirOrder)
{
    EXPECT_EQ(settingKeys(Element::codeBlock).join(u' '),
              u"font-family color background syntax-colors attribute call comment deleted inserted keyword number "
              u"string type");
    EXPECT_EQ(settingKeys(Element::headings).join(u' '),
              u"font-family font-weight font-style color text-align border-bottom margin-top margin-bottom");
    EXPECT_EQ(settingKeys(Element::page).join(u' '),
              u"font-family color background accent-color border-color line-height max-width color-scheme glow "
              u"scanlines");
    EXPECT_EQ(settingKeys(Element::list).join(u' '), u"marker");
    EXPECT_EQ(settingKind(QStringLiteral("color"), Element::list), std::nullopt);
    EXPECT_EQ(settingKind(QStringLiteral("marker"), Element::list), Kind::color);
    EXPECT_EQ(settingKind(QStringLiteral("border-left"), Element::quote), Kind::border);
}

TEST(ThemeSheetEditing, HeadingLevels)
{
    const std::pair<qsizetype, Element> cases[] = {
        {-3, Element::heading1}, {0, Element::heading1}, {1, Element::heading1}, {3, Element::heading3},
        {6, Element::heading6}, {9, Element::heading6},
    };
    for (const auto& [level, element] : cases)
        EXPECT_EQ(headingElement(level), element) << level;
}

TEST(ThemeSheetEditing, ColoursAsText)
{
    const std::pair<ThemeSheet::RGBA, const char16_t*> cases[] = {
        {{1, 0.5, 0, 1}, u"#ff8000"},
        {{1, 0.5, 0, 0.999}, u"#ff8000ff"},
        {{1, 1, 1, 0.5}, u"#ffffff80"},
        {{0, 0, 0, 0}, u"#00000000"},
        {{-1, 2, 0.1, 1.5}, u"#00ff1a"},
        {{std::nan(""), 0, 0, 1}, u"#000000"},
    };
    for (const auto& [color, text] : cases)
        EXPECT_EQ(hexColor(color), QString::fromUtf16(text));
    const auto parsed = parseColorComponent(u"#12abef80");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(hexColor(*parsed), u"#12abef80");
}

TEST(ThemeSheetEditing, EachSampleOpensItsOwnSection)
{
    for (Element element : ThemeSheet::allElements()) {
        const QString sample = sampleMarkdown(element);
        std::optional<Element> opened;
        for (const ThemeSheet::Role& role : lineRoles(sample)) {
            if (const auto* opens = std::get_if<ThemeSheet::Role::Opens>(&role.value)) {
                opened = opens->element;
                break;
            }
        }
        EXPECT_EQ(opened, element) << show(sample);
    }
    EXPECT_EQ(sampleMarkdown(Element::heading6), u"###### Heading 6");
    EXPECT_EQ(sampleMarkdown(Element::page), u"Page");
}

TEST(ThemeSheetEditing, RewritesOneSetting)
{
    struct Case {
        const char16_t* source;
        const char16_t* key;
        Element element;
        std::optional<QString> value;
        const char16_t* expected;
    };
    const Case cases[] = {
        // Settings above the first heading are the page's; the new one goes after the last of them.
        {u"Intro\n- background: white\n- max-width: 700\n\n# Heading 1\n- color: blue\n", u"color", Element::page,
         QStringLiteral("red"),
         u"Intro\n- background: white\n- max-width: 700\n- color: red\n\n# Heading 1\n- color: blue\n"},
        // A missing section comes at the end, after exactly one blank line.
        {u"Page\n- color: red\n\n\n", u"color", Element::quote, QStringLiteral("red"),
         u"Page\n- color: red\n\n> Quote\n- color: red\n"},
        {u"# Theme", u"color", Element::heading3, QStringLiteral("red"), u"# Theme\n\n### Heading 3\n- color: red\n"},
        {u"", u"stripes", Element::table, QStringLiteral("yes"), u"\n| Table |\n|---|\n- stripes: yes\n"},
        // An opener keeps the notes right under it.
        {u"```\n// Code block\n```\n\nAfter", u"background", Element::codeBlock, QStringLiteral("#eee"),
         u"```\n// Code block\n```\n- background: #eee\n\nAfter"},
        {u"| Table |\n|---|\n| a |\n\n", u"stripes", Element::table, QStringLiteral("no"),
         u"| Table |\n|---|\n| a |\n- stripes: no\n\n"},
        // The line of an existing setting is replaced, bullet and spelling of the key included.
        {u"Intro\n* Color:  red\nPage\n", u"color", Element::page, QStringLiteral("blue"),
         u"Intro\n- color: blue\nPage\n"},
        {u"Page\r\n- color: red\r\n- background: white\r\n", u"color", Element::page, QStringLiteral("blue"),
         u"Page\r\n- color: blue\n- background: white\r\n"},
        {u"---\ntitle: T\n---\n- color: red\n", u"color", Element::page, QStringLiteral("blue"),
         u"---\ntitle: T\n---\n- color: blue\n"},
        // The last section of the element counts.
        {u"> Quote\n- color: red\n\nPage\n\n> Quote\n", u"font-style", Element::quote, QStringLiteral("italic"),
         u"> Quote\n- color: red\n\nPage\n\n> Quote\n- font-style: italic\n"},
        // Removal deletes the later of two lines; the earlier one then applies.
        {u"Page\n- color: red\n- color: blue\n", u"color", Element::page, std::nullopt, u"Page\n- color: red\n"},
        {u"Page\r\n- color: red\r\n", u"background", Element::page, std::nullopt, u"Page\r\n- color: red\r\n"},
        // Under the theme's title the page's settings go on, as the reader takes them.
        {u"# My Theme\n- color: red\n", u"color", Element::page, QStringLiteral("blue"), u"# My Theme\n- color: blue\n"},
        {u"# My Theme\n- color: red\n", u"color", Element::page, std::nullopt, u"# My Theme\n"},
        // Under a heading that names no part after a section, a setting belongs to no element.
        {u"Page\n# Notes\n- color: red\n", u"color", Element::page, QStringLiteral("blue"),
         u"Page\n- color: blue\n# Notes\n- color: red\n"},
        {u"Page\n# Notes\n- color: red\n", u"color", Element::page, std::nullopt, u"Page\n# Notes\n- color: red\n"},
        // A key the element cannot set is written all the same.
        {u"> Quote\n", u"marker", Element::quote, QStringLiteral("red"), u"> Quote\n- marker: red\n"},
    };
    for (const Case& c : cases) {
        const QString source = QString::fromUtf16(c.source);
        EXPECT_EQ(updatingSetting(QString::fromUtf16(c.key), c.element, c.value, source),
                  QString::fromUtf16(c.expected))
            << show(source);
    }
    const QString removed = updatingSetting(QStringLiteral("color"), Element::page, std::nullopt,
                                            u"Page\n- color: red\n- color: blue\n");
    EXPECT_EQ(parseThemeSheet(removed).themeValue(Element::page, QStringLiteral("color")),
              ThemeSheet::Value(ThemeSheet::Color{{1, 0, 0, 1}, {1, 0, 0, 1}}));
}

// A setting written inside a code block would be code: it goes after the
// block's closing fence, and a block the page leaves open is closed first.
TEST(ThemeSheetEditing, ASettingNeverLandsInACodeBlock)
{
    const ColorSettingCase cases[] = {
        // A page that ends inside a fence gets its new section after the fence is closed.
        {u"~~~", Element::heading2, u"~~~\n~~~\n\n## Heading 2\n- color: #123456\n"},
        {u"Page\n```\nnot closed\n\n\n", Element::quote,
         u"Page\n```\nnot closed\n```\n\n> Quote\n- color: #123456\n"},
        // The opener inside a block with a blank line in it: after the block, not at the blank line.
        {u"```\n// Code block\n\nint x;\n```\n", Element::codeBlock,
         u"```\n// Code block\n\nint x;\n```\n- color: #123456\n"},
        {u"````\nCode block\nmore", Element::codeBlock, u"````\nCode block\nmore\n````\n- color: #123456"},
    };
    expectColorSettings(cases);
}

// A setting goes where the reader takes it: under the theme's title the
// page's settings go on, and a code fence under an opener is not the
// opener's own note, as its first line may open another section.
TEST(ThemeSheetEditing, ASettingLandsInTheSectionTheReaderTakes)
{
    const ColorSettingCase cases[] = {
        {u"- font-weight: bold\n# My Theme\n- color: red\n", Element::page,
         u"- font-weight: bold\n# My Theme\n- color: #123456\n"},
        {u"Page\n```\n// Code block\n```\n", Element::page, u"Page\n- color: #123456\n```\n// Code block\n```\n"},
        {u"Page\n- color: red\n---\nWords\n```\n// Code block\n```\n", Element::rule,
         u"Page\n- color: red\n---\nWords\n- color: #123456\n```\n// Code block\n```\n"},
    };
    expectColorSettings(cases);
}

// Every key of every element, written into the author's page: the sheet then
// holds the value, no other line changes, and removing an inserted line gives
// the page back byte for byte.
TEST(ThemeSheetEditing, SettingRoundTripsKeepTheAuthorsText)
{
    const QList<QStringView> original = themeLines(authorsPage);
    const ThemeSheet before = parseThemeSheet(authorsPage);
    ASSERT_TRUE(before.issues.empty());
    for (Element element : ThemeSheet::allElements()) {
        for (const QString& key : settingKeys(element)) {
            const Kind kind = *settingKind(key, element);
            const QString value = sampleValue(kind);
            const QString updated = updatingSetting(key, element, value, authorsPage);
            const std::string where = show(ThemeSheet::rawValue(element) + u' ' + key);
            const ThemeSheet after = parseThemeSheet(updated);
            EXPECT_TRUE(after.issues.empty()) << where;
            EXPECT_EQ(after.themeValue(element, key), std::get<ThemeSheet::Value>(parseValue(value, kind))) << where;

            const QString newLine = QStringLiteral("- ") + key + QStringLiteral(": ") + value;
            if (!sectionsOfThePage.contains(element)) {  // a new section after the author's last words
                EXPECT_EQ(updated, authorsPage.chopped(3) + QStringLiteral("\n\n") + sampleMarkdown(element) + u'\n'
                                       + newLine + u'\n')
                    << where;
                continue;
            }
            const QList<QStringView> lines = themeLines(updated);
            const qsizetype at = lines.indexOf(newLine);
            ASSERT_GE(at, 0) << where;
            QList<QStringView> others = lines;
            others.removeAt(at);
            if (before.themeValue(element, key)) {  // replaced: only that line differs
                EXPECT_EQ(others, original.mid(0, at) + original.mid(at + 1)) << where;
            } else {  // inserted: everything else is as written
                EXPECT_EQ(others, original) << where;
                EXPECT_EQ(updatingSetting(key, element, std::nullopt, updated), authorsPage) << where;
            }
        }
    }
}

TEST(ThemeSheetEditing, SetsTheTitle)
{
    struct Case {
        const char16_t* source;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"# Theme\n", u"---\ntitle: New\n---\n\n# Theme\n"},
        {u"", u"---\ntitle: New\n---\n\n"},
        {u"---\nTitle: Old\ndescription: d\n---\nBody", u"---\ntitle: New\ndescription: d\n---\nBody"},
        {u"---\ndescription: d\n---\ntitle: body", u"---\ntitle: New\ndescription: d\n---\ntitle: body"},
        {u"---\ndescription: d\n...\n", u"---\ntitle: New\ndescription: d\n...\n"},
        // The title the reader keeps is the one replaced: the last, however its key is spaced.
        {u"---\ntitle: Old\ndescription: d\ntitle: Later\n---\n", u"---\ntitle: Old\ndescription: d\ntitle: New\n---\n"},
        {u"---\ntitle : Spaced\n---\n", u"---\ntitle: New\n---\n"},
        // The front matter ends its lines at other line terminators too.
        {u"---\ndescription: d\ftitle: Hidden\r\n---\n", u"---\ndescription: d\ftitle: New\r\n---\n"},
        // A closing line that another terminator ends leaves the rest of its line to the body.
        {u"---\ndescription: d\n---\ftitle: body\n", u"---\ntitle: New\ndescription: d\n---\ftitle: body\n"},
        // An unclosed "---" is no front matter.
        {u"---\n- color: red", u"---\ntitle: New\n---\n\n---\n- color: red"},
        {u"+++\ntitle = \"x\"\n+++\n", u"---\ntitle: New\n---\n\n+++\ntitle = \"x\"\n+++\n"},
        {u"\uFEFF# Heading 1\n- color: red", u"\uFEFF---\ntitle: New\n---\n\n# Heading 1\n- color: red"},
    };
    for (const Case& c : cases) {
        const QString source = QString::fromUtf16(c.source);
        const QString titled = settingThemeTitle(QStringLiteral("New"), source);
        EXPECT_EQ(titled, QString::fromUtf16(c.expected)) << show(source);
        EXPECT_EQ(parseThemeSheet(titled).name, u"New") << show(source);
    }
    // What follows the closing line there is the body's, NUL characters and all.
    const QString nulls = QStringLiteral("---\n---\vtitle:\0\0");
    EXPECT_EQ(settingThemeTitle(QStringLiteral("New"), nulls), QStringLiteral("---\ntitle: New\n---\vtitle:\0\0"));
}

// The byte order mark stays in front, so the first heading is still one.
TEST(ThemeSheetEditing, TitleKeepsAMarkedPagesSections)
{
    const ThemeSheet sheet =
        parseThemeSheet(settingThemeTitle(QStringLiteral("New"), u"\uFEFF# Heading 1\n- color: red"));
    EXPECT_TRUE(sheet.themeValue(Element::heading1, QStringLiteral("color")));
    EXPECT_TRUE(sheet.issues.empty());
}

// A line break in a title would end the field and put the rest into the page.
TEST(ThemeSheetEditing, TitleStaysOnItsLine)
{
    const QString titled = settingThemeTitle(QStringLiteral("A\n---\n- color: red"), u"Page\n");
    EXPECT_EQ(titled, u"---\ntitle: A --- - color: red\n---\n\nPage\n");
    EXPECT_TRUE(parseThemeSheet(titled).values.isEmpty());
}

TEST(ThemeSheetEditing, RemovesACommonIndent)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"  a\n\n    b", u"a\n\n  b"},
        {u"a\n  b", u"a\n  b"},
        {u"\t- x\n\t- y", u"- x\n- y"},
        {u"   \n  a\n   \n", u"\na\n\n"},
        {u" \t Page\n   - color: red", u"Page\n- color: red"},
        {u"", u""},
        {u"   ", u"   "},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(removingCommonIndent(QStringView(text)), QString::fromUtf16(expected)) << show(QStringView(text));
}

// A page whose front matter opens with a line terminator other than a line
// feed and is never closed: every setting written into it must still be read.
TEST(ThemeSheetEditing, ASettingNeverLandsInAnOpenFrontMatter)
{
    const QString sources[] = {
        QStringLiteral("---\vtitle: A good paper f# My page"),
        QStringLiteral("---\ntitle: Never closed"),
        QStringLiteral("---\x0c" "title: x\x0c" "more"),
    };
    for (const QString& source : sources) {
        for (Element element : ThemeSheet::allElements()) {
            for (const QString& key : settingKeys(element)) {
                const Kind kind = *settingKind(key, element);
                const QString value = sampleValue(kind);
                const ThemeSheet updated = parseThemeSheet(updatingSetting(key, element, value, source));
                EXPECT_EQ(updated.themeValue(element, key), std::get<ThemeSheet::Value>(parseValue(value, kind)))
                    << show(source) << " " << show(key) << " of " << int(element);
            }
        }
    }
}
