/*
 * Runs a loopback WebSocket server on the event loop and records what its clients do. accept()
 * puts each new socket into m_open, the list that the sending and closing methods walk; the
 * socket's disconnected signal takes it out again and records its close code.
 */
#include "tests/support/WebSocketServer.h"

#include "tests/support/TestCertificate.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

namespace verrin::test {

namespace {

// Hands the server back so that a constructor can start it in its initializer list.
std::unique_ptr<QWebSocketServer> listening(std::unique_ptr<QWebSocketServer> server)
{
    if (!server->listen(QHostAddress::LocalHost))
        throw std::runtime_error("the WebSocket test server cannot listen: " + server->errorString().toStdString());
    return server;
}

}  // namespace

WebSocketServer::WebSocketServer()
    : m_server(listening(std::make_unique<QWebSocketServer>(u"test"_qs, QWebSocketServer::NonSecureMode)))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &WebSocketServer::accept);
}

WebSocketServer::WebSocketServer(const TestCertificate& certificate)
    : m_server(std::make_unique<QWebSocketServer>(u"test"_qs, QWebSocketServer::SecureMode))
{
    // Set before listening, so that no client can connect while the certificate is still missing.
    m_server->setSslConfiguration(certificate.serverConfiguration());
    m_server = listening(std::move(m_server));
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &WebSocketServer::accept);
}

WebSocketServer::~WebSocketServer()
{
    // The handlers are cut off first: abort() can emit disconnected, and its handler would change
    // m_open during this loop.
    for (QWebSocket* socket : std::as_const(m_open)) {
        socket->disconnect(this);
        socket->abort();
    }
    m_server->close();
}

quint16 WebSocketServer::port() const
{
    return m_server->serverPort();
}

QUrl WebSocketServer::url(QStringView path) const
{
    const bool secure = m_server->secureMode() == QWebSocketServer::SecureMode;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(secure ? u"wss" : u"ws").arg(port()).arg(path));
}

void WebSocketServer::sendText(const QString& text)
{
    for (QWebSocket* socket : std::as_const(m_open))
        socket->sendTextMessage(text);
}

void WebSocketServer::sendBinary(const QByteArray& data)
{
    for (QWebSocket* socket : std::as_const(m_open))
        socket->sendBinaryMessage(data);
}

void WebSocketServer::closeConnections()
{
    // Walks a copy, since a socket that disconnects during close() is removed from m_open by its
    // handler.
    for (QWebSocket* socket : QList<QWebSocket*>(m_open))
        socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void WebSocketServer::accept()
{
    // Several connections may be waiting by the time this runs, so it takes them until none is
    // left.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        // Owned by the server, which frees its sockets when it goes.
        socket->setParent(m_server.get());
        ++m_connectionCount;
        m_open.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { m_messages.append(text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_open.removeAll(socket);
            m_closeCodes.append(int(socket->closeCode()));
            // Deleted later because the socket is still emitting the signal that runs this
            // handler.
            socket->deleteLater();
        });
    }
}

}  // namespace verrin::test
