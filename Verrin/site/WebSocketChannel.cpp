#include "Verrin/site/WebSocketChannel.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

namespace verrin {

namespace {

// How long a closed connection may take to say goodbye.
constexpr std::chrono::seconds closingGrace{2};

}  // namespace

WebSocketChannel::WebSocketChannel(const URL& address)
    : WebSocketChannel(address, Options())
{
}

WebSocketChannel::WebSocketChannel(const URL& address, const Options& options)
    : m_socket(std::make_unique<QWebSocket>())
{
    m_socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    if (options.proxy)
        m_socket->setProxy(*options.proxy);
    if (options.sslConfiguration)
        m_socket->setSslConfiguration(*options.sslConfiguration);
    connect(m_socket.get(), &QWebSocket::connected, this, [this] {
        m_pings->start();
        Q_EMIT opened();
    });
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &UpdateChannel::textReceived);
    connect(m_socket.get(), &QWebSocket::pong, this, [this] { m_awaitingPong = false; });
    connect(m_socket.get(), &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            end();
    });
    m_pings = new QTimer(this);
    m_pings->setInterval(pingInterval);
    connect(m_pings, &QTimer::timeout, this, &WebSocketChannel::ping);
    // The request is the address alone: no cookies, no credentials, no cache.
    QNetworkRequest request(toQUrl(address));
    m_socket->open(request);
}

WebSocketChannel::~WebSocketChannel()
{
    close();
    // The close frame still has to go out: the socket goes once the server
    // answers it, or after a grace period, and with the program at the latest.
    QWebSocket* socket = m_socket.release();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        delete socket;
        return;
    }
    socket->setParent(QCoreApplication::instance());
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closingGrace, socket, &QObject::deleteLater);
}

bool WebSocketChannel::send(const QString& text)
{
    if (m_ended || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->sendTextMessage(text) > 0;
}

void WebSocketChannel::close()
{
    if (m_ended)
        return;
    m_ended = true;
    m_pings->stop();
    m_socket->disconnect(this);
    m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    // At the program's end no turn of the event loop follows to send the
    // close frame: hand it to the system now.
    m_socket->flush();
}

void WebSocketChannel::ping()
{
    if (m_awaitingPong) {
        // The server stopped answering: the connection is gone.
        close();
        Q_EMIT ended();
        return;
    }
    m_awaitingPong = true;
    m_socket->ping();
}

void WebSocketChannel::end()
{
    if (m_ended)
        return;
    close();
    Q_EMIT ended();
}

}  // namespace verrin
