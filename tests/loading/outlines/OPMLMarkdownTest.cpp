/*
 * Checks the Markdown written for titles and for outline trees, character by character, since a
 * missing escape or blank line changes how the page renders. Outline cases go through the real
 * OPML parser first, so entities in the test bodies are already decoded when the Markdown writer
 * sees them. The title cases call plainTitle directly and cover the escaping and link handling
 * that labels show again in the outline cases.
 */
#include "Verrin/loading/outlines/OPML.h"
#include "Verrin/loading/outlines/OPMLMarkdown.h"
#include "Verrin/loading/pages/PlainTitle.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

QString markdownOf(const QByteArray& body, const char* title = nullptr)
{
    const OPML::Document document = OPML::parse("<opml><body>" + body + "</body></opml>");
    // EXPECT rather than ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns QString.
    EXPECT_TRUE(document.complete) << body.constData();
    // Without a title the page starts directly with the outlines, with no "# " line.
    return opmlMarkdown(title ? std::optional(QString::fromUtf8(title)) : std::nullopt, document.outlines);
}

}  // namespace

TEST(PlainTitle, MakesOneLineOfLiteralText)
{
    struct Case {
        const char* text;
        TitleLinks links;
        const char* expected;
    };
    // Tags go but the text between them stays, even that of a script. With links kept, an inner
    // link adds its text to the open one and loses its address, and the first closing tag ends the
    // link. A ">" in an address becomes %3E, since it would otherwise end the <...> target.
    // Characters that Markdown would read as syntax are escaped, such as the dot in "1." that
    // would start a list.
    const Case cases[] = {
        {"1. Intro", TitleLinks::drop, "1\\. Intro"},
        {"<b>Bold</b> [x]", TitleLinks::drop, "Bold &#91;x\\]"},
        {"Tom &amp; Jerry", TitleLinks::drop, "Tom &amp; Jerry"},
        {"  # Not\n\ta   heading  ", TitleLinks::drop, "\\# Not a heading"},
        {"see <a href='/p'>this</a> page", TitleLinks::keep, "see [this](</p>) page"},
        {"see <a href='/p'>this</a> page", TitleLinks::drop, "see this page"},
        {"<a href='/p'>open <a href='/q'>inner</a> end</a>", TitleLinks::keep, "[open inner](</p>) end"},
        {"<a name='x'>no href</a> <a href='/p>'>left open", TitleLinks::keep, "no href [left open](</p%3E>)"},
        {"<script>x</script> *star* <!-- note --> <img src=x onerror=y>", TitleLinks::keep, "x \\*star\\*"},
        {"a `b` | c $d$ ~e~ _f_ \\g", TitleLinks::drop, "a \\`b\\` \\| c \\$d\\$ \\~e\\~ \\_f\\_ \\\\g"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainTitle(QString::fromUtf8(c.text), c.links), QString::fromUtf8(c.expected)) << c.text;
}

TEST(PlainTitle, CutsLongTextBeforeConverting)
{
    // The emoji takes two QChars, so the bound falls between its surrogates when counted in
    // QChars. The pair must stay whole, which makes the result maxPlainTitleLength + 1 QChars
    // long, and the tag after it is cut away.
    const QString long_ = QString(maxPlainTitleLength - 1, u'a') + QStringLiteral("😀<b>tail");
    EXPECT_EQ(plainTitle(long_, TitleLinks::drop), QString(maxPlainTitleLength - 1, u'a') + QStringLiteral("😀"));
}

TEST(OPMLMarkdown, WritesHeadingsSectionsAndLists)
{
    const QString page = markdownOf(
        "<outline text=\"A site\" url=\"/a\"/>"
        "<outline text=\"Folder\"><outline text=\"B\" url=\"/b\"/><outline text=\"C\" description=\"about C\"/></outline>",
        "Links");
    // A top-level outline with children becomes a section; one without becomes a list item. The
    // blank line between them ends the list before the heading.
    EXPECT_EQ(page, QStringLiteral("# Links\n\n- [A site](</a>)\n\n## Folder\n\n- [B](</b>)\n- C — about C\n\n"));
}

TEST(OPMLMarkdown, FollowsTheOutlineRules)
{
    struct Case {
        const char* name;
        QByteArray body;
        const char* expected;
    };
    // isComment must be exactly "true", and then hides the children too. A link without a label
    // shows its address, and a label inside a link loses its own links, as links cannot nest.
    // Levels below a section indent by two spaces. An empty leaf writes no item, but an empty
    // parent keeps a bare "- " for its children to nest under. An empty description still writes
    // its empty paragraph, hence the four line breaks after "[s]".
    const Case cases[] = {
        {"comment with children", "<outline isComment=\"true\" text=\"x\"><outline text=\"y\"/></outline>"
                                  "<outline isComment=\"TRUE\" text=\"shown\"/>", "- shown\n"},
        {"link without label", "<outline url=\"/x[1]\"/>", "- [/x&#91;1\\]](</x[1]>)\n"},
        {"link with linked label", "<outline text=\"see &lt;a href='/p'>this&lt;/a> page\" url=\"/q\"/>",
         "- [see this page](</q>)\n"},
        {"three levels", "<outline text=\"s\"><outline text=\"a\"><outline text=\"b\"><outline text=\"c\"/>"
                         "</outline></outline></outline>", "## s\n\n- a\n  - b\n    - c\n\n"},
        {"empty leaf and empty parent", "<outline/><outline text=\"s\"><outline><outline text=\"c\"/></outline>"
                                        "<outline/></outline>", "\n## s\n\n- \n  - c\n\n"},
        {"section description, even empty", "<outline text=\"s\" htmlUrl=\"/s\" description=\"\"><outline text=\"c\"/>"
                                             "</outline><outline text=\"after\"/>", "## [s](</s>)\n\n\n\n- c\n\n- after\n"},
        {"hostile labels", "<outline text=\"# [x](javascript:y) &lt;img src=x onerror=z>\"/>"
                           "<outline url=\"a&lt;b>c\"/>",
         "- \\# &#91;x\\](javascript:y)\n- [a\\<b>c](<a%3Cb%3Ec>)\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markdownOf(c.body), QString::fromUtf8(c.expected)) << c.name;
}
