#pragma once

// The user's bookmark tree, held in memory and kept in "bookmarks.opml" in
// the application data folder. One store serves the whole program
// (shared()); it lives on the GUI thread, and every change goes through it
// and is written at once, whole and atomically.
//
// A file that exists but cannot be read, or whose XML breaks off, leaves the
// store damaged: the file stays untouched until the first change, which
// first copies it aside ("bookmarks.opml.broken-<UTC time>") and only then
// replaces it. When that copy cannot be made, nothing is written and the
// changes live in memory only. A failed write keeps the old file and the
// tree in memory.

#include "Verrin/history/BookmarkSearch.h"
#include "Verrin/history/BookmarkTree.h"
#include "Verrin/loading/addresses/ShownAddress.h"
#include "base/WriteAtomically.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace verrin {

// Why a chosen file could not be imported.
class BookmarkImportError : public std::exception {
public:
    enum class Kind {
        unreadable,  // the file could not be read
        corrupt,     // its OPML could not be read to the end, or passed a bound
    };
    BookmarkImportError(Kind kind, QString path);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    QString localizedDescription() const;
    const char* what() const noexcept override { return "bookmark import failed"; }

private:
    Kind m_kind;
    QString m_path;
};

class BookmarkStore : public QObject, public BookmarkSearch {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;

    // What an import added.
    struct Imported {
        // Links added (in folders or not).
        int links = 0;
        // Links left out for an address that is not "http", "https" or "file".
        int skipped = 0;
    };

    // The title written in the file's head.
    static constexpr char fileTitle[] = "Verrin Bookmarks";

    // Reads the file at `path` (see above); `now` gives the time of new
    // links, of writes and of the copy's name.
    explicit BookmarkStore(QString path, Now now = {}, QObject* parent = nullptr);

    // The program's store, for "bookmarks.opml" in the application data folder.
    static BookmarkStore& shared();

    // The first-run tree: an empty favorites folder and the CommonMark spec.
    static BookmarkList defaultBookmarks();

    const BookmarkList& items() const { return m_items; }
    // Replaces the tree (without writing it: callers then save).
    void setItems(BookmarkList items);
    const QString& filePath() const { return m_path; }
    bool damaged() const { return m_damaged; }
    const std::optional<QString>& brokenCopy() const { return m_brokenCopy; }
    // Why the last write failed, if it did.
    const std::optional<FileWriteError>& writeError() const { return m_writeError; }

    // Writes the file (copying a damaged one aside first).
    void saveBookmarks();

    // BookmarkSearch: the completer's word search.
    QList<Match> searchBookmarks(const QString& text, int limit) const override;

    // Links never keep a user name or password: each address taken here is
    // read without them.
    bool isBookmarked(const URL& url) const { return verrin::isBookmarked(m_items, withoutUserInfo(url)); }
    // Appends a link for `url`, unless it is bookmarked already.
    void add(const QString& title, const URL& url);
    // Drops every link to `url` outside the favorites folder; always saves.
    void remove(const URL& url);
    // Bookmarks the page when it is not bookmarked, else removes it.
    void toggle(const QString& title, const URL& url);

    BookmarkList favorites() const { return favoritesOf(m_items); }
    // Whether a direct child of the favorites folder has exactly `url`.
    bool isFavorite(const URL& url) const;
    // Puts a link into the favorites folder (made when missing) at `index`
    // (the end when none); a favorite of the same address moves there.
    void addFavorite(const QString& title, const URL& url, std::optional<qsizetype> index = std::nullopt);
    // Appends a link to the folder `folder`, unless the folder holds the
    // address already; a direct favorite of the address moves there.
    void addToFolder(const QString& title, const URL& url, const QUuid& folder);
    // Gives the node `id` the title trimmed; a blank title changes nothing.
    void rename(const QUuid& id, const QString& title);
    // Drops the node `id` with its subtree (never the favorites folder).
    void removeItem(const QUuid& id);

    // Appends the bookmarks of the OPML file at `path`, favorites marks
    // cleared, and saves. Throws BookmarkImportError; the tree is then
    // unchanged.
    Imported importFile(const QString& path);

Q_SIGNALS:
    void itemsChanged();
    void damagedChanged();
    void brokenCopyChanged();

private:
    QDateTime now() const;
    void load();
    void setDamaged(bool damaged);
    // Copies the damaged file aside; false when it still exists and could not be copied.
    bool copyDamagedFile();
    void change(BookmarkList items);

    QString m_path;
    Now m_now;
    BookmarkList m_items;
    bool m_damaged = false;
    std::optional<QString> m_brokenCopy;
    std::optional<FileWriteError> m_writeError;
};

}  // namespace verrin
