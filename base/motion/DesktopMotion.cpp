#include "base/motion/DesktopMotion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace verrin {

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto settingsInterface = "org.freedesktop.portal.Settings";
constexpr auto group = "org.gnome.desktop.interface";
constexpr auto key = "enable-animations";
// A desktop that has not answered by then has no word on motion; the
// question is asked once, when the first picture would move.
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
    std::optional<bool> reduced = readPortal();
    if (!reduced)
        reduced = readGsettings();
    m_reduced = reduced.value_or(false);
}

void DesktopMotion::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT changed();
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

std::optional<bool> DesktopMotion::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    // A plain call: an interface object would first ask the portal to describe itself.
    QDBusMessage read =
        QDBusMessage::createMethodCall(text(portalService), text(portalPath), text(settingsInterface), QStringLiteral("Read"));
    read << text(group) << text(key);
    const QDBusMessage reply = bus.call(read, QDBus::Block, answerTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bus.connect(text(portalService), text(portalPath), text(settingsInterface), QStringLiteral("SettingChanged"),
                this, SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
    return reducedFromAnimations(reply.arguments().constFirst());
}

std::optional<bool> DesktopMotion::readGsettings()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(tool, {QStringLiteral("get"), text(group), text(key)});
    if (!process.waitForFinished(answerTimeout) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return reducedFromGsettings(process.readAllStandardOutput());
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
