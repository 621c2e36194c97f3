/*
 * Builds menu items from a bookmark tree one level at a time: each folder's submenu runs the same
 * function on its own children when it is shown. The returned actions are what
 * removeBookmarkItems() later needs to take the items out.
 */
#include "Verrin/app/bookmarks/BookmarkMenu.h"

#include "Verrin/app/commands/MenuBarCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace verrin {

QString displayTitle(const Bookmark& bookmark)
{
    return bookmark.isFavorites ? QCoreApplication::translate("BookmarkMenu", "Favorites") : bookmark.title;
}

QList<QAction*> addBookmarkItems(
    QMenu& menu, const BookmarkList& items, const std::function<void(const URL&)>& open, QAction* before)
{
    QList<QAction*> added;
    for (const Bookmark& item : items) {
        if (item.url) {
            auto* action = new QAction(menuItemText(item.title), &menu);
            // The callback and address are copied into the connection, because both parameters are
            // references and the click comes long after this call.
            QObject::connect(action, &QAction::triggered, &menu, [open, url = *item.url] { open(url); });
            menu.insertAction(before, action);
            added.append(action);
            continue;
        }
        auto* submenu = new QMenu(menuItemText(displayTitle(item)), &menu);
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu, children = item.children, open] {
            // Showing the submenu again finds it filled, so its items are not added twice.
            if (submenu->isEmpty())
                addBookmarkItems(*submenu, children, open);
        });
        menu.insertMenu(before, submenu);
        added.append(submenu->menuAction());
    }
    return added;
}

void removeBookmarkItems(const QList<QAction*>& items)
{
    for (QAction* action : items) {
        // A submenu owns its action, so deleting the menu removes both, while deleting only the
        // action would leave the menu behind. The list's pointers are dead afterwards.
        if (QMenu* submenu = action->menu())
            delete submenu;
        else
            delete action;
    }
}

}  // namespace verrin
