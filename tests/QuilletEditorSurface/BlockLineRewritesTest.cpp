// The Markdown line rewrites of block commands, Return, Tab and Shift+Tab,
// with "|" standing for the caret marker.

#include "QuilletEditor/surface/BlockLineRewrites.h"

#include "QStringPrinting.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::BlockLineRewrites;

namespace {

// Feeds Markdown lines with a caret marker to the rewrite functions and compares the text they
// return, marker included, so each case also fixes where the caret ends up. Block commands take
// the whole text and find the line by its marker, whereas Return, Tab and Shift+Tab take a list of
// lines and an index. Commands and Return run from tables of cases, the Tab keys from direct
// calls. An empty optional means that the key or command is no block edit there.
const QChar marker = u'|';

struct CommandCase {
    const char* name;
    const char* markdown;
    BlockCommand command;
    const char* expected;
};

class BlockCommandRewrite : public testing::TestWithParam<CommandCase> {};

TEST_P(BlockCommandRewrite, RewritesOnlyTheCaretLine)
{
    const CommandCase& c = GetParam();
    // The result is the whole text, not just the caret line, so lines that must stay untouched are
    // compared too.
    EXPECT_EQ(rewriteCaretLine(QString::fromUtf8(c.markdown), c.command, marker), QString::fromUtf8(c.expected));
}

// The heading cases form a cycle: body, one hash, two, three, and back to body, with four hashes
// also going to body. Hashes without a space after them are text, so "##Tag" gains a heading mark
// in front. A list command on its own kind of item takes the mark off, and on the other kind swaps
// it, keeping the indent.
INSTANTIATE_TEST_SUITE_P(
    Commands, BlockCommandRewrite,
    testing::Values(CommandCase{"BulletOnEmptyLine", "|", BlockCommand::bulletList, "- |"},
                    CommandCase{"DeepestHeadingToBody", "#### Deep|", BlockCommand::cycleHeading, "Deep|"},
                    CommandCase{"HashesWithoutSpaceAreText", "##Tag|", BlockCommand::cycleHeading, "# ##Tag|"},
                    CommandCase{"BodyToHeading", "Body|", BlockCommand::cycleHeading, "# Body|"},
                    CommandCase{"HeadingOneToTwo", "# One|", BlockCommand::cycleHeading, "## One|"},
                    CommandCase{"HeadingThreeToBody", "### Three|", BlockCommand::cycleHeading, "Three|"},
                    CommandCase{"BulletToNumbered", "- item|", BlockCommand::numberedList, "1. item|"},
                    CommandCase{"NumberedToBullet", "3) item|", BlockCommand::bulletList, "- item|"},
                    CommandCase{"IndentedNumberedOff", "  1. item|", BlockCommand::numberedList, "  item|"},
                    CommandCase{"BulletOff", "- item|", BlockCommand::bulletList, "item|"},
                    CommandCase{"CodeBlockAroundFence", "```\nco|de\n```", BlockCommand::codeBlock, "```\n```\nco|de\n```\n```"},
                    CommandCase{"QuoteOn", "fi|rst\n\nsecond", BlockCommand::quote, "> fi|rst\n\nsecond"},
                    CommandCase{"QuoteOff", "> quoted|", BlockCommand::quote, "quoted|"}),
    test::ByCaseName());

TEST(BlockLineRewrites, WithoutAMarkerNothingIsRewritten)
{
    EXPECT_EQ(rewriteCaretLine(QStringLiteral("text"), BlockCommand::bulletList, marker), std::nullopt);
}

struct ReturnCase {
    const char* name;
    const char* markdown;
    const char* expected;  // empty: Return is no block edit
    // Cases that leave this out expect the typing attributes to be kept.
    Rewrite::Typing typing = Rewrite::Typing::kept;
};

class ReturnRewrite : public testing::TestWithParam<ReturnCase> {};

TEST_P(ReturnRewrite, SplitsItemsAndLeavesListsAndQuotes)
{
    const ReturnCase& c = GetParam();
    const QStringList lines = QString::fromUtf8(c.markdown).split(u'\n');
    qsizetype index = 0;
    // The marker is the only thing that ends this search, so each case's Markdown must contain it.
    while (!lines[index].contains(marker))
        ++index;
    const std::optional<Rewrite> rewrite = returnRewrite(lines, index, marker);
    // An empty expectation stands for no rewrite, so this table cannot express a rewrite that
    // leaves empty text.
    if (!*c.expected) {
        EXPECT_EQ(rewrite, std::nullopt);
        return;
    }
    // Stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(rewrite);
    EXPECT_EQ(rewrite->markdown, QString::fromUtf8(c.expected));
    EXPECT_EQ(rewrite->typing, c.typing);
}

// A split numbered item starts its new line with "1. " whatever the number before: "2. a|bc" gives
// "2. a" and "1. |bc". An empty item first moves out a level and leaves the list only at the top
// level. In a quote, Return puts a bare ">" between the lines, which makes the new one a paragraph
// of its own; on an empty quoted line it ends the quote and drops that separator.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReturnRewrite,
    testing::Values(ReturnCase{"SplitsAnItem", "- a|", "- a\n- |"},
                    ReturnCase{"SplitsANumberedItem", "2. a|bc", "2. a\n1. |bc"},
                    ReturnCase{"OutdentsAnEmptyNestedItem", "- a\n  - |", "- a\n- |"},
                    ReturnCase{"EndsTheListOnAnEmptyItem", "- a\n- |", "- a\n\n|", Rewrite::Typing::plain},
                    ReturnCase{"PlainTextIsNoBlockEdit", "plain|", ""},
                    ReturnCase{"HeadingIsNoBlockEdit", "# Heading|", ""},
                    ReturnCase{"ContinuesAQuote", "> some text|", "> some text\n>\n> |", Rewrite::Typing::fromPreceding},
                    ReturnCase{"EndsTheQuoteOnAnEmptyLine", "> some text\n>\n> |", "> some text\n\n|", Rewrite::Typing::plain},
                    ReturnCase{"SplitsAQuotedLine", "> one\n> |two", "> one\n> \n>\n> |two"}),
    test::ByCaseName());

TEST(BlockLineRewrites, TabNestsAnItemUnderThePreviousItemsContent)
{
    const QStringList lines{QStringLiteral("- a"), QStringLiteral("- b")};
    // The indent is the width of the previous item's mark: two for "- " here, four for "10. "
    // below.
    EXPECT_EQ(indentLine(lines, 1), (QStringList{QStringLiteral("- a"), QStringLiteral("  - b")}));
    // The first line has no item before it to nest under.
    EXPECT_EQ(indentLine(lines, 0), std::nullopt);
    EXPECT_EQ(indentLine({QStringLiteral("10. a"), QStringLiteral("- b")}, 1),
              (QStringList{QStringLiteral("10. a"), QStringLiteral("    - b")}));
    // The line already stands at the previous item's content, and a second Tab must not push it
    // deeper.
    EXPECT_EQ(indentLine({QStringLiteral("- a"), QStringLiteral("  - b")}, 1), std::nullopt);
    // A paragraph before the line is no item, so there is nothing to nest under.
    EXPECT_EQ(indentLine({QStringLiteral("para"), QStringLiteral("- b")}, 1), std::nullopt);
}

TEST(BlockLineRewrites, ShiftTabOutdentsThenUnlists)
{
    // A nested item only loses its indent and stays an item; the mark goes when Shift+Tab meets an
    // item at the top level.
    const std::optional<Rewrite> outdented = outdentOrUnlist({QStringLiteral("- a"), QStringLiteral("  - b")}, 1);
    ASSERT_TRUE(outdented);
    EXPECT_EQ(outdented->markdown, QStringLiteral("- a\n- b"));
    const std::optional<Rewrite> unlisted = outdentOrUnlist({QStringLiteral("- a")}, 0);
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->markdown, QStringLiteral("a"));
    // Outside the list, typing starts again with plain attributes, as it does when Return ends a
    // list.
    EXPECT_EQ(unlisted->typing, Rewrite::Typing::plain);
    EXPECT_EQ(outdentOrUnlist({QStringLiteral("plain")}, 0), std::nullopt);
}

}  // namespace
