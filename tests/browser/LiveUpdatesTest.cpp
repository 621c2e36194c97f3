// Live updates: the messages of an update socket, one connection per socket
// shared by every watcher, the back-off between connections, and a window
// that reads its page again when its site announces a new version.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/site/SiteUpdates.h"
#include "Verrin/site/WebSocketChannel.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/WebSocketServer.h"

#include <QElapsedTimer>
#include <QSet>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

// The update service on a manual clock, connecting over real WebSockets,
// with the delays it asked to sleep recorded and no random stretch.
struct UpdatesRig {
    ManualClock clock;
    WebSocketServer server;
    // Each wait is noted as it is asked for, so a test can check its length before moving the
    // clock to end it.
    QList<SiteUpdates::Duration> delays;
    // The closure below reads this at every call, so a test can change the stretch between two
    // waits.
    double stretch = 1;
    // Declared last so that it is destroyed first: its closures use the clock, the delays and the
    // stretch of this rig.
    std::unique_ptr<SiteUpdates> updates;

    UpdatesRig()
    {
        // Only time is simulated. The channels are real, so tests wait with waitUntil() for
        // messages to cross the loopback connection and use the clock just for back-off and
        // connection age.
        SiteUpdates::Environment environment = updateEnvironment(clock,
            [](const URL& socket) -> std::unique_ptr<UpdateChannel> { return std::make_unique<WebSocketChannel>(socket); });
        environment.sleep = [this](SiteUpdates::Duration duration) {
            delays.append(duration);
            return clock.sleep(duration);
        };
        environment.stretch = [this] { return stretch; };
        updates = std::make_unique<SiteUpdates>(std::move(environment));
    }

    URL socket() const { return address(server.url().toString()); }
};

}  // namespace

TEST(UpdateMessages, OnlyAnUpdateOfAWebAddressNamesAPage)
{
    // The command is case-sensitive and has to start the message, with white space after it, and
    // an em space counts as such. The next word is the address: its fragment is dropped, its
    // spelling is otherwise kept, as with "HTTPS", and later words are ignored.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {u"update https://a.test/page.md"_qs, u"https://a.test/page.md"_qs},
        {u"update https://a.test/page.md#part"_qs, u"https://a.test/page.md"_qs},
        {u"update  http://a.test/p  second token"_qs, u"http://a.test/p"_qs},
        {u"update\n\thttps://a.test/p\r\n"_qs, u"https://a.test/p"_qs},
        {u"update\u2003https://a.test/p"_qs, u"https://a.test/p"_qs},
        {u"update HTTPS://a.test/p"_qs, u"HTTPS://a.test/p"_qs},
        {u"update"_qs, std::nullopt},
        {u"update   "_qs, std::nullopt},
        {u"updates https://a.test/p"_qs, std::nullopt},
        {u"updatehttps://a.test/p"_qs, std::nullopt},
        {u"Update https://a.test/p"_qs, std::nullopt},
        {u"update ftp://a.test/p"_qs, std::nullopt},
        {u"update javascript:alert(1)"_qs, std::nullopt},
        {u"update /relative/page.md"_qs, std::nullopt},
        {u" update https://a.test/p"_qs, std::nullopt},
        {u""_qs, std::nullopt},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(updateAddress(text), key) << text.toStdString();
}

TEST(UpdateMessages, TheBackOffDoublesFromTwoSecondsUpToFiveMinutes)
{
    // Attempts below 1 wait as long as the first. From there the delay is two to the power of the
    // attempt: 256 s at 8, while 9 would give 512 s and is held at 300 s. The huge attempt shows
    // that the doubling does not overflow.
    const QList<std::pair<qint64, std::chrono::seconds>> cases{
        {-3, 2s}, {0, 2s}, {1, 2s}, {2, 4s}, {3, 8s}, {5, 32s}, {8, 256s}, {9, 300s}, {10, 300s}, {1'000'000, 300s}};
    for (const auto& [attempt, delay] : cases)
        EXPECT_EQ(SiteUpdates::defaultBackoff(attempt), delay) << attempt;
    // The stretch is random, so many draws are checked against its bounds. It never shortens a
    // wait and lengthens it by at most half.
    for (int draw = 0; draw < 100; ++draw) {
        const double stretch = SiteUpdates::randomStretch();
        EXPECT_GE(stretch, 1.0);
        EXPECT_LE(stretch, 1.5);
    }
}

TEST(SiteUpdatesOverASocket, WindowsOnOnePageShareOneConnectionAndOneWatch)
{
    UpdatesRig rig;
    int first = 0;
    int second = 0;
    int other = 0;
    const URL page = address(u"https://a.test/page.md"_qs);
    // One watch may name several addresses, and an update of any of them calls its callback.
    auto one = rig.updates->watch({page, address(u"https://a.test/located.md"_qs)}, rig.socket(), [&] { ++first; });
    // Without its fragment this is the page already watched, so the server is not told again: four
    // addresses make three watch messages.
    auto two = rig.updates->watch({address(u"https://a.test/page.md#top"_qs)}, rig.socket(), [&] { ++second; });
    auto three = rig.updates->watch({address(u"https://a.test/other.md"_qs)}, rig.socket(), [&] { ++other; });
    ASSERT_TRUE(waitUntil([&] { return rig.server.messages().size() == 3; }));
    EXPECT_EQ(rig.server.messages(),
        (QStringList{u"watch https://a.test/page.md"_qs, u"watch https://a.test/located.md"_qs,
            u"watch https://a.test/other.md"_qs}));
    EXPECT_EQ(rig.server.connectionCount(), 1);
    EXPECT_EQ(rig.updates->socketCount(), 1);

    rig.server.sendText(u"update https://a.test/page.md#section"_qs);
    ASSERT_TRUE(waitUntil([&] { return first == 1 && second == 1; }));
    // Only the first watch names this address, so the second count has to stay at 1.
    rig.server.sendText(u"update https://a.test/located.md"_qs);
    ASSERT_TRUE(waitUntil([&] { return first == 2; }));
    // Malformed and binary messages are ignored.
    rig.server.sendText(u"updates https://a.test/other.md"_qs);
    rig.server.sendBinary("update https://a.test/other.md");
    // This valid message marks the end of the two bad ones. Messages arrive in order, so once it
    // has been counted the others have been handled, and a count of 1 shows that they were
    // ignored.
    rig.server.sendText(u"update https://a.test/other.md"_qs);
    ASSERT_TRUE(waitUntil([&] { return other == 1; }));
    letTimePass(50ms);
    EXPECT_EQ(std::tuple(first, second, other), std::tuple(2, 1, 1));

    // Moving to another page on the same socket keeps the connection and
    // tells only the new page.
    rig.server.clearMessages();
    // The new watch is taken before the old one is released. The server hears of the new page
    // alone, as no message tells it that a watch has ended.
    auto four = rig.updates->watch({address(u"https://a.test/next.md"_qs)}, rig.socket(), [] {});
    three.reset();
    ASSERT_TRUE(waitUntil([&] { return rig.server.messages().size() == 1; }));
    EXPECT_EQ(rig.server.messages(), QStringList{u"watch https://a.test/next.md"_qs});
    letTimePass(50ms);
    EXPECT_EQ(rig.server.connectionCount(), 1);

    // The last watcher gone, the connection closes as going away.
    one.reset();
    two.reset();
    four.reset();
    ASSERT_TRUE(waitUntil([&] { return rig.server.openConnections() == 0; }));
    EXPECT_EQ(rig.server.closeCodes(), QList<int>{1001});
    EXPECT_EQ(rig.updates->socketCount(), 0);
    EXPECT_TRUE(rig.delays.isEmpty()) << "a socket closed for good does not come back";
}

TEST(SiteUpdatesOverASocket, AConnectionThatEndsComesBackAfterTheBackOff)
{
    UpdatesRig rig;
    rig.stretch = 1.5;
    auto watch = rig.updates->watch({address(u"https://a.test/page.md"_qs)}, rig.socket(), [] {});
    auto gone = rig.updates->watch({address(u"https://a.test/gone.md"_qs)}, rig.socket(), [] {});
    ASSERT_TRUE(waitUntil([&] { return rig.server.messages().size() == 2; }));

    // The server closes: the first wait is 2 s, stretched.
    rig.server.closeConnections();
    // The back-off wait has to be recorded before the clock moves, or the time would pass before
    // the wait had begun.
    ASSERT_TRUE(waitUntil([&] { return rig.delays.size() == 1; }));
    // The first back-off of 2 s times the stretch of 1.5 gives 3 s.
    EXPECT_EQ(rig.delays.last(), 3s);
    // A watch that ends meanwhile is not told to the next connection.
    gone.reset();
    letTimePass(20ms);
    rig.server.clearMessages();
    // One millisecond short of the wait there is still a single connection, and the last
    // millisecond brings the second.
    rig.clock.advance(2999ms);
    letTimePass(50ms);
    EXPECT_EQ(rig.server.connectionCount(), 1);
    rig.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return rig.server.messages().size() == 1; }));
    EXPECT_EQ(rig.server.messages(), QStringList{u"watch https://a.test/page.md"_qs});
    EXPECT_EQ(rig.server.connectionCount(), 2);

    // A message over the bound ends the connection, which is short-lived:
    // the next wait doubles.
    rig.stretch = 1;
    rig.server.sendText(QString(WebSocketChannel::maxMessageBytes + 1, u'x'));
    ASSERT_TRUE(waitUntil([&] { return rig.delays.size() == 2; }));
    // No time has passed on the rig's clock since the reconnection, so the connection counts as
    // short-lived and the attempts go on: the second back-off is 4 s, unstretched now.
    EXPECT_EQ(rig.delays.last(), 4s);
    rig.clock.advance(4s);
    // The connection has to be open, not just counted, before the clock moves on, because the next
    // step depends on how long it lives.
    ASSERT_TRUE(waitUntil([&] { return rig.server.connectionCount() == 3 && rig.server.openConnections() == 1; }));

    // After a connection that lived past a minute, the wait starts again from 2 s.
    rig.clock.advance(61s);
    rig.server.closeConnections();
    ASSERT_TRUE(waitUntil([&] { return rig.delays.size() == 3; }));
    // Had the attempts gone on counting, this third wait would be 8 s.
    EXPECT_EQ(rig.delays.last(), 2s);
}

TEST(SiteUpdatesOverASocket, ClosingEverythingSaysGoodbyeAndComesBackOnlyWhenAsked)
{
    // As the program quits: every connection closes as going away, even
    // with watchers, and none is made again.
    UpdatesRig rig;
    // A second server gives the service two sockets at once, so closing one connection would not
    // be enough.
    WebSocketServer other;
    auto watch = rig.updates->watch({address(u"https://a.test/page.md"_qs)}, rig.socket(), [] {});
    auto elsewhere = rig.updates->watch(
        {address(u"https://b.test/page.md"_qs)}, address(other.url().toString()), [] {});
    ASSERT_TRUE(waitUntil([&] { return rig.server.messages().size() == 1 && other.messages().size() == 1; }));
    rig.updates->closeAll();
    // The service forgets its sockets at once. The servers see the closing only later, which is
    // why the next check has to wait.
    EXPECT_EQ(rig.updates->socketCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return rig.server.openConnections() == 0 && other.openConnections() == 0; }));
    EXPECT_EQ(rig.server.closeCodes(), QList<int>{1001});
    EXPECT_EQ(other.closeCodes(), QList<int>{1001});
    // A watch may outlive closeAll(). Releasing it afterwards must neither start a back-off nor
    // connect again.
    watch.reset();
    letTimePass(50ms);
    EXPECT_TRUE(rig.delays.isEmpty());
    EXPECT_EQ(rig.server.connectionCount(), 1);

    // A page watched afterwards connects afresh.
    auto again = rig.updates->watch({address(u"https://a.test/page.md"_qs)}, rig.socket(), [] {});
    ASSERT_TRUE(waitUntil([&] { return rig.server.openConnections() == 1; }));
    EXPECT_EQ(rig.server.connectionCount(), 2);
}

TEST(SiteUpdatesOverASocket, AnEndpointThatRefusesIsTriedAgainLongerAndLonger)
{
    UpdatesRig rig;
    // Nothing is expected to listen on this loopback port, so each attempt fails without ever
    // opening a connection.
    const URL refusing = address(u"ws://127.0.0.1:1/"_qs);
    auto watch = rig.updates->watch({address(u"https://a.test/page.md"_qs)}, refusing, [] {});
    QList<SiteUpdates::Duration> expected;
    for (const std::chrono::seconds delay : {2s, 4s, 8s, 16s}) {
        expected.append(delay);
        // Each turn waits until the failed attempt has asked for its delay, then moves the clock
        // by exactly that much to start the next attempt. A wrong delay would stall the loop or
        // show in the comparison at the end.
        ASSERT_TRUE(waitUntil([&] { return rig.delays.size() == expected.size(); }));
        rig.clock.advance(delay);
    }
    EXPECT_EQ(rig.delays, expected);
}

namespace {

// A site whose settings name the test server's socket for every page.
class SocketSite final : public SiteService {
public:
    // Empty stands for a site that names no update socket.
    std::optional<URL> socket;

    // Every page gets the same single root, and updateSocketURL() checks that the window hands
    // that root on.
    QList<URL> tocLookup(const URL&) override { return {address(u"http://a.test/"_qs)}; }
    QCoro::Task<std::optional<URL>> updateSocketURL(QList<URL> roots) override
    {
        EXPECT_EQ(roots, QList<URL>{address(u"http://a.test/"_qs)});
        // QCoro moves from an lvalue handed to co_return: the copy keeps
        // the socket for the next window that asks.
        const std::optional<URL> named = socket;
        co_return named;
    }
};

// Windows on a loopback site whose page changes with every request, and
// whose update socket is the test server's.
struct LiveRig : BrowserRig {
    WebSocketServer server;
    SocketSite socketSite;
    std::unique_ptr<SiteUpdates> updates;
    // Raised by each answer, so the version in a page's title tells which request produced it.
    int served = 0;

    LiveRig()
    {
        socketSite.socket = address(server.url().toString());
        // Set before any window is made, because window() takes its services from the rig at that
        // moment.
        site = &socketSite;
        updates = std::make_unique<SiteUpdates>(updateEnvironment(clock,
            [](const URL& socket) -> std::unique_ptr<UpdateChannel> { return std::make_unique<WebSocketChannel>(socket); }));
        Route page{"GET", "/page.md", std::nullopt, {}, {}};
        page.respond = [this](const HttpRequest&) {
            Answer answer = textAnswer("# Version " + QByteArray::number(++served) + "\n\nText.");
            // Without this a later read might be answered from a cache, and neither the version
            // nor the request count would rise.
            answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
            return answer;
        };
        plainA.setRoutes({page});
    }

    // A window on the page, shown by `shownIn` (the rig's host when none).
    std::unique_ptr<BrowserModel> window(FakeHost* shownIn = nullptr)
    {
        // The update service is added to a copy of the rig's services, so windows made by one rig
        // share it and, through it, one connection per socket.
        BrowserServices withUpdates = services();
        withUpdates.updates = updates.get();
        auto made = std::make_unique<BrowserModel>(
            address(u"http://a.test/page.md"_qs), BrowserModel::Defer::everything, withUpdates);
        made->setHost(shownIn ? shownIn : &host);
        made->start(std::nullopt);
        EXPECT_TRUE(waitForLoad(*made));
        return made;
    }

    // Only the page's own path is counted, so any other request to the site leaves the number
    // alone.
    int pageRequests() const
    {
        int count = 0;
        for (const HttpRequest& request : plainA.requests())
            count += request.path() == "/page.md" ? 1 : 0;
        return count;
    }
};

QString shownTitle(const BrowserModel& window)
{
    return window.document().title().value_or(QString());
}

}  // namespace

TEST(LiveUpdatesInAWindow, AnUpdateReadsThePageAgainWhereTheReaderIs)
{
    LiveRig rig;
    auto window = rig.window();
    // The watch is sent after the page has loaded, once the site's socket is known, so it has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return rig.server.messages() == QStringList{u"watch http://a.test/page.md"_qs}; }));
    EXPECT_TRUE(window->isWatchingPage());
    EXPECT_EQ(shownTitle(*window), u"Version 1"_qs);

    // The window asks its host for the reader's place when the update comes, and offers the same
    // offset to restore after the new read.
    rig.host.offset = 12;
    rig.server.sendText(u"update http://a.test/page.md"_qs);
    ASSERT_TRUE(waitUntil([&] { return shownTitle(*window) == u"Version 2"_qs; }));
    EXPECT_EQ(window->restoreOffset(), 12);
    EXPECT_EQ(window->phase(), BrowserModel::Phase::loaded());
    EXPECT_TRUE(window->backStack().isEmpty()) << "an update adds no history";

    // Updates within the next ten seconds make one more read, ten seconds
    // after the last one began.
    for (int update = 0; update < 3; ++update)
        rig.server.sendText(u"update http://a.test/page.md#part"_qs);
    // Real time lets the three messages arrive while the rig's clock stands still, so they all
    // fall within the ten seconds. The two requests so far are the first load and the first
    // update.
    letTimePass(100ms);
    EXPECT_EQ(rig.pageRequests(), 2);
    rig.clock.advance(9s);
    letTimePass(50ms);
    EXPECT_EQ(rig.pageRequests(), 2);
    // Nine seconds and one make exactly ten since the last read began, as the clock did not move
    // in between.
    rig.clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return shownTitle(*window) == u"Version 3"_qs; }));
    // If each of the three updates had been queued, more reads would follow here.
    rig.clock.advance(20s);
    letTimePass(100ms);
    EXPECT_EQ(rig.pageRequests(), 3);

    // An update while the page is edited is dropped, also once the editor closes.
    window->setEditor(testEditor());
    rig.server.sendText(u"update http://a.test/page.md"_qs);
    letTimePass(100ms);
    window->setEditor(nullptr);
    // This goes well past the ten seconds, so an update kept back during editing would show as a
    // fourth request.
    rig.clock.advance(20s);
    letTimePass(100ms);
    EXPECT_EQ(rig.pageRequests(), 3);
    EXPECT_EQ(shownTitle(*window), u"Version 3"_qs);

    // The window gone, so is its watch and the connection.
    window.reset();
    ASSERT_TRUE(waitUntil([&] { return rig.server.openConnections() == 0; }));
    EXPECT_EQ(rig.server.closeCodes(), QList<int>{1001});
}

TEST(LiveUpdatesInAWindow, TwoWindowsOnThePageShareTheSocketAndBothRead)
{
    LiveRig rig;
    // The second window needs a host of its own, because each host reports one reader's offset.
    FakeHost otherHost;
    auto one = rig.window();
    auto two = rig.window(&otherHost);
    ASSERT_TRUE(waitUntil([&] { return one->isWatchingPage() && two->isWatchingPage(); }));
    ASSERT_TRUE(waitUntil([&] { return !rig.server.messages().isEmpty(); }));
    // Leaves time for a second watch message or connection, neither of which should come.
    letTimePass(100ms);
    EXPECT_EQ(rig.server.messages(), QStringList{u"watch http://a.test/page.md"_qs});
    EXPECT_EQ(rig.server.connectionCount(), 1);
    EXPECT_EQ(rig.updates->socketCount(), 1);
    ASSERT_EQ(rig.pageRequests(), 2);
    // The order is certain here because window() waits for the load, so the first window has read
    // before the second is made.
    EXPECT_EQ(std::pair(shownTitle(*one), shownTitle(*two)), std::pair(u"Version 1"_qs, u"Version 2"_qs));

    // Each window reads the page for itself, so the server answers two new
    // versions, one to each, in whichever order the reads reach it; each
    // reader stays where they were.
    rig.host.offset = 12;
    otherHost.offset = 30;
    rig.server.sendText(u"update http://a.test/page.md"_qs);
    const QSet<QString> newVersions{u"Version 3"_qs, u"Version 4"_qs};
    // The set leaves the order open but not the number: if both windows showed the same version it
    // would hold one title and not match.
    ASSERT_TRUE(waitUntil([&] { return QSet<QString>{shownTitle(*one), shownTitle(*two)} == newVersions; }));
    EXPECT_EQ(one->restoreOffset(), 12);
    EXPECT_EQ(two->restoreOffset(), 30);
    letTimePass(100ms);
    EXPECT_EQ(rig.pageRequests(), 4);
    EXPECT_EQ(rig.server.connectionCount(), 1);
}

TEST(LiveUpdatesInAWindow, NoWatchForASignedInUserOrASiteWithoutASocket)
{
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in" : "no socket");
        // The session or the missing socket has to be in place before the window is made, as the
        // window looks for a socket while it loads its page.
        LiveRig rig;
        if (signedIn)
            rig.signIn.sessions.insert(u"http://a.test"_qs, SignInService::Token{u"secret"_qs});
        else
            rig.socketSite.socket.reset();
        auto window = rig.window();
        // There is no event to wait for when nothing should happen, so the test gives a wrong
        // connection time to appear.
        letTimePass(200ms);
        EXPECT_FALSE(window->isWatchingPage());
        EXPECT_EQ(rig.server.connectionCount(), 0);
    }
}

TEST(LiveUpdatesInAWindow, ASiteThatNamesItsSocketInItsSettingsUpdatesItsPages)
{
    BrowserRig rig;
    RigSiteFiles siteFiles{rig};
    WebSocketServer server(rig.certificate);
    constexpr quint16 socketPort = 8443;
    // The settings have to name a fixed port, but the server's port is known only at run time, so
    // the proxy leads a.test:8443 to it.
    rig.proxy.map(u"a.test"_qs, socketPort, server.port());
    // The channel needs both: the proxy to reach a.test at all, and the configuration to accept
    // the test certificate on a wss: connection.
    WebSocketChannel::Options options{rig.proxy.networkProxy(), rig.certificate.trustingConfiguration()};
    SiteUpdates updates(updateEnvironment(rig.clock, [options](const URL& socket) -> std::unique_ptr<UpdateChannel> {
        return std::make_unique<WebSocketChannel>(socket, options);
    }));
    int served = 0;
    Route start{"GET", "/start.md", std::nullopt, {}, {}};
    start.respond = [&served](const HttpRequest&) {
        Answer answer = textAnswer("# Version " + QByteArray::number(++served));
        answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
        return answer;
    };
    rig.secureA.setRoutes({
        route("/.well-known/toc.opml",
            textAnswer(R"(<?xml version="1.0"?><opml version="2.0"><head><title>Site</title></head><body>)"
                       R"(<outline text="Start" url="/start.md"/></body></opml>)",
                "text/x-opml")),
        route("/.well-known/praline.json",
            textAnswer(R"({"urlUpdateSocket": "wss://a.test:8443/live"})", "application/json")),
        start,
    });
    BrowserServices services = rig.services();
    services.updates = &updates;
    // Declared after the update service, to which it holds a pointer, so that it is destroyed
    // before it.
    BrowserModel window(address(u"https://a.test/start.md"_qs), BrowserModel::Defer::everything, services);
    window.setHost(&rig.host);
    window.start(std::nullopt);
    ASSERT_TRUE(waitForLoad(window));
    // This message proves the whole path: the settings were read, the socket was reached through
    // the proxy and the page is watched.
    ASSERT_TRUE(waitUntil([&] { return server.messages() == QStringList{u"watch https://a.test/start.md"_qs}; }));
    server.sendText(u"update https://a.test/start.md"_qs);
    ASSERT_TRUE(waitUntil([&] { return shownTitle(window) == u"Version 2"_qs; }));
}
