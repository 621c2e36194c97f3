#pragma once

// A forwarding HTTP proxy on 127.0.0.1 that lets tests reach loopback
// servers under host names of their choosing ("a.test", "b.test"), so that
// code comparing origins sees distinct hosts.
//
// A client uses it through networkProxy(), e.g. on a QNetworkAccessManager.
// Plain requests come in absolute form ("GET http://a.test/page") and HTTPS as
// a CONNECT tunnel; either way the proxy looks the host and port up in its
// table and relays the connection's bytes, as they are, to the loopback port
// mapped there. "127.0.0.1" and "localhost" with an explicit port reach that
// loopback port. Nothing else is reached: the proxy never resolves a name, it
// connects to 127.0.0.1 only, and it answers 502 for a host it has no entry for.
//
// Each client connection stays with the server of its first request. Qt's
// network access keeps a separate proxy connection for each target origin,
// so this holds for its clients.

#include <QHash>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace verrin::test {

class LoopbackServer;

class LoopbackProxy : public QObject {
public:
    // Listens at once; throws std::runtime_error when it cannot.
    LoopbackProxy();

    // Sends `host` at the default port of the server's scheme (80 or 443) to `server`.
    void map(const QString& host, const LoopbackServer& server);
    // Sends `host`:`port` to 127.0.0.1:`loopbackPort`.
    void map(const QString& host, quint16 port, quint16 loopbackPort);

    quint16 port() const { return m_listener.serverPort(); }
    QNetworkProxy networkProxy() const;

    // The "host:port" of each connection's first request, mapped or not, in
    // the order they came.
    QStringList requestedAuthorities() const { return m_requestedAuthorities; }

private:
    class Tunnel;
    friend class Tunnel;

    // The loopback port for `host`:`port`, or 0 when there is none.
    quint16 loopbackPort(const QString& host, quint16 port) const;

    QHash<QString, quint16> m_ports;
    QStringList m_requestedAuthorities;
    // Last, so that its connections close while the members above still exist.
    QTcpServer m_listener;
};

}  // namespace verrin::test
