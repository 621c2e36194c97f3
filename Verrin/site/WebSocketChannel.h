#pragma once

// An update channel over a WebSocket: text frames only, messages bounded,
// a ping every half minute, and no cookies or cache (the socket shares
// nothing with the page session). A pong that does not come back before the
// next ping ends the connection.

#include "Verrin/site/UpdateChannel.h"
#include "base/URL.h"

#include <QNetworkProxy>
#include <QSslConfiguration>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class QWebSocket;

namespace verrin {

class WebSocketChannel final : public UpdateChannel {
    Q_OBJECT
public:
    // A message larger than this ends the connection: a server cannot make
    // the program hold more of it.
    static constexpr qint64 maxMessageBytes = 262'144;
    static constexpr std::chrono::seconds pingInterval{30};

    struct Options {
        // For tests: a loopback proxy and a test certificate authority.
        std::optional<QNetworkProxy> proxy{};
        std::optional<QSslConfiguration> sslConfiguration{};
    };

    // Starts connecting to the "ws" or "wss" address at once.
    explicit WebSocketChannel(const URL& address);
    WebSocketChannel(const URL& address, const Options& options);
    ~WebSocketChannel() override;

    bool send(const QString& text) override;
    void close() override;

private:
    void ping();
    void end();

    std::unique_ptr<QWebSocket> m_socket;
    QTimer* m_pings = nullptr;
    bool m_awaitingPong = false;
    bool m_ended = false;
};

}  // namespace verrin
