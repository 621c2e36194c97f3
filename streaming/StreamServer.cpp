/*
 * Each accepted socket becomes a Connection, which gathers bytes until one request can be parsed
 * and passes it to route. There the Host and Origin are checked, then the request goes to the
 * installed handler, whose answer is written back and closes the socket, or to upgrade, which
 * moves the socket into a StreamClient. The two maps hold the owning references: a connection
 * leaves its map when its socket disconnects or is upgraded, a client when the callback given to
 * its start runs. A socket has one owner at a time, so the handover must first detach everything
 * the Connection had hooked to it.
 */
#include "streaming/StreamServer.h"

#include "streaming/StreamClient.h"
#include "streaming/WebSocket.h"

#include <QPointer>
#include <QTcpServer>
#include <QTimer>

namespace verrin {

namespace {

QString reasonPhrase(int status)
{
    switch (status) {
    case 200: return u"OK"_qs;
    case 204: return u"No Content"_qs;
    case 400: return u"Bad Request"_qs;
    case 403: return u"Forbidden"_qs;
    case 404: return u"Not Found"_qs;
    case 500: return u"Internal Server Error"_qs;
    case 503: return u"Service Unavailable"_qs;
    default: return u"Unknown"_qs;
    }
}

StreamServer::Response refusal(const char* body)
{
    return {403, u"text/plain; charset=utf-8"_qs, body, {}};
}

// The Upgrade value must be the single word, in any case; a list such as "websocket, other" leaves
// the request a plain one. Requiring the key here lets upgrade dereference that header without a
// check.
bool isUpgrade(const HTTPRequest& request)
{
    const std::optional<QString> upgrade = request.header(u"upgrade"_qs);
    return upgrade && upgrade->compare(u"websocket", Qt::CaseInsensitive) == 0
        && request.header(u"sec-websocket-key"_qs);
}

// "127.0.0.1:PORT" and "localhost:PORT" (the port left out for 80), with
// `prefix` before them.
bool namesThisServer(QStringView text, QStringView prefix, quint16 port)
{
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    // The remainder is compared whole, so with port 8080 "localhost:8080" matches, while
    // "localhost" and "localhost:80801" do not.
    const QStringView rest = text.sliced(prefix.size());
    const QString withPort = u':' + QString::number(port);
    for (const QString& name : {u"127.0.0.1"_qs, u"localhost"_qs}) {
        if (rest.compare(name + withPort, Qt::CaseInsensitive) == 0)
            return true;
        if (port == 80 && rest.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace

// One accepted connection until its request is read and answered, or
// handed to a StreamClient.
class StreamServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(StreamSocket socket) : m_socket(std::move(socket)) { }

    void start(StreamServer& server)
    {
        QTcpSocket* socket = m_socket.get();
        socket->setReadBufferSize(readChunkBytes);
        m_deadline.setSingleShot(true);
        m_deadline.callOnTimeout(socket, [socket] { socket->abort(); });
        // Started once and not restarted by arriving data, so the time a handler takes to respond
        // counts against the same limit.
        m_deadline.start(connectionTimeout);
        m_reading = QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, &server] { receive(server); });
        // Dropped in a later pass of the loop, never inside the socket's own signal.
        m_dropping = QObject::connect(socket, &QTcpSocket::disconnected, &server,
            [weak = weak_from_this(), &server] {
                // A failed lock means the connection is already gone and its address may belong to
                // a newer entry, so nothing is erased. The locked pointer also keeps the object
                // alive until the erase has finished.
                if (const std::shared_ptr<Connection> connection = weak.lock())
                    server.m_connections.erase(connection.get());
            },
            Qt::QueuedConnection);
        // Bytes may have arrived before readyRead was connected, and no new signal would announce
        // them.
        receive(server);
    }

    // Hands the socket over to a client: this connection no longer serves it.
    StreamSocket takeSocket()
    {
        // A deadline left running would abort the socket under its new owner, and the old
        // readyRead slot would take bytes meant for the client.
        m_deadline.stop();
        QObject::disconnect(m_reading);
        QObject::disconnect(m_dropping);
        return std::move(m_socket);
    }

    // Runs `work` on the connection's thread, from any thread.
    template<typename Work>
    void post(Work work)
    {
        // The queued call holds a shared pointer, so the connection and its socket outlive the
        // wait. It is queued even from the same thread, so a handler that responds at once still
        // has its answer written in a later pass of the loop.
        QMetaObject::invokeMethod(m_socket.get(), [self = shared_from_this(), work = std::move(work)] { work(*self); },
            Qt::QueuedConnection);
    }

    void answer(const Response& response)
    {
        // A second answer ends here, because the first one has already begun closing the socket.
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(serializedResponse(response));
        // Closes only after the pending bytes are written, whereas abort would discard them.
        m_socket->disconnectFromHost();
    }

private:
    void receive(StreamServer& server)
    {
        m_gathered.append(m_socket->readAll());
        RequestReading reading = readHTTPRequest(m_gathered);
        // Parsing starts again from the first byte on each arrival. An incomplete request waits
        // while it is within the limit; past it, the request falls through to the abort below.
        if (reading.status == RequestReading::Status::incomplete && m_gathered.size() <= maxRequestBytes)
            return;
        // One request per connection: nothing after it is read as another.
        QObject::disconnect(m_reading);
        if (reading.status != RequestReading::Status::complete) {
            m_socket->abort();
            return;
        }
        // Bytes after the request matter only to an upgrade, where they may be the first frames:
        // with 312 bytes gathered and a request of 300, the last 12 go along.
        server.route(shared_from_this(), reading.request, m_gathered.sliced(reading.size));
    }

    StreamSocket m_socket;
    QTimer m_deadline;
    QMetaObject::Connection m_reading;
    QMetaObject::Connection m_dropping;
    QByteArray m_gathered;
};

// The UTF-8 copy is a member because what() returns a pointer into it, which must stay valid as
// long as the exception. It is built from m_description, which is declared first and so
// initialized first.
StreamServer::ListenError::ListenError(QString description)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

StreamServer::StreamServer(QString token, QObject* parent)
    : QObject(parent)
    , m_token(std::move(token))
{
}

StreamServer::~StreamServer()
{
    // Connections and clients that others still hold stop being served.
    for (const auto& [raw, client] : m_clients) {
        // Both handlers are emptied before the abort, so the closing does not call into code that
        // may be going away with the server.
        client->setMessageHandler({});
        client->setCloseHandler({});
        client->m_socket->abort();
    }
}

void StreamServer::listen(quint16 port)
{
    // Becomes the member only once it listens; a throw destroys it and leaves m_listener as it
    // was.
    auto listener = std::make_unique<QTcpServer>();
    if (!listener->listen(QHostAddress::LocalHost, port))
        throw ListenError(listener->errorString());
    connect(listener.get(), &QTcpServer::newConnection, this, &StreamServer::accept);
    m_listener = std::move(listener);
}

quint16 StreamServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

bool StreamServer::checkToken(const HTTPRequest& request) const
{
    return carriesToken(request, m_token);
}

void StreamServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* accepted = m_listener->nextPendingConnection()) {
        // Qt makes the socket a child of the listener; without this both the listener and the
        // StreamSocket would delete it.
        accepted->setParent(nullptr);
        StreamSocket socket(accepted);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const auto connection = std::make_shared<Connection>(std::move(socket));
        // Stored before start, which may read a whole request at once and, for an upgrade, erase
        // this very entry.
        m_connections.emplace(connection.get(), connection);
        connection->start(*this);
    }
}

void StreamServer::route(const std::shared_ptr<Connection>& connection, const HTTPRequest& request, QByteArray leftover)
{
    // A missing Host becomes an empty string, which names no host and is refused.
    if (!isOwnHost(request.header(u"host"_qs).value_or(QString()), port())) {
        connection->answer(refusal("bad host"));
        return;
    }
    // A page of another site may not drive the program, even one that
    // learnt the port and the token.
    if (const std::optional<QString> origin = request.header(u"origin"_qs); origin && !isOwnOrigin(*origin, port())) {
        connection->answer(refusal("bad origin"));
        return;
    }
    // The token is checked here for upgrades only; a plain request reaches the handler unchecked,
    // and the handler can call checkToken itself.
    if (isUpgrade(request)) {
        if (!checkToken(request))
            connection->answer(refusal("bad token"));
        else
            upgrade(connection, request, std::move(leftover));
        return;
    }
    if (!m_handleHTTP) {
        connection->answer({404, u"text/plain; charset=utf-8"_qs, {}, {}});
        return;
    }
    m_handleHTTP(request, [connection](Response response) {
        connection->post([response = std::move(response)](Connection& target) { target.answer(response); });
    });
}

void StreamServer::upgrade(const std::shared_ptr<Connection>& connection, const HTTPRequest& request, QByteArray leftover)
{
    // The caller's shared pointer keeps the connection alive after the erase. The 101 answer is
    // written before the client exists, so it precedes any frame, and the client is stored and
    // given its handlers before start lets it read.
    StreamSocket socket = connection->takeSocket();
    m_connections.erase(connection.get());
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
        + WebSocket::acceptKey(*request.header(u"sec-websocket-key"_qs)).toLatin1() + "\r\n\r\n");
    const std::shared_ptr<StreamClient> client = StreamClient::make(std::move(socket), std::move(leftover));
    m_clients.emplace(client.get(), client);
    if (m_onConnect)
        m_onConnect(client, request);
    // The callback may run after the server is gone, hence the QPointer; the raw pointer serves
    // only as the map key.
    client->start([server = QPointer<StreamServer>(this), raw = client.get()] {
        if (server)
            server->m_clients.erase(raw);
    });
}

bool carriesToken(const HTTPRequest& request, const QString& token)
{
    return tokensMatch(request.query.value(u"k"_qs).toUtf8(), token.toUtf8());
}

// An empty token matches nothing, so a server made with one refuses every upgrade. Differing bits
// are gathered with OR: "ab" against "ac" gives 0x62 ^ 0x63 = 1, and no later equal byte can clear
// it.
bool tokensMatch(QByteArrayView given, QByteArrayView token)
{
    if (token.isEmpty() || given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

bool isOwnHost(QStringView host, quint16 port)
{
    return namesThisServer(host, u"", port);
}

bool isOwnOrigin(QStringView origin, quint16 port)
{
    return namesThisServer(origin, u"http://", port);
}

QByteArray serializedResponse(const StreamServer::Response& response)
{
    // Content-Length counts the body's bytes, which are appended untouched after the head is
    // encoded, so binary bodies such as images survive.
    QString head = u"HTTP/1.1 "_qs + QString::number(response.status) + u' ' + reasonPhrase(response.status)
        + u"\r\nContent-Type: "_qs + response.contentType + u"\r\nContent-Length: "_qs
        + QString::number(response.body.size()) + u"\r\nConnection: close\r\nCache-Control: no-store\r\n"_qs;
    for (auto header = response.headers.cbegin(); header != response.headers.cend(); ++header)
        head += header.key() + u": "_qs + header.value() + u"\r\n"_qs;
    head += u"\r\n"_qs;
    return head.toUtf8() + response.body;
}

}  // namespace verrin
