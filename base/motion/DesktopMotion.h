#pragma once

// Whether the desktop asks programs to keep motion down: GNOME's
// "enable-animations" turned off, read through the desktop's settings portal
// (and told of changes by it), else through the gsettings tool. Without
// either, motion is allowed. The desktop is asked without waiting for its
// answer, which comes as a change: motion is allowed until then. Lives on
// the GUI thread.

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace verrin {

class DesktopMotion : public QObject {
    Q_OBJECT
public:
    static DesktopMotion& shared();
    // Asks the desktop; the program's one is shared().
    DesktopMotion();

    bool reduced() const { return m_reduced; }
    // What the desktop said; also how tests stand in for a desktop. A
    // setting made before the first answer arrives stands.
    void setReduced(bool reduced);

    // The setting of a reply of the portal's Read or of gsettings' output:
    // reduced when animations are off; none for anything else.
    static std::optional<bool> reducedFromAnimations(const QVariant& enableAnimations);
    static std::optional<bool> reducedFromGsettings(const QByteArray& output);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void askPortal();
    void askGsettings();
    void firstAnswer(std::optional<bool> reduced);

    bool m_reduced = false;
    bool m_answered = false;
};

}  // namespace verrin
