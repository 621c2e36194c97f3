/*
 * Runs a keyring daemon in a private bus session, once per process, or points the process at a bus
 * address without a listener.
 */
#include "tests/support/PrivateSecretService.h"

#include "tests/support/PrivateSessionBus.h"

#include <QDir>
#include <QTemporaryDir>

namespace verrin::test {

namespace {

// The daemon's output is discarded so that the address is the first line; if unlocking fails, none
// is printed and the start fails.
constexpr char sessionScript[] =
    "printf %s verrin-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 1\n"
    "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
    "exec cat >/dev/null\n";

}  // namespace

PrivateSecretService& PrivateSecretService::shared()
{
    static PrivateSecretService service;
    return service;
}

PrivateSecretService::PrivateSecretService()
{
    const PrivateSession session = startPrivateSession(sessionScript, "gnome-keyring-daemon");
    m_running = session.running;
    m_why = session.why;
}

void useBareSessionBus()
{
    static QTemporaryDir folder;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir(folder.path()).filePath(u"no-bus"_qs).toUtf8());
}

}  // namespace verrin::test
