#pragma once

// Whether the desktop asks programs to keep motion down (GNOME's
// "enable-animations" turned off), as ReduceMotionReader hears it: asked on
// first use without waiting, motion allowed until the desktop has answered
// (and for good when it cannot say), changed() at its answer and at every
// change it tells of. Lives on the GUI thread.

#include <QObject>
#include <QPointer>

namespace verrin {

class ReduceMotionReader;

class DesktopMotion : public QObject {
    Q_OBJECT
public:
    static DesktopMotion& shared();

    bool reduced() const { return m_reduced; }
    // Stands in for the desktop (as tests do): its answers, also one still
    // to come, are no longer heard.
    void setReduced(bool reduced);

Q_SIGNALS:
    void changed();

private:
    DesktopMotion();
    void heard(bool reduced);

    QPointer<ReduceMotionReader> m_reader;
    bool m_reduced = false;
};

}  // namespace verrin
