/*
 * Runs small Markdown theme pages through parseThemeSheet and compares the resulting name,
 * summary, values and issues with what each page should give. Most pages are tables of source and
 * expected text, and the source is streamed into the failure message because the loops share one
 * assertion. Colours stand in for settings in general: a page sets red or blue in different
 * places, and colorsOf shows which section received which. Later tests go one layer down, to
 * elementNamed, lineRoles and themeLines, which classify single lines before a sheet is made of
 * them. The last test feeds very long lines to the same entry point.
 */
#include "markdown/ThemeSheet.h"
#include "markdown/ThemeSheetRole_p.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using Element = ThemeSheet::Element;
using Role = ThemeSheet::Role;
using Issue = ThemeSheet::Issue;

// The view takes its length from the terminating NUL, so a page that contains a NUL character
// cannot be passed through this helper.
ThemeSheet parse(const char16_t* text)
{
    return parseThemeSheet(QStringView(text));
}

// The element of each accepted "color" setting, as "Element=value" words.
QString colorsOf(const ThemeSheet& sheet)
{
    // The words come out in the iteration order of the values container, not in page order. A page
    // that colours Quote first and Bold second still gives "Bold=0 Quote=255", so expected strings
    // must follow the container.
    QStringList found;
    for (auto section = sheet.values.begin(); section != sheet.values.end(); ++section) {
        const auto value = section->constFind(QStringLiteral("color"));
        // Sections without a colour are left out, so an expected string says nothing about their
        // other settings.
        if (value == section->constEnd())
            continue;
        const auto* color = std::get_if<ThemeSheet::Color>(&*value);
        // The light variant's red channel is enough to tell the test colours apart: red gives
        // int(255.5) = 255, blue and lime give 0. Adding 0.5 rounds, since the cast alone
        // truncates. A value that holds something other than a colour shows as -1 instead of
        // vanishing from the result.
        const int red = color ? int(color->light.red * 255 + 0.5) : -1;
        found.append(ThemeSheet::rawValue(section.key()) + u'=' + QString::number(red));
    }
    return found.join(u' ');
}

// Puts the issues into a failed assertion's message, one per line, with the line number the sheet
// recorded.
std::string show(const std::vector<Issue>& issues)
{
    std::string text;
    for (const Issue& issue : issues)
        text += "Line " + std::to_string(issue.line) + ": " + issue.message.toStdString() + "\n";
    return text;
}

}  // namespace

TEST(ThemeSheet, EmptyPage)
{
    // An empty page must equal a default-built sheet, so reading it may add neither a section nor
    // an issue.
    EXPECT_EQ(parse(u""), ThemeSheet{});
}

TEST(ThemeSheet, ReadsATypicalPage)
{
    const ThemeSheet sheet = parse(u"---\n"
                                   u"title: Paper\n"
                                   u"description: Quiet and warm.\n"
                                   u"---\n"
                                   u"A theme for reading.\n"
                                   u"\n"
                                   u"Page\n"
                                   u"- font-family: system-ui\n"
                                   u"- color: #222 / #eee\n"
                                   u"\n"
                                   u"# Heading 1\n"
                                   u"- font-weight: 700\n"
                                   u"\n"
                                   u"> Quote\n"
                                   u"- border-left: 3px solid silver\n");
    EXPECT_EQ(sheet.name, u"Paper");
    EXPECT_EQ(sheet.summary, u"Quiet and warm.");
    EXPECT_TRUE(sheet.issues.empty()) << show(sheet.issues);
    EXPECT_EQ(sheet.themeValue(Element::page, QStringLiteral("font-family")),
              ThemeSheet::Value(ThemeSheet::Word{QStringLiteral("system-ui")}));
    // The short form #222 doubles each digit, so a channel is 0x22 = 34 of 255. In "#222 / #eee"
    // the first colour is the light variant and the second the dark one.
    const ThemeSheet::RGBA nearBlack{0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0, 1};
    const ThemeSheet::RGBA nearWhite{0xee / 255.0, 0xee / 255.0, 0xee / 255.0, 1};
    EXPECT_EQ(sheet.themeValue(Element::page, QStringLiteral("color")),
              ThemeSheet::Value(ThemeSheet::Color{nearBlack, nearWhite}));
    // The number 700 is stored as the word "bold", so numeric and named weights compare equal once
    // they are read.
    EXPECT_EQ(sheet.themeValue(Element::heading1, QStringLiteral("font-weight")),
              ThemeSheet::Value(ThemeSheet::Word{QStringLiteral("bold")}));
    // A border with a single colour uses it for both variants, which is why silver appears twice
    // in the expected value.
    const ThemeSheet::RGBA silver{0xc0 / 255.0, 0xc0 / 255.0, 0xc0 / 255.0, 1};
    EXPECT_EQ(sheet.themeValue(Element::quote, QStringLiteral("border-left")),
              ThemeSheet::Value(ThemeSheet::Border{3.0, silver, silver}));
    // Page, Heading 1 and Quote have entries; the front matter and the prose line must not create
    // any.
    EXPECT_EQ(sheet.values.size(), 3);
}

TEST(ThemeSheet, SettingsFindTheirSections)
{
    struct Case {
        const char16_t* text;
        const char16_t* colors;
    };
    // A setting belongs to the section opened last before it, or to the page if none was. Dashes
    // under "Prose" underline it, so the page keeps the setting; a heading, quote, table row,
    // setting or closed fence above them is no prose, and the rule opens. "***" and "___" open it
    // as well. In the swift case "~~~" is too short to close a fence of four tildes, so the block
    // runs on to the "~~~~" line.
    const Case cases[] = {
        {u"- color: red", u"Page=255"},
        {u"# heading 1\n- color: red", u"Heading 1=255"},
        {u"> Quote\n- color: red\n\n**Bold**\n- color: blue", u"Bold=0 Quote=255"},
        {u"~~Strikethrough~~\n- color: red", u"Strikethrough=255"},
        {u"`Code`\n- color: red", u"Code=255"},
        {u"$$Maths$$\n- color: red", u"Maths=255"},
        {u"- Caption\n- color: red", u"Caption=255"},
        {u"Rule\n- color: red\n- color: blue", u"Rule=0"},  // the later line wins
        {u"- Color: red\n* COLOR: blue\n+ color: lime", u"Page=0"},
        // A thematic break opens the rule unless it underlines prose.
        {u"---\n- color: red", u"Rule=255"},
        {u"\n---\n- color: red", u"Rule=255"},
        {u"Prose\n---\n- color: red", u"Page=255"},
        {u"# Heading 2\n***\n- color: red", u"Rule=255"},
        {u"> Quote\n___\n- color: red", u"Rule=255"},
        {u"| Table |\n- - -\n- color: red", u"Rule=255"},
        {u"- glow: yes\n---\n- color: red", u"Rule=255"},
        {u"```\n```\n---\n- color: red", u"Rule=255"},
        // Fenced code blocks: the first non-empty line names the section.
        {u"```\n\n// Code block\n```\n- color: red", u"Code block=255"},
        {u"~~~~ swift\n// the CODE BLOCK\n~~~\n~~~~\n- color: red", u"Code block=255"},
        {u"```\nlet x = 1 // code block\n```\n- color: red", u"Code block=255"},
        {u"```\nlet x = 1\n// code block\n```\n- color: red", u"Page=255"},
        {u"```\n- color: blue\n```\n- color: red", u"Page=255"},
        // Only "-", "*" and "+" bullets make settings.
        {u"1. color: red", u""},
    };
    for (const Case& c : cases) {
        const ThemeSheet sheet = parse(c.text);
        EXPECT_EQ(colorsOf(sheet), QString::fromUtf16(c.colors)) << QString::fromUtf16(c.text).toStdString();
        // Lines that make no setting, such as "1. color: red" or a bullet inside a fence, must
        // pass silently too, not merely leave the colours alone.
        EXPECT_TRUE(sheet.issues.empty()) << QString::fromUtf16(c.text).toStdString() << show(sheet.issues);
    }
}

TEST(ThemeSheet, NameAndSummary)
{
    struct Case {
        const char16_t* text;
        const char16_t* name;
        const char16_t* summary;
    };
    // The front matter's title wins over a heading; without one, the first heading that names no
    // part becomes the name, minus any closing "#". The summary is the description, or else the
    // first paragraph above any section, its lines trimmed and joined by one space: "First line\n
    // second line  " gives "First line second line". Prose that follows a section is not taken.
    const Case cases[] = {
        {u"# My Theme\n# Second\nPage", u"My Theme", u""},
        {u"---\ntitle: Front\n---\n# My Theme", u"Front", u""},
        {u"Calm and\nquiet.\n\nMore prose.\nPage\nAfter.", u"", u"Calm and quiet."},
        {u"\n\nFirst line\n  second line  \n\nthird", u"", u"First line second line"},
        {u"---\ndescription: Given\n---\nProse here.", u"", u"Given"},
        {u"Page\nProse after a section.", u"", u""},
        {u"+++\ntitle = \"Plus\"\ndescription = \"Told\"\n+++\nSome prose.", u"Plus", u"Told"},
        {u"# Theme #\nPage", u"Theme", u""},
    };
    // Issues are not compared here, so a case may hold a line the reader complains about.
    for (const Case& c : cases) {
        const ThemeSheet sheet = parse(c.text);
        EXPECT_EQ(sheet.name, QString::fromUtf16(c.name)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(sheet.summary, QString::fromUtf16(c.summary)) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(ThemeSheet, IssuesCarryLineNumbersAndMessages)
{
    // The numbers on the right are what the issues must carry: counting starts at 1 and includes
    // the front matter.
    const ThemeSheet sheet = parse(u"---\n"                          // 1
                                   u"title: T\n"                     // 2
                                   u"---\n"                          // 3
                                   u"- nonsense\n"                   // 4
                                   u"# Heading 1\n"                  // 5
                                   u"- font-weight: bolder\n"        // 6
                                   u"- marker: red\n"                // 7
                                   u"- font-style: oblique\n"        // 8
                                   u"# Heading 7\n"                  // 9
                                   u"- color: red\n"                 // 10
                                   u"- stray bullet\n"               // 11
                                   u"> Quote\n"                      // 12
                                   u"- line-height: 0.2\n"           // 13
                                   u": no key\n"                     // 14
                                   u"- : red\n");                    // 15
    const std::vector<Issue> expected{
        {4, QStringLiteral("Expected “key: value”")},
        {6, QStringLiteral("Heading 1, font-weight: “bolder” isn't one of ultralight, thin, light, regular, "
                           "medium, semibold, bold, heavy, black")},
        {7, QStringLiteral("“marker” isn't something Heading 1 can set")},
        {9, QStringLiteral("“Heading 7” isn't a part of a page")},
        {13, QStringLiteral("“line-height” isn't something Quote can set")},
        {15, QStringLiteral("“” isn't something Quote can set")},
    };
    EXPECT_EQ(sheet.issues, expected) << show(sheet.issues);
    EXPECT_EQ(sheet.themeValue(Element::heading1, QStringLiteral("font-style")),
              ThemeSheet::Value(ThemeSheet::Word{QStringLiteral("italic")}));
    // Both settings under the quote were refused, and a section without an accepted setting gets
    // no entry, not an empty one.
    EXPECT_FALSE(sheet.values.contains(Element::quote));
}

TEST(ThemeSheet, CarriageReturnsReadLikeLineFeeds)
{
    const char16_t* text = u"---\ntitle: T\n---\nIntro.\n\n# Heading 2\n- color: red\n- colour: blue\n"
                           u"```\n// code block\n```\n- background: #eee\n";
    // Turns each line feed into a CR LF pair, so the same page can be read with both line endings
    // and the two sheets compared whole.
    const QString crlf = QString::fromUtf16(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const ThemeSheet sheet = parse(text);
    EXPECT_EQ(parseThemeSheet(crlf), sheet);
    // The one issue comes from "colour", which is not a known key; the two sections with values
    // are Heading 2 and Code block.
    EXPECT_EQ(sheet.issues.size(), 1u);
    EXPECT_EQ(sheet.values.size(), 2);
}

// An unclosed leading "---" is no front matter (as for every page), so the
// settings under it still count; the "---" is the first line and opens the rule.
TEST(ThemeSheet, UnclosedFrontMatterKeepsTheSettings)
{
    const ThemeSheet sheet = parse(u"---\ntitle: T\n- color: red\n# Heading 1\n- color: blue");
    // "title: T" is a plain line once the block is not front matter, so it must not set the name.
    EXPECT_EQ(sheet.name, u"");
    EXPECT_EQ(colorsOf(sheet), u"Heading 1=0 Rule=255");
    EXPECT_TRUE(sheet.issues.empty()) << show(sheet.issues);
}

TEST(ThemeSheet, ByteOrderMarkBeforeFrontMatter)
{
    const ThemeSheet sheet = parse(u"\uFEFF---\ntitle: Marked\n---\n- color: red");
    // If the mark counted as part of the first line, that line would no longer read as "---" and
    // the title would be lost.
    EXPECT_EQ(sheet.name, u"Marked");
    EXPECT_EQ(colorsOf(sheet), u"Page=255");
    EXPECT_TRUE(sheet.issues.empty()) << show(sheet.issues);
}

TEST(ThemeSheet, SkipsTheSettingsOfAnUnknownPart)
{
    const ThemeSheet sheet = parse(u"Page\n# Sidebar\n- color: red\n- width: 3\n- loose\n> Quote\n- color: blue");
    // The heading is reported once; the two settings and the loose bullet under it add nothing, so
    // one misspelt part does not flood the author with follow-up issues.
    ASSERT_EQ(sheet.issues.size(), 1u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(sheet.issues[0], (Issue{2, QStringLiteral("“Sidebar” isn't a part of a page")}));
    // The red must not fall back to the page, and "> Quote" ends the skipping.
    EXPECT_EQ(colorsOf(sheet), u"Quote=0");
}

TEST(ThemeSheet, ElementsByName)
{
    EXPECT_EQ(ThemeSheet::rawValue(Element::codeBlock), u"Code block");
    EXPECT_EQ(ThemeSheet::element(u"Heading 3"), Element::heading3);
    // This lookup wants the exact name, case included; elementNamed below is the lenient one that
    // works on a written line.
    EXPECT_EQ(ThemeSheet::element(u"heading 3"), std::nullopt);
    EXPECT_EQ(ThemeSheet::allElements().back(), Element::caption);
    // Holds only while no two elements share a name, so a new element needs a name of its own.
    for (Element element : ThemeSheet::allElements())
        EXPECT_EQ(ThemeSheet::element(ThemeSheet::rawValue(element)), element);

    struct Case {
        const char16_t* text;
        std::optional<Element> element;
    };
    // Markup is peeled off, then the whole remaining text must be a name, ignoring case and the
    // width or kind of spaces. Markers may nest, as in "- 1. List", and links shrink to their
    // text, so "[Li](x)[nk](y)" reads "Link". "1.List" lacks the space that makes a list marker,
    // and "Pages" is more than a name.
    const Case cases[] = {
        {u"> Quote", Element::quote},
        {u">>  > quote", Element::quote},
        {u"1. List", Element::list},
        {u"12) list", Element::list},
        {u"- 1. List", Element::list},
        {u"**Bold**", Element::bold},
        {u"__Bold__", Element::bold},
        {u"~~Strikethrough~~", Element::strikethrough},
        {u"[Link](#)", Element::link},
        {u"[Li](x)[nk](y)", Element::link},
        {u"`Code`", Element::code},
        {u"$$Maths$$", Element::maths},
        {u"| Table |", Element::table},
        {u"code  BLOCK", Element::codeBlock},
        {u"Heading\u00A01", Element::heading1},
        {u"|---|", std::nullopt},
        {u"Heading 7", std::nullopt},
        {u"1.List", std::nullopt},
        {u"Pages", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elementNamed(QStringView(c.text)), c.element) << QString::fromUtf16(c.text).toStdString();
}

TEST(ThemeSheet, OneRolePerLine)
{
    const std::vector<Role> roles = lineRoles(u"---\n"
                                              u"title: T\n"
                                              u"---\n"
                                              u"# My Theme ##\n"
                                              u"- Font Family :  Georgia \n"
                                              u"- nothing\n"
                                              u"```\n"
                                              u"\n"
                                              u"// Code Block\n"
                                              u"// code block\n"
                                              u"\n"
                                              u"````\n"
                                              u"  Prose  \r\n"
                                              u"");
    // Fourteen lines give fourteen roles, so a role's index is its line's index. Keys are
    // lowercased with spaces turned to hyphens. Inside the fence a blank line is a note of one
    // space, unlike the empty note of a blank line outside. The first non-empty line there opens
    // the section, so the second "// code block" is a mere note. Four backticks close the fence of
    // three.
    const std::vector<Role> expected{
        {Role::FrontMatterLine{}},
        {Role::FrontMatterLine{}},
        {Role::FrontMatterLine{}},
        {Role::Opens{std::nullopt, QStringLiteral("My Theme")}},
        {Role::Setting{QStringLiteral("font-family"), QStringLiteral("Georgia")}},
        {Role::NotASetting{}},
        {Role::Note{QStringLiteral("```")}},
        {Role::Note{QStringLiteral(" ")}},
        {Role::Opens{Element::codeBlock, QStringLiteral("// Code Block")}},
        {Role::Note{QStringLiteral("// code block")}},
        {Role::Note{QStringLiteral(" ")}},
        {Role::Note{}},
        {Role::Note{QStringLiteral("Prose")}},
        {Role::Note{}},
    };
    EXPECT_EQ(roles, expected);
    // Even an empty page has one line and so one role.
    EXPECT_EQ(lineRoles(u"").size(), 1u);
    // The final line feed starts one more, empty line: "a", "", "b", "".
    EXPECT_EQ(themeLines(u"a\n\nb\n").size(), 4);
}

// Inputs that a backtracking reading of the line patterns would take
// quadratic time over; they must read in one pass.
TEST(ThemeSheet, HostileLinesReadQuickly)
{
    // No time is asserted. At 200000 repeats a line has at least 400000 characters, so quadratic
    // work would show as a test that hardly ends.
    constexpr int count = 200000;
    const QString lines[] = {
        QStringLiteral("](").repeated(count),
        QStringLiteral("# ") + QStringLiteral(" \t").repeated(count) + u'x',
        QStringLiteral("> ").repeated(count),
        QStringLiteral("1. ").repeated(count),
        QStringLiteral("- ") + QStringLiteral("a:").repeated(count),
        QStringLiteral("light-dark(").repeated(count),
    };
    for (const QString& line : lines) {
        const ThemeSheet sheet = parseThemeSheet(line + u'\n' + line);
        // Each line stands on the page twice and may raise one issue at most, hence the limit of
        // two.
        EXPECT_LE(sheet.issues.size(), 2u);
    }
    // In the loop "light-dark(" has no bullet and is prose; here it is the value of a colour
    // setting, so the unclosed nesting reaches the value parser and must end in a single issue.
    const ThemeSheet sheet =
        parseThemeSheet(QStringLiteral("Page\n- color: ") + QStringLiteral("light-dark(").repeated(count));
    EXPECT_EQ(sheet.issues.size(), 1u);
}
