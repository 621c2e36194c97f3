#pragma once

// What the streaming tests share: a host with fixed answers, a server with
// the viewer's routes on a loopback port that records its viewers and their
// messages, and a raw TCP client that speaks HTTP and WebSocket byte by byte.

#include "streaming/StreamClient.h"
#include "streaming/StreamServer.h"
#include "streaming/ViewerHost.h"
#include "streaming/ViewerRoutes.h"
#include "streaming/WebSocket.h"
#include "tests/support/AsyncTest.h"

#include <QList>
#include <QStringList>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace verrin::test {

inline const QString testToken = u"abcdefghijklmnopqrstuvwx"_qs;

class FakeViewerHost : public ViewerHost {
public:
    std::optional<Window> window = Window{u"Home \u00B7 \"Verrin\""_qs, 800, 600, u"QLineEdit"_qs};
    QList<InputMessage> injected;
    int viewers = 0;
    bool active = true;
    std::optional<QString> activeTitle = u"Home"_qs;

    QString appName() const override { return u"Verrin"_qs; }
    QIcon appIcon() const override;
    std::optional<Window> streamedWindow() const override { return window; }
    std::optional<QByteArray> snapshotPNG() override;
    int viewerCount() const override { return viewers; }
    bool isActive() const override { return active; }
    std::optional<QString> activeWindowTitle() const override { return activeTitle; }
    bool inject(const InputMessage& message) override;
};

// A server with the viewer's routes, listening on a port the system picks.
class StreamHarness {
public:
    StreamHarness();

    quint16 port() const { return server.port(); }

    FakeViewerHost host;
    StreamServer server{testToken};
    ViewerRoutes routes{testToken, host};
    // Every client that connected, the text messages they sent, and how
    // often a close handler ran.
    QList<std::shared_ptr<StreamClient>> clients;
    QStringList messages;
    int closes = 0;
};

// A TCP connection to 127.0.0.1 that records what it receives.
class RawClient {
public:
    // Connects at once (failing the test when it cannot).
    explicit RawClient(quint16 port);

    void send(const QByteArray& bytes);
    // Runs the loop until the server has closed the connection, and returns
    // everything received; fails the test when it stays open.
    QByteArray untilClosed(std::chrono::milliseconds timeout = taskTimeout);
    bool waitForBytes(qsizetype count);
    QByteArray received() const { return m_received; }
    bool isClosed() const { return m_closed; }
    // Leaves what arrives with the system, as a viewer that stops reading.
    void stopReading();

    // Sends a WebSocket handshake for `target` and waits for the answer's head.
    // True when it is "101 Switching Protocols"; the head is taken from received().
    // `trailing` goes out in the same write, after the request.
    bool upgrade(const QByteArray& target = "/ws?k=" + testToken.toUtf8(), const QByteArray& extraHeaders = {},
        const QByteArray& trailing = {});
    // The next whole frame the server sent, waiting for it; none when the
    // connection closes first.
    std::optional<WebSocket::Frame> nextFrame();

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

// A handshake request as a browser sends it, with the RFC 6455 sample key.
QByteArray upgradeRequest(quint16 port, const QByteArray& target, const QByteArray& extraHeaders = {});

// A client frame masked as browsers mask theirs.
QByteArray clientFrame(WebSocket::Opcode opcode, QByteArrayView payload, bool fin = true);
// A client frame of the first byte `first` (its flags and opcode), masked with
// the four bytes of `mask`.
QByteArray maskedFrame(quint8 first, QByteArrayView payload, QByteArrayView mask = "\x12\x34\x56\x78");

// One HTTP answer taken apart.
struct ParsedAnswer {
    int status = 0;
    QByteArray head;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<QByteArray> header(QByteArrayView name) const;
};
std::optional<ParsedAnswer> parseAnswer(const QByteArray& bytes);

}  // namespace verrin::test
