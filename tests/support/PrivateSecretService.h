#pragma once

// A Secret Service of the test's own: a private D-Bus session
// (dbus-run-session) with gnome-keyring-daemon serving only secrets, its
// keyring files in a temporary folder and unlocked with a test password.
// Starting it points this process's session bus at it, so it must start
// before anything in the process talks to the session bus; it lives until
// the process ends, and the user's own keyring is never reached.

#include <QString>

namespace verrin::test {

class PrivateSecretService {
public:
    // The service, started on first use; check isRunning() (or why()).
    static PrivateSecretService& shared();

    bool isRunning() const { return m_running; }
    // Why it did not start.
    const QString& why() const { return m_why; }

private:
    PrivateSecretService();

    bool m_running = false;
    QString m_why;
};

// Points this process's session bus at a socket where nothing listens, so
// that no call reaches a real desktop's services: a bare session.
void useBareSessionBus();

}  // namespace verrin::test
