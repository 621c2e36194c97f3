#pragma once

// What the address completer asks of the bookmarks: the links whose title
// and address hold every word typed. The bookmark store answers it; until
// a window has one, its completer offers no bookmarks.

#include "base/URL.h"

#include <QList>
#include <QString>

namespace verrin {

class BookmarkSearch {
public:
    struct Match {
        QString title;
        URL url;
        friend bool operator==(const Match&, const Match&) = default;
    };

    virtual ~BookmarkSearch() = default;
    // The first `limit` link bookmarks, in the order of the tree, whose
    // title, a space and address hold every word of `text` (split at
    // spaces), ignoring case and diacritics.
    virtual QList<Match> searchBookmarks(const QString& text, int limit) const = 0;
};

}  // namespace verrin
