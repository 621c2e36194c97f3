/*
 * Builds one window's menu bar from the layout of browserMenus() and keeps its actions in line
 * with the router's context. The command actions are made once, in the constructor, and stored by
 * command; refresh() then rewrites their text and states when the router reports a change or a
 * menu is about to open. A triggered action only hands its command to the router. Bookmark items
 * are different: they are removed and made again whenever their menu opens.
 */
#include "Verrin/app/commands/MenuBarCommands.h"

#include "Verrin/app/bookmarks/BookmarkMenu.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/commands/FocusedTextActions.h"
#include "Verrin/history/BookmarkStore.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace verrin {

// Works on its own copy of the text: "R&D", a tab and "notes" become "R&&D notes", which a menu
// shows as "R&D notes".
QString menuItemText(QString text)
{
    for (QChar& character : text) {
        if (character == u'\t' || character == u'\n' || character == u'\r')
            character = u' ';
    }
    return text.replace(u'&', QStringLiteral("&&"));
}

MenuBarCommands::MenuBarCommands(QMenuBar* menuBar, CommandRouter& router, BookmarkStore* bookmarks)
    : QObject(menuBar)
    , m_router(router)
    , m_bookmarks(bookmarks)
{
    for (const Menu& layout : browserMenus()) {
        QMenu* menu = menuBar->addMenu(layout.title);
        // The sign-in items come and go; their divider must not stay alone.
        menu->setSeparatorsCollapsible(true);
        connect(menu, &QMenu::aboutToShow, this, &MenuBarCommands::refresh);
        for (const MenuEntry& entry : layout.entries) {
            if (const auto* command = std::get_if<Command>(&entry)) {
                menu->addAction(makeAction(*command, menu));
            } else if (const auto* submenu = std::get_if<Submenu>(&entry)) {
                QMenu* inner = menu->addMenu(submenu->title);
                for (Command command : submenu->commands)
                    inner->addAction(makeAction(command, inner));
            } else if (std::holds_alternative<BookmarkTreeItems>(entry)) {
                m_treeEnd = new QAction(menu);
                m_treeEnd->setVisible(false);
                menu->addAction(m_treeEnd);
                connect(menu, &QMenu::aboutToShow, this, &MenuBarCommands::rebuildBookmarkTree);
            } else if (std::holds_alternative<FocusedTextItems>(entry)) {
                // The window is looked up once, here, so the menu bar must already sit in its
                // window when this object is made.
                m_focusedText = new FocusedTextActions(menuBar->window(), menu);
                menu->addActions(m_focusedText->actions());
            } else {
                menu->addSeparator();
            }
        }
    }
    connect(&m_router, &CommandRouter::changed, this, &MenuBarCommands::refresh);
    refresh();
}

QAction* MenuBarCommands::makeAction(Command command, QObject* parent)
{
    auto* action = new QAction(parent);
    action->setShortcuts(commandShortcuts(command));
    connect(action, &QAction::triggered, this, [this, command] { m_router.perform(command); });
    // emplace() keeps the first action of a command, so the layout has to name a command only once
    // for refresh() to reach its action.
    m_actions.emplace(command, action);
    return action;
}

void MenuBarCommands::rebuildBookmarkTree()
{
    // The old items go before the check below, so that a store which has since been destroyed
    // leaves an empty tree and not stale bookmarks.
    removeBookmarkItems(m_treeItems);
    m_treeItems.clear();
    if (!m_bookmarks || !m_treeEnd)
        return;
    auto* menu = qobject_cast<QMenu*>(m_treeEnd->parent());
    m_treeItems = addBookmarkItems(*menu, m_bookmarks->items(),
        [router = &m_router](const URL& address) { router->openAddress(address); }, m_treeEnd);
}

QAction* MenuBarCommands::action(Command command) const
{
    const auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

void MenuBarCommands::refresh()
{
    // One context serves the whole loop, so the actions agree with each other.
    const CommandContext context = m_router.context();
    for (const auto& [command, action] : m_actions) {
        action->setText(menuItemText(commandTitle(command, context)));
        action->setEnabled(commandEnabled(command, context));
        action->setVisible(commandVisible(command, context));
    }
    if (m_focusedText)
        m_focusedText->refresh();
}

}  // namespace verrin
