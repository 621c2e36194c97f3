/*
 * Stores the attributes as entries sorted by key id, in a block that copies share until one of
 * them changes. Readers go through find(), which looks into the shared block and leaves it shared;
 * writers go through mutableEntries(), which first gives this object a block of its own. The
 * sorted order is kept by set(), and both the early stop in find() and the pairwise comparison in
 * operator== depend on it.
 */
#include "QuilletEditor/TextAttributes.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <mutex>

namespace verrin {

const AttributeKey& AttributeKey::named(const QString& name)
{
    // One lock covers the lookup and the insertion, so two threads asking for the same new name
    // get the same key. Ids count up from 1 in the order of first use.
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

const std::vector<TextAttributes::Entry>& TextAttributes::entries() const
{
    static const std::vector<Entry> none;
    return m_data ? m_data->entries : none;
}

std::vector<TextAttributes::Entry>& TextAttributes::mutableEntries()
{
    if (!m_data)
        m_data = new Data;
    return m_data->entries;  // detaches from other copies
}

// The pointer leads into the block, so use it before these attributes are next changed.
const QVariant* TextAttributes::find(const AttributeKey& key) const
{
    if (!m_data)
        return nullptr;
    for (const Entry& entry : m_data->entries) {
        if (entry.key->id() == key.id())
            return &entry.value;
        // With ids 2, 5 and 9 stored, a search for 4 ends at 5.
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
    std::vector<Entry>& entries = mutableEntries();
    // Finds the first entry whose id is not smaller. With ids 2, 5 and 9, setting 5 overwrites in
    // place and setting 4 inserts before 5.
    const auto at = std::lower_bound(entries.begin(), entries.end(), key.id(),
                                     [](const Entry& entry, int id) { return entry.key->id() < id; });
    if (at != entries.end() && at->key->id() == key.id())
        at->value = value;
    else
        entries.insert(at, Entry{&key, value});
}

void TextAttributes::remove(const AttributeKey& key)
{
    // Asking first keeps the block shared, and so the identity unchanged, when there is nothing to
    // remove.
    if (!contains(key))
        return;
    std::erase_if(mutableEntries(), [&](const Entry& entry) { return entry.key->id() == key.id(); });
}

void TextAttributes::merge(const TextAttributes& other)
{
    for (const Entry& entry : other.entries())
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
    // A quick yes for untouched copies and for two objects never set. Different identities prove
    // nothing: a block emptied by remove() still equals no block at all.
    if (identity() == other.identity())
        return true;
    const std::vector<Entry>& mine = entries();
    const std::vector<Entry>& theirs = other.entries();
    if (mine.size() != theirs.size())
        return false;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (mine[i].key != theirs[i].key || mine[i].value != theirs[i].value)
            return false;
    }
    return true;
}

}  // namespace verrin
