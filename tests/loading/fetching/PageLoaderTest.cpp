#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageCache.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/RedirectGuard.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "tests/loading/fetching/LoaderRig.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

Answer cacheable(QByteArray body, QByteArray etag = "\"v1\"")
{
    Answer answer = textAnswer(std::move(body));
    answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=3600"));
    answer.headers.append(std::pair<QByteArray, QByteArray>("ETag", std::move(etag)));
    return answer;
}

}  // namespace

TEST(PageLoader, SendsTheProgramsHeaders)
{
    Rig rig;
    rig.plainA.setRoutes({Route{"GET", "/page.md", std::nullopt, textAnswer("# Hello"), {}}});
    const std::optional<PageLoader::Answer> answer = rig.load(u"http://a.test/page.md"_qs);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->http.response.status, 200);
    EXPECT_EQ(answer->http.body, "# Hello");
    EXPECT_EQ(answer->http.response.header("content-type"), "text/markdown; charset=utf-8");
    EXPECT_EQ(answer->http.response.url, address(u"http://a.test/page.md"_qs));
    EXPECT_EQ(answer->requestedURL, address(u"http://a.test/page.md"_qs));
    EXPECT_FALSE(answer->tokenSent);

    ASSERT_EQ(rig.plainA.requests().size(), 1);
    const HttpRequest sent = rig.plainA.requests().front();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.header("Accept"),
        "text/markdown, text/x-markdown;q=0.95, text/x-opml;q=0.9, text/plain;q=0.8, text/html;q=0.1");
    EXPECT_EQ(sent.header("Accept-Language"), testLanguages);
    EXPECT_EQ(sent.header("User-Agent"), "Verrin/0.1 (Markdown; +CommonMark)");
    EXPECT_FALSE(sent.header("Authorization"));
    EXPECT_FALSE(sent.header("Cookie"));
}

TEST(PageLoader, RefusesOtherSchemesBeforeSending)
{
    Rig rig;
    for (const char16_t* text : {u"HTTPS://a.test/", u"ftp://a.test/", u"file:///etc/passwd", u"//a.test/"}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        const auto error = failureOf<LoadError>([&] { rig.load(QString::fromUtf16(text)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), LoadError::Kind::unsupportedScheme);
    }
    EXPECT_TRUE(rig.proxy.requestedAuthorities().isEmpty());
}

TEST(PageLoader, SendsTheTokenOnlyWhereItMayGo)
{
    Rig rig;
    const QList<Route> hello = {Route{"GET", "/p", std::nullopt, textAnswer("hello"), {}}};
    for (LoopbackServer* server : {&rig.plainA, &rig.secureA, &rig.plainB, &rig.secureB})
        server->setRoutes(hello);
    LoopbackServer direct(hello);

    struct Case {
        QString url;
        LoopbackServer* server;
        bool sent;
    };
    const Case cases[] = {
        {u"https://a.test/p"_qs, &rig.secureA, true},
        // Plain HTTP would show the token to everyone on the way.
        {u"http://a.test/p"_qs, &rig.plainA, false},
        // Except on this computer.
        {direct.url(u"/p").toString(), &direct, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url.toStdString());
        test.server->clearRequests();
        const auto answer = rig.load(PageRequest{.url = address(test.url), .token = u"secret"_qs});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->http.body, "hello");
        EXPECT_EQ(answer->tokenSent, test.sent);
        ASSERT_EQ(test.server->requests().size(), 1);
        const std::optional<QByteArray> authorization = test.server->requests().front().header("Authorization");
        EXPECT_EQ(authorization, test.sent ? std::optional<QByteArray>("Bearer secret") : std::nullopt);
    }
}

TEST(PageLoader, RedirectsKeepTheTokenOnlyWithinTheFirstOrigin)
{
    struct Case {
        const char* name;
        QByteArray location;
        LoopbackServer Rig::*target;
        bool kept;
    };
    const Case cases[] = {
        {"same origin, other path", "/there", &Rig::secureA, true},
        {"other host", "https://b.test/there", &Rig::secureB, false},
        {"down to http", "http://a.test/there", &Rig::plainA, false},
        {"explicit default port", "https://a.test:443/there", &Rig::secureA, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Rig rig;
        (rig.*test.target).setRoutes({Route{"GET", "/there", std::nullopt, textAnswer("there"), {}}});
        rig.secureA.setRoutes({Route{"GET", "/here", std::nullopt, redirectTo(test.location), {}},
            Route{"GET", "/there", std::nullopt, textAnswer("there"), {}}});
        const auto answer = rig.load(PageRequest{.url = address(u"https://a.test/here"_qs), .token = u"t"_qs});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->http.body, "there");
        EXPECT_EQ(answer->http.redirectsFollowed, 1);
        EXPECT_EQ(answer->http.response.url, address(QString::fromUtf8(test.location)).resolved(address(u"https://a.test/here"_qs)));
        const QList<HttpRequest> received = (rig.*test.target).requests();
        ASSERT_FALSE(received.isEmpty());
        EXPECT_EQ(received.back().target, "/there");
        EXPECT_EQ(received.back().header("Authorization").has_value(), test.kept);
    }
}

TEST(PageLoader, ATokenDroppedOnceStaysDropped)
{
    Rig rig;
    rig.secureA.setRoutes({Route{"GET", "/start", std::nullopt, redirectTo("https://b.test/away"), {}},
        Route{"GET", "/back", std::nullopt, textAnswer("back"), {}}});
    rig.secureB.setRoutes({Route{"GET", "/away", std::nullopt, redirectTo("https://a.test/back"), {}}});
    const auto answer = rig.load(PageRequest{.url = address(u"https://a.test/start"_qs), .token = u"t"_qs});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->http.body, "back");
    ASSERT_EQ(rig.secureA.requests().size(), 2);
    EXPECT_TRUE(rig.secureA.requests()[0].header("Authorization"));
    EXPECT_FALSE(rig.secureA.requests()[1].header("Authorization"));
    EXPECT_FALSE(rig.secureB.requests().front().header("Authorization"));
}

TEST(PageLoader, FollowsAtMostTenRedirects)
{
    for (const int hops : {10, 11}) {
        SCOPED_TRACE(hops);
        Rig rig;
        QList<Route> routes;
        for (int hop = 0; hop < hops; ++hop)
            routes.append(Route{"GET", "/" + QByteArray::number(hop), std::nullopt,
                redirectTo("/" + QByteArray::number(hop + 1), 301 + (hop % 2) * 6), {}});
        routes.append(Route{"GET", "/" + QByteArray::number(hops), std::nullopt, textAnswer("end"), {}});
        rig.plainA.setRoutes(routes);
        if (hops <= PageSession::maxRedirects) {
            const auto answer = rig.load(u"http://a.test/0"_qs);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->http.body, "end");
            EXPECT_EQ(answer->http.redirectsFollowed, hops);
        } else {
            const auto error = failureOf<RequestError>([&] { rig.load(u"http://a.test/0"_qs); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), RequestError::Kind::tooManyRedirects);
            EXPECT_EQ(rig.plainA.requests().size(), PageSession::maxRedirects + 1);
        }
    }
}

TEST(PageLoader, RefusesRedirectsToOtherSchemes)
{
    Rig rig;
    rig.plainA.setRoutes({Route{"GET", "/file", std::nullopt, redirectTo("file:///etc/passwd"), {}},
        Route{"GET", "/js", std::nullopt, redirectTo("javascript:alert(1)"), {}}});
    for (const char16_t* path : {u"/file", u"/js"}) {
        const auto error = failureOf<RequestError>([&] { rig.load(u"http://a.test"_qs + QString::fromUtf16(path)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), RequestError::Kind::redirectRefused);
    }
}

TEST(PageLoader, RedirectsDropUserInformation)
{
    // A redirect names credentials for its target, or a "host" that is
    // really user information; neither is sent on, nor kept in the page's
    // address, which names the host that answered.
    Rig rig;
    Answer challenge = textAnswer("# Who are you?\n");
    challenge.status = 401;
    challenge.headers.append(std::pair<QByteArray, QByteArray>("WWW-Authenticate", "Basic realm=\"b\""));
    rig.plainA.setRoutes({Route{"GET", "/posing", std::nullopt, redirectTo("http://a.test:1@b.test/there"), {}},
        Route{"GET", "/credentials", std::nullopt, redirectTo("http://ann:secret@b.test/private"), {}}});
    rig.plainB.setRoutes({Route{"GET", "/there", std::nullopt, textAnswer("# There\n"), {}},
        Route{"GET", "/private", std::nullopt, challenge, {}}});

    const auto there = rig.loadPage(u"http://a.test/posing"_qs);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->url, address(u"http://b.test/there"_qs));
    EXPECT_EQ(there->source, u"# There\n"_qs);

    const auto refused = rig.loadPage(u"http://a.test/credentials"_qs);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->url, address(u"http://b.test/private"_qs));
    EXPECT_EQ(refused->status, 401);
    const QList<HttpRequest> asked = rig.plainB.requests();
    ASSERT_EQ(asked.size(), 2) << "the challenge is not answered with the redirect's credentials";
    EXPECT_FALSE(asked.back().header("Authorization"));
}

TEST(PageLoader, ARedirectWithoutLocationIsTheAnswer)
{
    Rig rig;
    Answer bare = textAnswer("moved somewhere", "text/plain");
    bare.status = 302;
    rig.plainA.setRoutes({Route{"GET", "/p", std::nullopt, bare, {}}});
    const auto answer = rig.load(u"http://a.test/p"_qs);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->http.response.status, 302);
    EXPECT_EQ(answer->http.body, "moved somewhere");
}

TEST(PageLoader, ErrorStatusesAreAnswers)
{
    Rig rig;
    for (const int status : {401, 404, 500}) {
        Answer answer = textAnswer("nothing here");
        answer.status = status;
        rig.plainA.setRoutes({Route{"GET", "/p", std::nullopt, answer, {}}});
        const auto received = rig.load(u"http://a.test/p"_qs);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->http.response.status, status);
        EXPECT_EQ(received->http.body, "nothing here");
    }
}

TEST(PageLoader, RevisitsComeFromTheCacheAndReloadsRevalidate)
{
    Rig rig;
    rig.plainA.setRoutes({Route{"GET", "/p.md", std::nullopt, {}, [](const HttpRequest& request) {
        if (request.header("If-None-Match") == "\"v1\"") {
            Answer notModified;
            notModified.status = 304;
            notModified.headers = {{"ETag", "\"v1\""}, {"Cache-Control", "max-age=3600"}};
            return notModified;
        }
        return cacheable("# Cached");
    }}});
    const auto first = rig.load(u"http://a.test/p.md"_qs);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->http.fromCache);

    const auto revisit = rig.load(u"http://a.test/p.md"_qs);
    ASSERT_TRUE(revisit);
    EXPECT_TRUE(revisit->http.fromCache);
    EXPECT_EQ(revisit->http.body, "# Cached");
    EXPECT_EQ(rig.plainA.requests().size(), 1);

    const auto reload = rig.load(PageRequest{.url = address(u"http://a.test/p.md"_qs), .reload = PageRequest::Reload::yes});
    ASSERT_TRUE(reload);
    ASSERT_EQ(rig.plainA.requests().size(), 2);
    EXPECT_EQ(rig.plainA.requests().back().header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(reload->http.response.status, 200);
    EXPECT_EQ(reload->http.body, "# Cached");
}

TEST(PageLoader, AskingAgainGetsTheServersAnswer)
{
    // The server's answers in turn: stored for no time, confirmed for an
    // hour, then a server error.
    Rig rig;
    Route route{"GET", "/p.md", std::nullopt, {}, {}};
    route.respond = [served = std::make_shared<int>(0)](const HttpRequest&) {
        const int request = (*served)++;
        if (request == 0) {
            Answer first = textAnswer("# Kept");
            first.headers = {{"Content-Type", "text/markdown"}, {"Cache-Control", "max-age=0"}, {"ETag", "\"v1\""}};
            return first;
        }
        if (request == 1) {
            Answer notModified;
            notModified.status = 304;
            notModified.headers = {{"ETag", "\"v1\""}, {"Cache-Control", "max-age=3600"}};
            return notModified;
        }
        Answer failure = textAnswer("# Down for maintenance");
        failure.status = 503;
        return failure;
    };
    rig.plainA.setRoutes({route});
    ASSERT_TRUE(rig.load(u"http://a.test/p.md"_qs));

    // Expired at once: asked again, though Qt would still count it fresh.
    const auto revisit = rig.load(u"http://a.test/p.md"_qs);
    ASSERT_TRUE(revisit);
    ASSERT_EQ(rig.plainA.requests().size(), 2);
    EXPECT_EQ(rig.plainA.requests().back().header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(revisit->http.response.status, 200);
    EXPECT_EQ(revisit->http.body, "# Kept");
    EXPECT_TRUE(revisit->http.fromCache);

    // The 304 made it fresh for an hour.
    const auto fresh = rig.load(u"http://a.test/p.md"_qs);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(rig.plainA.requests().size(), 2);
    EXPECT_EQ(fresh->http.body, "# Kept");

    // A reload that meets a server error shows that error, at once, and not
    // the stored page.
    const auto reload
        = rig.load(PageRequest{.url = address(u"http://a.test/p.md"_qs), .reload = PageRequest::Reload::yes});
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->http.response.status, 503);
    EXPECT_EQ(reload->http.body, "# Down for maintenance");
    EXPECT_FALSE(reload->http.fromCache);
}

TEST(PageLoader, OfflineLoadsUseOnlyTheCache)
{
    Rig rig;
    rig.plainA.setRoutes({Route{"GET", "/kept", std::nullopt, cacheable("kept"), {}},
        Route{"GET", "/other", std::nullopt, cacheable("other"), {}}});
    ASSERT_TRUE(rig.load(u"http://a.test/kept"_qs));
    rig.plainA.clearRequests();

    const auto offline = [](const QString& url) {
        return PageRequest{.url = address(url), .connectivity = PageRequest::Connectivity::offline};
    };
    const auto kept = rig.load(offline(u"http://a.test/kept"_qs));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->http.body, "kept");
    EXPECT_TRUE(kept->http.fromCache);

    const auto missing = failureOf<RequestError>([&] { rig.load(offline(u"http://a.test/other"_qs)); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), RequestError::Kind::notCached);

    PageRequest withToken = offline(u"https://a.test/kept"_qs);
    withToken.token = u"t"_qs;
    const auto tokenMissing = failureOf<RequestError>([&] { rig.load(withToken); });
    ASSERT_TRUE(tokenMissing);
    EXPECT_EQ(tokenMissing->kind(), RequestError::Kind::notCached);
    EXPECT_TRUE(rig.plainA.requests().isEmpty());
    EXPECT_TRUE(rig.secureA.requests().isEmpty());
}

TEST(PageLoader, AnswersToTokenRequestsAreNeverCached)
{
    Rig rig;
    rig.secureA.setRoutes({Route{"GET", "/private", std::nullopt, cacheable("private"), {}}});
    const PageRequest request{.url = address(u"https://a.test/private"_qs), .token = u"t"_qs};
    ASSERT_TRUE(rig.load(request));
    ASSERT_TRUE(rig.load(request));
    EXPECT_EQ(rig.secureA.requests().size(), 2);
    EXPECT_FALSE(rig.pages->cache()->metaData(QUrl(u"https://a.test/private"_qs)).isValid());
    EXPECT_EQ(rig.tokens->cache(), nullptr);
}

TEST(PageLoader, GivesUpOnSilentAndSlowServers)
{
    // The limits leave the request time to reach the server through the proxy
    // on a slow machine; the answers could not beat them on a fast one.
    {
        // A gate never opened: the server stays silent however long the client waits.
        Rig rig(1s, 10s);
        Answer late = textAnswer("late");
        late.gate = std::make_shared<AnswerGate>();
        rig.plainA.setRoutes({Route{"GET", "/silent", std::nullopt, late, {}}});
        const auto error = failureOf<RequestError>([&] { rig.load(u"http://a.test/silent"_qs); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), RequestError::Kind::timedOut);
        waitUntil([&] { return rig.plainA.requests().size() == 1; });
    }
    {
        // Bytes keep coming, but the whole answer takes longer than a request may.
        Rig rig(5s, 1s);
        Answer trickle = textAnswer(QByteArray(20'000, 'x'));
        trickle.mode = BodyMode::slow;
        trickle.pieceSize = 10;
        trickle.pieceInterval = 20ms;
        rig.plainA.setRoutes({Route{"GET", "/slow", std::nullopt, trickle, {}}});
        const auto error = failureOf<RequestError>([&] { rig.load(u"http://a.test/slow"_qs); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), RequestError::Kind::timedOut);
        waitUntil([&] { return rig.plainA.unfinishedAnswers() == 1; });
    }
}

TEST(PageLoader, ACutOffBodyIsANetworkFailure)
{
    Rig rig;
    Answer cut = textAnswer(QByteArray(500, 'x'));
    cut.mode = BodyMode::cutOff;
    rig.plainA.setRoutes({Route{"GET", "/cut", std::nullopt, cut, {}}});
    const auto error = failureOf<RequestError>([&] { rig.load(u"http://a.test/cut"_qs); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::network);
    EXPECT_FALSE(rig.pages->cache()->metaData(QUrl(u"http://a.test/cut"_qs)).isValid());
}

TEST(PageLoader, ChoosesTheBodyBoundByKindOfAnswer)
{
    struct Case {
        QByteArray mediaType;
        bool fetchesSiteFeed;
        qint64 limit;
    };
    const Case cases[] = {
        {"text/markdown", false, PageLoader::maxPageBody},
        {"text/x-opml", false, PageLoader::maxPageBody},
        {"text/html", false, PageLoader::maxPageBody},
        {"application/rss+xml", false, PageLoader::maxFeedBody},
        {"application/atom+xml", false, PageLoader::maxFeedBody},
        {"application/rdf+xml", false, PageLoader::maxFeedBody},
        // A page's site feed is a feed whatever it calls itself.
        {"text/html", true, PageLoader::maxFeedBody},
    };
    for (const Case& test : cases)
        EXPECT_EQ(PageLoader::bodyLimit(test.mediaType, test.fetchesSiteFeed), test.limit) << test.mediaType.constData();
}

TEST(PageLoader, ADeclaredLengthPastTheBoundFailsAtOnce)
{
    Rig rig;
    const QByteArray feedSized(PageLoader::maxFeedBody + 1, 'x');
    rig.plainA.setRoutes({Route{"GET", "/feed", std::nullopt, textAnswer(feedSized, "application/atom+xml"), {}},
        Route{"GET", "/page", std::nullopt, textAnswer(feedSized, "text/markdown"), {}}});
    const PageRequest requests[] = {
        {.url = address(u"http://a.test/feed"_qs)},
        {.url = address(u"http://a.test/page"_qs), .pageForPost = address(u"http://a.test/"_qs)},
    };
    for (const PageRequest& request : requests) {
        SCOPED_TRACE(request.url.toString().toStdString());
        const auto error = failureOf<RequestError>([&] { rig.load(request); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), RequestError::Kind::bodyTooLarge);
        EXPECT_EQ(error->limit(), PageLoader::maxFeedBody);
    }
}

TEST(PageSession, BoundsBodiesWhileTheyStream)
{
    Rig rig;
    constexpr qint64 limit = 64 * 1024;
    Answer small = textAnswer(QByteArray(limit, 'x'));
    small.mode = BodyMode::chunked;
    small.pieceSize = 4096;
    Answer large = cacheable(QByteArray(limit + 1, 'x'));
    large.mode = BodyMode::chunked;
    large.pieceSize = 4096;
    rig.plainA.setRoutes({Route{"GET", "/small", std::nullopt, small, {}},
        Route{"GET", "/large", std::nullopt, large, {}}});
    const auto fetch = [&](const char16_t* url) {
        return runTask(rig.pages->fetch(QNetworkRequest(QUrl(QString::fromUtf16(url))),
            PageSession::CachePolicy::protocol, RedirectGuard::shared(), [](const QByteArray&) { return limit; }, {}));
    };
    const auto fits = fetch(u"http://a.test/small");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->body.size(), limit);
    const auto error = failureOf<RequestError>([&] { fetch(u"http://a.test/large"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::bodyTooLarge);
    EXPECT_EQ(error->limit(), limit);
    EXPECT_FALSE(rig.pages->cache()->metaData(QUrl(u"http://a.test/large"_qs)).isValid());
}

TEST(PageLoader, ABodyPastThePageBoundFails)
{
    Rig rig;
    // Declared, so that the bound is met before the body is read: streaming
    // 16 MiB through the loopback takes longer than the loop may stall.
    Answer huge = textAnswer(QByteArray(PageLoader::maxPageBody + 1, '#'));
    rig.plainA.setRoutes({Route{"GET", "/huge.md", std::nullopt, huge, {}}});
    const auto error = failureOf<RequestError>([&] { rig.load(u"http://a.test/huge.md"_qs); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::bodyTooLarge);
    EXPECT_EQ(error->limit(), PageLoader::maxPageBody);
}

TEST(PageLoader, CancellingMidBodyLeavesNothingBehind)
{
    Rig rig;
    Answer slow = cacheable(QByteArray(4000, 'x'));
    slow.mode = BodyMode::slow;
    slow.pieceSize = 100;
    slow.pieceInterval = 20ms;
    rig.plainA.setRoutes({Route{"GET", "/slow", std::nullopt, slow, {}}});
    std::stop_source stop;
    // Stopped once the answer has begun, however slow the machine: the rest
    // of its body is most of a second of pieces away.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (rig.plainA.answeredRequests() == 1)
            stop.request_stop();
    });
    poll.start(10ms);
    const auto error = failureOf<RequestError>(
        [&] { rig.load(PageRequest{.url = address(u"http://a.test/slow"_qs)}, stop.get_token()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::cancelled);
    EXPECT_TRUE(waitUntil([&] { return rig.plainA.unfinishedAnswers() == 1; }));
    EXPECT_FALSE(rig.pages->cache()->metaData(QUrl(u"http://a.test/slow"_qs)).isValid());
    EXPECT_EQ(rig.pages->cache()->memorySize(), 0);
}

TEST(PageLoader, AStoppedTokenSendsNothing)
{
    Rig rig;
    std::stop_source stop;
    stop.request_stop();
    const auto error = failureOf<RequestError>(
        [&] { rig.load(PageRequest{.url = address(u"http://a.test/p"_qs)}, stop.get_token()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::cancelled);
    EXPECT_TRUE(rig.proxy.requestedAuthorities().isEmpty());
}
