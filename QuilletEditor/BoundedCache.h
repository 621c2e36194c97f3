#pragma once

// A bounded cache from keys to values that the editor computed for them,
// safe for concurrent use: least recently used entries are dropped first, so
// an entry may be gone at any time and the cache only ever saves work.

#include <QCache>

#include <mutex>
#include <optional>

namespace verrin {

template <class Key, class Value> class BoundedCache {
public:
    // `capacity` in the units of the entries' costs: one per entry unless told.
    explicit BoundedCache(qsizetype capacity) : m_entries(capacity) {}

    std::optional<Value> find(const Key& key)
    {
        const std::lock_guard lock(m_mutex);
        if (const Value* value = m_entries.object(key))
            return *value;
        return std::nullopt;
    }

    // An entry costing more than the whole capacity is not kept.
    void insert(const Key& key, Value value, qsizetype cost = 1)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.insert(key, new Value(std::move(value)), cost);
    }

    int size()
    {
        const std::lock_guard lock(m_mutex);
        return int(m_entries.size());
    }

private:
    std::mutex m_mutex;
    QCache<Key, Value> m_entries;
};

}  // namespace verrin
