#pragma once

// A feed that a page offers for following.
//
// FIXME: only the fields that page loading carries; feed discovery brings
// the rest of this type (its display name, the discovery functions).

#include "base/URL.h"

#include <QList>
#include <QString>

#include <optional>

namespace verrin {

struct PageFeed {
    // The candidates of a guessed feed, to be probed in order.
    struct Guess {
        QList<URL> candidates;
        // The page the guess was made for.
        URL page;

        friend bool operator==(const Guess&, const Guess&) = default;
    };

    URL url;
    std::optional<QString> title;
    // Absent for a feed that the page declares.
    std::optional<Guess> guess;

    friend bool operator==(const PageFeed&, const PageFeed&) = default;
};

}  // namespace verrin
