#pragma once

// A D-Bus session of the test's own (dbus-run-session), so that nothing a
// test puts on the session bus reaches the user's desktop. Starting one
// points this process's session bus at it, so it must start before anything
// in the process talks to the session bus; it lives until the process ends.

#include <QString>

namespace verrin::test {

// The outcome of starting a private session.
struct PrivateSession {
    bool running = false;
    // Why it did not start.
    QString why;
};

// Runs the shell `script` in a private session whose home, data, configuration
// and runtime folders lie in a temporary folder, after checking that
// dbus-run-session and `extraProgram` (when given) are installed. The script
// prints the session's bus address on its first line and then waits until its
// input closes, which happens when this process ends.
PrivateSession startPrivateSession(const char* script, const char* extraProgram = nullptr);

// A bare private session bus, started on first use.
class PrivateSessionBus {
public:
    static const PrivateSession& shared();
};

}  // namespace verrin::test
