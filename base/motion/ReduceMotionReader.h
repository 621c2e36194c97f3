#pragma once

// Asks the desktop whether it wants motion kept down, never waiting for the
// answer on the GUI thread: GNOME's "enable-animations" through the settings
// portal on the session bus (whose later changes it follows), else through
// the gsettings tool, run as a process of its own. It tells the answer when
// one comes and nothing when neither can say.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <chrono>
#include <optional>

namespace verrin {

class ReduceMotionReader : public QObject {
    Q_OBJECT
public:
    // A portal or a tool that has not answered by then has no word on motion.
    static constexpr std::chrono::seconds answerTimeout{3};

    // Asks through `bus`, then runs `gsettings` (a program's path; none when empty).
    ReduceMotionReader(QDBusConnection bus, QString gsettings, QObject* parent = nullptr);
    ~ReduceMotionReader() override;

    // Asks once; the answer comes later, on the GUI thread's event loop.
    void start();

    // The setting of a reply of the portal's Read or of gsettings' output:
    // reduced when animations are off; none for anything else.
    static std::optional<bool> reducedFromAnimations(const QVariant& enableAnimations);
    static std::optional<bool> reducedFromGsettings(const QByteArray& output);

Q_SIGNALS:
    // The desktop's answer, and every change the portal tells of later.
    void answered(bool reduced);
    // Both ways were tried, with or without an answer.
    void settled();

private Q_SLOTS:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void askPortal();
    void askTool();
    void toolFinished();
    void answer(std::optional<bool> reduced);

    QDBusConnection m_bus;
    QString m_gsettings;
    QPointer<QProcess> m_tool;
};

}  // namespace verrin
