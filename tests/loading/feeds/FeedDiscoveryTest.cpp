/*
 * These tests cover how feeds are found for a page, using small pieces of header and markup and
 * made-up addresses. Declared links come from alternateLinks, which reads a Link header and a
 * page's head; guesses come from guessFeeds, which reads generator names, a canonical link and the
 * page's host. The pageFeeds tests cover the two together, with guesses used when nothing is
 * declared, while knownFeedURL works from an address alone. The helpers turn results into lists of
 * strings, so a comparison checks order as well as content.
 */
#include "Verrin/loading/feeds/FeedDiscovery.h"
#include "tests/support/Addresses.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::text;
using verrin::test::address;

QStringList addresses(const QList<PageFeed>& feeds)
{
    QStringList list;
    for (const PageFeed& feed : feeds)
        list << feed.url.toString();
    return list;
}

QStringList addresses(const QList<URL>& urls)
{
    QStringList list;
    for (const URL& url : urls)
        list << url.toString();
    return list;
}

// The fragment lands inside the head of a full document with an empty body, so link and meta tags
// count as head content.
QString head(const char* inner) { return text("<html><head>") + text(inner) + text("</head><body></body></html>"); }

}  // namespace

// Relative addresses resolve against the page: rss.xml under /blog/post becomes /blog/rss.xml.
// After the header's feed come Atom, the two RSS links in document order, then the rel=feed link
// that has no type. An alternate link without a type, one typed text/html and a javascript address
// are left out. The markup names /feed.json again with another type, and the address still appears
// once.
TEST(AlternateLinks, OrdersHeaderFirstThenByFormat)
{
    const URL base = address("https://a.test/blog/post");
    // The Atom link checks several rules at once: an unquoted rel, a type in mixed case with a
    // charset parameter, and an &amp; that must become a plain & in the address.
    const auto feeds = alternateLinks(
        text(R"(</feed.json>; rel="alternate"; type="application/feed+json")"),
        head(R"x(<link rel="alternate" type="application/rss+xml" href="rss.xml">
                <link rel=alternate type="Application/Atom+XML; charset=utf-8" href="/atom?a=1&amp;b=2" title=" Atom  feed ">
                <link rel="alternate" type="application/rss+xml" href="/second.rss">
                <link rel="alternate" href="/untyped">
                <link rel="feed" href="/typeless-feed">
                <link rel="alternate" type="text/html" href="/page.html">
                <link rel="alternate" type="application/rss+xml" href="javascript:alert(1)">
                <link rel="alternate" type="application/rss+xml" href="/feed.json">)x"),
        base);
    EXPECT_EQ(addresses(feeds),
              (QStringList{text("https://a.test/feed.json"), text("https://a.test/atom?a=1&b=2"),
                           text("https://a.test/blog/rss.xml"), text("https://a.test/second.rss"),
                           text("https://a.test/typeless-feed")}));
    // ASSERT ends the test here on a wrong count, so the indexing below can't run past the end of
    // the list.
    ASSERT_EQ(feeds.size(), 5);
    // Outer spaces are trimmed and the inner double space shrinks to one.
    EXPECT_EQ(feeds[1].title, text("Atom feed"));
    EXPECT_FALSE(feeds[0].title);
    EXPECT_FALSE(feeds[0].guess);
}

// A title* parameter carries a charset and percent-encoded bytes. When it decodes it beats the
// plain title, even though it stands beside it in the same header.
TEST(AlternateLinks, TakesDecodedExtendedTitlesAndStopsAtTen)
{
    const URL base = address("https://a.test/");
    struct Case {
        const char* header;
        std::optional<const char*> title;
    };
    // In the first row the bytes C3 A9 decode as UTF-8 to é. The second names a charset that isn't
    // accepted and the third ends in a cut-off escape, so both fall back to the plain title. A
    // title of nothing but spaces gives no title rather than an empty one.
    const Case cases[] = {
        {R"(</f>; rel=alternate; type=application/rss+xml; title*=UTF-8''caf%C3%A9; title="plain")", "café"},
        {R"(</f>; rel=alternate; type=application/rss+xml; title*=koi8-r''x; title="plain")", "plain"},
        {R"(</f>; rel=alternate; type=application/rss+xml; title*=utf-8''x%4; title="plain")", "plain"},
        {R"(</f>; rel=alternate; type=application/rss+xml; title="  ")", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto feeds = alternateLinks(text(c.header), QString(), base);
        ASSERT_EQ(feeds.size(), 1) << c.header;
        EXPECT_EQ(feeds[0].title, c.title ? std::optional(text(*c.title)) : std::nullopt) << c.header;
    }

    QString links;
    // Twelve links, /f0 to /f11, exceed the limit of ten. The last one kept is /f9, so the first
    // ten in document order stay.
    for (int i = 0; i < 12; ++i)
        links += QStringLiteral("<link rel=alternate type=application/atom+xml href=/f%1>").arg(i);
    // No html or head tag surrounds these links, and they must still count as head content.
    const auto feeds = alternateLinks(std::nullopt, links, base);
    ASSERT_EQ(feeds.size(), 10);
    EXPECT_EQ(feeds.back().url.toString(), text("https://a.test/f9"));
}

// The first link is inside a comment and so is not an element at all; the second is a real
// element, but in the body. Neither may become a feed.
TEST(AlternateLinks, IgnoresLinksInCommentsAndTheBody)
{
    const auto feeds = alternateLinks(
        std::nullopt,
        text("<head><!-- <link rel=alternate type=application/rss+xml href=/old> --></head>"
             "<body><link rel=alternate type=application/rss+xml href=/injected></body>"),
        address("https://a.test/"));
    EXPECT_TRUE(feeds.isEmpty());
}

TEST(GuessFeeds, FollowsGeneratorsAndPlatforms)
{
    struct Case {
        const char* page;
        const char* html;
        // Three outcomes differ here: nullopt means no guess can be made, an empty list means the
        // site is recognized but offers no feed, and a filled list gives the candidates in order.
        std::optional<QStringList> expected;
    };
    // Generator names match in any case and with a version after them, and the page's port is
    // kept. "Ghost, built on Hugo" gives Ghost's path, and a generator tag without content is
    // passed over for the next. The threads.net host outweighs a Mastodon generator. A Mastodon
    // profile gets .rss after its path, without the trailing slash, unless the page links an icon.
    // A canonical link can name the platform when the page's own host doesn't. A file address gets
    // no guess despite its generator.
    const Case cases[] = {
        {"https://a.test/x", R"(<meta name="Generator" content="WordPress 6.4">)", QStringList{text("https://a.test/feed/")}},
        {"https://a.test:8443/x", R"(<meta name=generator content="Hugo 0.120">)", QStringList{text("https://a.test:8443/index.xml")}},
        {"https://a.test/x", R"(<meta name=generator content="Ghost, built on Hugo">)", QStringList{text("https://a.test/rss/")}},
        {"https://a.test/x", R"(<meta name=generator><meta name=generator content=jekyll><meta name=generator content=hugo>)",
         QStringList{text("https://a.test/feed.xml")}},
        {"https://me.bearblog.dev/post", "", QStringList{text("https://me.bearblog.dev/feed/")}},
        {"https://www.threads.net/@me", R"(<meta name=generator content=mastodon>)", QStringList{}},
        {"https://a.test/x", "", std::nullopt},
        {"https://social.test/@alice", R"(<meta name=generator content="Mastodon">)", QStringList{text("https://social.test/@alice.rss")}},
        {"https://social.test/@alice/", R"(<meta name=generator content="MASTODON">)", QStringList{text("https://social.test/@alice.rss")}},
        {"https://social.test/@alice", R"(<meta name=generator content=mastodon><link rel=icon href=/i.png>)", std::nullopt},
        {"https://social.test/@alice", R"(<meta name=generator content=mastodon><link rel=apple-touch-icon-precomposed href=/i.png>)", std::nullopt},
        {"https://social.test/@alice/posts", R"(<meta name=generator content=mastodon>)", std::nullopt},
        {"https://x.test/post", R"(<link rel=canonical href="https://paragraph.com/@writer/post">)",
         QStringList{text("https://paragraph.com/@writer/rss"), text("https://api.paragraph.com/blogs/rss/@writer")}},
        {"https://blog.paragraph.xyz/@my_blog/post", "",
         QStringList{text("https://paragraph.com/@my_blog/rss"), text("https://api.paragraph.com/blogs/rss/@my_blog")}},
        {"file:///tmp/x.html", R"(<meta name=generator content=hugo>)", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto guess = guessFeeds(head(c.html), address(c.page));
        // With no list expected there is nothing to dereference, so the row ends here.
        if (!c.expected) {
            EXPECT_FALSE(guess) << c.page << " " << c.html;
            continue;
        }
        // The comparison below dereferences the optional, so an empty one must end the test first.
        ASSERT_TRUE(guess) << c.page << " " << c.html;
        EXPECT_EQ(addresses(*guess), *c.expected) << c.page << " " << c.html;
    }
}

TEST(PageFeeds, GuessesOnlyWithoutDeclaredFeeds)
{
    const URL page = address("https://a.test/post");
    // The generator alone would suggest /feed/, but the declared /rss is the sole result, so
    // guesses are not mixed in with declared feeds.
    const auto declared = pageFeeds(std::nullopt,
                                    head("<meta name=generator content=WordPress>"
                                         "<link rel=alternate type=application/rss+xml href=/rss>"),
                                    page);
    EXPECT_EQ(addresses(declared), QStringList{text("https://a.test/rss")});

    // Without the declared link, the same generator yields one entry that carries its guess: the
    // page it was made for and the candidate addresses, here just the entry's own address.
    const auto guessed = pageFeeds(std::nullopt, head("<meta name=generator content=WordPress>"), page);
    ASSERT_EQ(guessed.size(), 1);
    EXPECT_EQ(guessed[0].url.toString(), text("https://a.test/feed/"));
    ASSERT_TRUE(guessed[0].guess);
    EXPECT_EQ(guessed[0].guess->page, page);
    EXPECT_EQ(guessed[0].guess->candidates, QList<URL>{guessed[0].url});
    EXPECT_FALSE(guessed[0].title);

    EXPECT_TRUE(pageFeeds(std::nullopt, QString(), page).isEmpty());
}

// No markup is passed here, so the scheme, host and path must decide.
TEST(KnownFeedURL, MapsPlatformPages)
{
    struct Case {
        const char* page;
        std::optional<const char*> feed;
    };
    // A path of /@name or /users/name gets .rss on hosts with no rule of their own, port included,
    // but a deeper path or an ftp address gets nothing. Hosts with their own rules differ: a
    // Substack front page or archive maps to /feed while a post doesn't, and threads.net gives
    // nothing although its path has the /@name form.
    const Case cases[] = {
        {"https://social.test/@alice/", "https://social.test/@alice.rss"},
        {"https://social.test/users/bob", "https://social.test/users/bob.rss"},
        {"https://social.test/@alice/posts", std::nullopt},
        {"ftp://social.test/@alice", std::nullopt},
        {"https://news.substack.com/", "https://news.substack.com/feed"},
        {"https://news.substack.com/archive", "https://news.substack.com/feed"},
        {"https://news.substack.com/p/post", std::nullopt},
        {"https://medium.com/@writer", "https://medium.com/feed/@writer"},
        {"https://medium.com/feed", std::nullopt},
        {"https://pub.medium.com", "https://pub.medium.com/feed"},
        {"https://bsky.app/profile/me.test", "https://bsky.app/profile/me.test/rss"},
        {"https://bsky.app/about", std::nullopt},
        {"https://quillet.blog/@ann", "https://quillet.blog/@ann/feed.json"},
        {"https://ann.quillet.blog/", "https://ann.quillet.blog/feed.json"},
        {"https://quillet.blog/", std::nullopt},
        {"https://threads.net/@me", std::nullopt},
        {"https://a.test:8080/@me", "https://a.test:8080/@me.rss"},
    };
    for (const Case& c : cases) {
        const QStringList found = addresses(knownFeedURL(address(c.page)));
        // A row without a feed expects an empty list, not a list holding an empty string.
        EXPECT_EQ(found, c.feed ? QStringList{text(*c.feed)} : QStringList{}) << c.page;
    }
}

TEST(PageFeed, DisplayNameAndEquality)
{
    PageFeed titled{address("https://a.test/feed"), text("News"), std::nullopt};
    EXPECT_EQ(titled.displayName(), text("News"));
    // Without a title the name is the host and the decoded path. The escape %E2%80%AE is U+202E,
    // which reverses the direction of the text after it, so it must not reach the displayed name.
    PageFeed untitled{address("https://a.test/my%20feed%E2%80%AE.xml"), std::nullopt, std::nullopt};
    EXPECT_EQ(untitled.displayName(), text("a.test/my feed.xml"));

    PageFeed guessed = untitled;
    // The guess is part of a feed's identity: the same address with and without one must compare
    // unequal and, for this pair, hash differently.
    guessed.guess = PageFeed::Guess{{untitled.url}, address("https://a.test/")};
    EXPECT_NE(guessed, untitled);
    EXPECT_NE(qHash(guessed), qHash(untitled));
    EXPECT_EQ(qHash(titled), qHash(PageFeed(titled)));
    // Lower ranks sort first: JSON Feed is 0, RDF is 3 and a missing type comes last with 4.
    EXPECT_EQ(feedRank(text("application/feed+json")), 0);
    EXPECT_EQ(feedRank(text("application/rdf+xml")), 3);
    EXPECT_EQ(feedRank(std::nullopt), 4);
}
