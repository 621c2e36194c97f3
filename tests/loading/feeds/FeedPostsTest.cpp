/*
 * These tests cover matching a page's address to a post in a feed, and telling whether a page is
 * the feed's own site. Both compare addresses loosely, and addressKey shows the form such a
 * comparison can use: no scheme, no www and no trailing slash. Feeds are built directly from post
 * structs, and relative links resolve against the feed's address.
 */
#include "Verrin/loading/feeds/FeedPosts.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::address;

// A null link or permalink leaves the optional unset, which differs from an address that is an
// empty string.
Feed::Post linkedPost(const char* title, const char* link, const char* permalink = nullptr)
{
    Feed::Post post;
    post.title = QString::fromUtf8(title);
    if (link)
        post.link = QString::fromUtf8(link);
    if (permalink)
        post.permalink = QString::fromUtf8(permalink);
    return post;
}

Feed::Contents feedOf(std::vector<Feed::Post> posts, std::optional<QString> site = std::nullopt)
{
    Feed::Contents contents;
    contents.posts = std::move(posts);
    contents.site = std::move(site);
    return contents;
}

// The host has www while most pages below don't, so matches also depend on www being ignored.
// value() would throw if the address didn't parse.
const URL feedAddress = URL::parse(u"https://www.example.com/blog/feed.xml").value();

}  // namespace

TEST(FeedPosts, AddressKeysIgnoreWWWAndATrailingSlash)
{
    EXPECT_EQ(Feed::addressKey(address("https://WWW.Example.com/a/?q=1#f"), Feed::Fragments::ignore),
              QStringLiteral("example.com/a?q=1"));
    // When fragments are compared, the key has a ? before the # even without a query.
    EXPECT_EQ(Feed::addressKey(address("http://example.com/a#f"), Feed::Fragments::compare),
              QStringLiteral("example.com/a?#f"));
    // The query is part of the key, so pages that differ only there stay distinct.
    EXPECT_NE(Feed::addressKey(address("https://e.com/a?x"), Feed::Fragments::ignore),
              Feed::addressKey(address("https://e.com/a"), Feed::Fragments::ignore));
}

TEST(FeedPosts, FindsThePostAnAddressNames)
{
    // The relative link has spaces and a line break around it and must still resolve, to
    // /blog/posts/one. Posts with no address, a mailto address or one that doesn't parse must be
    // passed over without stopping the search.
    const Feed::Contents contents = feedOf({
        linkedPost("no address", nullptr),
        linkedPost("by link", " posts/one \n"),
        linkedPost("by permalink", "https://elsewhere.example/x", "https://example.com/blog/two/"),
        linkedPost("link of a post with a permalink", "https://example.com/blog/three", "https://p.example/3"),
        linkedPost("hostless", "mailto:a@b"),
        linkedPost("unparsable", "http://[::1/"),
    });
    struct Case {
        const char* page;
        const char* title;  // nullptr for no post
    };
    // A post with both a link and a permalink is found by either. An extra query such as ?page=2
    // prevents a match, as does the bare blog address.
    const Case cases[] = {
        {"https://example.com/blog/posts/one/", "by link"},
        {"https://www.example.com/blog/two", "by permalink"},
        {"https://example.com/blog/three", "link of a post with a permalink"},
        {"https://p.example/3", "link of a post with a permalink"},
        {"https://elsewhere.example/x", "by permalink"},
        {"https://example.com/blog/posts/one?page=2", nullptr},
        {"https://example.com/blog/", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<Feed::FoundPost> found = Feed::postForAddress(address(c.page), feedAddress, contents);
        if (!c.title) {
            EXPECT_FALSE(found) << c.page;
            continue;
        }
        ASSERT_TRUE(found) << c.page;
        EXPECT_EQ(found->post.title, QString::fromUtf8(c.title)) << c.page;
        // The address returned is the one asked for, trailing slash and host included, not the
        // feed's spelling of it.
        EXPECT_EQ(found->address, address(c.page)) << c.page;
    }
}

TEST(FeedPosts, FragmentsCountOnlyWhenTheFeedUsesThem)
{
    // No link in this feed has a fragment, so #section is ignored when matching and removed from
    // the address returned.
    const Feed::Contents plain = feedOf({linkedPost("a", "https://example.com/a")});
    const std::optional<Feed::FoundPost> withoutFragment =
        Feed::postForAddress(address("https://example.com/a#section"), feedAddress, plain);
    ASSERT_TRUE(withoutFragment);
    EXPECT_EQ(withoutFragment->address, address("https://example.com/a"));

    // Here the fragment is all that separates the two posts, so #two must pick the second and an
    // unknown #three must find nothing. Without a fragment the first post on that page is taken.
    const Feed::Contents fragments = feedOf({
        linkedPost("first", "https://example.com/log#one"),
        linkedPost("second", "https://example.com/log#two"),
    });
    const std::optional<Feed::FoundPost> second =
        Feed::postForAddress(address("https://example.com/log#two"), feedAddress, fragments);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->post.title, QStringLiteral("second"));
    EXPECT_EQ(second->address, address("https://example.com/log#two"));
    EXPECT_FALSE(Feed::postForAddress(address("https://example.com/log#three"), feedAddress, fragments));
    EXPECT_EQ(Feed::postForAddress(address("https://example.com/log"), feedAddress, fragments)->post.title,
              QStringLiteral("first"));
}

TEST(FeedPosts, KnowsTheFeedsSite)
{
    struct Case {
        const char* page;
        std::optional<QString> site;
        bool expected;
    };
    // When the feed names no site, a root address without a query counts as the site on any host,
    // and a bare ? is the same as no query. A named site is trimmed and compared without www,
    // trailing slash or fragment. The relative /blog doesn't match, since isFeedSite receives no
    // feed address to resolve it against.
    const Case cases[] = {
        {"https://any.example", std::nullopt, true},
        {"https://any.example/", std::nullopt, true},
        {"https://any.example/?", std::nullopt, true},
        {"https://any.example/?q=1", std::nullopt, false},
        {"https://example.com/blog/", QStringLiteral(" https://www.example.com/blog \n"), true},
        {"https://example.com/blog/#top", QStringLiteral("https://example.com/blog"), true},
        {"https://example.com/blog/", QStringLiteral("/blog"), false},
        {"https://example.com/other", QStringLiteral("https://example.com/blog"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Feed::isFeedSite(address(c.page), feedOf({}, c.site)), c.expected) << c.page;
}
