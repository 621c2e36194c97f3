#pragma once

// One window's menu bar, built from the command model: a QAction per
// command with its title and keys, in the menus the model lays out. Every
// action goes through the router, so a command reaches the active window's
// target whichever window's menu bar or keys started it. Titles, enabled
// states and the sign-in items follow each change the router reports. The
// Bookmarks menu lists the bookmark tree, built anew each time it opens;
// choosing a bookmark opens it in the active window. The Edit menu's text
// items act on the focused widget of this menu bar's window.

#include "Verrin/app/commands/BrowserCommands.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

class QAction;
class QMenuBar;

namespace verrin {

class BookmarkStore;
class CommandRouter;
class FocusedTextActions;

// `text` as an action's text that shows it as it is: "&" is not taken as
// a mnemonic, and tabs and line breaks (which a page's title may hold) do
// not split it into columns or lines.
QString menuItemText(QString text);

class MenuBarCommands : public QObject {
    Q_OBJECT
public:
    // Fills `menuBar`, which owns the menus and actions; this object is a
    // child of the menu bar. Without `bookmarks` the tree lists nothing.
    MenuBarCommands(QMenuBar* menuBar, CommandRouter& router, BookmarkStore* bookmarks = nullptr);

    QAction* action(Command command) const;

    // Titles, enabled and shown states from the router's context now, and
    // the text items' from the focused widget.
    void refresh();

    // The items of the bookmark tree in the Bookmarks menu, as last built.
    const QList<QAction*>& bookmarkItems() const { return m_treeItems; }

private:
    QAction* makeAction(Command command, QObject* parent);
    void rebuildBookmarkTree();

    CommandRouter& m_router;
    QPointer<BookmarkStore> m_bookmarks;
    std::map<Command, QAction*> m_actions;
    // An invisible item after the tree, where it is built.
    QAction* m_treeEnd = nullptr;
    QList<QAction*> m_treeItems;
    FocusedTextActions* m_focusedText = nullptr;
};

}  // namespace verrin
