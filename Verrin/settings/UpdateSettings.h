#pragma once

// The Updates pane: whether updates are looked for and installed by
// themselves, and "Check for Updates…", each working as far as the update
// service lets the program manage its updates; the service says how
// updates come otherwise.

#include <QPushButton>
#include <QWidget>

class QCheckBox;

namespace verrin {

class UpdateService;

// "Check for Updates…", enabled while the service can start a check.
class CheckForUpdatesButton : public QPushButton {
    Q_OBJECT
public:
    explicit CheckForUpdatesButton(UpdateService& updates, QWidget* parent = nullptr);
};

class UpdateSettings : public QWidget {
    Q_OBJECT
public:
    explicit UpdateSettings(UpdateService& updates, QWidget* parent = nullptr);

    QCheckBox* checks() const { return m_checks; }
    QCheckBox* installs() const { return m_installs; }

private:
    UpdateService& m_updates;
    QCheckBox* m_checks;
    QCheckBox* m_installs;
};

}  // namespace verrin
