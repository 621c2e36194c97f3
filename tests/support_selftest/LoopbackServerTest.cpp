/*
 * Runs a LoopbackServer inside the test process and fetches from it with Qt's network manager,
 * comparing what the client received with what the server recorded. The server is built from a
 * list of routes, each pairing a method, a path and an optional query with an answer or a function
 * that makes one. The tests cover how answers are sent (body modes, delays, aborted clients), how
 * requests are matched and recorded, how connections are reused, and how TLS and oversize heads
 * are handled. runTask drives a fetch to its end, while waitUntil serves the tests that must act
 * while an answer is still under way.
 */
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"
#include "tests/support_selftest/Fetch.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

// Twenty numbered lines: ten of 27 bytes and ten of 28, 550 bytes in all. The numbers make each
// line different, so lost or swapped pieces would show in a comparison.
QByteArray sampleBody()
{
    QByteArray body;
    for (int line = 0; line < 20; ++line)
        body += "Line " + QByteArray::number(line) + " of the sample page.\n";
    return body;
}

// The same body in each mode, so that only the way of sending differs between the tests.
Answer answerIn(BodyMode mode)
{
    Answer answer = textAnswer(sampleBody());
    answer.mode = mode;
    return answer;
}

}  // namespace

TEST(LoopbackServer, SendsEachBodyMode)
{
    struct Case {
        const char* name;
        BodyMode mode;
        const char* transferEncoding;
        const char* contentLength;
        // A lower bound only: a busy machine may take longer, so no upper limit is checked.
        std::chrono::milliseconds atLeast;
    };
    // The table below keeps a pointer into this array, so it must live as long as the cases do.
    const QByteArray size = QByteArray::number(sampleBody().size());
    // Division rounded up, as the last piece may be short. With a piece size of 100, for example,
    // 550 bytes would make (550 + 99) / 100 = 6 pieces, with 5 pauses between them; hence pieces -
    // 1 in the slow row.
    const qsizetype pieces = (sampleBody().size() + Answer().pieceSize - 1) / Answer().pieceSize;
    const Case cases[] = {
        {"whole", BodyMode::whole, "", size.constData(), 0ms},
        {"chunked", BodyMode::chunked, "chunked", "", 0ms},
        {"slow", BodyMode::slow, "", size.constData(), (pieces - 1) * Answer().pieceInterval},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new server and manager for each mode, so no connection is carried over from the row
        // before.
        LoopbackServer server({route("/page", answerIn(test.mode))});
        const auto manager = makeManager();
        QElapsedTimer clock;
        clock.start();
        const std::optional<Fetched> fetched = runTask(fetch(*manager, QNetworkRequest(server.url(u"/page"))));
        ASSERT_TRUE(fetched);
        EXPECT_GE(std::chrono::milliseconds(clock.elapsed()), test.atLeast);
        EXPECT_EQ(fetched->error, QNetworkReply::NoError);
        EXPECT_EQ(fetched->status, 200);
        EXPECT_EQ(fetched->body, sampleBody());
        // A chunked body has no Content-Length, and the other modes have no Transfer-Encoding; a
        // header that is not there is expected to read as empty.
        EXPECT_EQ(fetched->header("Transfer-Encoding"), test.transferEncoding);
        EXPECT_EQ(fetched->header("Content-Length"), test.contentLength);
        EXPECT_EQ(fetched->header("Content-Type"), "text/markdown; charset=utf-8");
    }
}

TEST(LoopbackServer, CutsOffBody)
{
    LoopbackServer server({route("/page", answerIn(BodyMode::cutOff))});
    const auto manager = makeManager();
    const std::optional<Fetched> fetched = runTask(fetch(*manager, QNetworkRequest(server.url(u"/page"))));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->error, QNetworkReply::RemoteHostClosedError);
    // The header announces cutOffShortfall bytes more than the sample body has. The client is
    // therefore still waiting for data when the connection closes, and reports an error instead of
    // taking a short body for a whole one.
    EXPECT_EQ(fetched->header("Content-Length"), QByteArray::number(sampleBody().size() + cutOffShortfall));
}

TEST(LoopbackServer, WaitsBeforeAnswering)
{
    Answer answer = textAnswer("late");
    answer.delay = 300ms;
    LoopbackServer server({route("/late", answer)});
    const auto manager = makeManager();
    QElapsedTimer clock;
    // Started before the request goes out, so the measured time includes the whole delay.
    clock.start();
    const std::optional<Fetched> fetched = runTask(fetch(*manager, QNetworkRequest(server.url(u"/late"))));
    ASSERT_TRUE(fetched);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(fetched->body, "late");
}

TEST(LoopbackServer, ServesOnAfterClientLeavesDuringDelay)
{
    Answer answer = textAnswer("late");
    answer.delay = 200ms;
    LoopbackServer server({route("/late", answer)});
    const auto manager = makeManager();
    {
        const std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(server.url(u"/late"))));
        // The request must have arrived before the abort. Aborting earlier could cancel it before
        // the server sees it, and no delayed answer would then be pending.
        ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
        reply->abort();
    }
    // The answer to the client that left comes due, and passes over it.
    EXPECT_TRUE(waitUntil([&] { return server.answeredRequests() == 1; }));
    const std::optional<Fetched> fetched = runTask(fetch(*manager, QNetworkRequest(server.url(u"/late"))));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->body, "late");
    // Aborting the first reply gave up its connection, so the second fetch had to open another.
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST(LoopbackServer, CountsSlowAnswersAbandonedMidway)
{
    Answer answer = answerIn(BodyMode::slow);
    // The pause leaves the client time to abort between two pieces, before the rest of the body is
    // on its way.
    answer.pieceInterval = 50ms;
    LoopbackServer server({route("/slow", answer)});
    const auto manager = makeManager();
    const std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(server.url(u"/slow"))));
    QByteArray received;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        // The first data to arrive ends the transfer, so the server is left with pieces it can no
        // longer deliver.
        received += reply->readAll();
        reply->abort();
    });
    EXPECT_TRUE(waitUntil([&] { return server.unfinishedAnswers() == 1; }));
    EXPECT_FALSE(received.isEmpty());
    // Less than the whole body proves that the abort came midway and not after the last piece.
    EXPECT_LT(received.size(), sampleBody().size());
}

TEST(LoopbackServer, RecordsEveryRequest)
{
    // The route has no query of its own, so it takes the request below whatever its query is.
    LoopbackServer server({Route{"POST", "/submit", std::nullopt, textAnswer("thanks"), {}}});
    const auto manager = makeManager();
    QNetworkRequest request(server.url(u"/submit?draft=1&x=%20"));
    request.setRawHeader("X-Test", "yes");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
    ASSERT_TRUE(runTask(fetch(*manager, request, "POST", "hello")));
    // No route matches this path, yet the request must be recorded like the other.
    ASSERT_TRUE(runTask(fetch(*manager, QNetworkRequest(server.url(u"/missing")))));

    // The elements are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(server.requests().size(), 2);
    const HttpRequest post = server.requests()[0];
    EXPECT_EQ(post.method, "POST");
    // The target is kept as it was sent, with %20 still encoded; path() and query() split it at
    // the question mark.
    EXPECT_EQ(post.target, "/submit?draft=1&x=%20");
    EXPECT_EQ(post.path(), "/submit");
    EXPECT_EQ(post.query(), "draft=1&x=%20");
    EXPECT_EQ(post.version, "HTTP/1.1");
    // Sent as X-Test and looked up in lower case: field names are compared without regard to case.
    EXPECT_EQ(post.header("x-test"), "yes");
    EXPECT_EQ(post.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(post.header("Authorization"), std::nullopt);
    EXPECT_EQ(post.body, "hello");
    EXPECT_EQ(server.requests()[1].target, "/missing");
    EXPECT_TRUE(server.requests()[1].body.isEmpty());
}

TEST(LoopbackServer, KeepsConnectionsAlive)
{
    LoopbackServer server({route("/page", textAnswer("page"))});
    const auto manager = makeManager();
    // Each fetch ends before the next begins, so one connection is enough for all three.
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(runTask(fetch(*manager, QNetworkRequest(server.url(u"/page")))));
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.requests().size(), 3);
    // Connections are numbered from 1.
    EXPECT_EQ(server.requests().back().connection, 1);

    QNetworkRequest closing(server.url(u"/page"));
    closing.setRawHeader("Connection", "close");
    ASSERT_TRUE(runTask(fetch(*manager, closing)));
    // The connection ended with the answer to the closing request, so this fetch opens the second
    // one.
    ASSERT_TRUE(runTask(fetch(*manager, QNetworkRequest(server.url(u"/page")))));
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.requests().back().connection, 2);
}

TEST(LoopbackServer, AnswersHeadWithoutBody)
{
    LoopbackServer server({route("/page", textAnswer("eleven byte"))});
    const auto manager = makeManager();
    const std::optional<Fetched> fetched = runTask(fetch(*manager, QNetworkRequest(server.url(u"/page")), "HEAD"));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    // The length is that of the body a GET would bring, 11 bytes, although none of them is sent.
    EXPECT_EQ(fetched->header("Content-Length"), "11");
    EXPECT_TRUE(fetched->body.isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "HEAD");

    // The connection is still usable: a HEAD answer has no body to skip.
    const std::optional<Fetched> next = runTask(fetch(*manager, QNetworkRequest(server.url(u"/page"))));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "eleven byte");
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(LoopbackServer, MatchesMethodPathAndQuery)
{
    // Routes are tried in order and the first match wins. /q?v=1 fits both /q routes and gets the
    // first; /q?v=2 and /q without a query fall through to the second, whose nullopt accepts any
    // query. Putting the open route first would hide the narrower one.
    LoopbackServer server({
        Route{"GET", "/q", QByteArray("v=1"), textAnswer("first"), {}},
        Route{"GET", "/q", std::nullopt, textAnswer("any"), {}},
        Route{"PUT", "/put", std::nullopt, textAnswer("put"), {}},
    });
    struct Case {
        const char* verb;
        const char16_t* target;
        int status;
        const char* body;
    };
    // Paths must match exactly, so /q/ is not /q. A known path asked for with the wrong method
    // gives 404 as well, not a status of its own.
    const Case cases[] = {
        {"GET", u"/q?v=1", 200, "first"},
        {"GET", u"/q?v=2", 200, "any"},
        {"GET", u"/q", 200, "any"},
        {"GET", u"/q/", 404, "Not Found\n"},
        {"GET", u"/put", 404, "Not Found\n"},
        {"PUT", u"/put", 200, "put"},
        {"DELETE", u"/q", 404, "Not Found\n"},
    };
    const auto manager = makeManager();
    for (const Case& test : cases) {
        SCOPED_TRACE(QString::fromUtf16(test.target).toStdString());
        const std::optional<Fetched> fetched
            = runTask(fetch(*manager, QNetworkRequest(server.url(test.target)), test.verb));
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->status, test.status);
        EXPECT_EQ(fetched->body, test.body);
    }
    // Requests that ended in 404 count too.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST(LoopbackServer, AnswersFromRequestAndRedirects)
{
    // The fixed answer is left empty because the function makes one for each request. This lets
    // the same path answer 200 or 304 depending on what the client sends.
    Route conditional{"GET", "/cached", std::nullopt, {}, [](const HttpRequest& request) {
                          // An absent header is nullopt, which equals no string, so a request
                          // without the field goes on to the full page.
                          if (request.header("If-None-Match") == "\"v1\"") {
                              Answer unchanged;
                              unchanged.status = 304;
                              return unchanged;
                          }
                          Answer answer = textAnswer("cached page");
                          answer.headers.append(std::pair<QByteArray, QByteArray>("ETag", "\"v1\""));
                          return answer;
                      }};
    LoopbackServer server({conditional, route("/old", redirectTo("/cached", 301))});
    const auto manager = makeManager();

    const std::optional<Fetched> moved = runTask(fetch(*manager, QNetworkRequest(server.url(u"/old"))));
    ASSERT_TRUE(moved);
    // The fetch hands back the redirect itself instead of following it, so its status and Location
    // can be checked.
    EXPECT_EQ(moved->status, 301);
    EXPECT_EQ(moved->reason, "Moved Permanently");
    EXPECT_EQ(moved->header("Location"), "/cached");

    const std::optional<Fetched> first = runTask(fetch(*manager, QNetworkRequest(server.url(u"/cached"))));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    QNetworkRequest revalidation(server.url(u"/cached"));
    // Sends back the tag just received, as a cache does when it asks whether its copy is still
    // current.
    revalidation.setRawHeader("If-None-Match", first->header("ETag"));
    const std::optional<Fetched> second = runTask(fetch(*manager, revalidation));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 304);
    EXPECT_TRUE(second->body.isEmpty());
}

TEST(LoopbackServer, RefusesOversizeHead)
{
    LoopbackServer server({route("/page", textAnswer("page"))});
    const auto manager = makeManager();
    QNetworkRequest request(server.url(u"/page"));
    // The value alone is as large as the bound, so together with the request line and the other
    // fields the head is sure to exceed it.
    request.setRawHeader("X-Padding", QByteArray(maxRequestHeadSize, 'x'));
    const std::optional<Fetched> fetched = runTask(fetch(*manager, request));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 431);
    // A refused head is answered but not recorded as a request.
    EXPECT_TRUE(server.requests().isEmpty());

    // A head just under the bound is served.
    request.setRawHeader("X-Padding", QByteArray(maxRequestHeadSize - 1024, 'x'));
    const std::optional<Fetched> served = runTask(fetch(*manager, request));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
}

TEST(LoopbackServer, ServesHttpsToClientsTrustingItsCertificate)
{
    const TestCertificate certificate;
    // The certificate names both a host used behind the proxy and the loopback address, since a
    // client checks the name in the URL it asked for.
    EXPECT_TRUE(certificate.certificate().subjectAlternativeNames().values(QSsl::DnsEntry).contains(u"a.test"_qs));
    EXPECT_TRUE(certificate.certificate().subjectAlternativeNames().values(QSsl::IpAddressEntry).contains(u"127.0.0.1"_qs));

    LoopbackServer server({route("/secret", textAnswer("over TLS"))}, certificate);
    // Passing a certificate is what turns the server to TLS, and url() follows with the scheme.
    EXPECT_EQ(server.url(u"/secret").scheme(), u"https"_qs);
    const auto manager = makeManager();

    QNetworkRequest trusting(server.url(u"/secret"));
    trusting.setSslConfiguration(certificate.trustingConfiguration());
    const std::optional<Fetched> fetched = runTask(fetch(*manager, trusting));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->error, QNetworkReply::NoError);
    EXPECT_EQ(fetched->body, "over TLS");

    // A fresh manager, as the first one may reuse its trusted connection.
    const auto untrusting = makeManager();
    const std::optional<Fetched> refused = runTask(fetch(*untrusting, QNetworkRequest(server.url(u"/secret"))));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, QNetworkReply::SslHandshakeFailedError);
    // The refused handshake ended before any HTTP was sent, so only the first fetch is on record.
    EXPECT_EQ(server.requests().size(), 1);
}
