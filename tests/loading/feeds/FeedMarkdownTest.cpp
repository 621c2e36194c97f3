/*
 * These tests cover reading feed dates and writing feeds out as Markdown. Date text is either
 * parsed to a moment, compared in UTC, or shown as escaped text when it can't be read. The
 * Markdown tests build posts by hand, without the parser, and compare the whole output, so blank
 * lines, rules and escapes all count.
 */
#include "Verrin/loading/feeds/FeedDates.h"
#include "Verrin/loading/feeds/FeedMarkdown.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// The nullopt before the HTML is the post's Markdown, so a test that wants Markdown sets it
// afterwards.
Feed::Post post(const char* title, std::optional<QString> link, std::optional<QString> permalink, const char* date,
                const char* html)
{
    return Feed::Post{QString::fromUtf8(title), std::move(link), std::move(permalink), QString::fromUtf8(date),
                      std::nullopt, QString::fromUtf8(html)};
}

// value() throws when there is no text to show, so a blank date must be tested without this
// helper.
QString dateText(const char* date)
{
    return Feed::feedDateText(QString::fromUtf8(date)).value();
}

}  // namespace

TEST(FeedDates, ReadsISO8601ThenTheRFC822Forms)
{
    struct Case {
        const char* text;
        const char* utc;  // ISO 8601 in UTC, or nullptr when the text does not read
    };
    // Offsets are subtracted to reach UTC: 18:30:02-0430 becomes 23:00:02, and 04:00 PDT, seven
    // hours behind, becomes 11:00. Seconds may be absent in the RFC 822 form. An ISO date needs
    // both a time and a zone, so neither a bare date nor a time without an offset reads.
    const Case cases[] = {
        {"2003-12-13T18:30:02Z", "2003-12-13T18:30:02Z"},
        {" 2003-12-13T18:30:02+01:00\n", "2003-12-13T17:30:02Z"},
        {"2003-12-13T18:30:02-0430", "2003-12-13T23:00:02Z"},
        {"2003-12-13T18:30:02.25Z", "2003-12-13T18:30:02Z"},
        {"Tue, 10 Jun 2003 04:00:00 +0200", "2003-06-10T02:00:00Z"},
        {"Tue, 10 Jun 2003 04:00 -0000", "2003-06-10T04:00:00Z"},
        {"10 Jun 2003 04:00:00 +0000", "2003-06-10T04:00:00Z"},
        {"Tue, 10 Jun 2003 04:00:00 GMT", "2003-06-10T04:00:00Z"},
        {"Tue, 10 Jun 2003 04:00:00 PDT", "2003-06-10T11:00:00Z"},
        {"2003-12-13", nullptr},
        {"2003-13-13T18:30:02Z", nullptr},
        {"2003-12-13T18:30:02", nullptr},
        {"yesterday", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> date = Feed::feedDate(QString::fromUtf8(c.text));
        if (!c.utc) {
            EXPECT_FALSE(date) << c.text;
            continue;
        }
        ASSERT_TRUE(date) << c.text;
        // Qt::ISODate prints whole seconds, which is why the .25 in one row is missing from its
        // expected text.
        EXPECT_EQ(date->toUTC().toString(Qt::ISODate), QString::fromUtf8(c.utc)) << c.text;
    }
}

TEST(FeedDates, ShowsUnreadableDatesOnOneLineEscaped)
{
    EXPECT_EQ(dateText(" some *day*\n  next\tweek "), QStringLiteral("some \\*day\\* next week"));
    // A date of nothing but whitespace gives no text at all, so no empty date line has to be
    // written.
    EXPECT_FALSE(Feed::feedDateText(u" \n "));
    const QString shown = dateText("2003-12-13T18:30:02Z");
    EXPECT_TRUE(shown.contains(QStringLiteral("2003"))) << qPrintable(shown);
    EXPECT_FALSE(shown.contains(u'T')) << qPrintable(shown);
}

TEST(FeedMarkdown, WritesTheFeedPage)
{
    Feed::Contents contents;
    contents.title = QStringLiteral("My *Blog* <b>[x]</b>");
    contents.subtitle = QStringLiteral("<p>About <em>it</em></p>");
    contents.posts = {
        post("# One", QStringLiteral("/1"), QStringLiteral("https://p/1"), "never", "<p>Body</p>"),
        post("Two", std::nullopt, QStringLiteral("https://p/2"), "", ""),
        post("", std::nullopt, std::nullopt, "soon", "<script>x</script>"),
    };
    contents.posts[1].markdown = QStringLiteral("\n  **Own** Markdown\n");
    // The first post's heading takes its link and its date takes the permalink. The second has no
    // link, so the heading falls back to the permalink, and its own Markdown is trimmed. The third
    // has no title and so no heading, and its script leaves no body. Tags in the feed title are
    // dropped, while characters special to Markdown are escaped.
    EXPECT_EQ(Feed::feedMarkdown(contents),
              QStringLiteral("# My \\*Blog\\* &#91;x\\]\n\n"
                             "About *it*\n\n"
                             "---\n\n### [\\# One](</1>)\n\n*[never](<https://p/1>)*\n\nBody\n\n"
                             "---\n\n### [Two](<https://p/2>)\n\n**Own** Markdown\n\n"
                             "---\n\n*soon*\n\n"));
}

TEST(FeedMarkdown, StartsWithTheFirstPostWithoutTitleOrSubtitle)
{
    Feed::Contents contents;
    contents.posts = {post("A", QStringLiteral("a<b>"), std::nullopt, "", "")};
    // With no title or subtitle, no rule precedes the first post. Angle brackets in the address
    // become %3C and %3E, since raw ones would end the <...> destination early.
    EXPECT_EQ(Feed::feedMarkdown(contents), QStringLiteral("### [A](<a%3Cb%3E>)\n\n"));

    // A title that is only an image has no text but still counts as a title, so an empty heading
    // and the rule are written.
    contents.title = QStringLiteral("<img src=x>");
    EXPECT_EQ(Feed::feedMarkdown(contents), QStringLiteral("# \n\n---\n\n### [A](<a%3Cb%3E>)\n\n"));
}

TEST(FeedMarkdown, WritesTheSinglePostPageWithoutLinks)
{
    // The post has both a link and a permalink, yet neither shows on its own page, and its heading
    // moves up to level one.
    const Feed::Post one = post("One [1]", QStringLiteral("/1"), QStringLiteral("/p"), "when", "<p>a <b>b</b></p>");
    EXPECT_EQ(Feed::postMarkdown(one), QStringLiteral("# One &#91;1\\]\n\n*when*\n\na **b**\n\n"));
    EXPECT_EQ(Feed::postMarkdown(post("", std::nullopt, std::nullopt, "", "")), QString());
}
