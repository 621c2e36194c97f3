/*
 * Passes a list of addresses between two starts of the program over a local socket, and the
 * closing of the connection marks the end of the message. A start calls handOver() first and goes
 * on to listen() when that returns false, since listen() removes whatever socket file it finds. On
 * the listening side, accept() gives each connection its own buffer, read() fills it, and the
 * disconnect handler parses it and emits addressesArrived().
 */
#include "Verrin/instance/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace verrin {

QString SingleInstance::standardSocketPath()
{
    // Qt makes sure that this folder exists and only the user may enter it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/verrin.socket"_qs;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QByteArray SingleInstance::handoffMessage(const QStringList& addresses)
{
    return QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> SingleInstance::readHandoff(const QByteArray& message)
{
    // Checked before parsing, so an oversized message costs no JSON work.
    if (message.size() > maxHandoffBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isArray())
        return std::nullopt;
    QStringList addresses;
    for (const QJsonValue& value : document.array()) {
        // One wrong element rejects the whole message: ["a", 1] gives nothing, not "a" alone.
        if (!value.isString())
            return std::nullopt;
        addresses.append(value.toString());
    }
    return addresses;
}

bool SingleInstance::handOver(const QStringList& addresses) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(handoffTimeoutMilliseconds))
        return false;
    // write() may only queue the bytes, so the loop waits until none are left.
    socket.write(handoffMessage(addresses));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(handoffTimeoutMilliseconds))
            return false;
    socket.disconnectFromServer();
    // The socket may have closed at once, and then there is nothing to wait for.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(handoffTimeoutMilliseconds);
    return true;
}

bool SingleInstance::listen()
{
    QDir().mkpath(QFileInfo(m_socketPath).path());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // No one answered on the socket (handOver() was tried first), so a file
    // there was left by a program that ended abruptly.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Shared by both handlers below, so the buffer lives as long as the connections.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] { read(socket, received); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
            // Picks up bytes that arrived together with the disconnect.
            read(socket, received);
            socket->deleteLater();
            if (const std::optional<QStringList> addresses = readHandoff(*received))
                Q_EMIT addressesArrived(*addresses);
        });
        // With the socket as context, the timer dies with it. Aborting raises disconnected, where
        // a cut-off JSON array fails to parse.
        QTimer::singleShot(handoffTimeoutMilliseconds, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected.
        read(socket, received);
    }
}

void SingleInstance::read(QLocalSocket* socket, const std::shared_ptr<QByteArray>& received)
{
    received->append(socket->readAll());
    if (received->size() > maxHandoffBytes) {
        // Cleared before abort(), because the disconnect handler parses what is left; an empty
        // message yields no addresses.
        received->clear();
        socket->abort();
    }
}

}  // namespace verrin
