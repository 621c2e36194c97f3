#pragma once

// How the streaming server holds its TCP sockets: each one owned by the
// object that serves it, and deleted on its own thread (directly when that
// is the current thread, else by its event loop), since a QObject may only
// be deleted where it lives.

#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace verrin {

struct StreamSocketDeleter {
    void operator()(QTcpSocket* socket) const
    {
        if (socket->thread() == QThread::currentThread())
            delete socket;
        else
            socket->deleteLater();
    }
};

using StreamSocket = std::unique_ptr<QTcpSocket, StreamSocketDeleter>;

}  // namespace verrin
