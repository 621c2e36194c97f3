/*
 * Runs the streaming server on a loopback port and checks what a client sees on the wire: routes,
 * exact response bytes, request limits, the WebSocket handshake, framing and the closing of
 * connections. Plain HTTP cases send a request on a fresh connection, wait for the server to close
 * it and parse what came back. WebSocket cases upgrade a raw client first, then compare its
 * received bytes with the messages, clients and closes that the harness recorded. Client and
 * server take turns on the test's event loop, so a result is read only after a wait has let it
 * arrive.
 */
#include "streaming/StreamServer.h"
#include "streaming/ViewerPage.h"

#include "tests/streaming/StreamFixtures.h"
#include "tests/support/AsyncTest.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>

using namespace verrin;
using namespace verrin::test;
using WebSocket::Opcode;

namespace {

// Writes the Host header that the server accepts, and a Content-Length only when there is a body.
// Each line in `extraHeaders` must bring its own CRLF, because the blank line that ends the head
// follows directly.
QByteArray request(quint16 port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
    const QByteArray& extraHeaders = {})
{
    QByteArray bytes = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n"
        + extraHeaders;
    if (!body.isEmpty())
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return bytes + "\r\n" + body;
}

// Sends the bytes on a connection of their own and returns the answer.
std::optional<ParsedAnswer> exchange(quint16 port, const QByteArray& bytes)
{
    // Works only for requests that end in a close: untilClosed() fails the test if the server
    // keeps the connection open, as it does after an upgrade.
    RawClient client(port);
    client.send(bytes);
    return parseAnswer(client.untilClosed());
}

// The query item with the right token, without its "?" or "&", so that cases can place it anywhere
// in a target.
const QByteArray k = "k=" + testToken.toUtf8();

}  // namespace

TEST(StreamServer, EveryRouteAndMethod)
{
    StreamHarness harness;
    const quint16 port = harness.port();
    const QByteArray click = R"({"t":"click","x":0.5,"y":0.25,"n":2})";
    // An `answer` of nullopt leaves the body unchecked in the loop; the icon is decoded and
    // checked as a picture further down. The token ending in "y" has the right length and differs
    // in its last character alone, and the "get" and "/Index.html" rows show that methods and
    // paths are matched by case.
    const struct {
        QByteArray method;
        QByteArray target;
        QByteArray body;
        int status;
        QByteArray contentType;
        std::optional<QByteArray> answer;
    } cases[] = {
        {"GET", "/", {}, 200, "text/html; charset=utf-8", viewerPage()},
        {"GET", "/index.html?k=wrong", {}, 200, "text/html; charset=utf-8", viewerPage()},
        {"GET", "/icon.png", {}, 200, "image/png", std::nullopt},
        {"GET", "/snapshot.png?" + k, {}, 200, "image/png", "\x89PNG snapshot"},
        {"GET", "/snapshot.png", {}, 403, "text/plain; charset=utf-8", ""},
        {"POST", "/input?" + k, click, 204, "text/plain; charset=utf-8", ""},
        {"POST", "/input?" + k, R"({"t":"click","n":1.5})", 400, "text/plain; charset=utf-8", ""},
        {"POST", "/input?k=" + testToken.toUtf8().chopped(1) + "y", click, 403, "text/plain; charset=utf-8", ""},
        {"GET", "/state?k=", {}, 403, "text/plain; charset=utf-8", ""},
        {"GET", "/input?" + k, {}, 404, "text/plain; charset=utf-8", "not found"},
        {"POST", "/state?" + k, "{}", 404, "text/plain; charset=utf-8", "not found"},
        {"HEAD", "/", {}, 404, "text/plain; charset=utf-8", "not found"},
        {"get", "/", {}, 404, "text/plain; charset=utf-8", "not found"},
        {"GET", "/Index.html", {}, 404, "text/plain; charset=utf-8", "not found"},
        {"GET", "/ws?" + k, {}, 404, "text/plain; charset=utf-8", "not found"},
    };
    for (const auto& example : cases) {
        const std::optional<ParsedAnswer> answer = exchange(port, request(port, example.method, example.target, example.body));
        ASSERT_TRUE(answer) << example.method.constData() << ' ' << example.target.constData();
        EXPECT_EQ(answer->status, example.status) << example.method.constData() << ' ' << example.target.constData();
        EXPECT_EQ(answer->header("Content-Type"), example.contentType) << example.target.constData();
        // Compares the header with the bytes that really arrived, since the parser does not cut
        // the body to the announced length.
        EXPECT_EQ(answer->header("Content-Length"), QByteArray::number(answer->body.size()));
        EXPECT_EQ(answer->header("Connection"), "close");
        EXPECT_EQ(answer->header("Cache-Control"), "no-store");
        if (example.answer) {
            EXPECT_EQ(answer->body, *example.answer) << example.target.constData();
        }
    }
    // Several rows aim at /input, but only the one with the right method, token and message may
    // reach the host. A count of 1 therefore also shows that the 400, 403 and 404 answers injected
    // nothing.
    ASSERT_EQ(harness.host.injected.size(), 1);
    EXPECT_EQ(harness.host.injected[0].t, u"click");
    EXPECT_EQ(harness.host.injected[0].clickCount(), 2);

    const QImage icon = QImage::fromData(exchange(port, request(port, "GET", "/icon.png"))->body, "PNG");
    // The fake host's icon is 64 by 64, so the route has to deliver it enlarged to the size that
    // the manifest announces.
    EXPECT_EQ(icon.size(), QSize(512, 512));
    EXPECT_EQ(icon.pixelColor(256, 256), QColor(Qt::red));
}

TEST(StreamServer, AnswersWithoutAWindow)
{
    StreamHarness harness;
    harness.host.window.reset();
    const quint16 port = harness.port();
    EXPECT_EQ(exchange(port, request(port, "GET", "/snapshot.png?" + k))->status, 503);
    // The message is valid here; the 400 comes from the host, whose inject() returns false without
    // a window.
    EXPECT_EQ(exchange(port, request(port, "POST", "/input?" + k, R"({"t":"click"})"))->status, 400);
    // "keyWindow" keeps its title because the fake host holds the active title apart from the
    // streamed window.
    EXPECT_EQ(exchange(port, request(port, "GET", "/state?" + k))->body,
        R"({"app":"Verrin","window":null,"w":0,"h":0,"clients":0,"active":true,"keyWindow":"Home","firstResponder":null})");
}

TEST(StreamServer, StateAndManifestBytes)
{
    StreamHarness harness;
    harness.host.viewers = 2;
    harness.host.active = false;
    harness.host.activeTitle.reset();
    const quint16 port = harness.port();
    // Compares raw bytes, so member order counts as well: the middle dot goes out as the UTF-8
    // pair C2 B7, the quotes in the title are escaped, and the missing title becomes null rather
    // than an empty string.
    EXPECT_EQ(exchange(port, request(port, "GET", "/state?" + k))->body,
        "{\"app\":\"Verrin\",\"window\":\"Home \xC2\xB7 \\\"Verrin\\\"\",\"w\":800,\"h\":600,\"clients\":2,"
        "\"active\":false,\"keyWindow\":null,\"firstResponder\":\"QLineEdit\"}");

    const auto manifest = [](const QByteArray& start) {
        return "{\"name\":\"Verrin \xC2\xB7 Pantile\",\"short_name\":\"Verrin\",\"start_url\":\"" + start
            + "\",\"display\":\"fullscreen\",\n \"background_color\":\"#000000\",\"theme_color\":\"#000000\","
              "\"icons\":[{\"src\":\"/icon.png\",\"sizes\":\"512x512\",\"type\":\"image/png\"}]}";
    };
    // A wrong token is not refused here. It gives the same manifest as no token, and only the
    // right one is carried over into start_url.
    for (const auto& [target, start] : {std::pair<QByteArray, QByteArray>{"/manifest.webmanifest", "/"},
             {"/manifest.webmanifest?k=nope", "/"}, {"/manifest.webmanifest?" + k, "/?" + k}}) {
        const std::optional<ParsedAnswer> answer = exchange(port, request(port, "GET", target));
        EXPECT_EQ(answer->header("Content-Type"), "application/manifest+json");
        EXPECT_EQ(answer->body, manifest(start)) << target.constData();
    }
    // In the names a double quote is dropped while a backslash is escaped: A"B\C turns into AB\\C.
    EXPECT_TRUE(webManifest(u"A\"B\\C"_qs, std::nullopt).startsWith(R"({"name":"AB\\C · Pantile","short_name":"AB\\C",)"));
}

TEST(StreamServer, ExactAnswerHead)
{
    StreamHarness harness;
    const quint16 port = harness.port();
    EXPECT_EQ(exchange(port, request(port, "POST", "/input?" + k, R"({"t":"keyframe"})"))->head,
        "HTTP/1.1 204 No Content\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
        "Connection: close\r\nCache-Control: no-store\r\n\r\n");
    // Calls the serializer directly to pin the place of extra headers: after the fixed ones,
    // before the blank line.
    EXPECT_EQ(serializedResponse({200, u"a/b"_qs, "xy", {{u"X-One"_qs, u"1"_qs}}}),
        "HTTP/1.1 200 OK\r\nContent-Type: a/b\r\nContent-Length: 2\r\nConnection: close\r\n"
        "Cache-Control: no-store\r\nX-One: 1\r\n\r\nxy");
}

TEST(StreamServer, HostAndOriginMustBeThisServer)
{
    StreamHarness harness;
    const quint16 port = harness.port();
    const QByteArray portText = QByteArray::number(port);
    // Builds the request by hand because request() writes a correct Host line by itself, and these
    // cases need it wrong or absent.
    const auto hostAnswer = [&](const QByteArray& hostLine) {
        RawClient client(port);
        client.send("GET / HTTP/1.1\r\n" + hostLine + "\r\n");
        return parseAnswer(client.untilClosed());
    };
    EXPECT_EQ(hostAnswer("Host: 127.0.0.1:" + portText + "\r\n")->status, 200);
    EXPECT_EQ(hostAnswer("Host: LocalHost:" + portText + "\r\n")->status, 200);
    // In turn: no Host at all, another name, the port left out, the wrong port, and another
    // loopback address. The target "/" needs no token, so the 403 can only come from the Host
    // check.
    for (const QByteArray& bad : {QByteArray(), "Host: evil.test:" + portText + "\r\n", QByteArray("Host: 127.0.0.1\r\n"),
             "Host: 127.0.0.1:" + QByteArray::number(port + 1) + "\r\n", "Host: 127.0.0.2:" + portText + "\r\n"}) {
        const std::optional<ParsedAnswer> answer = hostAnswer(bad);
        ASSERT_TRUE(answer) << bad.constData();
        EXPECT_EQ(answer->status, 403) << bad.constData();
        EXPECT_EQ(answer->body, "bad host");
    }

    // The last origin begins with the server's own, so a comparison by prefix would let it pass;
    // the third differs in its scheme alone.
    for (const QByteArray& foreign : {QByteArray("http://evil.test"), QByteArray("null"),
             "https://127.0.0.1:" + portText, "http://127.0.0.1:" + portText + ".evil.test"}) {
        RawClient client(port);
        // The token is right, which leaves the Origin as the only ground for refusal. The failed
        // upgrade keeps the answer in the client's buffer for the parse below.
        EXPECT_FALSE(client.upgrade("/ws?" + k, "Origin: " + foreign + "\r\n")) << foreign.constData();
        const std::optional<ParsedAnswer> answer = parseAnswer(client.untilClosed());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403);
        EXPECT_EQ(answer->body, "bad origin");
    }
    EXPECT_EQ(exchange(port, request(port, "POST", "/input?" + k, R"({"t":"click"})", "Origin: http://evil.test\r\n"))
                  ->status,
        403);
    EXPECT_TRUE(harness.host.injected.isEmpty());
    for (const QByteArray& own : {"http://127.0.0.1:" + portText, "http://localhost:" + portText}) {
        RawClient client(port);
        EXPECT_TRUE(client.upgrade("/ws?" + k, "Origin: " + own + "\r\n")) << own.constData();
    }
    // Just the two accepted upgrades reached the connect handler; the four foreign ones did not.
    EXPECT_EQ(harness.clients.size(), 2);
}

TEST(StreamServer, OversizeAndMalformedRequestsAreDroppedUnanswered)
{
    StreamHarness harness;
    const quint16 port = harness.port();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    // The first case is one byte over the body limit and never sends that body, so the server must
    // act on the header alone. The third and fourth have no line end or blank line to finish them,
    // so the limits must apply while the head is still incomplete.
    const QByteArray cases[] = {
        "POST /input?" + k + " HTTP/1.1\r\n" + host + "Content-Length: 65537\r\n\r\n",
        "POST /input?" + k + " HTTP/1.1\r\n" + host + "Content-Length: ten\r\n\r\n",
        "GET /" + QByteArray(maxRequestLineBytes + 10, 'a'),
        "GET / HTTP/1.1\r\n" + host + QByteArray(maxRequestHeadBytes, 'h'),
        "GET\r\n\r\n",
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(exchange(port, bytes), std::nullopt) << bytes.first(60).constData();
    // The largest body there may be is still read.
    const QByteArray body = R"({"t":"keyframe","text":")" + QByteArray(65'536 - 26, 'x') + "\"}";
    ASSERT_EQ(body.size(), 65'536);
    EXPECT_EQ(exchange(port, request(port, "POST", "/input?" + k, body))->status, 204);
}

TEST(StreamServer, ARequestInPiecesIsAnsweredOnceWhole)
{
    StreamHarness harness;
    const quint16 port = harness.port();
    RawClient client(port);
    const QByteArray bytes = request(port, "POST", "/input?" + k, R"({"t":"scroll","dy":3})");
    // Splits the request at every possible place: within the request line, a header name, the
    // blank line and the body.
    for (const char byte : bytes) {
        client.send(QByteArray(1, byte));
        waitUntil([] { return true; });
    }
    const std::optional<ParsedAnswer> answer = parseAnswer(client.untilClosed());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204);
    // One message, so the pieces did not set off the request more than once.
    EXPECT_EQ(harness.host.injected.size(), 1);
}

TEST(StreamServer, SilentAndSlowConnectionsTimeOut)
{
    StreamHarness harness;
    RawClient silent(harness.port());
    // Both connections are opened before the first wait, so their timeouts run side by side and
    // the test takes about one timeout, not two.
    RawClient slow(harness.port());
    slow.send("GET / HTTP/1.1\r\n");
    // The server's own timeout plus the usual allowance; the default wait could end before the
    // server is due to act.
    const auto limit = StreamServer::connectionTimeout + taskTimeout;
    EXPECT_EQ(silent.untilClosed(limit), QByteArray());
    EXPECT_EQ(slow.untilClosed(limit), QByteArray());
}

TEST(StreamServer, HandshakeOnAnyPathWithTheToken)
{
    StreamHarness harness;
    const quint16 port = harness.port();
    {
        RawClient client(port);
        client.send(upgradeRequest(port, "/ws?" + k));
        // The expected head is 129 bytes: lines of 34, 20, 21 and 52 bytes with their CRLFs, and 2
        // for the blank line. upgrade() is not used because it would remove the head that is
        // compared here.
        ASSERT_TRUE(client.waitForBytes(129));
        EXPECT_EQ(client.received(),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    }
    {
        RawClient client(port);
        // The wrong `k` comes first and the handshake still succeeds, while "&k=wrong" after the
        // right one is refused below: the last value counts.
        EXPECT_TRUE(client.upgrade("/elsewhere?k=first&" + k));
    }
    {
        RawClient client(port);
        // Another method, lower-case header names, a differently cased "WebSocket" and no
        // Connection or version header are all still taken as a handshake.
        client.send("POST /x?" + k + " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port)
            + "\r\nupgrade: WebSocket\r\nsec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        EXPECT_TRUE(client.waitForBytes(12));
        EXPECT_TRUE(client.received().startsWith("HTTP/1.1 101 "));
    }
    // Each client left its block and closed its socket. The list holds shared pointers, so the
    // three entries remain after the closes.
    waitUntil([&] { return harness.closes == 3; });
    EXPECT_EQ(harness.clients.size(), 3);

    for (const QByteArray& target : {QByteArray("/ws"), QByteArray("/ws?k="), "/ws?" + k + "&k=wrong", "/ws?k=" + testToken.toUtf8().toUpper()}) {
        RawClient client(port);
        EXPECT_FALSE(client.upgrade(target));
        const std::optional<ParsedAnswer> answer = parseAnswer(client.untilClosed());
        ASSERT_TRUE(answer) << target.constData();
        EXPECT_EQ(answer->status, 403);
        EXPECT_EQ(answer->body, "bad token");
    }
    EXPECT_EQ(harness.clients.size(), 3);
}

TEST(StreamServer, ClientFramesMaskedFragmentedAndControl)
{
    StreamHarness harness;
    RawClient client(harness.port());
    // The first frame comes in the same write as the handshake.
    ASSERT_TRUE(client.upgrade("/ws?" + k, {}, clientFrame(Opcode::text, R"({"t":"hello"})")));
    // A ping sits between the fragments, as the protocol allows for control frames, and must not
    // disturb the message being put together. The three parts give one text whose invalid byte FF
    // becomes U+FFFD; the binary frame is also delivered as text, and the pong adds no message.
    client.send(clientFrame(Opcode::text, "frag", false) + clientFrame(Opcode::ping, "abc")
        + clientFrame(Opcode::continuation, "men", false) + clientFrame(Opcode::continuation, "ted \xFF", true)
        + clientFrame(Opcode::binary, "bin\xC3\xA9") + clientFrame(Opcode::pong, "ignored"));
    ASSERT_TRUE(waitUntil([&] { return harness.messages.size() == 3; }));
    EXPECT_EQ(harness.messages, (QStringList{uR"({"t":"hello"})"_qs, u"fragmented \uFFFD"_qs, u"bin\u00E9"_qs}));
    ASSERT_TRUE(client.waitForBytes(5));
    // The server's frames are unmasked: 8A is a final pong and 03 its length, without the mask
    // bit. The literal is split because "abc" are hex digits and would otherwise be read as part
    // of the \x03 escape.
    EXPECT_EQ(client.received(), "\x8A\x03" "abc");
    // Takes the pong out of the buffer; otherwise the comparison after the next send would still
    // find it in front.
    EXPECT_EQ(client.nextFrame(), (WebSocket::Frame{true, Opcode::pong, "abc"}));

    ASSERT_EQ(harness.clients.size(), 1);
    harness.clients[0]->sendText(u"hi"_qs);
    ASSERT_TRUE(client.waitForBytes(4));
    EXPECT_EQ(client.received(), "\x81\x02" "hi");
    EXPECT_TRUE(client.nextFrame());

    client.send(clientFrame(Opcode::close, "\x03\xE8"));
    // The client's close carries code 1000 (03 E8), but the reply has no payload. The explicit
    // size keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(client.untilClosed(), QByteArray("\x88\x00", 2));
    EXPECT_EQ(harness.closes, 1);
}

TEST(StreamServer, BadFramesCloseAtOnceWithoutACloseFrame)
{
    constexpr qint64 limit = StreamClient::maxFramePayloadBytes;
    // With a 64-bit length a masked header is 2 + 8 + 4 = 14 bytes. Only that much is sent, so the
    // server must refuse on the announced length without waiting for the payload.
    const QByteArray oversized = clientFrame(Opcode::binary, QByteArray(limit + 1, 'o')).first(14);
    // 0x83 is a final frame with the reserved opcode 3. Only its first two bytes are sent later,
    // too few to hold the mask, and they must be enough for the close.
    const QByteArray reserved = clientFrame(Opcode::text, "x").replace(0, 1, "\x83");
    // Each fragment is within the limit, but for an even limit the two add up to limit + 1, so the
    // sum over a message has to be bounded as well.
    const QByteArray overlong = clientFrame(Opcode::text, QByteArray(limit / 2 + 1, 'a'), false)
        + clientFrame(Opcode::continuation, QByteArray(limit / 2, 'b'), true);
    for (const QByteArray& bad : {oversized, reserved.first(2), overlong}) {
        // A harness of its own for each case, so that the closes and messages counted belong to
        // that case alone.
        StreamHarness harness;
        RawClient client(harness.port());
        ASSERT_TRUE(client.upgrade());
        client.send(bad);
        EXPECT_EQ(client.untilClosed(), QByteArray());
        EXPECT_EQ(harness.closes, 1);
        EXPECT_TRUE(harness.messages.isEmpty());
    }

    StreamHarness harness;
    RawClient client(harness.port());
    ASSERT_TRUE(client.upgrade());
    client.send(clientFrame(Opcode::text, QByteArray(limit, 'e')));
    ASSERT_TRUE(waitUntil([&] { return harness.messages.size() == 1; }));
    // A payload of exactly the limit is delivered. The filler is ASCII, so the count of UTF-16
    // units equals the count of bytes.
    EXPECT_EQ(harness.messages[0].size(), limit);
    EXPECT_EQ(harness.closes, 0);
}

TEST(StreamServer, SendsFromAnyThreadInOrderAndCloseOnce)
{
    StreamHarness harness;
    RawClient client(harness.port());
    ASSERT_TRUE(client.upgrade());
    ASSERT_EQ(harness.clients.size(), 1);
    // Holding a shared pointer keeps the client object valid for the calls made after its
    // connection has closed.
    const std::shared_ptr<StreamClient> viewer = harness.clients[0];
    // 70,000 bytes is above 65,535, so this frame also needs the 64-bit length form.
    const QByteArray picture = mediaFrame(MediaType::jpeg, QByteArray(70'000, 'j'));
    std::thread sender([&] {
        viewer->sendText(u"first"_qs);
        viewer->sendFrame(WebSocket::encodeFrame(Opcode::binary, picture), StreamClient::Counted::yes);
        viewer->sendText(u"last"_qs);
    });
    // Blocks this thread until all three sends have returned, so they must not depend on its event
    // loop running; a send that waited for the loop would hang the test here.
    sender.join();
    EXPECT_EQ(client.nextFrame(), (WebSocket::Frame{true, Opcode::text, "first"}));
    EXPECT_EQ(client.nextFrame(), (WebSocket::Frame{true, Opcode::binary, picture}));
    EXPECT_EQ(client.nextFrame(), (WebSocket::Frame{true, Opcode::text, "last"}));
    EXPECT_TRUE(waitUntil([&] { return viewer->framesInFlight() == 0; }));

    viewer->close();
    viewer->close();
    client.untilClosed();
    waitUntil([&] { return harness.closes > 0; });
    // A send after the close must be dropped without being counted, or the number in flight would
    // never return to 0.
    viewer->sendFrame(WebSocket::encodeFrame(Opcode::binary, picture), StreamClient::Counted::yes);
    // Delivers what is still queued for this thread before the final checks, so that a second
    // close notice could not slip in unseen after them.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(harness.closes, 1);
    EXPECT_EQ(viewer->framesInFlight(), 0);
}

TEST(StreamServer, AViewerThatStopsReadingIsDropped)
{
    StreamHarness harness;
    RawClient client(harness.port());
    ASSERT_TRUE(client.upgrade());
    const std::shared_ptr<StreamClient> viewer = harness.clients[0];
    client.stopReading();
    // 1 MiB per frame, so that the buffers between the two sockets fill after few sends once
    // nobody reads.
    const QByteArray frame = WebSocket::encodeFrame(Opcode::binary, QByteArray(1 << 20, 'f'));
    qint64 mostInFlight = 0;
    int sent = 0;
    // The bound of 200 ends the loop if the viewer is never dropped; the check on `sent` below
    // then fails instead of the test running on.
    for (; sent < 200 && harness.closes == 0; ++sent) {
        viewer->sendFrame(frame, StreamClient::Counted::yes);
        // Lets the queued writes and the close handler run; without it `closes` could not change
        // inside the loop.
        QCoreApplication::processEvents();
        mostInFlight = std::max(mostInFlight, viewer->framesInFlight());
    }
    EXPECT_EQ(harness.closes, 1);
    EXPECT_LT(sent, 200);
    EXPECT_LE(mostInFlight, StreamClient::maxFramesInFlight);
}
