/*
 * Folds the fields that equality compares into one hash.
 */
#include "Verrin/history/HistoryMatch.h"

#include <QHashFunctions>

namespace verrin {

size_t qHash(const HistoryMatch& match, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, match.url);
    seed = combine(seed, match.title);
    // Tells an absent snippet from an empty one, which value_or() makes alike.
    seed = combine(seed, match.snippet.has_value());
    seed = combine(seed, match.snippet.value_or(QString()));
    seed = combine(seed, match.lastVisit);
    return combine(seed, match.visits);
}

}  // namespace verrin
