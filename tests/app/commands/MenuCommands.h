#pragma once

// The commands of the menu bar, in menu order, submenus included.

#include "Verrin/app/commands/BrowserCommands.h"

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

}  // namespace verrin::test
