#include "base/motion/DesktopMotion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace verrin {

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto settingsInterface = "org.freedesktop.portal.Settings";
constexpr auto group = "org.gnome.desktop.interface";
constexpr auto key = "enable-animations";
// A desktop that has not answered by then has no word on motion; the
// question is asked once, when the first view that moves is made.
constexpr int answerTimeout = 500;  // milliseconds

QString text(const char* ascii)
{
    return QString::fromLatin1(ascii);
}

}  // namespace

DesktopMotion& DesktopMotion::shared()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static DesktopMotion* motion = new DesktopMotion;
    return *motion;
}

DesktopMotion::DesktopMotion()
{
    askPortal();
}

void DesktopMotion::setReduced(bool reduced)
{
    m_answered = true;
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT changed();
}

void DesktopMotion::firstAnswer(std::optional<bool> reduced)
{
    if (reduced && !m_answered)
        setReduced(*reduced);
}

std::optional<bool> DesktopMotion::reducedFromAnimations(const QVariant& enableAnimations)
{
    // The portal answers a variant inside a variant.
    QVariant value = enableAnimations;
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return !value.toBool();
}

std::optional<bool> DesktopMotion::reducedFromGsettings(const QByteArray& output)
{
    const QByteArray word = output.trimmed();
    if (word == "true")
        return false;
    if (word == "false")
        return true;
    return std::nullopt;
}

void DesktopMotion::askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        askGsettings();
        return;
    }
    // A plain call: an interface object would first ask the portal to describe itself.
    QDBusMessage read =
        QDBusMessage::createMethodCall(text(portalService), text(portalPath), text(settingsInterface), QStringLiteral("Read"));
    read << text(group) << text(key);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, answerTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, bus]() mutable {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            askGsettings();
            return;
        }
        bus.connect(text(portalService), text(portalPath), text(settingsInterface), QStringLiteral("SettingChanged"),
                    this, SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
        firstAnswer(reducedFromAnimations(reply.arguments().constFirst()));
    });
}

void DesktopMotion::askGsettings()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return;
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0)
            firstAnswer(reducedFromGsettings(process->readAllStandardOutput()));
    });
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    QTimer::singleShot(answerTimeout, process, [process] { process->kill(); });
    process->start(tool, {QStringLiteral("get"), text(group), text(key)});
}

void DesktopMotion::portalSettingChanged(const QString& changedGroup, const QString& changedKey,
                                         const QDBusVariant& value)
{
    if (changedGroup != text(group) || changedKey != text(key))
        return;
    if (const std::optional<bool> reduced = reducedFromAnimations(QVariant::fromValue(value)))
        setReduced(*reduced);
}

}  // namespace verrin
