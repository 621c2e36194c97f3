#pragma once

// A feed that a page offers for following: declared by the page, or guessed
// and still to be confirmed by probing its candidates.

#include "base/URL.h"

#include <QList>
#include <QString>

#include <optional>

namespace verrin {

struct PageFeed {
    // The candidates of a guessed feed, to be probed in order.
    struct Guess {
        QList<URL> candidates;  // most likely first; never empty
        // The page the guess was made for.
        URL page;

        friend bool operator==(const Guess&, const Guess&) = default;
    };

    // A declared feed's absolute "http" or "https" address; for a guess, its
    // first candidate.
    URL url;
    // The declared title, cleaned; never empty.
    std::optional<QString> title;
    // Absent for a feed that the page declares.
    std::optional<Guess> guess;

    // The title, or else the host and the decoded path; without control and
    // format characters, so that an address cannot reorder what is shown.
    QString displayName() const;

    friend bool operator==(const PageFeed&, const PageFeed&) = default;
};

size_t qHash(const PageFeed::Guess& guess, size_t seed = 0);
size_t qHash(const PageFeed& feed, size_t seed = 0);

}  // namespace verrin
