#pragma once

// A cache from a text to what the editor computed for it: the process-wide
// cache of canonical forms, and others like it. Bounded, least recently used
// entries dropped first; it only saves work, so an entry may be gone at any
// time. Safe for concurrent use.

#include <QCache>
#include <QString>

#include <mutex>
#include <optional>

namespace verrin {

class CanonicalCache {
public:
    // The cache holds at most this many entries: typing in one block of a
    // long page reuses the forms of all its other blocks and lines.
    static constexpr int maxEntries = 5000;

    explicit CanonicalCache(int capacity = maxEntries) : m_entries(capacity) {}

    // The cache of canonical forms, of pieces of texts and of merge units.
    static CanonicalCache& shared();

    std::optional<QString> find(const QString& key);
    void insert(const QString& key, const QString& value);
    int size();

private:
    std::mutex m_mutex;
    QCache<QString, QString> m_entries;
};

}  // namespace verrin
