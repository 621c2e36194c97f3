/*
 * Checks how a Markdown page is split into front matter, body and final line feeds for an editor,
 * and how formulas in the body are disguised as code there. The split cases rebuild the page
 * through joined, which sets an edited body between the stored head and tail. The table cases hold
 * encoded and decoded to being exact inverses, then repeat the round trip through a whole
 * RichSource.
 */
#include "Verrin/rendering/RichSource.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

// U+2060 is invisible and has no width. Set right after the opening backticks, it is what tells a
// disguised formula from real code: `$x$` without it has to come through decoded untouched.
const QString joiner = QString(QChar(0x2060));
// A private-use character that stands for a line feed inside an inline formula, so that the code
// span stays on one line. Fenced display formulas keep their real line feeds.
const QString lineFeedMark = QString(QChar(0xE000));

TEST(RichSource, SplitsTheFrontMatterAndTheFinalLineFeedsAside)
{
    // The blank line after the closing dashes belongs to the head, and all three line feeds at the
    // end to the tail, which leaves only "Text" as the body.
    const QString page = u"---\ntitle: Notes\n---\n\nText\n\n\n"_qs;
    const RichSource source(page);
    EXPECT_EQ(source.head, u"---\ntitle: Notes\n---\n\n"_qs);
    EXPECT_EQ(source.body, u"Text"_qs);
    EXPECT_EQ(source.tail, u"\n\n\n"_qs);
    EXPECT_EQ(source.joined(source.body), page);
    // Whatever line feeds the editor leaves at the end, the page keeps its own.
    EXPECT_EQ(source.joined(u"Text\n\n\n\n\n"_qs), page);
    EXPECT_EQ(source.joined(u"Other"_qs), u"---\ntitle: Notes\n---\n\nOther\n\n\n"_qs);

    // With no front matter and no final line feed, both outer parts are empty.
    const RichSource bare(u"Just text"_qs);
    EXPECT_EQ(bare.head, QString());
    EXPECT_EQ(bare.tail, QString());
    EXPECT_EQ(bare.body, u"Just text"_qs);

    // A front matter block left open is no front matter: the editor sees it.
    const RichSource open(u"---\ntitle: Open\n\nBody\n"_qs);
    EXPECT_EQ(open.head, QString());
    EXPECT_EQ(open.body, u"---\ntitle: Open\n\nBody"_qs);
}

// Each body as the editor gets it, and back unchanged.
TEST(RichSource, DisguisesFormulasAsCodeAndTakesTheDisguiseOff)
{
    // The backtick run around a formula is longer than the longest run inside it: $a``b$ holds
    // two, so it is wrapped in three. Where body and encoded are equal, the dollars are no formula
    // and must be left alone.
    const struct {
        const char* name;
        QString body;
        QString encoded;
    } cases[] = {
        {"inline formula", u"The area is $\\pi r^2$ here."_qs, u"The area is `"_qs + joiner + u"$\\pi r^2$` here."_qs},
        {"display formula alone", u"$$\nx^2\n$$"_qs, u"```"_qs + joiner + u"math\n$$\nx^2\n$$\n```"_qs},
        {"bracketed display", u"\\[ a \\]"_qs, u"```"_qs + joiner + u"math\n\\[ a \\]\n```"_qs},
        {"parenthesised inline", u"so \\(a\\) is"_qs, u"so `"_qs + joiner + u"\\(a\\)` is"_qs},
        {"formula with two backticks", u"see $a``b$"_qs, u"see ```"_qs + joiner + u"$a``b$```"_qs},
        {"formula ending in a backtick", u"see $a`$"_qs, u"see ``"_qs + joiner + u"$a`$``"_qs},
        {"formula over two lines", u"one $a\nb$ two"_qs, u"one `"_qs + joiner + u"$a"_qs + lineFeedMark + u"b$` two"_qs},
        {"display formula in a sentence", u"Then $$x$$ follows."_qs, u"Then `"_qs + joiner + u"$$x$$` follows."_qs},
        {"formula in a heading", u"# On $x$"_qs, u"# On `"_qs + joiner + u"$x$`"_qs},
        {"two prices", u"It costs $5 or $6 now."_qs, u"It costs $5 or $6 now."_qs},
        {"dollar in code", u"Use `$x$` here."_qs, u"Use `$x$` here."_qs},
        {"escaped dollar", u"A \\$x$ sign."_qs, u"A \\$x$ sign."_qs},
        {"dollar between letters", u"a$b$c"_qs, u"a$b$c"_qs},
        {"three dollars", u"$$$x$$$"_qs, u"$$$x$$$"_qs},
        {"fenced code", u"```\n$x$\n```"_qs, u"```\n$x$\n```"_qs},
        {"indented code", u"    $x$\n\ntext"_qs, u"    $x$\n\ntext"_qs},
        {"code spans around a formula", u"`a` then $x$ and ``b`` end"_qs, u"`a` then `"_qs + joiner + u"$x$` and ``b`` end"_qs},
        {"indented continuation is paragraph", u"para\n    $x$"_qs, u"para\n    `"_qs + joiner + u"$x$`"_qs},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RichSource::encoded(test.body), test.encoded);
        EXPECT_EQ(RichSource::decoded(test.encoded), test.body);
        // The added line feed goes to the tail, so this also shows that joined puts it back after
        // undoing the disguise.
        const RichSource source(test.body + u"\n"_qs);
        EXPECT_EQ(source.joined(source.body), test.body + u"\n"_qs);
    }
}

TEST(RichSource, KeepsAnUnclosedDisguisedBlockAsItIs)
{
    // The fence carries the joiner but is never closed, so there is no complete disguise to take
    // off.
    const QString body = u"```"_qs + joiner + u"math\n$$x$$"_qs;
    EXPECT_EQ(RichSource::decoded(body), body);
}

}  // namespace
}  // namespace verrin
