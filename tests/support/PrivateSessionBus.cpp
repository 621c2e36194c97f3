#include "tests/support/PrivateSessionBus.h"

#include "tests/support/AsyncTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <list>

namespace verrin::test {

namespace {

// Long enough for a busy machine to start a bus and what runs on it: a wait
// for an event, only a guard against a hang.
constexpr int startMilliseconds = int(taskTimeout.count());

}  // namespace

PrivateSession startPrivateSession(const char* script, const char* extraProgram)
{
    for (const char* program : {"dbus-run-session", extraProgram}) {
        if (program && QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return {false, QString::fromLatin1(program) + u" is not installed"_qs};
    }
    // The folders go as the process ends. The sessions outlive it: the
    // shell's input closes only when the process has gone, and then the
    // bus ends, then what the script started, which leaves with its bus.
    // Ended sooner, the bus would take the process with it: GLib raises
    // SIGTERM when a session bus connection of its own closes.
    static std::list<QTemporaryDir> homes;
    static auto* const processes = new std::list<QProcess>;
    QProcess& process = processes->emplace_back();
    const QString home = homes.emplace_back().path();
    const QString runtime = QDir(home).filePath(u"run"_qs);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_qs, home);
    environment.insert(u"XDG_DATA_HOME"_qs, QDir(home).filePath(u"data"_qs));
    environment.insert(u"XDG_CONFIG_HOME"_qs, QDir(home).filePath(u"config"_qs));
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_qs);
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(u"dbus-run-session"_qs, {u"--"_qs, u"sh"_qs, u"-c"_qs, QString::fromLatin1(script)});
    if (!process.waitForStarted(startMilliseconds))
        return {false, u"dbus-run-session did not start"_qs};
    while (!process.canReadLine() && process.state() == QProcess::Running)
        process.waitForReadyRead(startMilliseconds);
    const QByteArray address = process.readLine().trimmed();
    if (!address.startsWith("unix:"))
        return {false, u"the private session gave no bus address ("_qs
                + QString::fromLocal8Bit(process.readAllStandardError()) + u")"_qs};
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return {true, {}};
}

const PrivateSession& PrivateSessionBus::shared()
{
    static const PrivateSession session =
        startPrivateSession("echo \"$DBUS_SESSION_BUS_ADDRESS\"\nexec cat >/dev/null\n");
    return session;
}

}  // namespace verrin::test
