/*
 * Holds the bookmark tree in memory and mirrors it to an OPML file. The editing methods build a
 * new tree beside m_items and pass it to change(), which puts it in place through setItems() and
 * then writes it with saveBookmarks(). m_damaged stands between memory and disk: while it is set,
 * a save must first copy the old file aside, and writes nothing if that fails. load() runs once,
 * from the constructor, and may itself save, so the path and the clock have to be set before it.
 */
#include "Verrin/history/BookmarkStore.h"

#include "Verrin/history/BookmarksFile.h"
#include "base/ApplicationDataFolder.h"
#include "base/DamagedFile.h"
#include "base/UnicodeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace verrin {

namespace {

// The link of the first run: the plain text of the CommonMark specification.
constexpr char16_t specAddress[] = u"https://raw.githubusercontent.com/commonmark/commonmark-spec/master/spec.txt";

QString text(const char* source)
{
    return QCoreApplication::translate("BookmarkStore", source);
}

// The whole file, or none when it cannot be read. Past the OPML reader's
// bound nothing more is read: the reader would stop there anyway.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The one extra byte keeps a file that is too large distinguishable from one that exactly
    // fills the bound.
    QByteArray data = file.read(OPML::maxDocumentBytes + 1);
    // read() hands back what it got before an error, so without this check a partly read file
    // would pass for a shorter whole one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

Bookmark newFavoritesFolder()
{
    Bookmark folder;
    folder.title = QStringLiteral("Favorites");
    folder.isFavorites = true;
    return folder;
}

Bookmark newLink(const QString& title, const URL& url, const QDateTime& now)
{
    Bookmark link;
    link.title = title;
    link.url = url;
    link.created = now;
    return link;
}

}  // namespace

BookmarkImportError::BookmarkImportError(Kind kind, QString path)
    : m_kind(kind)
    , m_path(std::move(path))
{
}

QString BookmarkImportError::localizedDescription() const
{
    const QString name = QFileInfo(m_path).fileName();
    if (m_kind == Kind::unreadable)
        return text("The file \u201C%1\u201D couldn\u2019t be opened.").arg(name);
    return text("The file \u201C%1\u201D couldn\u2019t be opened because it isn\u2019t in the correct format.").arg(name);
}

BookmarkStore::BookmarkStore(QString path, Now now, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_now(now ? std::move(now) : Now(&QDateTime::currentDateTimeUtc))
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // The folder has to exist before load(), which writes the first-run file when there is none.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    load();
}

BookmarkStore& BookmarkStore::shared()
{
    // The object is never deleted, so no destructor of the store runs among the static ones at
    // program exit.
    static BookmarkStore* store = new BookmarkStore(QDir(appDataFolder()).filePath(QStringLiteral("bookmarks.opml")));
    return *store;
}

BookmarkList BookmarkStore::defaultBookmarks()
{
    Bookmark spec;
    spec.title = QStringLiteral("CommonMark spec");
    spec.url = URL::parse(specAddress);
    return {newFavoritesFolder(), spec};
}

QDateTime BookmarkStore::now() const
{
    // The file keeps whole seconds; so does the tree, so that it reads back equal.
    const QDateTime time = m_now();
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC);
}

// A missing file gives the first-run tree, written at once. An unreadable one leaves the tree
// empty, and one that breaks off leaves the outlines read so far; both only set m_damaged and
// write nothing. That is why the missing favorites folder is added only to an undamaged tree.
// m_damaged is set without a signal, as nothing can be connected during construction.
void BookmarkStore::load()
{
    const std::optional<QByteArray> data = readFile(m_path);
    if (!data) {
        if (QFileInfo::exists(m_path)) {
            m_damaged = true;
            return;
        }
        m_items = defaultBookmarks();
        saveBookmarks();
        return;
    }
    const OPML::Document document = OPML::parse(*data);
    m_items = bookmarksFromOutlines(document.outlines);
    m_damaged = !document.complete;
    if (!m_damaged && !favoritesFolder(m_items)) {
        m_items.insert(m_items.begin(), newFavoritesFolder());
        saveBookmarks();
    }
}

void BookmarkStore::setItems(BookmarkList items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void BookmarkStore::change(BookmarkList items)
{
    setItems(std::move(items));
    saveBookmarks();
}

void BookmarkStore::setDamaged(bool damaged)
{
    if (damaged == m_damaged)
        return;
    m_damaged = damaged;
    Q_EMIT damagedChanged();
}

bool BookmarkStore::copyDamagedFile()
{
    QString copy;
    if (!verrin::copyDamagedFile(m_path, now(), &copy))
        return false;
    // An empty copy: the file has gone meanwhile and has nothing left to keep.
    if (!copy.isEmpty()) {
        // Stored and announced before the damage is cleared, so that a listener of damagedChanged
        // already finds the copy's name.
        m_brokenCopy = copy;
        Q_EMIT brokenCopyChanged();
    }
    setDamaged(false);
    return true;
}

void BookmarkStore::saveBookmarks()
{
    // When the copy fails, m_damaged stays set, so the next save tries the copy again. After a
    // successful copy the flag is clear and later saves go straight to the write.
    if (m_damaged && !copyDamagedFile())
        return;
    m_writeError = writeAtomically(writeOPML(m_items, QString::fromLatin1(fileTitle), now()), m_path);
}

QList<BookmarkSearch::Match> BookmarkStore::searchBookmarks(const QString& text, int limit) const
{
    QList<Match> matches;
    for (const Bookmark& link : verrin::searchBookmarks(m_items, text, limit))
        matches.append({link.title, *link.url});
    return matches;
}

void BookmarkStore::add(const QString& title, const URL& given)
{
    const URL url = withoutUserInfo(given);
    if (isBookmarked(url))
        return;
    // Edited as a copy, here and in the other editing methods: setItems() compares the new tree
    // with m_items, and a change made in place would look like no change and emit nothing.
    BookmarkList items = m_items;
    items.push_back(newLink(title, url, now()));
    change(std::move(items));
}

void BookmarkStore::remove(const URL& given)
{
    const URL url = withoutUserInfo(given);
    change(removingAddress(m_items, url));
}

void BookmarkStore::toggle(const QString& title, const URL& given)
{
    const URL url = withoutUserInfo(given);
    // Links in the favorites folder do not count as bookmarked, so toggling a page that is only a
    // favorite adds a second link outside that folder.
    if (isBookmarked(url))
        remove(url);
    else
        add(title, url);
}

bool BookmarkStore::isFavorite(const URL& given) const
{
    const URL url = withoutUserInfo(given);
    const Bookmark* folder = favoritesFolder(m_items);
    return folder
        && std::any_of(folder->children.begin(), folder->children.end(), [&](const Bookmark& item) { return item.url == url; });
}

void BookmarkStore::addFavorite(const QString& title, const URL& given, std::optional<qsizetype> index)
{
    const URL url = withoutUserInfo(given);
    BookmarkList items = m_items;
    // The tree has no favorites folder when, for example, the file could not be read at start.
    if (!favoritesFolder(items))
        items.insert(items.begin(), newFavoritesFolder());
    placeFavorite(favoritesFolder(items)->children, title, url, index, now());
    change(std::move(items));
}

void BookmarkStore::addToFolder(const QString& title, const URL& given, const QUuid& folderID)
{
    const URL url = withoutUserInfo(given);
    const Bookmark* folder = findBookmark(m_items, folderID);
    if (!folder || folder->url
        || std::any_of(folder->children.begin(), folder->children.end(), [&](const Bookmark& child) { return child.url == url; }))
        return;
    BookmarkList items = m_items;
    Bookmark link = newLink(title, url, now());
    if (Bookmark* favorites = favoritesFolder(items)) {
        auto& children = favorites->children;
        const auto favorite = std::find_if(children.begin(), children.end(), [&](const Bookmark& child) { return child.url == url; });
        if (favorite != children.end()) {
            // The favorite moves as a whole and keeps its identifier, title and date; the title
            // passed in is then unused.
            link = std::move(*favorite);
            children.erase(favorite);
        }
    }
    // Looked up anew in the copy: `folder` points into m_items, which must not be edited, and the
    // erase above may have shifted nodes inside the favorites folder.
    findBookmark(items, folderID)->children.push_back(std::move(link));
    change(std::move(items));
}

void BookmarkStore::rename(const QUuid& id, const QString& title)
{
    const QString trimmed = trimmedWhiteSpace(title).toString();
    if (trimmed.isEmpty() || !findBookmark(m_items, id))
        return;
    BookmarkList items = m_items;
    findBookmark(items, id)->title = trimmed;
    change(std::move(items));
}

void BookmarkStore::removeItem(const QUuid& id)
{
    change(removingItem(m_items, id));
}

BookmarkStore::Imported BookmarkStore::importFile(const QString& path)
{
    const std::optional<QByteArray> data = readFile(path);
    if (!data)
        throw BookmarkImportError(BookmarkImportError::Kind::unreadable, path);
    const OPML::Document document = OPML::parse(*data);
    if (!document.complete)
        throw BookmarkImportError(BookmarkImportError::Kind::corrupt, path);
    // Both throws lie before this point and m_items is replaced only in change(), so a failed
    // import leaves the tree and the file as they were.
    ImportableBookmarks imported = importableBookmarks(document.outlines);
    BookmarkList items = m_items;
    std::move(imported.items.begin(), imported.items.end(), std::back_inserter(items));
    change(std::move(items));
    return {imported.links, imported.skipped};
}

}  // namespace verrin
