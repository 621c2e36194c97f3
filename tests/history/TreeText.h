#pragma once

// Bookmark trees written as short texts, for tables of cases:
//
//     *Favorites[A=http://a.test/ B=http://b.test/] Docs[C=http://c.test/] Empty[]
//
// A word with "=" and an address is a link; a word followed by "[...]" is a
// folder with those children; a leading "*" marks the favorites folder.
// Titles are single words; identifiers and dates are not part of the text.

#include "Verrin/history/Bookmark.h"

#include <QString>

namespace verrin::test {

BookmarkList tree(const QString& text);
QString treeText(const BookmarkList& items);

// The identifier of the first node titled `title`, at any depth.
QUuid idOf(const BookmarkList& items, const QString& title);

}  // namespace verrin::test
