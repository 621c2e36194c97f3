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
    explicit BoundedCache(int capacity) : m_entries(capacity) {}

    std::optional<Value> find(const Key& key)
    {
        const std::lock_guard lock(m_mutex);
        if (const Value* value = m_entries.object(key))
            return *value;
        return std::nullopt;
    }

    void insert(const Key& key, Value value)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.insert(key, new Value(std::move(value)));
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
