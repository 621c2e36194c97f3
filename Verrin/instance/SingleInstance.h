#pragma once

// One running program per user. The first start listens on a local socket in
// the user's runtime folder (a folder only the user may enter, the socket
// itself mode 0700); a later start finds it, hands over its addresses and
// exits, and the first start opens them.
//
// What travels is a JSON array of address texts, at most `maxHandoffBytes`,
// sent by a process of the same user.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace verrin {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // A hand-over longer than this is not a list of addresses someone opened.
    static constexpr qsizetype maxHandoffBytes = 1024 * 1024;
    // A running program waits this long for a hand-over to arrive.
    static constexpr int handoffTimeoutMilliseconds = 5000;

    // The socket of this user's program: "verrin.socket" in the runtime folder.
    static QString standardSocketPath();

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `addresses` to a program that listens on the socket; true when
    // one took them, so that this start should end. Blocks for at most
    // `handoffTimeoutMilliseconds`.
    bool handOver(const QStringList& addresses) const;

    // Listens on the socket, replacing a socket file left by a program that
    // ended without removing it. False when that fails.
    bool listen();

    // The hand-over message, and its reading: none when it is not a JSON array of texts.
    static QByteArray handoffMessage(const QStringList& addresses);
    static std::optional<QStringList> readHandoff(const QByteArray& message);

Q_SIGNALS:
    // A later start handed these addresses over, in its order.
    void addressesArrived(const QStringList& addresses);

private:
    void accept();
    void read(QLocalSocket* socket, const std::shared_ptr<QByteArray>& received);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

}  // namespace verrin
