#pragma once

// The application becoming active: one of its windows takes the focus after
// another program had it. Whatever may have changed meanwhile outside the
// program (local page files, theme files) is looked at again then.

#include <QGuiApplication>
#include <QObject>

namespace verrin {

class AppActivation : public QObject {
    Q_OBJECT
public:
    explicit AppActivation(QGuiApplication& application, QObject* parent = nullptr);

Q_SIGNALS:
    // Once for every change from inactive (or hidden, or suspended) to active.
    void appBecameActive();

private:
    void stateChanged(Qt::ApplicationState state);

    Qt::ApplicationState m_state;
};

}  // namespace verrin
