#pragma once

// One node of the user's bookmark tree: a link (with an address) or a folder
// (without one). A plain value; identifiers are made new whenever a node is
// created or read from the file, so they hold only for one run.

#include "base/URL.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace verrin {

struct Bookmark {
    QUuid id = QUuid::createUuid();
    QString title;
    // None for a folder.
    std::optional<URL> url;
    // When a link was added; folders, the first-run link and links read
    // without a readable date have none.
    std::optional<QDateTime> created;
    // Only a folder's children are kept in the file.
    std::vector<Bookmark> children;
    // Only on a top-level folder: the favorites folder, whose children the
    // favorites bar shows.
    bool isFavorites = false;

    bool isFolder() const { return !url; }

    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

using BookmarkList = std::vector<Bookmark>;

size_t qHash(const Bookmark& bookmark, size_t seed = 0);

}  // namespace verrin
