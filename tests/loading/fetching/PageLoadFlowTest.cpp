/*
 * Runs whole page loads against the loopback servers and checks what the reader ends up with,
 * which requests were made and where the token went. A table of scenarios covers the choice
 * between a Markdown answer, an alternate version, llms.txt, a feed and a card made from the HTML
 * page. Separate tests cover loads that must end in an error instead of giving way to the next
 * choice: refused schemes, timeouts, pages missing from the cache and cancellation. The last test
 * builds cards directly, without servers, and parses them back to check their link.
 */
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "Verrin/loading/pages/PageFallbacks.h"
#include "markdown/MarkdownParser.h"
#include "tests/loading/fetching/LoaderRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Server = LoopbackServer Rig::*;

// One route of one of the rig's servers.
struct Served {
    // A pointer to a member, not to a server, because the table exists before any rig does and
    // each scenario makes its own.
    Server server;
    QByteArray path;
    Answer answer;
};

// The rig's servers, each with the origin it stands for and a short name
// for the lists of requests made.
struct ServerName {
    Server server;
    // Compared as text with the origin key of the requested address, so it has to be written in
    // that form: scheme and host, with no port or final slash.
    QString origin;
    QString name;
};

const ServerName serverNames[] = {
    {&Rig::plainA, u"http://a.test"_qs, u"a"_qs},
    {&Rig::secureA, u"https://a.test"_qs, u"A"_qs},
    {&Rig::plainB, u"http://b.test"_qs, u"b"_qs},
    {&Rig::secureB, u"https://b.test"_qs, u"B"_qs},
    {&Rig::codeHost, u"https://github.com"_qs, u"code"_qs},
    {&Rig::rawFileHost, u"https://raw.githubusercontent.com"_qs, u"raw"_qs},
};

// The head decides what a load finds, such as a title, an alternate or a feed. The body is the
// same throughout.
Answer html(QByteArray head, int status = 200)
{
    Answer answer = textAnswer("<!DOCTYPE html><html><head>" + head + "</head><body><p>Words</p></body></html>",
        "text/html; charset=utf-8");
    answer.status = status;
    return answer;
}

// Takes the answer by value and appends, so the caller's answer and the headers already set are
// kept.
Answer withHeader(Answer answer, QByteArray name, QByteArray value)
{
    answer.headers.append({std::move(name), std::move(value)});
    return answer;
}

// The single item links to /posts/one. A load of that address can therefore show the item's own
// text, while a load of the site's root shows the whole feed under its title, Notes. For another
// address, such as /article, the feed has no matching item and the card is shown.
const QByteArray postFeed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Notes</title>"
                            "<link>https://a.test/</link>"
                            "<item><title>One</title><link>https://a.test/posts/one</link>"
                            "<description>The first post</description></item>"
                            "</channel></rss>";

const QByteArray markdownAlternate = "<link rel=\"alternate\" type=\"text/markdown\" href=\"/article.md\">";
const QByteArray rssLink = "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/feed.xml\">";

// These notes are compared whole, so a change of wording in the loader has to be made here too.
const QString feedNote = u"This page has no Markdown version — showing its site’s feed"_qs;
const QString postNote = u"This page has no Markdown version — showing its text from its site’s feed"_qs;
const QString llmsNote = u"This site has no Markdown version — showing its llms.txt"_qs;
// Shown in place of the body of a 401 answer, whatever that body holds.
const QString privateNotice = u"# Private page\n\nSign in to read this page.\n"_qs;

// What a load ends in.
struct Expected {
    // The address of what is shown. It moves to the alternate, to llms.txt or to the raw file when
    // one of these is shown, but stays the page's own for a card or a feed.
    QString url;
    // The page's source begins with this.
    QString source;
    // The members after source have defaults, so a scenario names only those in which it differs
    // from a plain Markdown answer.
    std::optional<QString> note{};
    int status = 200;
    // The type of the answer that the text came from: text/html for a card, and the feed's own
    // type for text taken from a feed. The notice for a 401 counts as Markdown.
    QString contentType = u"text/markdown"_qs;
    // Set when a card, llms.txt or a feed stands in for the HTML page, and empty when an alternate
    // was followed.
    std::optional<QString> htmlPage{};
    // True by default because every scenario is loaded with a token. It is false where the text
    // came from another origin, which gets no token, and for a 401, where the token was not
    // accepted.
    bool authenticated = true;
    std::optional<QString> resourceMetadata{};
    // The first of the page's feeds.
    std::optional<QString> feed{};
};

// One row of the table: what the servers hold, what is asked for, and what must come of it.
struct Scenario {
    const char* name;
    QString address;
    QList<Served> routes;
    // Every request made, as "server path", in any order.
    QStringList requests;
    // A page, or the status of the LoadError::http the load fails with.
    std::variant<Expected, int> outcome;
};

QStringList requestsMade(const Rig& rig)
{
    // Requests for paths without a route count as well, which is how the scenarios show that
    // llms.txt was tried and not found. Sorting makes the list independent of the order of
    // requests across servers.
    QStringList made;
    for (const ServerName& server : serverNames) {
        for (const HttpRequest& request : (rig.*server.server).requests())
            made.append(server.name + u' ' + QString::fromUtf8(request.target));
    }
    std::sort(made.begin(), made.end());
    return made;
}

// The token goes to the requested address's origin, and only there.
void expectTokenStaysHome(const Rig& rig, const QString& requested)
{
    // For a blob address the home is the code host, so the raw-file host must see no token even
    // though it is asked first.
    const QString home = originKey(address(requested));
    for (const ServerName& server : serverNames) {
        for (const HttpRequest& request : (rig.*server.server).requests()) {
            SCOPED_TRACE((server.name + u' ' + QString::fromUtf8(request.target)).toStdString());
            const bool atHome = server.origin == home;
            // The header has to be missing altogether on other origins; one present but empty
            // would differ from an empty optional and fail.
            EXPECT_EQ(request.header("Authorization"),
                atHome ? std::optional<QByteArray>("Bearer secret") : std::optional<QByteArray>());
        }
    }
}

void expectPage(const LoadedPage& page, const Expected& expected, const QString& requested)
{
    EXPECT_EQ(page.url.toString(), expected.url);
    // The requested address must survive unchanged even when the page shown lives elsewhere.
    EXPECT_EQ(page.requestedURL.toString(), requested);
    EXPECT_TRUE(page.source.startsWith(expected.source)) << page.source.toStdString();
    EXPECT_EQ(page.note, expected.note);
    EXPECT_EQ(page.status, expected.status);
    EXPECT_EQ(page.contentType, expected.contentType);
    EXPECT_EQ(page.htmlPage ? std::optional(page.htmlPage->toString()) : std::nullopt, expected.htmlPage);
    EXPECT_EQ(page.wasAuthenticated, expected.authenticated);
    EXPECT_EQ(page.resourceMetadata ? std::optional(page.resourceMetadata->toString()) : std::nullopt,
        expected.resourceMetadata);
    // Feeds are listed even when none is shown, as with the card that follows an alternate
    // answering 404.
    EXPECT_EQ(page.feeds.isEmpty() ? std::nullopt : std::optional(page.feeds.front().url.toString()), expected.feed);
}

}  // namespace

TEST(PageLoadFlow, Scenarios)
{
    const QString blob = u"https://github.com/owner/repo/blob/main/docs/README.md"_qs;
    // The same file as the blob address: the host changes and the "blob" segment is dropped, while
    // owner, repository, branch and path stay.
    const QString rawFile = u"https://raw.githubusercontent.com/owner/repo/main/docs/README.md"_qs;
    // Each row stops at the first choice that works, and its request list proves that later ones
    // were not tried. At the root without llms.txt the load asks for /, /llms.txt and /feed.xml;
    // at /posts/one it leaves out llms.txt. The host c.test has no server, so its alternate fails
    // without appearing in the list. A page naming itself is asked for once only. A 404 is shown
    // when it is Markdown, but as HTML it ends the load, even with an alternate in its head.
    const Scenario scenarios[] = {
        {"a Markdown answer", u"https://a.test/page.md"_qs,
            {{&Rig::secureA, "/page.md", textAnswer("# Hello\n")}}, {u"A /page.md"_qs},
            Expected{.url = u"https://a.test/page.md"_qs, .source = u"# Hello\n"_qs}},
        {"plain text", u"https://a.test/notes"_qs,
            {{&Rig::secureA, "/notes", textAnswer("Just words.\n", "text/plain")}}, {u"A /notes"_qs},
            Expected{.url = u"https://a.test/notes"_qs, .source = u"Just words.\n"_qs,
                .contentType = u"text/plain"_qs}},
        {"HTML with an alternate of the same origin", u"https://a.test/article"_qs,
            {{&Rig::secureA, "/article", html(markdownAlternate)},
                {&Rig::secureA, "/article.md", textAnswer("# Article\n")}},
            {u"A /article"_qs, u"A /article.md"_qs},
            Expected{.url = u"https://a.test/article.md"_qs, .source = u"# Article\n"_qs,
                .note = u"Markdown version of https://a.test/article"_qs}},
        {"HTML with an alternate of another origin", u"https://a.test/article"_qs,
            {{&Rig::secureA, "/article",
                 html("<link rel=\"alternate\" type=\"text/markdown\" href=\"https://b.test/article.md\">")},
                {&Rig::secureB, "/article.md", textAnswer("# Elsewhere\n")}},
            {u"A /article"_qs, u"B /article.md"_qs},
            Expected{.url = u"https://b.test/article.md"_qs, .source = u"# Elsewhere\n"_qs,
                .note = u"Markdown version of https://a.test/article"_qs, .authenticated = false}},
        {"an unreachable alternate gives way", u"https://a.test/article"_qs,
            {{&Rig::secureA, "/article",
                html("<title>Article</title>"
                     "<link rel=\"alternate\" type=\"text/markdown\" href=\"https://c.test/article.md\">")}},
            {u"A /article"_qs},
            Expected{.url = u"https://a.test/article"_qs, .source = u"# Article\n\n<https://a.test/article>\n"_qs,
                .contentType = u"text/html"_qs, .htmlPage = u"https://a.test/article"_qs}},
        {"an alternate that answers 404 gives way", u"https://a.test/article"_qs,
            {{&Rig::secureA, "/article", html("<title>Article</title>" + markdownAlternate + rssLink)},
                {&Rig::secureA, "/article.md", withStatus(textAnswer("# Gone\n"), 404)},
                {&Rig::secureA, "/feed.xml", textAnswer(postFeed, "application/rss+xml")}},
            {u"A /article"_qs, u"A /article.md"_qs, u"A /feed.xml"_qs},
            Expected{.url = u"https://a.test/article"_qs, .source = u"# Article\n"_qs, .contentType = u"text/html"_qs,
                .htmlPage = u"https://a.test/article"_qs, .feed = u"https://a.test/feed.xml"_qs}},
        {"a page that names itself as its alternate", u"https://a.test/self"_qs,
            {{&Rig::secureA, "/self",
                html("<link rel=\"alternate\" type=\"text/markdown\" href=\"/self\"><title>Self</title>")}},
            {u"A /self"_qs},
            Expected{.url = u"https://a.test/self"_qs, .source = u"# Self\n"_qs, .contentType = u"text/html"_qs,
                .htmlPage = u"https://a.test/self"_qs}},
        {"a site's root with llms.txt", u"https://a.test/"_qs,
            {{&Rig::secureA, "/", html("<title>Home</title>")},
                {&Rig::secureA, "/llms.txt", textAnswer("# The site\n", "text/plain")}},
            {u"A /"_qs, u"A /llms.txt"_qs},
            Expected{.url = u"https://a.test/llms.txt"_qs, .source = u"# The site\n"_qs, .note = llmsNote,
                .contentType = u"text/plain"_qs, .htmlPage = u"https://a.test/"_qs}},
        {"a site's root without llms.txt shows its feed", u"https://a.test/"_qs,
            {{&Rig::secureA, "/", html(rssLink)}, {&Rig::secureA, "/feed.xml", textAnswer(postFeed, "application/rss+xml")}},
            {u"A /"_qs, u"A /llms.txt"_qs, u"A /feed.xml"_qs},
            Expected{.url = u"https://a.test/"_qs, .source = u"# Notes"_qs, .note = feedNote,
                .contentType = u"application/rss+xml"_qs, .htmlPage = u"https://a.test/"_qs,
                .feed = u"https://a.test/feed.xml"_qs}},
        {"HTML with only a feed", u"https://a.test/posts/one"_qs,
            {{&Rig::secureA, "/posts/one", html(rssLink)},
                {&Rig::secureA, "/feed.xml", textAnswer(postFeed, "application/rss+xml")}},
            {u"A /posts/one"_qs, u"A /feed.xml"_qs},
            Expected{.url = u"https://a.test/posts/one"_qs, .source = u"# One"_qs, .note = postNote,
                .contentType = u"application/rss+xml"_qs, .htmlPage = u"https://a.test/posts/one"_qs,
                .feed = u"https://a.test/feed.xml"_qs}},
        {"HTML with nothing: the card", u"https://a.test/tea"_qs,
            {{&Rig::secureA, "/tea", html("<title>Tea: Earl Grey &amp; more</title>")}}, {u"A /tea"_qs},
            Expected{.url = u"https://a.test/tea"_qs,
                .source = u"# Tea\\: Earl Grey \\& more\n\n<https://a.test/tea>\n"_qs,
                .contentType = u"text/html"_qs, .htmlPage = u"https://a.test/tea"_qs}},
        {"401 naming its resource metadata", u"https://a.test/secret"_qs,
            {{&Rig::secureA, "/secret",
                withHeader(html("", 401), "WWW-Authenticate",
                    "Bearer resource_metadata=\"https://a.test/.well-known/oauth-protected-resource\"")}},
            {u"A /secret"_qs},
            Expected{.url = u"https://a.test/secret"_qs, .source = privateNotice, .status = 401,
                .authenticated = false,
                .resourceMetadata = u"https://a.test/.well-known/oauth-protected-resource"_qs}},
        {"401 without WWW-Authenticate", u"https://a.test/secret"_qs,
            {{&Rig::secureA, "/secret", html("", 401)}}, {u"A /secret"_qs},
            Expected{.url = u"https://a.test/secret"_qs, .source = privateNotice, .status = 401,
                .authenticated = false}},
        {"404 with Markdown", u"https://a.test/gone"_qs,
            {{&Rig::secureA, "/gone", withStatus(textAnswer("# Not here\n"), 404)}}, {u"A /gone"_qs},
            Expected{.url = u"https://a.test/gone"_qs, .source = u"# Not here\n"_qs, .status = 404}},
        {"404 with HTML", u"https://a.test/gone"_qs, {{&Rig::secureA, "/gone", html(markdownAlternate, 404)}},
            {u"A /gone"_qs}, 404},
        {"a blob address answering from the raw host", blob,
            {{&Rig::rawFileHost, "/owner/repo/main/docs/README.md", textAnswer("# Read me\n", "text/plain")},
                {&Rig::codeHost, "/owner/repo/blob/main/docs/README.md", html("<title>README</title>")}},
            {u"raw /owner/repo/main/docs/README.md"_qs},
            Expected{.url = rawFile, .source = u"# Read me\n"_qs, .contentType = u"text/plain"_qs,
                .authenticated = false}},
        {"a blob address whose raw file is missing", blob,
            {{&Rig::rawFileHost, "/owner/repo/main/docs/README.md", withStatus(textAnswer("404: Not Found"), 404)},
                {&Rig::codeHost, "/owner/repo/blob/main/docs/README.md", html("<title>README</title>")}},
            {u"raw /owner/repo/main/docs/README.md"_qs, u"code /owner/repo/blob/main/docs/README.md"_qs},
            Expected{.url = blob, .source = u"# README\n"_qs, .contentType = u"text/html"_qs, .htmlPage = blob}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A new rig for each scenario starts with an empty cache and empty request lists; answers
        // kept from an earlier row would hide requests that this one must make.
        Rig rig;
        for (const ServerName& server : serverNames) {
            QList<Route> routes;
            for (const Served& served : scenario.routes) {
                // The routes are sorted out by server, and a server with none gets an empty list.
                if (served.server == server.server)
                    routes.append(Route{"GET", served.path, std::nullopt, served.answer, {}});
            }
            (rig.*server.server).setRoutes(routes);
        }
        if (const auto* expected = std::get_if<Expected>(&scenario.outcome)) {
            const std::optional<LoadedPage> page = rig.loadPage(scenario.address, u"secret"_qs);
            // An assertion that fails here ends the whole test, so the scenarios after it do not
            // run.
            ASSERT_TRUE(page);
            expectPage(*page, *expected, scenario.address);
        } else {
            // Only a LoadError is caught, so an error of another type leaves the test as an
            // exception instead of passing for an HTTP failure.
            const auto error = failureOf<LoadError>([&] { rig.loadPage(scenario.address, u"secret"_qs); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), LoadError::Kind::http);
            EXPECT_EQ(error->status(), std::get<int>(scenario.outcome));
        }
        QStringList expectedRequests = scenario.requests;
        std::sort(expectedRequests.begin(), expectedRequests.end());
        // Compares whole lists, so a repeated request fails just as a missing or an extra one
        // does.
        EXPECT_EQ(requestsMade(rig), expectedRequests);
        expectTokenStaysHome(rig, scenario.address);
    }
}

TEST(PageLoadFlow, RefusesOtherSchemesBeforeSending)
{
    Rig rig;
    // The last address has a host but no scheme, and must be refused like a foreign scheme instead
    // of being given a default.
    for (const char16_t* text : {u"ftp://a.test/page.md", u"about:home", u"//a.test/page.md"}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        const auto error = failureOf<LoadError>([&] { rig.loadPage(QString::fromUtf16(text)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), LoadError::Kind::unsupportedScheme);
    }
    // Checked after all three loads: the proxy must not have been asked for a single host.
    EXPECT_TRUE(rig.proxy.requestedAuthorities().isEmpty());
}

TEST(PageLoadFlow, ARawFileThatTimesOutEndsTheLoad)
{
    // The answer comes after 2 seconds, well past the idle limit of 300 milliseconds and well
    // within the request limit of 10 seconds, so it is the idle limit that ends the load.
    Rig rig(300ms, 10s);
    Answer late = textAnswer("# Late\n");
    late.delay = 2s;
    rig.rawFileHost.setRoutes({Route{"GET", "/owner/repo/main/README.md", std::nullopt, late, {}}});
    const auto error
        = failureOf<RequestError>([&] { rig.loadPage(u"https://github.com/owner/repo/blob/main/README.md"_qs); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::timedOut);
    // A raw file that answers 404 makes the load turn to the code host, but one that times out
    // must not.
    EXPECT_TRUE(rig.codeHost.requests().isEmpty());
    // The load ends by its own timer, apart from the server's work, so the server's count is
    // waited for instead of read at once.
    waitUntil([&] { return rig.rawFileHost.requests().size() == 1; });
}

TEST(PageLoadFlow, AFeedMissingFromTheCacheEndsOnlyAnOfflineLoad)
{
    Rig rig;
    // The hour of freshness lets the offline load below take the page from the cache, so that the
    // feed is the first thing it lacks.
    Answer page = withHeader(html("<title>One</title>" + rssLink), "Cache-Control", "max-age=3600");
    rig.plainA.setRoutes({Route{"GET", "/posts/one", std::nullopt, page, {}},
        Route{"GET", "/feed.xml", std::nullopt, withStatus(textAnswer("", "application/rss+xml"), 503), {}}});
    const std::optional<LoadedPage> online = rig.loadPage(u"http://a.test/posts/one"_qs);
    ASSERT_TRUE(online);
    // Online, a feed that answers 503 is passed over and the page still gives a card titled One.
    EXPECT_EQ(online->webPageTitle, u"One"_qs);

    // The same rig is used, so its cache holds the page but no usable feed. Offline this has to be
    // reported: a card would hide that the feed was merely not stored.
    const auto error = failureOf<RequestError>(
        [&] { rig.loadPage(u"http://a.test/posts/one"_qs, std::nullopt, PageRequest::Connectivity::offline); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::notCached);
}

TEST(PageLoadFlow, ACancelledLoadEndsInsteadOfShowingACard)
{
    Rig rig;
    Answer slowFeed = textAnswer(postFeed, "application/rss+xml");
    // The delay keeps the feed's answer from arriving before the load notices the stop.
    slowFeed.delay = 2s;
    std::stop_source stop;
    rig.secureA.setRoutes({Route{"GET", "/posts/one", std::nullopt, html(rssLink), {}},
        Route{"GET", "/feed.xml", std::nullopt, {}, [&](const HttpRequest&) {
            // The stop is requested from within the feed's handler, so the HTML page has already
            // been received and the load is waiting for its feed. That is the point at which a
            // failed feed would otherwise give way to the card.
            stop.request_stop();
            return slowFeed;
        }}});
    const auto error = failureOf<RequestError>([&] {
        rig.loadPage(u"https://a.test/posts/one"_qs, std::nullopt, PageRequest::Connectivity::online, stop.get_token());
    });
    ASSERT_TRUE(error);
    // The failure must keep its kind: treated like any failed feed, a cancelled load would end in
    // a page nobody is waiting for.
    EXPECT_EQ(error->kind(), RequestError::Kind::cancelled);
}

TEST(WebPageCard, TitlesAndAddresses)
{
    struct Case {
        const char* name;
        QString requested;
        QString answered;
        QByteArray body;
        QString source;
        QString title;
        QString htmlPage;
    };
    // The title is escaped in the source but kept plain in webPageTitle. Without a title the host
    // serves, decoded from xn--bcher-kva to bücher, while the link keeps the address as answered.
    // A requested fragment goes to htmlPage only: /doc#part answered by /moved gives /moved#part
    // there and /moved in the link. An "&amp;" within an address is written "&amp;amp;", so that
    // reading the Markdown gives back the address unchanged.
    const Case cases[] = {
        {"punctuation escaped, parentheses and dashes bare", u"https://a.test/p"_qs, u"https://a.test/p"_qs,
            "<title>It's (nearly) 5:00 — tea & cake</title>",
            u"# It\\'s (nearly) 5\\:00 — tea \\& cake\n\n<https://a.test/p>\n"_qs,
            u"It's (nearly) 5:00 — tea & cake"_qs, u"https://a.test/p"_qs},
        {"no title: the host in display form", u"https://xn--bcher-kva.test/"_qs, u"https://XN--BCHER-KVA.test/"_qs,
            "<p>no head</p>", u"# bücher\\.test\n\n<https://XN--BCHER-KVA.test/>\n"_qs, u"bücher.test"_qs,
            u"https://XN--BCHER-KVA.test/"_qs},
        {"the requested fragment kept for the page", u"https://a.test/doc#part"_qs, u"https://a.test/moved"_qs,
            "<title>Doc</title>", u"# Doc\n\n<https://a.test/moved>\n"_qs, u"Doc"_qs,
            u"https://a.test/moved#part"_qs},
        {"a reference in the address stays as written", u"https://a.test/p?a=1&amp;b=2"_qs,
            u"https://a.test/p?a=1&amp;b=2"_qs, "<title>P</title>", u"# P\n\n<https://a.test/p?a=1&amp;amp;b=2>\n"_qs,
            u"P"_qs, u"https://a.test/p?a=1&amp;b=2"_qs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PageLoader::HTMLAnswer answer;
        answer.text = QString::fromUtf8(test.body);
        answer.body = test.body;
        // An uncommon success status, so a card that simply assumed 200 would fail.
        answer.response.status = 203;
        answer.response.url = address(test.answered);
        answer.response.headers = {{"Cache-Control", "max-age=60"}};
        // The load carries a token, and in each case the answer comes from the requested origin,
        // so the card counts as authenticated.
        const PageLoad load(address(test.requested), u"t"_qs, PageRequest::Reload::no,
            PageRequest::Connectivity::online, {});
        const LoadedPage card = webPageCard(answer, load);
        EXPECT_EQ(card.source, test.source);
        EXPECT_EQ(card.webPageTitle, test.title);
        EXPECT_EQ(card.htmlPage, address(test.htmlPage));
        EXPECT_EQ(card.url, address(test.answered));
        EXPECT_EQ(card.requestedURL, address(test.requested));
        EXPECT_EQ(card.status, 203);
        // The answer has no Allow header, and the card then permits GET alone. The missing ETag
        // likewise stays empty.
        EXPECT_EQ(card.allow, QSet<QString>{u"GET"_qs});
        EXPECT_FALSE(card.etag);
        EXPECT_EQ(card.cacheControl, u"max-age=60"_qs);
        // Counts the bytes of the HTML body, not the characters of its text or of the card: the
        // dash in the first title is one character but three bytes.
        EXPECT_EQ(card.byteCount, test.body.size());
        EXPECT_TRUE(card.wasAuthenticated);
        // The card's link leads to the page that answered.
        const Blocks blocks = MarkdownParser::parse(card.source, MarkdownParser::Macros::keep).blocks;
        // A heading and a paragraph. The assertion also guards the access to the second block
        // below, as the next one guards the paragraph's first inline.
        ASSERT_EQ(blocks.size(), 2u);
        const Inlines& link = blocks[1].as<Block::Paragraph>()->inlines;
        ASSERT_EQ(link.size(), 1u);
        // Compared with the answered address as written, which shows that the escaping in the
        // source is undone exactly once by the parser.
        EXPECT_EQ(link.front().as<Inline::Link>()->destination, test.answered);
    }
}
