/*
 * Hashes a bookmark over the same fields that its equality compares, children included, so that
 * equal trees hash alike; a missing address or date feeds in false instead.
 */
#include "Verrin/history/Bookmark.h"

#include <QHashFunctions>

namespace verrin {

size_t qHash(const Bookmark& bookmark, size_t seed)
{
    using ::qHash;
    QtPrivate::QHashCombine combine;
    seed = combine(seed, bookmark.id);
    seed = combine(seed, bookmark.title);
    seed = bookmark.url ? combine(seed, *bookmark.url) : combine(seed, false);
    seed = bookmark.created ? combine(seed, bookmark.created->toMSecsSinceEpoch()) : combine(seed, false);
    for (const Bookmark& child : bookmark.children)
        seed = combine(seed, qHash(child, 0));
    return combine(seed, bookmark.isFavorites);
}

}  // namespace verrin
