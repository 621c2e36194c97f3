/*
 * Finds out whether animations are turned off, then follows changes where it can. start() asks the
 * desktop portal over D-Bus first; without a bus connection or a usable reply, it runs the
 * gsettings tool instead. Both ways end in answer(), which emits answered() if a value was found
 * and settled() either way. Only the portal way subscribes to changes, so after an answer from the
 * tool later ones go unheard. Replies arrive through the event loop.
 */
#include "base/motion/ReduceMotionReader.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

namespace verrin {

namespace {

constexpr auto motionPortalService = "org.freedesktop.portal.Desktop";
constexpr auto motionPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto motionSettingsInterface = "org.freedesktop.portal.Settings";
constexpr auto motionGroup = "org.gnome.desktop.interface";
constexpr auto motionKey = "enable-animations";

QString latin1(const char* ascii)
{
    return QString::fromLatin1(ascii);
}

}  // namespace

ReduceMotionReader::ReduceMotionReader(QDBusConnection bus, QString gsettings, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_gsettings(std::move(gsettings))
{
}

ReduceMotionReader::~ReduceMotionReader()
{
    // A tool still at work is left to end on its own, unheard.
    if (m_tool) {
        // Disconnected first, so that the kill doesn't call toolFinished on an object being
        // destroyed.
        m_tool->disconnect(this);
        m_tool->kill();
        m_tool->waitForFinished(0);
    }
}

void ReduceMotionReader::start()
{
    if (m_bus.isConnected())
        askPortal();
    else
        askTool();
}

void ReduceMotionReader::askPortal()
{
    // A plain call: an interface object would first ask the portal to describe itself.
    QDBusMessage read = QDBusMessage::createMethodCall(latin1(motionPortalService), latin1(motionPortalPath),
        latin1(motionSettingsInterface), QStringLiteral("Read"));
    read << latin1(motionGroup) << latin1(motionKey);
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(read, int(std::chrono::milliseconds(answerTimeout).count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // An error reply, a timeout included, and a value that is no bool all lead to the tool.
        const std::optional<bool> reduced = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? reducedFromAnimations(reply.arguments().constFirst())
            : std::nullopt;
        if (!reduced)
            return askTool();
        // From any sender on the portal's path: naming the service would
        // make Qt look up its owner, waiting for the bus.
        m_bus.connect(QString(), latin1(motionPortalPath), latin1(motionSettingsInterface),
            QStringLiteral("SettingChanged"), this, SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
        answer(reduced);
    });
}

void ReduceMotionReader::askTool()
{
    if (m_gsettings.isEmpty())
        return answer(std::nullopt);
    m_tool = new QProcess(this);
    connect(m_tool, &QProcess::finished, this, &ReduceMotionReader::toolFinished);
    // A tool that fails to start emits no finished signal, so that case is handled here. A crash
    // is followed by finished and needs nothing more.
    connect(m_tool, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            toolFinished();
    });
    // With m_tool as its context, the timer's call is dropped once the process object is gone. A
    // killed tool exits abnormally, which toolFinished takes as no answer.
    QTimer::singleShot(answerTimeout, m_tool, [tool = m_tool] { tool->kill(); });
    m_tool->start(m_gsettings, {QStringLiteral("get"), latin1(motionGroup), latin1(motionKey)});
}

void ReduceMotionReader::toolFinished()
{
    QProcess* tool = m_tool;
    if (!tool)
        return;
    // Cleared before answering, so that a second call returns early.
    m_tool = nullptr;
    tool->deleteLater();
    const bool ok = tool->exitStatus() == QProcess::NormalExit && tool->exitCode() == 0
        && tool->error() != QProcess::FailedToStart;
    answer(ok ? reducedFromGsettings(tool->readAllStandardOutput()) : std::nullopt);
}

void ReduceMotionReader::answer(std::optional<bool> reduced)
{
    if (reduced)
        Q_EMIT answered(*reduced);
    Q_EMIT settled();
}

std::optional<bool> ReduceMotionReader::reducedFromAnimations(const QVariant& enableAnimations)
{
    // The portal answers a variant inside a variant.
    QVariant value = enableAnimations;
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // The type is checked strictly, since toBool would also convert numbers and strings.
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return !value.toBool();
}

std::optional<bool> ReduceMotionReader::reducedFromGsettings(const QByteArray& output)
{
    // The tool ends its output with a newline, which would spoil the comparisons. The word false
    // means animations are off, so motion is reduced and the result is true.
    const QByteArray word = output.trimmed();
    if (word == "true")
        return false;
    if (word == "false")
        return true;
    return std::nullopt;
}

void ReduceMotionReader::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The portal sends this signal for other settings too.
    if (group != latin1(motionGroup) || key != latin1(motionKey))
        return;
    // A value of another type is ignored and the last answer stands. settled() belongs to the
    // first question alone and isn't emitted here.
    if (const std::optional<bool> reduced = reducedFromAnimations(QVariant::fromValue(value)))
        Q_EMIT answered(*reduced);
}

}  // namespace verrin
