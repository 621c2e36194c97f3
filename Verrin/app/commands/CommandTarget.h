#pragma once

// One browser window's side of the menu commands: the state they are worked
// out from, and carrying them out. The router sends each command to the
// active window's target.

#include "Verrin/app/commands/BrowserCommands.h"

#include <QObject>

namespace verrin {

class CommandTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual BrowserState commandState() const = 0;
    virtual void perform(Command command) = 0;
    // Opens `address` as one the user chose (a bookmark of the menu).
    virtual void openAddress(const URL& address) = 0;

Q_SIGNALS:
    // Something commandState() reads has changed.
    void commandStateChanged();
};

}  // namespace verrin
