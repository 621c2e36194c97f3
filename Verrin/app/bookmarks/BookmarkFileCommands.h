#pragma once

// The Bookmarks menu's commands on files: importing an OPML file the user
// chooses, and showing "bookmarks.opml" in the file manager.

#include "Verrin/history/BookmarkStore.h"

#include <QString>

class QWidget;

namespace verrin {

class BrowserModel;

// Asks for an OPML (or XML) file over `window` and imports it.
void importBookmarks(QWidget* window, BookmarkStore& bookmarks, BrowserModel* model);

// Imports the file at `path`; `model`, when there is one, shows what was
// added as a notice, or why nothing was in its alert.
void importBookmarkFile(const QString& path, BookmarkStore& bookmarks, BrowserModel* model);

// What an import added, as the notice says it.
QString importedMessage(const BookmarkStore::Imported& imported);

void showBookmarksFile(const BookmarkStore& bookmarks);

}  // namespace verrin
