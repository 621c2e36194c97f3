/*
 * Finds, searches and changes bookmark trees as plain values. The favorites folder is treated
 * apart: isBookmarked() and removingAddress() pass over it and removingItem() does not drop it,
 * while findBookmark() and the word search go through it like any other folder. The removing
 * functions return a new list and leave their input alone, whereas placeFavorite() edits the
 * caller's list and the finders return pointers into it, good only until that list changes.
 */
#include "Verrin/history/BookmarkTree.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <functional>

namespace verrin {

namespace {

const Bookmark* findIn(const BookmarkList& items, const QUuid& id)
{
    for (const Bookmark& item : items) {
        if (item.id == id)
            return &item;
        if (const Bookmark* found = findIn(item.children, id))
            return found;
    }
    return nullptr;
}

bool containsAddress(const BookmarkList& items, const URL& url)
{
    return std::any_of(items.begin(), items.end(),
        [&](const Bookmark& item) { return item.url == url || containsAddress(item.children, url); });
}

// A copy without the nodes `drop` picks, at any depth, with their subtrees.
BookmarkList pruned(const BookmarkList& items, const std::function<bool(const Bookmark&)>& drop)
{
    BookmarkList kept;
    for (const Bookmark& item : items) {
        if (drop(item))
            continue;
        Bookmark copy = item;
        copy.children = pruned(item.children, drop);
        kept.push_back(std::move(copy));
    }
    return kept;
}

void collectURLs(const BookmarkList& items, QList<URL>& urls)
{
    for (const Bookmark& item : items) {
        if (item.url)
            urls.append(*item.url);
        else
            collectURLs(item.children, urls);
    }
}

QStringList searchWords(QStringView text)
{
    QStringList words;
    for (QStringView word : text.split(u' ', Qt::SkipEmptyParts))
        words.append(foldedForMatching(word));
    return words;
}

void collectMatches(const BookmarkList& items, const QStringList& words, qsizetype limit, BookmarkList& matches)
{
    for (const Bookmark& item : items) {
        // All levels of the recursion append to the same list, so the limit counts across folders:
        // with a limit of 4 and 3 matches from one folder, the folders after it add at most one.
        if (qsizetype(matches.size()) >= limit)
            return;
        if (!item.url) {
            collectMatches(item.children, words, limit, matches);
            continue;
        }
        // The space keeps a word from matching across the seam: for the title "Fish" and an "http"
        // address, "hh" is not found. The words hold no space themselves, having been split at it.
        const QString haystack = foldedForMatching(QString(item.title + QChar(u' ') + item.url->toString()));
        if (std::all_of(words.begin(), words.end(), [&](const QString& word) { return haystack.contains(word); }))
            matches.push_back(item);
    }
}

}  // namespace

const Bookmark* favoritesFolder(const BookmarkList& items)
{
    const auto found = std::find_if(items.begin(), items.end(), [](const Bookmark& item) { return item.isFavorites; });
    return found == items.end() ? nullptr : &*found;
}

Bookmark* favoritesFolder(BookmarkList& items)
{
    // as_const picks the const overload; without it the function would call itself forever. The
    // cast is sound because the caller's list is not const.
    return const_cast<Bookmark*>(favoritesFolder(std::as_const(items)));
}

BookmarkList favoritesOf(const BookmarkList& items)
{
    const Bookmark* folder = favoritesFolder(items);
    return folder ? folder->children : BookmarkList{};
}

const Bookmark* findBookmark(const BookmarkList& items, const QUuid& id)
{
    return findIn(items, id);
}

Bookmark* findBookmark(BookmarkList& items, const QUuid& id)
{
    return const_cast<Bookmark*>(findIn(items, id));
}

bool isBookmarked(const BookmarkList& items, const URL& url)
{
    return std::any_of(items.begin(), items.end(), [&](const Bookmark& item) {
        return !item.isFavorites && (item.url == url || containsAddress(item.children, url));
    });
}

BookmarkList removingItem(const BookmarkList& items, const QUuid& id)
{
    // Only the favorites folder itself is spared; a link inside it is dropped like any other node.
    return pruned(items, [&](const Bookmark& item) { return item.id == id && !item.isFavorites; });
}

BookmarkList removingAddress(const BookmarkList& items, const URL& url)
{
    BookmarkList kept;
    for (const Bookmark& item : items) {
        if (item.isFavorites) {
            kept.push_back(item);
        } else if (item.url != url) {
            // A folder has no address, so it always differs from `url` and gets here; links to the
            // address are then pruned from its subtree.
            Bookmark copy = item;
            copy.children = pruned(item.children, [&](const Bookmark& node) { return node.url == url; });
            kept.push_back(std::move(copy));
        }
    }
    return kept;
}

QList<URL> bookmarkURLs(const BookmarkList& items)
{
    QList<URL> urls;
    collectURLs(items, urls);
    return urls;
}

BookmarkList unmarkFavorites(BookmarkList items)
{
    for (Bookmark& item : items) {
        item.isFavorites = false;
        item.children = unmarkFavorites(std::move(item.children));
    }
    return items;
}

void placeFavorite(BookmarkList& favorites, const QString& title, const URL& url, std::optional<qsizetype> index,
    const QDateTime& now)
{
    qsizetype target = index.value_or(qsizetype(favorites.size()));
    Bookmark placed;
    const auto existing = std::find_if(favorites.begin(), favorites.end(), [&](const Bookmark& item) { return item.url == url; });
    if (existing != favorites.end()) {
        // The index counts positions before the move, and taking out an earlier entry shifts the
        // rest down. In A, B, C, moving A to index 2 gives target 1 and so B, A, C: A lands before
        // C, which stood at 2.
        if (existing - favorites.begin() < target)
            --target;
        placed = std::move(*existing);
        favorites.erase(existing);
    } else {
        placed.title = title;
        placed.url = url;
        placed.created = now;
    }
    // Clamped after the erase, against the shortened list, so a negative index means the front and
    // one too large the end.
    target = std::clamp<qsizetype>(target, 0, qsizetype(favorites.size()));
    favorites.insert(favorites.begin() + target, std::move(placed));
}

BookmarkList searchBookmarks(const BookmarkList& items, QStringView text, qsizetype limit)
{
    const QStringList words = searchWords(text);
    BookmarkList matches;
    // Without words, all_of() would hold for every link, so blank text is stopped here and finds
    // nothing.
    if (!words.isEmpty() && limit > 0)
        collectMatches(items, words, limit, matches);
    return matches;
}

}  // namespace verrin
