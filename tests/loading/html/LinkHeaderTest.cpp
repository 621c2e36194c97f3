/*
 * Checks how an HTTP Link header is split into entries and how the values inside it are read. The
 * whole header, a single element, rel tokens, media types and extended parameter values each get
 * tests of their own, so a failure points at one step. Malformed input must come back as an empty
 * list, nullopt or a bare value.
 */
#include "Verrin/loading/html/LinkHeader.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::text;

}  // namespace

TEST(LinkHeaderEntries, SplitsAtCommasBeforeTargets)
{
    // Four commas, three entries: a comma splits only when "<" follows it after optional spaces.
    // The comma in "x, y" therefore stays in the title, and "no target" stays in the tail of the
    // second entry.
    const auto entries = linkHeaderEntries(
        text(R"(</a>; rel="alternate"; title="x, y",  <https://b.test/c>;REL=feed;rel=other, no target, <d>)"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].target, u"/a");
    EXPECT_EQ(entries[0].parameter(QStringLiteral("title")), text("x, y"));
    EXPECT_EQ(entries[1].target, u"https://b.test/c");
    EXPECT_EQ(entries[1].parameter(QStringLiteral("rel")), text("feed"));  // the first of a name wins
    // "no target" is no piece of its own: no "<" follows its comma.
    EXPECT_EQ(entries[2].target, u"d");

    EXPECT_TRUE(linkHeaderEntries(std::nullopt).empty());
    EXPECT_TRUE(linkHeaderEntries(QString()).empty());
    // The comma here is followed by "<", but without a closing ">" there is still no target.
    EXPECT_TRUE(linkHeaderEntries(text("nothing here, <unclosed")).empty());
}

TEST(LinkHeaderEntry, ReadsParametersAndPassesOverTheRest)
{
    struct Case {
        const char* element;
        const char* name;
        // nullopt means the parameter is not found; "" means it is present with an empty value, as
        // in "title=".
        std::optional<const char*> value;
    };
    const Case cases[] = {
        {"<x>; rel = alternate", "rel", "alternate"},
        {"<x>; type=\"text/markdown; charset=utf-8\"", "type", "text/markdown; charset=utf-8"},
        {"<x>; title=", "title", ""},
        {"<x>; junk; rel=next", "rel", "next"},
        {"<x>; title=\"open", "title", "\"open"},  // no closing quote: a bare value
        {"<x>; title*=UTF-8''a%20b", "title*", "UTF-8''a%20b"},
        {"<x> rel=next", "rel", std::nullopt},    // no ";"
        {"<x>; =v", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto entry = linkHeaderEntry(text(c.element));
        // An assertion, not an expectation, because the next lines dereference the optional.
        ASSERT_TRUE(entry) << c.element;
        EXPECT_EQ(entry->target, u"x");
        const auto value = entry->parameter(text(c.name));
        EXPECT_EQ(value, c.value ? std::optional(text(*c.value)) : std::nullopt) << c.element;
    }
    // Without a leading "<" and a closing ">" there is no entry at all, whatever parameters
    // follow.
    EXPECT_FALSE(linkHeaderEntry(u"x; rel=a"));
    EXPECT_FALSE(linkHeaderEntry(u"<x; rel=a"));
}

TEST(LinkHeaderEntries, StayLinearOnHostileHeaders)
{
    // Many unclosed quotes and commas without targets.
    QString header = QStringLiteral("<a>");
    // Neither the quotes nor the commas may trigger a scan to the end of the header, or 200,000
    // rounds would cost quadratic time.
    for (int i = 0; i < 200000; ++i)
        header += QStringLiteral(";t=\",");
    const auto entries = linkHeaderEntries(header);
    ASSERT_EQ(entries.size(), 1u);
    // The one name in the header is "t", and repeats of a name are dropped.
    EXPECT_EQ(entries[0].parameters.size(), 1);
}

TEST(RelTokens, AreLowerCaseAndSplitAtWhiteSpace)
{
    EXPECT_EQ(relTokens(text(" Alternate  FEED\t")), (std::vector<QString>{text("alternate"), text("feed")}));
    EXPECT_TRUE(relTokens(std::nullopt).empty());
    EXPECT_TRUE(relTokens(text("  ")).empty());
}

TEST(MediaType, IsTheLowerCaseFirstPiece)
{
    EXPECT_EQ(mediaType(text("Application/RSS+XML; charset=UTF-8")), text("application/rss+xml"));
    EXPECT_EQ(mediaType(text(";;")), std::nullopt);
    // Empty pieces are skipped before trimming: " " is a piece and trims to an empty type, while
    // in ";text/html" the empty piece is passed over.
    EXPECT_EQ(mediaType(text(" ;charset=utf-8")), QString());
    EXPECT_EQ(mediaType(text(";text/html")), text("text/html"));
    EXPECT_EQ(mediaType(std::nullopt), std::nullopt);
}

TEST(DecodeExtValue, DecodesTheTwoCharacterSets)
{
    struct Case {
        const char* value;
        std::optional<const char*> expected;
    };
    // The form is charset'language'value, cut at the first two quotes. %C3%A9 is "é" in UTF-8; a
    // lone %E9 is "é" in ISO-8859-1 but invalid UTF-8, so it yields nullopt rather than a
    // replacement character. A "%" without two hex digits rejects the whole value.
    const Case cases[] = {
        {"UTF-8''caf%C3%A9", "café"},
        {"utf-8'en'a%20b", "a b"},
        {"iso-8859-1''%E9", "é"},
        {"utf-8''%E9", std::nullopt},         // not UTF-8
        {"utf-8''it's", "it's"},              // the third piece keeps further quotes
        {"utf-8'a", std::nullopt},
        {"plain", std::nullopt},
        {"utf-8''100%", std::nullopt},
        {"utf-8''50%2", std::nullopt},
        {"utf-8''%zz", std::nullopt},
        {"windows-1252''x", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeExtValue(text(c.value));
        EXPECT_EQ(decoded, c.expected ? std::optional(text(*c.expected)) : std::nullopt) << c.value;
    }
}
