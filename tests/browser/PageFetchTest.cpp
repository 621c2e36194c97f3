/*
 * Runs page fetching against loopback servers and a fake sign-in service, and compares the page
 * that comes out with the requests that the servers recorded. The first two tests and the last
 * call PageFetch directly through runTask, while the home page test drives a whole window model,
 * because its time limit runs on the model's clock. A BrowserRig holds the servers, the clock and
 * the services for one scenario, so routes have to be set on it before the fetch starts.
 */
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/loading/addresses/Origin.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Session = SignInService::Session;

// Answers 200 to the tokens in `accepted` and 401 (a Markdown notice) to
// any other request.
Route privatePage(QSet<QByteArray> accepted)
{
    Route route{"GET", "/private.md", std::nullopt, {}, {}};
    route.respond = [accepted](const HttpRequest& request) {
        const QByteArray authorization = request.header("authorization").value_or(QByteArray());
        // "Bearer " is seven bytes long, so mid(7) turns "Bearer t1" into "t1". A request without
        // the header has become an empty array by now and fails the prefix check.
        const bool ok = authorization.startsWith("Bearer ") && accepted.contains(authorization.mid(7));
        Answer answer = textAnswer(ok ? "# Secret" : "# Sign in");
        answer.status = ok ? 200 : 401;
        // With no-store no answer may come from a cache, so each attempt has to reach the server
        // and shows up in its request list.
        answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
        return answer;
    };
    return route;
}

// Gives one entry for each recorded request. An anonymous request is listed as "none" instead of
// being left out, so the cases can check that it was sent and where it came in the sequence.
QList<QByteArray> authorizations(const LoopbackServer& server)
{
    QList<QByteArray> sent;
    for (const HttpRequest& request : server.requests())
        sent.append(request.header("authorization").value_or(QByteArray("none")));
    return sent;
}

}  // namespace

TEST(PageFetch, RefusedRequestsAreRetriedOnce)
{
    struct Case {
        const char* name;
        Session session;
        // Handed to the fake sign-in service as the outcomes of its refreshes; nullopt is a
        // refresh that gives no token.
        QList<std::optional<QString>> refreshes;
        QSet<QByteArray> accepted;
        QList<QByteArray> sent;
        int status;
        bool signsOut;
    };
    // In "fresh token refused", t1 gets a 401, the refresh gives t2, t2 gets a 401 as well, and a
    // last request goes out without a token; its 401 page is the result and the origin is signed
    // out. "signed out" also asks twice, but has no session to end. "expiring" has no usable token
    // yet, so it refreshes before its only request.
    const QList<Case> cases{
        {"accepted token", SignInService::Token{u"t1"_qs}, {}, {"t1"}, {"Bearer t1"}, 200, false},
        {"fresh token accepted", SignInService::Token{u"t1"_qs}, {u"t2"_qs}, {"t2"}, {"Bearer t1", "Bearer t2"}, 200,
            false},
        {"fresh token refused", SignInService::Token{u"t1"_qs}, {u"t2"_qs}, {},
            {"Bearer t1", "Bearer t2", "none"}, 401, true},
        {"no fresh token", SignInService::Token{u"t1"_qs}, {std::nullopt}, {}, {"Bearer t1", "none"}, 401, true},
        {"signed out", SignInService::SignedOut{}, {}, {}, {"none", "none"}, 401, false},
        {"expiring", SignInService::Expiring{}, {u"t2"_qs}, {"t2"}, {"Bearer t2"}, 200, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BrowserRig rig;
        rig.secureA.setRoutes({privatePage(test.accepted)});
        rig.signIn.refreshes = test.refreshes;
        // Coroutine arguments are named values: GCC 12 destroys some
        // temporaries passed to a coroutine twice.
        const URL url = address(u"https://a.test/private.md"_qs);
        const PageLook look;
        const BrowserServices services = rig.services();
        const std::stop_token stop;
        const std::optional<PreparedPage> prepared = runTask(PageFetch::fetchAndPrepare(url, test.session, look,
            PageRequest::Reload::no, PageRequest::Connectivity::online, PageFetch::WaitForHome::no, services, stop));
        ASSERT_TRUE(prepared);
        // A refusal still gives a prepared page: the 401 answer's Markdown notice is the content,
        // not a missing result.
        EXPECT_EQ(prepared->page.status, test.status);
        EXPECT_EQ(authorizations(rig.secureA), test.sent);
        EXPECT_EQ(rig.signIn.signedOutOrigins,
            test.signsOut ? QStringList{u"https://a.test"_qs} : QStringList{});
        ASSERT_TRUE(prepared->prerendered);
        // The prerendered result is keyed by the document it was made from, so the key has to
        // match the document delivered with it.
        EXPECT_EQ(prepared->prerendered->key.document, prepared->document);
    }
}

TEST(PageFetch, AboutAddressesGiveThemePagesOrTheHomePage)
{
    BrowserRig rig;
    const BrowserServices services = rig.services();
    // runTask returns only once the result is there, so the named locals stay alive for the whole
    // fetch.
    const auto fetch = [&services](const QString& text) {
        const URL url = address(text);
        const SignInService::Session signedOut = SignInService::SignedOut{};
        const PageLook look;
        const std::stop_token stop;
        return runTask(PageFetch::fetchAndPrepare(url, signedOut, look, PageRequest::Reload::no,
            PageRequest::Connectivity::online, PageFetch::WaitForHome::no, services, stop));
    };
    const std::optional<PreparedPage> theme = fetch(u"about:themes/Green%20Phosphor"_qs);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->page.url, address(u"about:themes/Green%20Phosphor"_qs));
    EXPECT_FALSE(theme->page.source.isEmpty());
    EXPECT_EQ(theme->page.status, 200);

    // An unknown theme and about:blank both end at the home page. The page's url then names the
    // home page, while requestedURL keeps the address that was asked for.
    for (const QString& other : {u"about:themes/Nothing"_qs, u"about:blank"_qs}) {
        const std::optional<PreparedPage> home = fetch(other);
        ASSERT_TRUE(home);
        EXPECT_EQ(home->page.url, aboutHomeURL()) << other.toStdString();
        EXPECT_EQ(home->page.requestedURL, address(other));
        EXPECT_EQ(home->document.title(), u"Verrin"_qs);
    }
}

TEST(PageFetch, HomePageRacesAgainstTwoSeconds)
{
    {
        BrowserRig rig;
        rig.home.setRoutes({Route{"GET", "/homepage.md", std::nullopt, textAnswer("# Remote home"), {}}});
        auto window = rig.model(u"about:home"_qs);
        ASSERT_TRUE(waitForLoad(*window));
        EXPECT_EQ(window->url(), aboutHomeURL());
        // The home page leaves the address text empty although the window's url is set.
        EXPECT_EQ(window->addressText(), QString());
        ASSERT_TRUE(window->page());
        // The page carries the remote address its text came from, whereas the window's own url
        // stays the about address.
        EXPECT_EQ(window->page()->url, address(u"http://home.test/homepage.md"_qs));
        EXPECT_EQ(window->document().title(), u"Remote home"_qs);
        EXPECT_TRUE(window->keptPages().isEmpty()) << "the home page is not kept";
    }
    {
        BrowserRig rig;
        // An answer that comes after the test: only the model's clock runs out.
        Answer late = textAnswer("# Remote home");
        late.delay = 1h;
        rig.home.setRoutes({Route{"GET", "/homepage.md", std::nullopt, late, {}}});
        auto window = rig.model(u"about:home"_qs);
        // Each tick moves the model's clock on by a tenth of a second.
        ASSERT_TRUE(waitUntil([&] {
            // Twenty ticks add up to the two seconds in the test's name. Advancing inside the
            // condition, not in one jump beforehand, keeps the clock moving however late the model
            // starts its limit.
            rig.clock.advance(100ms);
            return window->phase().kind == BrowserModel::Phase::Kind::loaded;
        }));
        EXPECT_EQ(window->page()->url, aboutHomeURL()) << "the built-in home page";
        EXPECT_EQ(window->document().title(), u"Verrin"_qs);
    }
    {
        BrowserRig rig;
        Answer failing = textAnswer("<p>down</p>", "text/html");
        // The clock is never advanced in this block, so the load can end only because the 503
        // itself leads to the built-in page. The HTML body of the error must not be shown.
        failing.status = 503;
        rig.home.setRoutes({Route{"GET", "/homepage.md", std::nullopt, failing, {}}});
        auto window = rig.model(u"about:home"_qs);
        ASSERT_TRUE(waitForLoad(*window)) << "a failed answer does not wait for the limit";
        EXPECT_EQ(window->page()->url, aboutHomeURL());
    }
}

TEST(PageFetch, CachedPageComesFirstAndIsMarkedForRevalidation)
{
    BrowserRig rig;
    Answer cacheable = textAnswer("# Cached");
    // An hour of freshness lets the second fetch be served from the cache.
    cacheable.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=3600"));
    rig.plainA.setRoutes({Route{"GET", "/page.md", std::nullopt, cacheable, {}}});
    const URL url = address(u"http://a.test/page.md"_qs);
    const BrowserServices services = rig.services();
    const auto fetchPage = [&](bool cacheFirst, PageRequest::Reload reload) {
        const SignInService::Session signedOut = SignInService::SignedOut{};
        const PageLook look;
        const std::stop_token stop;
        return runTask(PageFetch::fetchPage(url, signedOut, look, cacheFirst, reload, services, stop));
    };
    const std::optional<FetchResult> first = fetchPage(true, PageRequest::Reload::no);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->revalidate) << "nothing cached yet";
    const std::optional<FetchResult> second = fetchPage(true, PageRequest::Reload::no);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->revalidate);
    // The count is still one, so the second result came from the cache. The revalidate flag leaves
    // asking the server to the caller; fetchPage has not done it by itself.
    EXPECT_EQ(rig.plainA.requests().size(), 1);
    const std::optional<FetchResult> reloaded = fetchPage(false, PageRequest::Reload::yes);
    ASSERT_TRUE(reloaded);
    // This result came straight from the server, as the second request shows, so there is nothing
    // left to revalidate.
    EXPECT_FALSE(reloaded->revalidate);
    EXPECT_EQ(rig.plainA.requests().size(), 2);
}
