#pragma once

// A browser window's command target: hands each command to the target of
// the window's current tab, and reports a change when that tab's state
// changes or another tab becomes current.

#include "Verrin/app/commands/CommandTarget.h"

#include <QMetaObject>
#include <QPointer>

namespace verrin {

class BrowserWindow;

class CurrentTabTarget : public CommandTarget {
    Q_OBJECT
public:
    explicit CurrentTabTarget(BrowserWindow& window);

    BrowserState commandState() const override;
    void perform(Command command) override;
    void openAddress(const URL& address) override;

    // Follows the window's current tab now.
    void currentTabChanged();

private:
    CommandTarget* current() const;

    BrowserWindow& m_window;
    QPointer<CommandTarget> m_followed;
    QMetaObject::Connection m_connection;
};

}  // namespace verrin
