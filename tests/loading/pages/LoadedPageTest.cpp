/*
 * Checks how a loaded page takes in feeds found elsewhere, when it may be indexed, and how its
 * small value types compare and hash. Load errors are checked here too, for the wording shown to
 * the reader and for the parts they carry. Pages and feeds are built by hand from addresses, so no
 * loading takes place.
 */
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/pages/LoadedPage.h"
#include "tests/support/Addresses.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::address;

// A null title leaves the field unset, which is how most of the cases want it.
PageFeed feed(const char16_t* url, const char16_t* title = nullptr)
{
    PageFeed result;
    result.url = address(url);
    if (title)
        result.title = QString::fromUtf16(title);
    return result;
}

// Keeps order and repeats, since both are part of what addingFeeds promises.
QList<URL> feedURLs(const LoadedPage& page)
{
    QList<URL> urls;
    for (const PageFeed& feed : page.feeds)
        urls.append(feed.url);
    return urls;
}

}  // namespace

TEST(LoadedPage, AddingFeedsPutsTheGivenFirstAndKeepsTheRest)
{
    LoadedPage page;
    // The address /feed appears twice on purpose, to show that the page's own repeats are kept as
    // well.
    page.feeds = {feed(u"https://a.test/feed"), feed(u"https://a.test/atom"), feed(u"https://a.test/feed")};
    page.source = u"# Page"_qs;

    struct Case {
        const char* name;
        QList<PageFeed> given;
        QList<URL> expected;
    };
    // Given feeds come first, exactly as given, and then the page's own feeds whose address was
    // not given. One given /feed removes both of the page's copies, yet nothing is merged within
    // either list. Addresses are compared exactly: /feed/ does not replace /feed, so that case
    // ends with four entries.
    const Case cases[] = {
        {"nothing given", {}, feedURLs(page)},
        {"all given", {feed(u"https://a.test/atom"), feed(u"https://a.test/feed")},
            {address(u"https://a.test/atom"), address(u"https://a.test/feed")}},
        {"trailing slash differs", {feed(u"https://a.test/feed/")},
            {address(u"https://a.test/feed/"), address(u"https://a.test/feed"), address(u"https://a.test/atom"),
                address(u"https://a.test/feed")}},
        {"duplicates given", {feed(u"https://b.test/x"), feed(u"https://b.test/x")},
            {address(u"https://b.test/x"), address(u"https://b.test/x"), address(u"https://a.test/feed"),
                address(u"https://a.test/atom"), address(u"https://a.test/feed")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The same page serves each case, so addingFeeds must return a new page and leave this one
        // unchanged.
        const LoadedPage merged = page.addingFeeds(test.given);
        EXPECT_EQ(feedURLs(merged), test.expected);
        EXPECT_EQ(merged.source, page.source);
    }
    // The given entry wins over the page's own one with the same address.
    const LoadedPage titled = page.addingFeeds({feed(u"https://a.test/atom", u"Given")});
    EXPECT_EQ(titled.feeds.front().title, u"Given"_qs);
    // The given /atom replaces the page's own, and the two /feed entries follow: three in all.
    EXPECT_EQ(titled.feeds.size(), 3);
}

TEST(LoadedPage, LanguageVariantsAndIconLinksCompareAndHashByAllFields)
{
    const LanguageVariant german{u"de"_qs, address(u"https://a.test/de/")};
    const QSet<LanguageVariant> variants{german, LanguageVariant{u"de"_qs, address(u"https://a.test/de/")},
        LanguageVariant{u"DE"_qs, address(u"https://a.test/de/")}, LanguageVariant{u"de"_qs, address(u"https://a.test/de")}};
    // Four values, three distinct: the second repeats the first, while "DE" and the missing
    // trailing slash each make a different variant.
    EXPECT_EQ(variants.size(), 3);

    // Both objects hold the same address in different fields, so a comparison that looked just at
    // the addresses would wrongly make them equal.
    IconLinks touch;
    touch.touch = address(u"https://a.test/t.png");
    IconLinks tile;
    tile.tile = address(u"https://a.test/t.png");
    EXPECT_TRUE(IconLinks().isEmpty());
    EXPECT_FALSE(touch.isEmpty());
    EXPECT_NE(touch, tile);
    // The repeated touch collapses, leaving touch, tile and the empty value.
    EXPECT_EQ(QSet<IconLinks>({touch, tile, touch, IconLinks()}).size(), 3);
}

TEST(LoadError, Messages)
{
    struct Case {
        LoadError error;
        QString message;
    };
    // A status without a reason phrase of its own gets the name of its class, as 499 does. An
    // address without a scheme shows "?" in place of an empty name.
    const Case cases[] = {
        {LoadError::http(404, address(u"https://a.test/x")), u"The server answered 404 (Not Found)."_qs},
        {LoadError::http(500, address(u"https://a.test/x")), u"The server answered 500 (Internal Server Error)."_qs},
        {LoadError::http(499, address(u"https://a.test/x")), u"The server answered 499 (Client Error)."_qs},
        {LoadError::notMarkdown(u"application/pdf"_qs, address(u"https://a.test/x.pdf")),
            u"This resource is served as `application/pdf` and no Markdown version was found."_qs},
        {LoadError::unsupportedScheme(address(u"ftp://a.test/")), u"Unsupported scheme: ftp"_qs},
        {LoadError::unsupportedScheme(address(u"//a.test/x")), u"Unsupported scheme: ?"_qs},
        // Inserted values are not read as placeholders.
        {LoadError::notMarkdown(u"x/%1%2"_qs, address(u"https://a.test/")),
            u"This resource is served as `x/%1%2` and no Markdown version was found."_qs},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.error.localizedDescription(), test.message);
        // what() must carry the same text as the localized description, encoded as UTF-8, so that
        // logs and the interface agree.
        EXPECT_STREQ(test.error.what(), test.message.toUtf8().constData());
    }
    const LoadError http = LoadError::http(404, address(u"https://a.test/x"));
    EXPECT_EQ(http.kind(), LoadError::Kind::http);
    EXPECT_EQ(http.status(), 404);
    EXPECT_EQ(http.address(), address(u"https://a.test/x"));
}

TEST(LoadedPage, MayIndexOnlyPublicAnswers)
{
    // Only status 200 qualifies, and a file address never does, even with its scheme in capitals.
    // The private and no-store directives forbid indexing even beside public; an authenticated
    // answer needs public to be allowed. Directives are compared whole, trimmed and without regard
    // to case: "publicity" is not public, and "no-store=1" is not no-store.
    const struct {
        const char16_t* url;
        int status;
        const char* cacheControl;  // nullptr for none
        bool authenticated;
        bool mayIndex;
    } cases[] = {
        {u"https://a.test/", 200, nullptr, false, true},
        {u"https://a.test/", 200, nullptr, true, false},
        {u"https://a.test/", 200, "max-age=60, Private", false, false},
        {u"https://a.test/", 200, " NO-STORE ", false, false},
        {u"https://a.test/", 200, "no-store=1", false, true},
        {u"https://a.test/", 200, "max-age=60,\tpublic", true, true},
        {u"https://a.test/", 200, "public, private", true, false},
        {u"https://a.test/", 200, "publicity", true, false},
        {u"https://a.test/", 203, nullptr, false, false},
        {u"https://a.test/", 304, "public", false, false},
        {u"FILE:///home/me/a.md", 200, "public", false, false},
    };
    for (const auto& test : cases) {
        // The fallback text avoids handing a null pointer to the trace.
        SCOPED_TRACE(test.cacheControl ? test.cacheControl : "(none)");
        LoadedPage page;
        page.url = address(test.url);
        page.status = test.status;
        // With nullptr the field stays unset, which stands for an answer without a Cache-Control
        // header.
        if (test.cacheControl)
            page.cacheControl = QString::fromUtf8(test.cacheControl);
        page.wasAuthenticated = test.authenticated;
        EXPECT_EQ(page.mayIndex(), test.mayIndex) << test.status;
    }
}
