#include "QuilletEditor/TextAttributes.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <mutex>

namespace verrin {

const AttributeKey& AttributeKey::named(const QString& name)
{
    static std::mutex mutex;
    static std::deque<AttributeKey> keys;  // a deque never moves its elements
    static QHash<QString, const AttributeKey*> byName;
    const std::lock_guard lock(mutex);
    if (const AttributeKey* key = byName.value(name))
        return *key;
    const AttributeKey& key = keys.emplace_back(name, int(keys.size()) + 1);
    byName.insert(name, &key);
    return key;
}

const QVariant* TextAttributes::find(const AttributeKey& key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.key->id() == key.id())
            return &entry.value;
        if (entry.key->id() > key.id())
            break;
    }
    return nullptr;
}

QVariant TextAttributes::value(const AttributeKey& key) const
{
    const QVariant* found = find(key);
    return found ? *found : QVariant();
}

void TextAttributes::set(const AttributeKey& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key.id(),
                                     [](const Entry& entry, int id) { return entry.key->id() < id; });
    if (at != m_entries.end() && at->key->id() == key.id())
        at->value = value;
    else
        m_entries.insert(at, Entry{&key, value});
}

void TextAttributes::remove(const AttributeKey& key)
{
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.key->id() == key.id(); });
}

void TextAttributes::merge(const TextAttributes& other)
{
    for (const Entry& entry : other.m_entries)
        set(*entry.key, entry.value);
}

bool TextAttributes::flag(const AttributeKey& key) const
{
    const QVariant* found = find(key);
    return found && found->metaType() == QMetaType::fromType<bool>() && found->toBool();
}

std::optional<qint64> TextAttributes::integer(const AttributeKey& key) const
{
    return get<qint64>(key);
}

QList<qint64> TextAttributes::integers(const AttributeKey& key) const
{
    return get<QList<qint64>>(key).value_or(QList<qint64>());
}

std::optional<QString> TextAttributes::string(const AttributeKey& key) const
{
    return get<QString>(key);
}

bool TextAttributes::operator==(const TextAttributes& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key != other.m_entries[i].key || m_entries[i].value != other.m_entries[i].value)
            return false;
    }
    return true;
}

}  // namespace verrin
