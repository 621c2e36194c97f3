#pragma once

// A reading trail: the list of links on an index page that the reader walks
// through, and where in it the page being read stands. Kept with the page on
// show and with every back and forward entry, and stored as JSON with them.

#include "base/URL.h"
#include "markdown/MarkdownDocument.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace verrin {

struct Trail {
    URL from;       // the index page
    QString title;  // the index page's window title when the trail was made
    QList<URL> links;  // in document order, without fragments, each once
    std::optional<QStringList> names;  // the visible text of each link
    int index = 0;  // position in `links` of the page being read

    // The display name of the link at `position`: its name when there is a
    // non-empty one, else its path's last component, else its whole address.
    QString name(int position) const;

    QJsonObject toJSON() const;
    // None when a required key is missing or a value has the wrong type, and
    // when `index` does not name one of the links (such a trail leads nowhere).
    static std::optional<Trail> fromJSON(const QJsonObject& object);

    friend bool operator==(const Trail&, const Trail&) = default;
};

// The trail that following `followed` from the page at `page` (shown as
// `pageTitle`) starts: the links of the first list of `blocks` that holds
// `followed` without its fragment, its position among them the trail's
// index. Lists are those at the top level and inside block quotes; a list in
// a list item belongs to its outer list. A list's links are taken in
// document order (a table's header cells first), each address once, without
// fragments, not the page itself, only "http" and "https" (and "file" on a
// local page). None when no list holds the link.
std::optional<Trail> trailFor(const Blocks& blocks, const URL& page, const QString& pageTitle, const URL& followed);

}  // namespace verrin
