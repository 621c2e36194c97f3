#include "QuilletEditor/CanonicalCache.h"

namespace verrin {

CanonicalCache& CanonicalCache::shared()
{
    static CanonicalCache cache;
    return cache;
}

std::optional<QString> CanonicalCache::find(const QString& key)
{
    const std::lock_guard lock(m_mutex);
    if (const QString* value = m_entries.object(key))
        return *value;
    return std::nullopt;
}

void CanonicalCache::insert(const QString& key, const QString& value)
{
    const std::lock_guard lock(m_mutex);
    m_entries.insert(key, new QString(value));
}

int CanonicalCache::size()
{
    const std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

}  // namespace verrin
