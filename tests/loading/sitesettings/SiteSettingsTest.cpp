/*
 * Tests how SiteSettings reads, checks and caches the small JSON file that a folder of a site
 * serves under .well-known, and how it turns a link to a page into the address of a markdown copy.
 * The first tests give its static functions plain addresses and JSON text. The fixture tests send
 * real requests through a PageSession and a SessionSiteFetcher to a loopback server, while a clock
 * moved by hand lets cached answers age without waiting. Caching is judged from the server's
 * request log: a load that adds no request was answered from memory. The last tests build the same
 * chain on the steady clock.
 */
#include "Verrin/loading/sitesettings/SessionSiteFetcher.h"
#include "Verrin/loading/sitesettings/SiteSettings.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using namespace std::chrono_literals;
using File = SiteSettings::File;

using verrin::test::address;

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup, which does not look into an unnamed
// namespace. That is why the unnamed one closes before it and opens again after it.
void PrintTo(const URL& url, std::ostream* out)
{
    *out << url.toString().toStdString();
}

namespace {

// Lets a table of cases write nullptr for "no address expected", since the functions under test
// return an empty optional there.
std::optional<URL> maybe(const char* text)
{
    return text ? std::optional(address(text)) : std::nullopt;
}

TEST(SiteSettings, FoldersOfAPageDeepestFirstAtMostEight)
{
    // Plain http gives no folders at all, even for an address that is itself a folder.
    EXPECT_TRUE(SiteSettings::siteFolders(address("http://h/a/")).isEmpty());
    EXPECT_EQ(SiteSettings::siteFolders(address("https://h/")), QList<URL>{address("https://h/")});
    const QList<URL> three{address("https://h/a/b/"), address("https://h/a/"), address("https://h/")};
    // The file name, query and fragment fall away first, then one folder at a time down to the
    // root.
    EXPECT_EQ(SiteSettings::siteFolders(address("https://h/a/b/c.md?x#y")), three);
    const QList<URL> deep = SiteSettings::siteFolders(address("https://h/1/2/3/4/5/6/7/8/9/10/p.md"));
    // This path has eleven folders counting the root. The limit keeps the deepest eight, from the
    // one ending in 10 up to the one ending in 3, so the root itself is left out.
    ASSERT_EQ(deep.size(), 8);
    EXPECT_EQ(deep.front(), address("https://h/1/2/3/4/5/6/7/8/9/10/"));
    EXPECT_EQ(deep.back(), address("https://h/1/2/3/"));
}

TEST(SiteSettings, PublicHosts)
{
    // A public host needs a dot, and its last label must not read as a number: a.123 and a.0x1f
    // fail beside the full IPv4 address. Local suffixes are compared without regard to case and at
    // the end of the name, so home.arpa.x passes. An empty label, as in a..b, is not a reason to
    // refuse.
    const std::pair<const char*, bool> cases[] = {{"a.b", true}, {"a", false}, {"1.2.3.4", false}, {"a.123", false},
        {"a.0x1f", false}, {"a.local", false}, {"a.LOCALHOST", false}, {"a.internal", false}, {"a.lan", false},
        {"a.home.arpa", false}, {"home.arpa.x", true}, {"a_b.c", false}, {"\xC3\xA4.b", false}, {"a..b", true},
        {"[::1]", false}};
    for (const auto& [host, expected] : cases)
        EXPECT_EQ(SiteSettings::isPublicHost(QString::fromUtf8(host)), expected) << host;
}

TEST(SiteSettings, SearchAddressesAndLabels)
{
    // The plus sign has to become %2B, because many servers read a bare + in a query as a space.
    EXPECT_EQ(SiteSettings::searchURL(address("https://h.x/s?lang=en"), u"a b+c"),
        address("https://h.x/s?lang=en&q=a%20b%2Bc"));
    // A q that the address already has is kept, and the words go into a second one after it.
    EXPECT_EQ(SiteSettings::searchURL(address("https://h.x/s?q=x"), u"\u00E9"), address("https://h.x/s?q=x&q=%C3%A9"));
    EXPECT_EQ(SiteSettings::siteLabel(address("https://h.x/")), u"h.x"_qs);
    EXPECT_EQ(SiteSettings::siteLabel(address("https://h.x:443/")), u"h.x"_qs);
    // A port shows in the label when it is not 443 on https. The http case below keeps its :80.
    EXPECT_EQ(SiteSettings::siteLabel(address("https://h.x:8443/")), u"h.x:8443"_qs);
    EXPECT_EQ(SiteSettings::siteLabel(address("http://h.x:80/")), u"h.x:80"_qs);
}

TEST(SiteSettings, MirrorAddresses)
{
    const URL mirrorOf = address("https://www.w.x/docs/");
    const URL folder = address("https://m.x/mirror/");
    // The part of the link after /docs/ is put after the mirror's folder, with its ending turned
    // into .md: guide/intro.html#part becomes /mirror/guide/intro.md#part. Dot segments and
    // encoded slashes are refused even where the result would stay inside the folder, and so are a
    // query, another port and another scheme. The address /docs without its slash is not inside
    // /docs/.
    const std::pair<const char*, const char*> cases[] = {
        {"https://w.x/docs/guide/intro.html#part", "https://m.x/mirror/guide/intro.md#part"},
        {"https://w.x/docs", nullptr},
        {"https://w.x/docs/", "https://m.x/mirror/"},
        {"https://w.x/docs/a/../b.html", nullptr},
        {"https://w.x/docs/a%2Fb.html", nullptr},
        {"https://w.x/docs/%2E%2E/b.html", nullptr},
        {"https://w.x/docs/p.HTML", "https://m.x/mirror/p.md"},
        {"https://w.x/docs/p.htm", "https://m.x/mirror/p.md"},
        {"https://w.x/docs/p.md", "https://m.x/mirror/p.md"},
        {"https://w.x/docs/p?x=1", nullptr},
        {"https://w.x:8443/docs/x", nullptr},
        {"mailto:a@w.x", nullptr},
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(SiteSettings::mirrorAddress(address(link), mirrorOf, folder), maybe(expected)) << link;
}

TEST(SiteSettings, FileMembersAreChecked)
{
    // Relative members resolve against the address of the file and not against the folder it
    // speaks for. So "/search" leads to the root of the site, but "search" lands beside the file
    // in .well-known.
    const URL fileAddress = address("https://h.x/.well-known/praline.json");
    const auto parsed = [&](const char* json) { return SiteSettings::parseFile(json, fileAddress); };
    EXPECT_EQ(parsed(R"({"urlSearch": "/search", "urlMirrorOf": "https://w.x/", "urlUpdateSocket": "wss://h.x/live"})"),
        (File{address("https://h.x/search"), address("https://w.x/"), address("wss://h.x/live")}));
    EXPECT_EQ(parsed(R"({"urlSearch": "search"})"), (File{address("https://h.x/.well-known/search"), {}, {}}));
    // Members are judged one by one: the plain http search is dropped and the mirror beside it
    // stays.
    EXPECT_EQ(parsed(R"({"urlMirrorOf": "https://h.x/", "urlSearch": "http://h.x/s"})"),
        (File{{}, address("https://h.x/"), {}}));
    // None of these leaves a usable member, and then the whole result is empty, not a File with
    // three empty members. The refusals cover user names in addresses, hosts that are not public,
    // sockets that are unencrypted or on another host, and values that are not strings.
    for (const char* refused : {R"({"urlSearch": "https://u@h.x/s"})", R"({"urlSearch": "https://localhost/s"})",
             R"({"urlSearch": "https://10.0.0.1/s"})", R"({"urlSearch": "https://printer.home.arpa/s"})",
             R"({"urlSearch": "https://intranet/s"})", R"({"urlUpdateSocket": "ws://h.x/live"})",
             R"({"urlUpdateSocket": "/live"})", R"({"urlUpdateSocket": "wss://other.x/live"})",
             R"({"urlUpdateSocket": "wss://u:p@h.x/live"})", R"({"urlSearch": 7, "urlMirrorOf": ["https://w.x/"]})", "{}", "[]",
             "not json"})
        EXPECT_FALSE(parsed(refused)) << refused;
    // A plain site may name a plain socket, on its own host only; a loopback
    // site is its own host too.
    const auto socketOf = [](const char* file, const char* json) {
        const std::optional<File> parsed = SiteSettings::parseFile(json, address(file));
        // A refused file and a file without a socket both come out as nullopt here.
        return parsed ? parsed->updateSocket : std::nullopt;
    };
    // The port may differ from the site's and the case of the host does not count, but the host
    // must be the same.
    EXPECT_EQ(socketOf("http://h.x/.well-known/praline.json", R"({"urlUpdateSocket": "ws://H.x:8080/live"})"),
        address("ws://H.x:8080/live"));
    // An IPv4 address would be refused as a search host, yet it is accepted for a socket when the
    // site itself is at that address.
    EXPECT_EQ(socketOf("http://127.0.0.1:81/.well-known/praline.json", R"({"urlUpdateSocket": "ws://127.0.0.1:82/"})"),
        address("ws://127.0.0.1:82/"));
    EXPECT_FALSE(socketOf("http://h.x/.well-known/praline.json", R"({"urlUpdateSocket": "ws://g.x/live"})"));
}

// A settings service on a loopback server, with a clock the test moves.
// Loads from a loopback server on the test's clock. An answer that must
// come has as long as a wait for an event: a deadline that a slow machine
// could miss would turn the answer into a failure.
class SiteSettingsLoadTest : public testing::Test {
protected:
    // The lambda reads the member each time it is called, so a test that adds to now makes the
    // settings see the later time at once.
    explicit SiteSettingsLoadTest(std::chrono::milliseconds deadline = test::taskTimeout)
        : settings{fetcher, [this] { return now; }, deadline}
    {
    }

    std::optional<File> load(const URL& folder)
    {
        // The coroutine wraps the QFuture as a task that runTask can drive. The star unwraps
        // runTask's own result, and the optional that remains is the answer, empty when the folder
        // has no usable settings.
        return *test::runTask([](QFuture<std::optional<File>> future) -> QCoro::Task<std::optional<File>> {
            co_return co_await future;
        }(settings.cachedSettings(folder)));
    }
    URL serverURL(const char* path) { return *urlFromQUrl(server.url(QString::fromUtf8(path))); }
    // Counts what reached the server since the last clearRequests, whatever the method or the
    // answer.
    qsizetype requestCount() { return server.requests().size(); }

    // The order matters: the fetcher is built from the session, and the settings from the fetcher
    // and the clock. Members are destroyed in reverse, so the settings go before everything they
    // were given.
    test::LoopbackServer server;
    PageSession session{PageSession::Options{}};
    SessionSiteFetcher fetcher{session};
    std::chrono::steady_clock::time_point now{};
    SiteSettings settings;
};

// The same with a short deadline, for answers that come too late to meet it
// however fast the machine: held back, or sent a piece at a time for far
// longer than the deadline.
class SiteSettingsDeadlineTest : public SiteSettingsLoadTest {
protected:
    // This is real time. The test's clock stands still during a load, and the load must end all
    // the same.
    static constexpr std::chrono::milliseconds shortDeadline{300};
    SiteSettingsDeadlineTest() : SiteSettingsLoadTest(shortDeadline) {}
};

test::Answer jsonAnswer(QByteArray body, int status = 200)
{
    test::Answer answer = test::textAnswer(std::move(body), "application/json");
    answer.status = status;
    return answer;
}

TEST_F(SiteSettingsLoadTest, AnswersAreCachedForTheirLifetimes)
{
    // Three lifetimes are compared: a good file, a 503 and, having no route, a missing file.
    server.setRoutes({
        route("/ok/.well-known/praline.json", jsonAnswer(R"({"urlMirrorOf": "https://w.x/"})")),
        route("/busy/.well-known/praline.json", jsonAnswer("{}", 503)),
    });
    const URL ok = serverURL("/ok/");
    const URL busy = serverURL("/busy/");
    EXPECT_EQ(load(ok), (File{{}, address("https://w.x/"), {}}));
    EXPECT_FALSE(load(busy));
    EXPECT_FALSE(load(serverURL("/missing/")));
    EXPECT_EQ(requestCount(), 3);

    // Just short of the minute that a failure is kept, so all three answers still come from
    // memory.
    now += 59s;
    load(ok), load(busy), load(serverURL("/missing/"));
    EXPECT_EQ(requestCount(), 3);
    now += 2s;  // the failure is asked again, the others not
    load(ok), load(busy), load(serverURL("/missing/"));
    EXPECT_EQ(requestCount(), 4);
    // Now 661 seconds after the first load, past the ten minutes a good file is kept. The file is
    // fetched once more, which makes five requests.
    now += 600s;
    EXPECT_EQ(load(ok), (File{{}, address("https://w.x/"), {}}));
    EXPECT_EQ(requestCount(), 5);
    EXPECT_EQ(server.requests().front().header("Accept"), "application/json");
}

TEST_F(SiteSettingsLoadTest, UnusableAnswers)
{
    // One byte over the limit is enough to be refused.
    test::Answer chunkedHuge = jsonAnswer(QByteArray(SiteSettings::maxFileSize + 1, ' '));
    // A chunked body does not announce its length, so the limit has to hold while the pieces
    // arrive and not just against a header.
    chunkedHuge.mode = test::BodyMode::chunked;
    chunkedHuge.pieceSize = 4096;
    server.setRoutes({
        route("/huge/.well-known/praline.json", jsonAnswer(QByteArray(SiteSettings::maxFileSize + 1, ' '))),
        route("/chunked/.well-known/praline.json", chunkedHuge),
        route("/text/.well-known/praline.json", jsonAnswer("urlMirrorOf: https://w.x/")),
        route("/limited/.well-known/praline.json", jsonAnswer("{}", 429)),
        route("/away/.well-known/praline.json", test::redirectTo("http://localhost:9/x.json")),
    });
    const char* const folders[] = {"/huge/", "/chunked/", "/text/", "/limited/", "/away/"};
    for (const char* folder : folders)
        EXPECT_FALSE(load(serverURL(folder))) << folder;
    // Failures come back after a minute, unusable files after ten.
    server.clearRequests();
    now += 61s;
    for (const char* folder : folders)
        load(serverURL(folder));
    QStringList asked;
    for (const test::HttpRequest& request : server.requests())
        asked.append(QString::fromUtf8(request.path()));
    // Only the 429 counts as a failure that may pass. The two oversized files, the text that is
    // not JSON and the redirect to another host are still remembered as unusable.
    EXPECT_EQ(asked, QStringList{u"/limited/.well-known/praline.json"_qs});
}

TEST_F(SiteSettingsDeadlineTest, AnswersPastTheDeadlineAreFailures)
{
    // The file itself is valid, so nothing but its lateness can make the load fail.
    test::Answer silent = jsonAnswer(R"({"urlMirrorOf": "https://w.x/"})");
    const auto gate = std::make_shared<test::AnswerGate>();  // opened only once the loads are over
    silent.gate = gate;
    // The deadline is for the whole answer: a body that keeps coming, a
    // piece every 20 ms for over a second, still misses it.
    test::Answer trickle = jsonAnswer(QByteArray(4000, ' ') + R"({"urlMirrorOf": "https://w.x/"})");
    // The spaces in front are legal JSON whitespace: the body would parse if all of it came in
    // time.
    trickle.mode = test::BodyMode::slow;
    server.setRoutes({
        route("/silent/.well-known/praline.json", silent),
        route("/trickle/.well-known/praline.json", trickle),
    });
    const char* const folders[] = {"/silent/", "/trickle/"};
    for (const char* folder : folders)
        EXPECT_FALSE(load(serverURL(folder))) << folder;
    // Failures, they come back after a minute.
    server.clearRequests();
    now += 61s;
    for (const char* folder : folders)
        load(serverURL(folder));
    QStringList asked;
    for (const test::HttpRequest& request : server.requests())
        asked.append(QString::fromUtf8(request.path()));
    // Sorted so that the comparison does not depend on the order in which the requests arrived.
    asked.sort();
    const QStringList expected{u"/silent/.well-known/praline.json"_qs, u"/trickle/.well-known/praline.json"_qs};
    EXPECT_EQ(asked, expected);
    gate->open();
}

TEST_F(SiteSettingsLoadTest, ALoadInFlightIsShared)
{
    server.setRoutes({route("/a/.well-known/praline.json", jsonAnswer(R"({"urlMirrorOf": "https://w.x/"})"))});
    const URL folder = serverURL("/a/");
    // Both calls are made before the test waits for anything, so the second finds the first still
    // on its way and must join it.
    auto first = settings.cachedSettings(folder);
    auto second = settings.cachedSettings(folder);
    EXPECT_TRUE(test::waitUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(first.result(), second.result());
    EXPECT_EQ(requestCount(), 1);
}

// The service may go (a window closing) while a settings file is on its
// way: the answer then ends its load without touching the service.
TEST_F(SiteSettingsLoadTest, AnAnswerArrivingAfterTheServiceWentIsDropped)
{
    auto gate = std::make_shared<test::AnswerGate>();
    test::Answer held = jsonAnswer(R"({"urlMirrorOf": "https://w.x/"})");
    held.gate = gate;
    server.setRoutes({route("/a/.well-known/praline.json", held)});
    // A service of its own, because the fixture's cannot be destroyed early. It borrows the
    // fixture's fetcher, which outlives it.
    auto doomed = std::make_unique<SiteSettings>(fetcher);
    auto load = doomed->cachedSettings(serverURL("/a/"));
    // Waits until the server is holding the answer. Without this the service could go before its
    // request was out, and the test would exercise a different case.
    ASSERT_TRUE(test::waitUntil([&] { return gate->waiting() == 1; }));
    doomed.reset();
    gate->open();
    // What the future holds is left open; it must finish, so that nobody waits on it forever.
    EXPECT_TRUE(test::waitUntil([&] { return load.isFinished(); }));
}

TEST_F(SiteSettingsLoadTest, CachePrunesTheEarliestExpiryPastSixtyFour)
{
    server.setRoutes({});  // every file is missing
    // The bound is inclusive, so this loads 65 folders, f0 to f64. The second added after each
    // gives every entry its own expiry, with f0 the earliest.
    for (int index = 0; index <= SiteSettings::maxCachedFolders; ++index) {
        load(serverURL(QByteArray("/f" + QByteArray::number(index) + "/").constData()));
        now += 1s;
    }
    // Pruning happens when an answer is stored while more than 64 are held, so the count may rest
    // at 65. Storing /last/ then drops f0 and adds one, which leaves 65 again.
    EXPECT_EQ(settings.cachedFolderCount(), 65);
    load(serverURL("/last/"));
    EXPECT_EQ(settings.cachedFolderCount(), 65);
    server.clearRequests();
    // f1 has to be asked first. Loading f0 stores it again and prunes the earliest entry left,
    // which is f1, so the other order would make two requests.
    load(serverURL("/f1/"));
    load(serverURL("/f0/"));  // the first stored was dropped
    EXPECT_EQ(requestCount(), 1);
}

TEST_F(SiteSettingsLoadTest, MirrorsAreCheckedAndStayInTheClaimingFolder)
{
    const QByteArray origin = server.url(u"").toString().toUtf8();
    // The server's address is known only at run time, so it is spliced into the JSON. The mirror
    // folder then claims to copy the /docs/ folder of this same server.
    server.setRoutes({
        route("/mirror/.well-known/praline.json", jsonAnswer(R"({"urlMirrorOf": ")" + origin + R"(/docs/"})")),
        route("/other/.well-known/praline.json", jsonAnswer(R"({"urlMirrorOf": "https://w.x/docs/"})")),
        route("/mirror/p.md", test::textAnswer("# P")),
        route("/other/p.md", test::textAnswer("# P, mirrored")),
    });
    const auto mirror = [&](const char* link, QList<URL> candidates) {
        return *test::runTask(settings.markdownMirror(serverURL(link), std::move(candidates)));
    };
    // The first candidate has no settings file, so the search goes on to the second. There p.html
    // becomes p.md and the fragment is carried over.
    EXPECT_EQ(mirror("/docs/p.html#x", {serverURL("/none/"), serverURL("/mirror/")}), serverURL("/mirror/p.md#x"));
    // The page's existence is checked with a HEAD request, which brings no body.
    EXPECT_EQ(server.requests().last().method, "HEAD");
    EXPECT_FALSE(mirror("/docs/q.html", {serverURL("/mirror/")}));  // no such page
    // A site may mirror another one (as m.x mirrors w.x): its links to w.x
    // lead to its own pages, inside the folder that says so.
    EXPECT_EQ(*test::runTask(settings.markdownMirror(address("https://w.x/docs/p.html"), {serverURL("/other/")})),
        serverURL("/other/p.md"));
    // The folder's claim covers /docs/ alone, so a link elsewhere on w.x has no mirror address.
    EXPECT_FALSE(*test::runTask(settings.markdownMirror(address("https://w.x/elsewhere/p.html"), {serverURL("/other/")})));
}

}  // namespace
}  // namespace verrin

namespace verrin {
namespace {

TEST(SiteSettingsThroughThePageSession, FilesAreReadAndBounded)
{
    test::LoopbackServer server({
        route("/ok/.well-known/praline.json", jsonAnswer(R"({"urlMirrorOf": "https://w.x/"})")),
        route("/huge/.well-known/praline.json", jsonAnswer(QByteArray(SiteSettings::maxFileSize + 1, ' '))),
        route("/away/.well-known/praline.json", test::redirectTo("http://localhost:9/x.json")),
        route("/mirror/p.md", test::textAnswer("# P")),
    });
    PageSession session(PageSession::Options{});
    SessionSiteFetcher fetcher(session);
    SiteSettings settings(fetcher, std::chrono::steady_clock::now, test::taskTimeout);
    const auto folder = [&](const char* path) { return *urlFromQUrl(server.url(QString::fromUtf8(path))); };
    // Calls loadSettings directly, where the fixture's load goes through cachedSettings.
    const auto load = [&](const URL& url) { return *test::runTask(settings.loadSettings(url)); };
    EXPECT_EQ(load(folder("/ok/")), (File{{}, address("https://w.x/"), {}}));
    EXPECT_FALSE(load(folder("/huge/")));
    EXPECT_FALSE(load(folder("/away/")));
    EXPECT_EQ(server.requests().front().header("Accept"), "application/json");
    EXPECT_EQ(server.requests().front().header("User-Agent"), userAgent);
}

TEST(SiteSettingsThroughThePageSession, AMirrorInThePageCacheIsNotAskedAgain)
{
    // Declared before the session so that the folder, which holds the session's page cache, is
    // removed after it.
    test::TempFolder folder;
    test::LoopbackServer server;
    const QByteArray site = server.url(u"").toString().toUtf8();
    test::Answer cached = test::textAnswer("# Cached");
    // Marks the page as fresh for ten minutes, so that the session may answer from its cache
    // without asking the server.
    cached.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=600"));
    test::Answer moved = test::redirectTo("http://localhost:9/elsewhere.md");
    server.setRoutes({
        route("/mirror/.well-known/praline.json", jsonAnswer(R"({"urlMirrorOf": ")" + site + R"(/docs/"})")),
        route("/mirror/cached.md", cached),
        route("/mirror/fresh.md", test::textAnswer("# Fresh")),
        route("/mirror/moved.md", moved),
    });
    PageSession::Options options;
    options.cacheFolder = folder.file(u"Pages"_qs);
    PageSession session(options);
    SessionSiteFetcher fetcher(session);
    SiteSettings settings(fetcher, std::chrono::steady_clock::now, test::taskTimeout);
    const auto at = [&](const char* path) { return *urlFromQUrl(server.url(QString::fromUtf8(path))); };
    // The reader has seen the mirror's page already.
    SiteFetchRequest get{at("/mirror/cached.md"), "GET", "text/markdown", test::taskTimeout, 0};
    // This GET puts the page into the cache. The log is cleared afterwards, so the requests
    // counted below come from the mirror lookups.
    ASSERT_EQ(test::runTask(fetcher.fetch(get))->status, 200);
    server.clearRequests();

    const auto mirror = [&](const char* link) {
        return *test::runTask(settings.markdownMirror(at(link), {at("/mirror/")}));
    };
    EXPECT_EQ(mirror("/docs/cached.html#top"), at("/mirror/cached.md#top"));
    EXPECT_EQ(mirror("/docs/fresh.html"), at("/mirror/fresh.md"));
    // A redirect away from the mirror's site is not followed: no mirror.
    EXPECT_FALSE(mirror("/docs/moved.html"));
    // The log also holds the GET for the settings file, so the HEAD requests are picked out.
    QList<QByteArray> heads;
    for (const test::HttpRequest& request : server.requests()) {
        if (request.method == "HEAD") {
            heads.append(request.path());
            EXPECT_EQ(request.header("User-Agent"), userAgent);
        }
    }
    // cached.md is absent because the page cache vouched for it. moved.md was asked, but its
    // redirect leads to another host and gave no mirror.
    EXPECT_EQ(heads, (QList<QByteArray>{"/mirror/fresh.md", "/mirror/moved.md"}));
}

}  // namespace
}  // namespace verrin
