#pragma once

// The loopback HTTP server of window streaming. It listens on 127.0.0.1
// only, reads exactly one bounded HTTP/1.1 request per connection, refuses
// requests that name another host or come from another site's page, hands
// plain requests to the handler the controller installs, and upgrades
// WebSocket requests that carry the access token to a StreamClient.
//
// The server, its connections and its clients live on the thread that makes
// the server (its queue): it accepts, reads, routes and calls its handlers
// there. The respond function given to the HTTP handler, and a client's
// sends, may be called from any thread. Install the handlers before listen.

#include "streaming/HTTPRequest.h"
#include "streaming/StreamSocket.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>

class QTcpServer;

namespace verrin {

class StreamClient;

class StreamServer : public QObject {
public:
    // A connection must have sent its whole request, and taken its answer,
    // this long after it was accepted, or it is dropped: a client that sends
    // nothing, or a byte at a time, would otherwise hold it forever.
    static constexpr std::chrono::seconds connectionTimeout{10};
    // Reads take at most this many bytes at a time from the system.
    static constexpr qint64 readChunkBytes = 65'536;

    struct Response {
        int status = 200;
        QString contentType;
        QByteArray body;
        // Written after the fixed headers, in the map's order.
        QMap<QString, QString> headers;

        friend bool operator==(const Response&, const Response&) = default;
    };
    // Sends one response on the request's connection and closes it. May be
    // called from any thread; without effect once the server or the
    // connection is gone.
    using Respond = std::function<void(Response)>;
    using HTTPHandler = std::function<void(const HTTPRequest&, Respond)>;
    // Called with each client after its handshake, before it reads a frame:
    // the place to install its message and close handlers.
    using ConnectHandler = std::function<void(const std::shared_ptr<StreamClient>&, const HTTPRequest&)>;

    class ListenError : public std::exception {
    public:
        explicit ListenError(QString description);
        const char* what() const noexcept override { return m_what.constData(); }
        QString localizedDescription() const { return m_description; }

    private:
        QString m_description;
        QByteArray m_what;
    };

    explicit StreamServer(QString token, QObject* parent = nullptr);
    ~StreamServer() override;

    void setHTTPHandler(HTTPHandler handler) { m_handleHTTP = std::move(handler); }
    void setConnectHandler(ConnectHandler handler) { m_onConnect = std::move(handler); }

    // Listens on 127.0.0.1 at `port` (0: one the system picks). Throws
    // ListenError, and then holds no listener.
    void listen(quint16 port);
    // The port listened on; 0 before listen.
    quint16 port() const;

    // Whether the request's "k" equals the token, compared in constant time.
    bool checkToken(const HTTPRequest& request) const;

private:
    class Connection;

    void accept();
    void route(const std::shared_ptr<Connection>& connection, const HTTPRequest& request, QByteArray leftover);
    void upgrade(const std::shared_ptr<Connection>& connection, const HTTPRequest& request, QByteArray leftover);

    QString m_token;
    std::unique_ptr<QTcpServer> m_listener;
    HTTPHandler m_handleHTTP;
    ConnectHandler m_onConnect;
    // Held until their connection is gone.
    std::unordered_map<const Connection*, std::shared_ptr<Connection>> m_connections;
    std::unordered_map<const StreamClient*, std::shared_ptr<StreamClient>> m_clients;
};

// Whether the request's query item "k" is `token` (tokensMatch).
bool carriesToken(const HTTPRequest& request, const QString& token);

// Whether `given` equals a non-empty `token`, looking at every byte whatever
// the first difference, so the time taken tells nothing of the token.
bool tokensMatch(QByteArrayView given, QByteArrayView token);

// A request's Host, which must name this server by its loopback address or
// as localhost, with its port (which a browser leaves out only for 80): a
// page of another site that the user's browser resolves to 127.0.0.1 (DNS
// rebinding) names its own host instead.
bool isOwnHost(QStringView host, quint16 port);
// An Origin naming a page this server served ("http://127.0.0.1:PORT" or
// "http://localhost:PORT").
bool isOwnOrigin(QStringView origin, quint16 port);

// The bytes of an answer: status line, Content-Type, Content-Length,
// "Connection: close", "Cache-Control: no-store", the extra headers, the
// blank line and the body.
QByteArray serializedResponse(const StreamServer::Response& response);

}  // namespace verrin
