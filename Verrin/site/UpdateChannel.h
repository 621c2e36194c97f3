#pragma once

// One connection to a site's live-update endpoint, as the update service
// sees it: text messages out, text messages in, and the end of the
// connection. WebSocketChannel is the program's; tests may script their own.

#include <QObject>
#include <QString>

namespace verrin {

class UpdateChannel : public QObject {
    Q_OBJECT
public:
    ~UpdateChannel() override = default;

    // Sends one text message; false when the connection cannot take it.
    virtual bool send(const QString& text) = 0;
    // Ends the connection at once, as "going away"; ended() does not follow.
    virtual void close() = 0;

Q_SIGNALS:
    // The connection is open and takes messages.
    void opened();
    void textReceived(const QString& text);
    // The connection could not be made, failed or was closed by the server;
    // emitted once, and nothing follows it.
    void ended();
};

}  // namespace verrin
