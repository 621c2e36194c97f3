#pragma once

// The commands of the menu bar, in menu order, submenus included, and an
// item of a window's menu as the user finds it.

#include "Verrin/app/commands/BrowserCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <vector>

namespace verrin::test {

inline std::vector<Command> commandsInMenus()
{
    std::vector<Command> commands;
    for (const Menu& menu : browserMenus()) {
        for (const MenuEntry& entry : menu.entries) {
            if (const auto* command = std::get_if<Command>(&entry))
                commands.push_back(*command);
            if (const auto* submenu = std::get_if<Submenu>(&entry))
                commands.insert(commands.end(), submenu->commands.begin(), submenu->commands.end());
        }
    }
    return commands;
}

// The item of that title in `window`'s menu of that title, once the menu
// has opened (which brings its items up to date).
inline QAction* menuItem(QMainWindow& window, const QString& menuTitle, const QString& title)
{
    for (QAction* menuAction : window.menuBar()->actions()) {
        QMenu* menu = menuAction->menu();
        if (!menu || menu->title() != menuTitle)
            continue;
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
    }
    ADD_FAILURE() << "no item " << title.toStdString() << " in " << menuTitle.toStdString();
    return nullptr;
}

}  // namespace verrin::test
