#include "tests/support/PrivateSecretService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace verrin::test {

namespace {

// Long enough for a busy machine to start a bus and a keyring.
constexpr int startMilliseconds = 15'000;

// The shell stays until its input closes, which happens when this process
// ends: then dbus-run-session ends the bus, and the keyring with it.
constexpr char sessionScript[] =
    "printf %s verrin-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 1\n"
    "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
    "exec cat >/dev/null\n";

// Closing the shell's input ends the session in order: the bus, then the
// keyring, which leaves with its bus.
struct Session {
    QProcess process;
    ~Session()
    {
        process.closeWriteChannel();
        process.waitForFinished(startMilliseconds);
    }
};

}  // namespace

PrivateSecretService& PrivateSecretService::shared()
{
    static PrivateSecretService service;
    return service;
}

PrivateSecretService::PrivateSecretService()
{
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            m_why = QString::fromLatin1(program) + u" is not installed"_qs;
            return;
        }
    }
    // Both live as long as the process: the keyring's files and the session.
    static QTemporaryDir home;
    static Session session;
    QProcess& process = session.process;
    const QString runtime = QDir(home.path()).filePath(u"run"_qs);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_qs, home.path());
    environment.insert(u"XDG_DATA_HOME"_qs, QDir(home.path()).filePath(u"data"_qs));
    environment.insert(u"XDG_CONFIG_HOME"_qs, QDir(home.path()).filePath(u"config"_qs));
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_qs);
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(u"dbus-run-session"_qs, {u"--"_qs, u"sh"_qs, u"-c"_qs, QString::fromLatin1(sessionScript)});
    if (!process.waitForStarted(startMilliseconds)) {
        m_why = u"dbus-run-session did not start"_qs;
        return;
    }
    while (!process.canReadLine() && process.state() == QProcess::Running)
        process.waitForReadyRead(startMilliseconds);
    const QByteArray address = process.readLine().trimmed();
    if (!address.startsWith("unix:")) {
        m_why = u"the private session gave no bus address ("_qs + QString::fromLocal8Bit(process.readAllStandardError())
            + u")"_qs;
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    m_running = true;
}

void useBareSessionBus()
{
    static QTemporaryDir folder;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir(folder.path()).filePath(u"no-bus"_qs).toUtf8());
}

}  // namespace verrin::test
