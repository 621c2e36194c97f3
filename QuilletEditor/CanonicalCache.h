#pragma once

// The process-wide cache of canonical forms, of pieces of texts and of merge
// units. Safe for concurrent use; an entry may be gone at any time.

#include "QuilletEditor/BoundedCache.h"

#include <QString>

namespace verrin {

class CanonicalCache : public BoundedCache<QString, QString> {
public:
    // The cache holds at most this many entries: typing in one block of a
    // long page reuses the forms of all its other blocks and lines.
    static constexpr int maxEntries = 5000;

    explicit CanonicalCache(int capacity = maxEntries) : BoundedCache(capacity) {}

    static CanonicalCache& shared();
};

}  // namespace verrin
