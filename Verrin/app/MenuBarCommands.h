#pragma once

// One window's menu bar, built from the command model: a QAction per
// command with its title and keys, in the menus the model lays out. Every
// action goes through the router, so a command reaches the active window's
// target whichever window's menu bar or keys started it. Titles, enabled
// states and the sign-in items follow each change the router reports.

#include "Verrin/app/BrowserCommands.h"

#include <QObject>
#include <QString>

#include <map>

class QAction;
class QMenuBar;

namespace verrin {

class CommandRouter;

// `text` as an action's text that shows it as it is: "&" is not taken as
// a mnemonic, and tabs and line breaks (which a page's title may hold) do
// not split it into columns or lines.
QString menuItemText(QString text);

class MenuBarCommands : public QObject {
    Q_OBJECT
public:
    // Fills `menuBar`, which owns the menus and actions; this object is a
    // child of the menu bar.
    MenuBarCommands(QMenuBar* menuBar, CommandRouter& router);

    QAction* action(Command command) const;

    // Titles, enabled and shown states from the router's context now.
    void refresh();

private:
    QAction* makeAction(Command command, QObject* parent);

    CommandRouter& m_router;
    std::map<Command, QAction*> m_actions;
};

}  // namespace verrin
