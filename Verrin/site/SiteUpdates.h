#pragma once

// Live updates of the pages a site names an update socket for. The service
// keeps one connection per socket address, shared by every window that
// shows a page of that site, tells the server each page address once per
// connection ("watch " and the address) and, when the server answers
// "update" and an address, calls back every watcher of that address. A
// connection that ends is made again after a back-off; a socket without
// watchers closes its connection and is forgotten.
//
// Addresses are compared as watch keys: absolute, without their fragment.
// Everything here lives on the GUI thread.

#include "base/URL.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace verrin {

class UpdateChannel;

// The handle of one watch: letting go of the last copy ends the watch, in a
// later turn of the event loop.
class PageWatch {
public:
    PageWatch(QUuid id, std::function<void(QUuid)> release) : m_id(id), m_release(std::move(release)) {}
    ~PageWatch() { m_release(m_id); }
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    QUuid id() const { return m_id; }

private:
    QUuid m_id;
    std::function<void(QUuid)> m_release;
};

class SiteUpdates : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::steady_clock::duration;
    using Instant = std::chrono::steady_clock::time_point;

    // A connection that lived longer than this was a good one: the back-off
    // starts again from its first step.
    static constexpr std::chrono::seconds longConnection{60};

    // A new connection to a socket address.
    using Connect = std::function<std::unique_ptr<UpdateChannel>(const URL& socket)>;

    // How the service reaches its sockets and the clock; tests replace them.
    struct Environment {
        Connect connect;
        // The wait before the attempt-th reconnection, before stretching.
        std::function<Duration(qint64 attempt)> backoff = defaultBackoff;
        // A factor from 1 to 1.5 that spreads reconnecting clients apart.
        std::function<double()> stretch = randomStretch;
        std::function<Instant()> now;
        // Resumes after the duration; never throws.
        std::function<QCoro::Task<>(Duration)> sleep;
    };

    explicit SiteUpdates(Environment environment, QObject* parent = nullptr);
    ~SiteUpdates() override;

    // Watches the pages at `addresses` on `socket`; `onUpdate` runs for each
    // update of any of them while the returned handle lives.
    std::shared_ptr<PageWatch> watch(const QList<URL>& addresses, const URL& socket, std::function<void()> onUpdate);
    void stopWatching(QUuid id);
    // Closes every connection as going away and forgets it, as the program
    // ends; the watches already given end with nothing left to do.
    void closeAll();

    // The sockets with a watcher, for tests.
    qsizetype socketCount() const { return m_sockets.size(); }

    // 2 s for the first attempt, doubling up to 300 s.
    static Duration defaultBackoff(qint64 attempt);
    static double randomStretch();

private:
    class Socket;

    Environment m_environment;
    QHash<QString, std::shared_ptr<Socket>> m_sockets;
};

// The text that names a page on the wire: its absolute address without the
// fragment.
QString watchKey(const URL& address);

// The watch key of the "http" or "https" address that an "update" message
// names (its first token after white space); none for any other text.
std::optional<QString> updateAddress(QStringView text);

}  // namespace verrin
