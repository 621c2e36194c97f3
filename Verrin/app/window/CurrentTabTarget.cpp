/*
 * Forwards a window's commands, addresses and state queries to the command target of whichever tab
 * is current at that moment; without a tab, commands and addresses are dropped and the state is a
 * default one.
 */
#include "Verrin/app/window/CurrentTabTarget.h"

#include "Verrin/app/commands/BrowserModelTarget.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"

namespace verrin {

CurrentTabTarget::CurrentTabTarget(BrowserWindow& window)
    : CommandTarget(&window)
    , m_window(window)
{
}

CommandTarget* CurrentTabTarget::current() const
{
    const BrowserTab* tab = m_window.currentTab();
    return tab ? tab->commands() : nullptr;
}

BrowserState CurrentTabTarget::commandState() const
{
    const CommandTarget* target = current();
    return target ? target->commandState() : BrowserState{};
}

void CurrentTabTarget::perform(Command command)
{
    if (CommandTarget* target = current())
        target->perform(command);
}

void CurrentTabTarget::openAddress(const URL& address)
{
    if (CommandTarget* target = current())
        target->openAddress(address);
}

void CurrentTabTarget::currentTabChanged()
{
    CommandTarget* target = current();
    // The old tab's connection goes before the new one is made, so a tab in the background no
    // longer reports changes. The signal below goes out even when the target stays the same.
    if (target != m_followed) {
        disconnect(m_connection);
        m_followed = target;
        if (target)
            m_connection = connect(target, &CommandTarget::commandStateChanged, this,
                &CommandTarget::commandStateChanged);
    }
    Q_EMIT commandStateChanged();
}

}  // namespace verrin
