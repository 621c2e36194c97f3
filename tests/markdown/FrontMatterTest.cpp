/*
 * Checks how a page is split into front matter fields and a body. A table of cases gives each page
 * with the fields and body it must yield; where no block is recognised, the fields are empty and
 * the body is the page itself, less a leading byte order mark. A separate test pins that the body
 * points into the caller's text.
 */
#include "markdown/FrontMatter.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

struct FrontMatterCase {
    const char* name;
    QString page;
    FrontMatter::Fields fields;
    // What follows the closing line and its terminator, with its own line endings left as they
    // were.
    QString body;
};

// Puts line feeds between the lines and none after the last, so a page whose last entry is "---"
// ends right at its closing line. A last entry of "" adds the final line feed.
QString page(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list.join(u'\n');
}

// A nested field is keyed by its parent and its own name with a dot between, as in "author.name";
// the parent has an entry of its own with an empty value.
FrontMatter::Fields fields(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    FrontMatter::Fields map;
    for (const auto& [key, value] : entries)
        map.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return map;
}

}  // namespace

TEST(FrontMatter, SplitsPages)
{
    // In "other indentation is ignored", b is indented by two spaces and becomes a.b, c by four
    // and is dropped, and d by two again and becomes a.d. In "nested fields", late is dropped
    // because top already has a value. Double quotes are removed and \" inside them is unescaped;
    // single quotes are removed but a backslash between them stays, and a quote without its
    // partner is kept as text.
    const FrontMatterCase cases[] = {
        {"dash block", page({"---", "title: Hello", "---", "# Body"}), fields({{"title", "Hello"}}), u"# Body"_qs},
        {"closed by dots", page({"---", "title: Hello", "...", "# Body"}), fields({{"title", "Hello"}}), u"# Body"_qs},
        {"plus block closed by dots is not closed", page({"+++", "title = Hello", "...", "x"}), {},
         page({"+++", "title = Hello", "...", "x"})},
        {"plus block", page({"+++", "title = \"Hello\"", "other: no", "+++", "x"}), fields({{"title", "Hello"}}),
         u"x"_qs},
        {"nested fields", page({"---", "author:", "  name: Ann", "  mail: none", "top: 1", "  late: x", "---", ""}),
         fields({{"author", ""}, {"author.name", "Ann"}, {"author.mail", "none"}, {"top", "1"}}), QString()},
        {"lists are not read", page({"---", "tags:", "  - a", "  - b", "---"}), fields({{"tags", ""}}), QString()},
        {"other indentation is ignored", page({"---", "a:", "  b: 1", "    c: 2", "  d: 3", "---"}),
         fields({{"a", ""}, {"a.b", "1"}, {"a.d", "3"}}), QString()},
        {"plus blocks do not nest", page({"+++", "a =", "  b = 1", "+++"}), fields({{"a", ""}}), QString()},
        {"quoting",
         page({"---", R"(a: "say \"hi\"")", "b: 'it'", "c: \"open", "d: \"", "e: 'x\\'y'", "---"}),
         fields({{"a", "say \"hi\""}, {"b", "it"}, {"c", "\"open"}, {"d", "\""}, {"e", "x\\'y"}}), QString()},
        {"trimming and keys", page({"---", "title:  spaced  ", ": value", "a key: v", "x: a: b", "---"}),
         fields({{"title", "spaced"}, {"a key", "v"}, {"x", "a: b"}}), QString()},
        {"later keys replace earlier ones", page({"---", "a: 1", "a: 2", "---"}), fields({{"a", "2"}}), QString()},
        {"unclosed block", page({"---", "title: Hello", "# Body"}), {}, page({"---", "title: Hello", "# Body"})},
        {"one line", u"---"_qs, {}, u"---"_qs},
        {"byte order mark", u"\uFEFF---\ntitle: x\n---\nbody"_qs, fields({{"title", "x"}}), u"body"_qs},
        {"byte order mark alone is dropped", u"\uFEFF# Hi\nthere"_qs, {}, u"# Hi\nthere"_qs},
        {"trailing spaces after the opener", page({"---  ", "a: 1", "--- ", "b"}), fields({{"a", "1"}}), u"b"_qs},
        {"leading space before the opener", page({" ---", "a: 1", "---"}), {}, page({" ---", "a: 1", "---"})},
        {"blank and comment lines", page({"---", "p:", "", "# note", "  c: 1", "---"}),
         fields({{"p", ""}, {"p.c", "1"}}), QString()},
        {"CR LF", u"---\r\ntitle: Hello\r\n---\r\nbody\r\n"_qs, fields({{"title", "Hello"}}), u"body\r\n"_qs},
        {"other line terminators", u"---\u2028a: 1\u0085---\u2029b"_qs, fields({{"a", "1"}}), u"b"_qs},
        {"no front matter", page({"# Title", "---"}), {}, page({"# Title", "---"})},
    };
    for (const FrontMatterCase& c : cases) {
        // The body is a view into c.page, so the page must outlive the split, as the array makes
        // sure.
        const FrontMatter::Split split = splitFrontMatter(c.page);
        EXPECT_EQ(split.fields, c.fields) << c.name;
        EXPECT_EQ(split.body.toString(), c.body) << c.name;
    }
}

TEST(FrontMatter, BodyIsAViewIntoTheText)
{
    const QString text = u"---\na: 1\n---\nrest"_qs;
    const FrontMatter::Split split = splitFrontMatter(text);
    // The three lines before the body take 4 + 5 + 4 = 13 characters with their line feeds.
    // Comparing addresses, not contents, shows that nothing was copied.
    EXPECT_EQ(split.body.data(), text.constData() + 13);
}
