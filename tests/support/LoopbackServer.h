#pragma once

// A scripted HTTP/1.1 server on 127.0.0.1 for tests of network code.
//
// A test starts it with a table of routes; it listens at once on a port the
// system chooses and answers on the thread's event loop, so the test must run
// that loop (see AsyncTest.h) while a client talks to it. It records every
// request it parsed, keeps connections alive between requests, answers HEAD
// from the GET route of the same path, and answers 404 to a request no route
// matches. Given a TestCertificate it speaks HTTPS instead.

#include "tests/support/HttpRequest.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpServer;

namespace verrin::test {

class TestCertificate;

// How an answer's body goes out.
enum class BodyMode {
    // In one piece, with a Content-Length.
    whole,
    // With "Transfer-Encoding: chunked", in chunks of `Answer::pieceSize`.
    chunked,
    // A Content-Length `cutOffShortfall` bytes larger than the body sent,
    // then the connection closes.
    cutOff,
    // With a Content-Length, in pieces of `Answer::pieceSize` bytes, one
    // every `Answer::pieceInterval`, so that a client can give up midway.
    slow,
};

// How many bytes a cut-off body claims beyond those it sends.
constexpr qsizetype cutOffShortfall = 1024;

// Holds the answers that name it until the test opens it, so that a test can
// look at what a client does while its request is outstanding, however slow
// the machine. Opening it sends what waits; later answers go at once.
class AnswerGate {
public:
    void open();
    bool isOpen() const { return m_open; }
    // How many answers wait for the gate.
    int waiting() const { return int(m_waiting.size()); }
    // Runs `send` now when open, else once the gate opens.
    void pass(std::function<void()> send);

private:
    bool m_open = false;
    std::vector<std::function<void()>> m_waiting;
};

struct Answer {
    int status = 200;
    // Empty: the usual phrase for the status.
    QByteArray reason;
    // Sent as given, after the status line. The server adds Content-Length or
    // Transfer-Encoding itself, and "Connection: close" when it will close.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // How long the server waits before it sends the status line.
    std::chrono::milliseconds delay{0};
    // When set, the delay starts only once the gate is open.
    std::shared_ptr<AnswerGate> gate{};
    BodyMode mode = BodyMode::whole;
    qsizetype pieceSize = 64;
    std::chrono::milliseconds pieceInterval{20};
};

// A plain answer with a Content-Type.
Answer textAnswer(QByteArray body, QByteArray contentType = "text/markdown; charset=utf-8");
// A redirect to `location` (absolute or relative, sent as given).
Answer redirectTo(QByteArray location, int status = 302);
// `answer` with another status, and `headers` added to its own.
Answer withStatus(Answer answer, int status, QList<std::pair<QByteArray, QByteArray>> headers = {});

struct Route {
    QByteArray method = "GET";
    // Compared byte for byte with the request's path, as sent (percent-encoded).
    QByteArray path;
    // When set, the request's query must equal it; otherwise any query matches.
    std::optional<QByteArray> query;
    Answer answer;
    // When set, answers in place of `answer`, from the request (for
    // conditional requests, echoes, answers that change between requests).
    std::function<Answer(const HttpRequest&)> respond;
};

// A GET of `path` (any query) that gets `answer`.
Route route(QByteArray path, Answer answer);

class LoopbackServer : public QObject {
public:
    // Listens for HTTP, or for HTTPS with `certificate`; throws
    // std::runtime_error when it cannot listen.
    explicit LoopbackServer(QList<Route> routes = {});
    LoopbackServer(QList<Route> routes, const TestCertificate& certificate);
    ~LoopbackServer() override;

    // The first route that matches a request answers it; replacing the table
    // affects the requests that arrive afterwards.
    void setRoutes(QList<Route> routes);

    quint16 port() const;
    bool isSecure() const { return m_secure; }
    // "http://127.0.0.1:PORT" (or https) followed by `pathAndQuery`.
    QUrl url(QStringView pathAndQuery = u"/") const;

    // Every request parsed so far, oldest first (a copy: the log grows while
    // the loop runs).
    QList<HttpRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Connections accepted so far (after the TLS handshake for HTTPS).
    int connectionCount() const { return m_connectionCount; }
    // Slow answers whose connection closed before their last byte went out.
    int unfinishedAnswers() const { return m_unfinishedAnswers; }
    // Requests whose answer's delay is over: answered, or passed over as
    // their client had gone.
    int answeredRequests() const { return m_answeredRequests; }

private:
    class Connection;
    friend class Connection;

    LoopbackServer(QList<Route> routes, std::unique_ptr<QTcpServer> listener, bool secure);
    void acceptConnections();
    Answer answerFor(const HttpRequest& request) const;

    std::unique_ptr<QTcpServer> m_listener;
    bool m_secure = false;
    QList<Route> m_routes;
    QList<HttpRequest> m_requests;
    int m_connectionCount = 0;
    int m_unfinishedAnswers = 0;
    int m_answeredRequests = 0;
};

}  // namespace verrin::test
