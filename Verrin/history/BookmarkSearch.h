#pragma once

// What the address completer asks of the bookmarks: the links that match
// words typed in the address field. The bookmark store answers it; tests
// stand in for it.

#include "base/URL.h"

#include <QList>
#include <QString>

namespace verrin {

struct BookmarkMatch {
    QString title;
    URL url;
    friend bool operator==(const BookmarkMatch&, const BookmarkMatch&) = default;
};

class BookmarkSearch {
public:
    virtual ~BookmarkSearch() = default;
    // At most `limit` links, in tree order, whose title and address hold
    // every word of `text` (words are split at spaces), ignoring case and
    // diacritics. Text without words gives none.
    virtual QList<BookmarkMatch> search(const QString& text, int limit) const = 0;
};

}  // namespace verrin
