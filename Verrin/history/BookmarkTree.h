#pragma once

// What the bookmark store and its callers do with lists of bookmarks: pure
// functions from trees to trees and answers, so that every rule of the tree
// can be worked out and tested without a file.

#include "Verrin/history/Bookmark.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace verrin {

// The first top-level folder marked as the favorites folder, if any.
const Bookmark* favoritesFolder(const BookmarkList& items);
Bookmark* favoritesFolder(BookmarkList& items);

// The children of the favorites folder; none when there is no such folder.
BookmarkList favoritesOf(const BookmarkList& items);

// The node with `id` at any depth (the first found, depth first).
const Bookmark* findBookmark(const BookmarkList& items, const QUuid& id);
Bookmark* findBookmark(BookmarkList& items, const QUuid& id);

// Whether a node with exactly `url` exists at any depth in the top-level
// items that are not favorites folders (children of links included).
bool isBookmarked(const BookmarkList& items, const URL& url);

// A copy without the node `id` and its subtree, at any depth, unless that
// node is a favorites folder.
BookmarkList removingItem(const BookmarkList& items, const QUuid& id);

// A copy in which every node with `url`, with its subtree, is dropped from
// every top-level item that is not a favorites folder.
BookmarkList removingAddress(const BookmarkList& items, const URL& url);

// Every link address of a list, depth first; a folder gives its children's,
// a link its own (its children are not visited).
QList<URL> bookmarkURLs(const BookmarkList& items);

// A copy without any favorites mark, at every depth.
BookmarkList unmarkFavorites(BookmarkList items);

// Puts a link to `url` into `favorites` at `index` (the end when none): an
// entry with the same address is moved there and keeps its identity, title
// and date; otherwise a new link titled `title`, created `now`, is put there.
// The position is clamped to the list.
void placeFavorite(BookmarkList& favorites, const QString& title, const URL& url, std::optional<qsizetype> index,
    const QDateTime& now);

// The links, depth first in tree order, whose title, a space and address hold
// every word of `text` (split at U+0020 only), ignoring case and diacritics;
// the first `limit` of them. No words give none.
BookmarkList searchBookmarks(const BookmarkList& items, QStringView text, qsizetype limit);

}  // namespace verrin
