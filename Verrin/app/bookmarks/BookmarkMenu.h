#pragma once

// Bookmarks as menu items: a link is an item that opens its address, a
// folder a submenu of its children, filled when it first opens so that a
// tree of thousands of links costs nothing until it is looked at. The
// Bookmarks menu, the favorites bar's folders and its overflow menu use it.

#include "Verrin/history/Bookmark.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace verrin {

// A bookmark's title where it is shown: "Favorites" for the favorites
// folder, its own title otherwise.
QString displayTitle(const Bookmark& bookmark);

// Adds the items for `items` to `menu` before `before` (at the end when
// none) and returns them; `open` receives the chosen address.
QList<QAction*> addBookmarkItems(
    QMenu& menu, const BookmarkList& items, const std::function<void(const URL&)>& open, QAction* before = nullptr);

// Takes items made by addBookmarkItems out of their menu, submenus and all.
void removeBookmarkItems(const QList<QAction*>& items);

}  // namespace verrin
