#pragma once

// The menu commands of one browser window carried out on its model. The
// commands that the model answers by itself (the lists, reload and stop,
// home, the window's requests to focus the address field, sign in, show
// the developer tools or a sheet) are done here; the others concern the
// window, its page view or the desktop (tabs, files, finding, printing,
// sharing, editing, linking) and go to the window's handler. Edit › Undo
// carries out the window's own undo action.

#include "Verrin/app/commands/CommandTarget.h"

#include <QPointer>

#include <functional>

namespace verrin {

class BrowserModel;
class WindowUndo;

class BrowserModelTarget : public CommandTarget {
    Q_OBJECT
public:
    // `undo` is the window's undo action (none: the window has no undo).
    BrowserModelTarget(BrowserModel& model, WindowUndo* undo, std::function<void(Command)> windowCommands,
        QObject* parent = nullptr);

    BrowserState commandState() const override;
    void perform(Command command) override;
    void openAddress(const URL& address) override;

private:
    QPointer<BrowserModel> m_model;
    QPointer<WindowUndo> m_undo;
    std::function<void(Command)> m_windowCommands;
};

}  // namespace verrin
