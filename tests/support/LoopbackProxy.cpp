/*
 * Accepts clients on a loopback port and gives each a Tunnel, which buffers bytes until the first
 * request head is whole. The head's host and port are looked up in the table that map() fills, and
 * the tunnel then connects to the port found or answers with an error. Only that first head is
 * parsed: whatever follows passes through unread, which is what lets TLS through a CONNECT tunnel.
 */
#include "tests/support/LoopbackProxy.h"

#include "tests/support/HttpRequest.h"
#include "tests/support/LoopbackServer.h"

#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace verrin::test {

namespace {

// The key for both storing and looking up, in lower case so that "A.Test" at port 80 finds
// "a.test:80".
QString authority(const QString& host, quint16 port)
{
    return host.toLower() + u':' + QString::number(port);
}

// The host and port a request asks for: "host:port" for CONNECT, the
// address's authority for an absolute-form target. Port 0 when unreadable.
std::pair<QString, quint16> requestedHostAndPort(const HttpRequest& request)
{
    if (request.method == "CONNECT") {
        const qsizetype colon = request.target.lastIndexOf(':');
        bool valid = false;
        // A port that is no number or exceeds 65535 leaves `valid` false and so becomes 0.
        const quint16 port = colon < 0 ? 0 : request.target.sliced(colon + 1).toUShort(&valid);
        return {QString::fromUtf8(request.target.first(std::max<qsizetype>(colon, 0))), valid ? port : 0};
    }
    const QUrl url = QUrl::fromEncoded(request.target, QUrl::StrictMode);
    return {url.host(), url.isValid() && url.scheme() == u"http"_qs ? quint16(url.port(80)) : quint16(0)};
}

}  // namespace

// One client connection: reads the first request head, connects to the
// loopback port it maps to, then relays bytes both ways until either side
// closes. It belongs to the client's socket and goes with it.
class LoopbackProxy::Tunnel : public QObject {
public:
    Tunnel(LoopbackProxy& proxy, QTcpSocket* client) : QObject(client), m_proxy(proxy), m_client(client)
    {
        connect(client, &QTcpSocket::readyRead, this, &Tunnel::readClient);
        connect(client, &QTcpSocket::disconnected, this, &Tunnel::clientClosed);
        // Bytes that came before the signal was connected may not be announced again, so they are
        // read now.
        readClient();
    }

private:
    void readClient()
    {
        m_pending += m_client->readAll();
        // Set as soon as connecting starts, so the head is not parsed twice; until the connection
        // stands, bytes just gather in `m_pending`.
        if (m_upstream) {
            flushToUpstream();
            return;
        }
        const ParsedHead head = parseRequestHead(m_pending);
        switch (head.status) {
        case ParsedHead::Status::incomplete: return;
        case ParsedHead::Status::tooLarge: return refuse("431 Request Header Fields Too Large");
        case ParsedHead::Status::malformed: return refuse("400 Bad Request");
        case ParsedHead::Status::complete: break;
        }
        const auto [host, port] = requestedHostAndPort(head.request);
        m_proxy.m_requestedAuthorities.append(authority(host, port));
        const quint16 loopbackPort = port == 0 ? 0 : m_proxy.loopbackPort(host, port);
        if (loopbackPort == 0)
            return refuse("502 Bad Gateway");
        m_isConnect = head.request.method == "CONNECT";
        // A CONNECT head is meant for the proxy and is dropped, while any bytes after it stay for
        // the server. A plain request's head is passed on whole, its absolute target included.
        if (m_isConnect)
            m_pending.remove(0, head.size);
        openUpstream(loopbackPort);
    }

    void openUpstream(quint16 port)
    {
        m_upstream = new QTcpSocket(this);
        connect(m_upstream, &QTcpSocket::connected, this, [this] {
            // Must go out before any byte from the server, as the client takes the first thing it
            // reads for the proxy's answer.
            if (m_isConnect)
                m_client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
            flushToUpstream();
        });
        connect(m_upstream, &QTcpSocket::readyRead, this, [this] { m_client->write(m_upstream->readAll()); });
        connect(m_upstream, &QTcpSocket::disconnected, m_client, &QTcpSocket::disconnectFromHost);
        connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
            // Once relaying has begun, a 502 would land in the middle of the server's own bytes,
            // so later errors write nothing.
            if (m_upstream->state() != QAbstractSocket::ConnectedState && !m_relaying)
                refuse("502 Bad Gateway");
        });
        m_upstream->connectToHost(QHostAddress::LocalHost, port);
    }

    void flushToUpstream()
    {
        // Nothing is lost by returning here: the `connected` handler calls this again.
        if (m_upstream->state() != QAbstractSocket::ConnectedState)
            return;
        m_relaying = true;
        m_upstream->write(m_pending);
        m_pending.clear();
    }

    void refuse(QByteArrayView status)
    {
        m_client->write("HTTP/1.1 " + status.toByteArray() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_client->disconnectFromHost();
    }

    void clientClosed()
    {
        if (m_upstream)
            m_upstream->disconnectFromHost();
        // Takes this tunnel and its upstream socket along as children; deferred, because the
        // client's own signal is still being delivered.
        m_client->deleteLater();
    }

    LoopbackProxy& m_proxy;
    QTcpSocket* m_client;
    // Made once the first request names a mapped host; a child of this tunnel.
    QTcpSocket* m_upstream = nullptr;
    // Bytes from the client not yet passed on.
    QByteArray m_pending;
    // The first request was a CONNECT, which the proxy answers itself.
    bool m_isConnect = false;
    // Set at the first flush over a standing connection and never cleared.
    bool m_relaying = false;
};

LoopbackProxy::LoopbackProxy()
{
    connect(&m_listener, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting clients. The tunnel needs no owner here, as its
        // socket is its parent.
        while (QTcpSocket* client = m_listener.nextPendingConnection())
            new Tunnel(*this, client);
    });
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!m_listener.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("The loopback proxy cannot listen: " + m_listener.errorString().toStdString());
}

void LoopbackProxy::map(const QString& host, const LoopbackServer& server)
{
    map(host, server.isSecure() ? 443 : 80, server.port());
}

void LoopbackProxy::map(const QString& host, quint16 port, quint16 loopbackPort)
{
    // Mapping the same host and port again replaces the earlier entry.
    m_ports.insert(authority(host, port), loopbackPort);
}

QNetworkProxy LoopbackProxy::networkProxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_qs, port());
}

quint16 LoopbackProxy::loopbackPort(const QString& host, quint16 port) const
{
    // Checked before the table, so an entry for these two names has no effect: "localhost" at 8123
    // is always 8123.
    if (host == u"127.0.0.1"_qs || host.compare(u"localhost"_qs, Qt::CaseInsensitive) == 0)
        return port;
    return m_ports.value(authority(host, port), 0);
}

}  // namespace verrin::test
