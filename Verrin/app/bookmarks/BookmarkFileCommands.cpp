/*
 * Carries an import from the file dialog through the bookmark store to a message in the browser
 * window. importBookmarks() only finds the path; importBookmarkFile() does the work and suits a
 * path already known. The store's counts become a notice, its import error an alert.
 */
#include "Verrin/app/bookmarks/BookmarkFileCommands.h"

#include "Verrin/app/desktop/DesktopActions.h"
#include "Verrin/browser/BrowserModel.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace verrin {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("BookmarkFileCommands", source);
}

}  // namespace

void importBookmarks(QWidget* window, BookmarkStore& bookmarks, BrowserModel* model)
{
    const QString path = QFileDialog::getOpenFileName(
        window, text("Import OPML File"), QString(), text("OPML files (*.opml);;XML files (*.xml)"));
    // The path is empty when the dialog is cancelled, and nothing is imported or reported.
    if (!path.isEmpty())
        importBookmarkFile(path, bookmarks, model);
}

void importBookmarkFile(const QString& path, BookmarkStore& bookmarks, BrowserModel* model)
{
    try {
        const BookmarkStore::Imported imported = bookmarks.importFile(path);
        if (model)
            model->setNotice(importedMessage(imported));
    } catch (const BookmarkImportError& error) {
        // Only the store's import error is caught here; other exceptions reach the caller. Without
        // a model the failure is dropped silently.
        if (model)
            model->setAlert(error.localizedDescription());
    }
}

QString importedMessage(const BookmarkStore::Imported& imported)
{
    // Three added and one skipped reads "Imported 3 bookmarks; 1 link that is not a web or file
    // address was left out."
    const QString added = imported.links == 1 ? text("Imported 1 bookmark") : text("Imported %1 bookmarks").arg(imported.links);
    if (imported.skipped == 0)
        return added + u'.';
    const QString skipped = imported.skipped == 1
        ? text("1 link that is not a web or file address was left out")
        : text("%1 links that are not web or file addresses were left out").arg(imported.skipped);
    return added + u"; "_qs + skipped + u'.';
}

void showBookmarksFile(const BookmarkStore& bookmarks)
{
    showInFileManager(bookmarks.filePath());
}

}  // namespace verrin
