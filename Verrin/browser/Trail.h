#pragma once

// A reading trail: the list of links on an index page that the reader walks
// through, and where in it the page being read stands. Kept with the page on
// show and with every back and forward entry, and stored as JSON with them.

#include "base/URL.h"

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

}  // namespace verrin
