/*
 * Sends real requests through a LoopbackProxy to see that made-up host names reach the right local
 * server. Each test maps host names to LoopbackServer objects, gives the proxy to a network
 * manager and fetches pages with it. The answer's body tells which server was reached, and
 * requestedAuthorities() tells which host and port the proxy was asked for. Hosts without an entry
 * are refused, while a loopback address needs no entry.
 */
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"
#include "tests/support_selftest/Fetch.h"

#include <gtest/gtest.h>

using namespace verrin::test;

namespace {

// One route that answers GET /who with the given name, so that a body identifies the server it
// came from.
QList<Route> whoRoutes(QByteArray name)
{
    return {Route{"GET", "/who", std::nullopt, textAnswer(std::move(name)), {}}};
}

}  // namespace

TEST(LoopbackProxy, ReachesServersUnderHostNames)
{
    const TestCertificate certificate;
    LoopbackServer plainA(whoRoutes("plain A"));
    LoopbackServer plainB(whoRoutes("plain B"));
    LoopbackServer secureB(whoRoutes("secure B"), certificate);
    LoopbackProxy proxy;
    // An entry made without a port follows the kind of server: 80 for a plain one, 443 for one
    // with a certificate. That is why both entries for b.test hold side by side.
    proxy.map(u"a.test"_qs, plainA);
    proxy.map(u"b.test"_qs, plainB);
    proxy.map(u"b.test"_qs, secureB);
    proxy.map(u"b.test"_qs, 8080, plainA.port());
    const auto manager = makeManager();
    manager->setProxy(proxy.networkProxy());

    struct Case {
        const char16_t* address;
        const char* body;
        const LoopbackServer* server;
        const char* host;
    };
    const Case cases[] = {
        {u"http://a.test/who", "plain A", &plainA, "a.test"},
        {u"http://b.test/who", "plain B", &plainB, "b.test"},
        {u"https://b.test/who", "secure B", &secureB, "b.test"},
        {u"http://b.test:8080/who", "plain A", &plainA, "b.test:8080"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(QString::fromUtf16(test.address).toStdString());
        QNetworkRequest request(QUrl(QString::fromUtf16(test.address)));
        request.setSslConfiguration(certificate.trustingConfiguration());
        const std::optional<Fetched> fetched = runTask(fetch(*manager, request));
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->error, QNetworkReply::NoError);
        EXPECT_EQ(fetched->body, test.body);
        ASSERT_FALSE(test.server->requests().isEmpty());
        EXPECT_EQ(test.server->requests().back().target, "/who");
        // The Host field carries the name and port of the address, not the local port the server
        // really listens on; the default port is left out.
        EXPECT_EQ(test.server->requests().back().header("Host"), test.host);
    }
    // One authority for each request in the order sent, with the port written out even where it is
    // the default.
    EXPECT_EQ(proxy.requestedAuthorities(),
        QStringList({u"a.test:80"_qs, u"b.test:80"_qs, u"b.test:443"_qs, u"b.test:8080"_qs}));
}

TEST(LoopbackProxy, RefusesHostsItHasNoEntryFor)
{
    LoopbackServer server(whoRoutes("A"));
    LoopbackProxy proxy;
    proxy.map(u"a.test"_qs, server);
    const auto manager = makeManager();
    manager->setProxy(proxy.networkProxy());

    const std::optional<Fetched> unmapped = runTask(fetch(*manager, QNetworkRequest(QUrl(u"http://c.test/who"_qs))));
    ASSERT_TRUE(unmapped);
    // The 502 is the proxy's own answer; no server was contacted, as the empty request list below
    // confirms.
    EXPECT_EQ(unmapped->status, 502);
    const std::optional<Fetched> otherPort
        = runTask(fetch(*manager, QNetworkRequest(QUrl(u"http://a.test:81/who"_qs))));
    ASSERT_TRUE(otherPort);
    EXPECT_EQ(otherPort->status, 502);
    const std::optional<Fetched> tunnel = runTask(fetch(*manager, QNetworkRequest(QUrl(u"https://a.test/who"_qs))));
    ASSERT_TRUE(tunnel);
    // An https request first asks the proxy for a tunnel. When that is refused there is no page
    // whose status could be checked, so the test looks at the error.
    EXPECT_NE(tunnel->error, QNetworkReply::NoError);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(proxy.requestedAuthorities(), QStringList({u"c.test:80"_qs, u"a.test:81"_qs, u"a.test:443"_qs}));
}

TEST(LoopbackProxy, PassesLoopbackAddressesThrough)
{
    LoopbackServer server(whoRoutes("direct"));
    LoopbackProxy proxy;
    const auto manager = makeManager();
    manager->setProxy(proxy.networkProxy());
    const std::optional<Fetched> fetched = runTask(fetch(*manager, QNetworkRequest(server.url(u"/who"))));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->body, "direct");
    // The authority is recorded, which shows that the request did go through the proxy and not
    // around it.
    EXPECT_EQ(proxy.requestedAuthorities(), QStringList({u"127.0.0.1:"_qs + QString::number(server.port())}));
}
