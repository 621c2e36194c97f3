#pragma once

// A WebSocket server on 127.0.0.1 for tests of live updates. It listens at
// once on a port the system chooses (with a TestCertificate, for "wss"),
// answers pings by itself, records every text message and the close code of
// each connection that a client closed, and sends what the test tells it to
// every open connection. The test runs the event loop meanwhile.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace verrin::test {

class TestCertificate;

class WebSocketServer : public QObject {
public:
    // Throws std::runtime_error when it cannot listen.
    WebSocketServer();
    explicit WebSocketServer(const TestCertificate& certificate);
    ~WebSocketServer() override;

    quint16 port() const;
    // "ws://127.0.0.1:PORT" (or wss) followed by `path`.
    QUrl url(QStringView path = u"/") const;

    // The text messages received on every connection, oldest first.
    QStringList messages() const { return m_messages; }
    void clearMessages() { m_messages.clear(); }
    // Connections accepted so far, and those still open.
    int connectionCount() const { return m_connectionCount; }
    int openConnections() const { return int(m_open.size()); }
    // The close code of each connection that ended, in the order they ended.
    QList<int> closeCodes() const { return m_closeCodes; }

    void sendText(const QString& text);
    void sendBinary(const QByteArray& data);
    // Closes every open connection from the server's side.
    void closeConnections();

private:
    void accept();

    std::unique_ptr<QWebSocketServer> m_server;
    QList<QWebSocket*> m_open;
    QStringList m_messages;
    QList<int> m_closeCodes;
    int m_connectionCount = 0;
};

}  // namespace verrin::test
