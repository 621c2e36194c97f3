#include "tests/support/LoopbackServer.h"

#include "tests/support/TestCertificate.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace verrin::test {

namespace {

// A Content-Length from a client is believed only this far, so that a wrong
// one cannot make the server buffer without bound.
constexpr qsizetype maxRequestBodySize = 16 * 1024 * 1024;
// How long a refused connection reads and drops what the client still sends
// before it closes, so that the client reads the refusal rather than a reset.
constexpr std::chrono::milliseconds refusalLinger{1000};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool statusHasBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

// "http://a.test/page?x" becomes "/page?x"; an origin-form target stays.
QByteArray originForm(const QByteArray& target)
{
    const qsizetype schemeEnd = target.indexOf("://");
    if (target.startsWith('/') || schemeEnd < 0)
        return target;
    const qsizetype pathStart = target.indexOf('/', schemeEnd + 3);
    return pathStart < 0 ? QByteArray("/") : target.sliced(pathStart);
}

bool closesConnection(const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    for (const auto& [name, value] : headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) == 0 && listsToken(value, "close"))
            return true;
    }
    return false;
}

// Appended in place into one reserved buffer: bodies of many MiB in small
// chunks are built on the test's event loop, which must not stall on them.
QByteArray chunkedBody(QByteArrayView body, qsizetype chunkSize)
{
    // A chunk's size line: at most 16 hex digits and CR LF, then CR LF after the data.
    constexpr qsizetype framing = 20;
    QByteArray out;
    out.reserve(body.size() + (body.size() / chunkSize + 2) * framing);
    for (qsizetype start = 0; start < body.size(); start += chunkSize) {
        const QByteArrayView chunk = body.sliced(start, std::min(chunkSize, body.size() - start));
        out.append(QByteArray::number(chunk.size(), 16)).append("\r\n").append(chunk).append("\r\n");
    }
    return out.append("0\r\n\r\n");
}

Answer notFound()
{
    Answer answer = textAnswer("Not Found\n", "text/plain; charset=utf-8");
    answer.status = 404;
    return answer;
}

}  // namespace

Answer textAnswer(QByteArray body, QByteArray contentType)
{
    Answer answer;
    answer.headers = {{"Content-Type", std::move(contentType)}};
    answer.body = std::move(body);
    return answer;
}

Route route(QByteArray path, Answer answer)
{
    return Route{"GET", std::move(path), std::nullopt, std::move(answer), {}};
}

Answer redirectTo(QByteArray location, int status)
{
    Answer answer;
    answer.status = status;
    answer.headers = {{"Location", std::move(location)}};
    return answer;
}

Answer withStatus(Answer answer, int status, QList<std::pair<QByteArray, QByteArray>> headers)
{
    answer.status = status;
    answer.headers.append(std::move(headers));
    return answer;
}

// One accepted connection: reads requests one after another, answers each
// when its delay has passed, and reads the next only once the answer is out.
// It belongs to its socket and goes with it.
class LoopbackServer::Connection : public QObject {
public:
    Connection(LoopbackServer& server, QTcpSocket* socket, int serial)
        : QObject(socket), m_server(server), m_socket(socket), m_serial(serial)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readRequests);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::closed);
        readRequests();
    }

private:
    void readRequests()
    {
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        m_buffer += m_socket->readAll();
        while (!m_busy && !m_refused && takeRequest()) {
        }
    }

    // Starts the answer to the request at the head of the buffer; false while
    // the buffer holds no whole request.
    bool takeRequest()
    {
        const ParsedHead head = parseRequestHead(m_buffer);
        switch (head.status) {
        case ParsedHead::Status::incomplete: return false;
        case ParsedHead::Status::tooLarge: return refuse(431);
        case ParsedHead::Status::malformed: return refuse(400);
        case ParsedHead::Status::complete: break;
        }
        HttpRequest request = head.request;
        // Chunked uploads are not needed by any test yet.
        if (request.header("Transfer-Encoding"))
            return refuse(501);
        qsizetype length = 0;
        if (const auto field = request.header("Content-Length")) {
            bool valid = false;
            length = field->toLongLong(&valid);
            if (!valid || length < 0)
                return refuse(400);
            if (length > maxRequestBodySize)
                return refuse(413);
        }
        if (m_buffer.size() < head.size + length)
            return false;

        request.body = m_buffer.mid(head.size, length);
        m_buffer.remove(0, head.size + length);
        request.target = originForm(request.target);
        request.connection = m_serial;
        m_server.m_requests.append(request);

        const bool headOnly = request.method == "HEAD";
        const bool close = request.version != "HTTP/1.1" || listsToken(request.header("Connection").value_or(""), "close");
        const Answer answer = m_server.answerFor(request);
        m_busy = true;
        // What waits for a gate holds the answer without it: a gate never
        // opened would otherwise keep itself and the answer alive for good.
        Answer sent = answer;
        sent.gate.reset();
        // The delay runs on the server, so that an answer whose client has
        // gone (and its connection with it) still comes due.
        const auto start = [server = &m_server, connection = QPointer(this), answer = std::move(sent), headOnly, close] {
            QTimer::singleShot(answer.delay, server, [server, connection, answer, headOnly, close] {
                ++server->m_answeredRequests;
                if (connection)
                    connection->send(answer, headOnly, close);
            });
        };
        if (answer.gate)
            answer.gate->pass(start);
        else
            start();
        return true;
    }

    void send(const Answer& answer, bool headOnly, bool close)
    {
        // The client may have gone while the answer waited.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        const bool hasBody = statusHasBody(answer.status);
        const bool closes = close || answer.mode == BodyMode::cutOff || closesConnection(answer.headers);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
            + (answer.reason.isEmpty() ? reasonPhrase(answer.status) : answer.reason) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        if (hasBody && answer.mode == BodyMode::chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (hasBody)
            head += "Content-Length: "
                + QByteArray::number(answer.body.size() + (answer.mode == BodyMode::cutOff ? cutOffShortfall : 0)) + "\r\n";
        if (closes && !closesConnection(answer.headers))
            head += "Connection: close\r\n";
        m_socket->write(head + "\r\n");

        if (headOnly || !hasBody)
            return finish(closes);
        const qsizetype pieceSize = std::max<qsizetype>(1, answer.pieceSize);
        switch (answer.mode) {
        case BodyMode::whole:
        case BodyMode::cutOff:
            m_socket->write(answer.body);
            return finish(closes);
        case BodyMode::chunked:
            m_socket->write(chunkedBody(answer.body, pieceSize));
            return finish(closes);
        case BodyMode::slow:
            m_sendingSlowly = true;
            return sendSlowly(answer.body, pieceSize, answer.pieceInterval, closes);
        }
    }

    void sendSlowly(QByteArray rest, qsizetype pieceSize, std::chrono::milliseconds interval, bool close)
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        const qsizetype size = std::min(pieceSize, rest.size());
        m_socket->write(rest.first(size));
        rest.remove(0, size);
        if (rest.isEmpty())
            return finish(close);
        QTimer::singleShot(interval, this, [this, rest, pieceSize, interval, close] {
            sendSlowly(rest, pieceSize, interval, close);
        });
    }

    void finish(bool close)
    {
        m_busy = false;
        m_sendingSlowly = false;
        if (close)
            m_socket->disconnectFromHost();
        else
            readRequests();
    }

    // Answers `status` and closes after a while; always false, as nothing more
    // is read from this connection.
    bool refuse(int status)
    {
        m_refused = true;
        m_buffer.clear();
        const QByteArray reason = reasonPhrase(status);
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
            + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(reason.size() + 1)
            + "\r\nConnection: close\r\n\r\n" + reason + '\n');
        QTimer::singleShot(refusalLinger, this, [this] { m_socket->disconnectFromHost(); });
        return false;
    }

    void closed()
    {
        if (m_sendingSlowly)
            ++m_server.m_unfinishedAnswers;
        m_sendingSlowly = false;
        m_socket->deleteLater();
    }

    LoopbackServer& m_server;
    QTcpSocket* m_socket;
    int m_serial;
    QByteArray m_buffer;
    // An answer is waiting for its delay or going out.
    bool m_busy = false;
    bool m_sendingSlowly = false;
    bool m_refused = false;
};

void AnswerGate::open()
{
    m_open = true;
    for (const std::function<void()>& send : std::exchange(m_waiting, {}))
        send();
}

void AnswerGate::pass(std::function<void()> send)
{
    if (m_open)
        send();
    else
        m_waiting.push_back(std::move(send));
}

LoopbackServer::LoopbackServer(QList<Route> routes)
    : LoopbackServer(std::move(routes), std::make_unique<QTcpServer>(), false)
{
}

LoopbackServer::LoopbackServer(QList<Route> routes, const TestCertificate& certificate)
    : LoopbackServer(std::move(routes), std::make_unique<QSslServer>(), true)
{
    static_cast<QSslServer*>(m_listener.get())->setSslConfiguration(certificate.serverConfiguration());
}

LoopbackServer::LoopbackServer(QList<Route> routes, std::unique_ptr<QTcpServer> listener, bool secure)
    : m_listener(std::move(listener)), m_secure(secure), m_routes(std::move(routes))
{
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::acceptConnections);
    if (!m_listener->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("The loopback server cannot listen: " + m_listener->errorString().toStdString());
}

// The sockets and their connections go first, while the log they write to
// still exists.
LoopbackServer::~LoopbackServer()
{
    m_listener.reset();
}

void LoopbackServer::setRoutes(QList<Route> routes)
{
    m_routes = std::move(routes);
}

quint16 LoopbackServer::port() const
{
    return m_listener->serverPort();
}

QUrl LoopbackServer::url(QStringView pathAndQuery) const
{
    return QUrl((m_secure ? u"https://127.0.0.1:"_qs : u"http://127.0.0.1:"_qs) + QString::number(port())
        + pathAndQuery.toString());
}

void LoopbackServer::acceptConnections()
{
    while (QTcpSocket* socket = m_listener->nextPendingConnection())
        new Connection(*this, socket, ++m_connectionCount);
}

Answer LoopbackServer::answerFor(const HttpRequest& request) const
{
    const QByteArray path = request.path();
    const QByteArray query = request.query();
    const auto matches = [&](const Route& route, QByteArrayView method) {
        return route.method == method && route.path == path && (!route.query || *route.query == query);
    };
    const auto answer = [&](const Route& route) { return route.respond ? route.respond(request) : route.answer; };
    for (const Route& route : m_routes) {
        if (matches(route, request.method))
            return answer(route);
    }
    if (request.method == "HEAD") {
        for (const Route& route : m_routes) {
            if (matches(route, "GET"))
                return answer(route);
        }
    }
    return notFound();
}

}  // namespace verrin::test
