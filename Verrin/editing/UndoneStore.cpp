/*
 * Holds the undone publications in a map and mirrors it to the state file. The file is read once,
 * in the constructor; from then on the map leads. Each change is made on a copy, which setEntries
 * swaps in and announces if it differs, and then the whole map is saved. Keeping a publication
 * returns what it displaced, and withdraw needs that same value to reverse the step.
 */
#include "Verrin/editing/UndoneStore.h"

#include "base/ApplicationDataFolder.h"

#include <QDir>

namespace verrin {

UndoneStore::UndoneStore(QString file, Now now, QObject* parent)
    : QObject(parent), m_file(std::move(file), std::move(now))
{
    read();
}

UndoneStore& UndoneStore::shared()
{
    static UndoneStore store(QDir(appDataFolder()).filePath(u"undone.json"_qs));
    return store;
}

void UndoneStore::read()
{
    const QJsonObject object = m_file.read();
    for (auto member = object.begin(); member != object.end(); ++member) {
        std::optional<Publication> publication
            = member->isObject() ? Publication::fromJSON(member->toObject()) : std::nullopt;
        // An entry under another address than its own is as unreadable as a
        // broken one: lookups by its key would find the wrong page.
        if (!publication || publication->url.toString() != member.key()) {
            // The mark makes the next write copy the file aside first, so the entry dropped here
            // is not lost from the disk.
            m_file.markDamaged();
            continue;
        }
        // No signal is sent: this runs in the constructor, before anything can be connected.
        m_entries.insert(member.key(), std::move(*publication));
    }
}

std::optional<Publication> UndoneStore::undonePublication(const URL& address) const
{
    const auto exact = m_entries.constFind(address.toString());
    if (exact != m_entries.cend())
        return *exact;
    std::optional<Publication> newest;
    for (const Publication& publication : m_entries) {
        // The map runs in key order and only a strictly later date replaces the find, which leaves
        // equal dates to the earlier key.
        if (publication.pageURL == address && (!newest || publication.date > newest->date))
            newest = publication;
    }
    return newest;
}

UndoneStore::Kept UndoneStore::keepUndone(Publication publication)
{
    // Copied first, because `publication` is moved into the map below.
    Kept kept{publication, std::nullopt, std::nullopt};
    Entries entries = m_entries;
    const QString key = publication.url.toString();
    if (const auto old = entries.constFind(key); old != entries.cend())
        kept.replaced = *old;
    entries.insert(key, std::move(publication));
    // With 50 entries a new address makes 51, and the one with the earliest date goes, whatever
    // order they came in. Replacing under a known address leaves 50 and drops nothing.
    if (entries.size() > limit) {
        auto oldest = entries.begin();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry->date < oldest->date)
                oldest = entry;
        }
        kept.dropped = *oldest;
        entries.erase(oldest);
    }
    setEntries(std::move(entries));
    save();
    return kept;
}

void UndoneStore::withdraw(const Kept& kept)
{
    Entries entries = m_entries;
    const QString key = kept.publication.url.toString();
    // A publication kept since under the same address stays.
    if (entries.value(key) == kept.publication) {
        entries.remove(key);
        if (kept.replaced)
            entries.insert(key, *kept.replaced);
    }
    // Taking the new entry out of a full store leaves 49, which gives the dropped one room. It
    // stays out if the store has filled up since or its address is in use again.
    if (kept.dropped && entries.size() < limit && !entries.contains(kept.dropped->url.toString()))
        entries.insert(kept.dropped->url.toString(), *kept.dropped);
    setEntries(std::move(entries));
    save();
}

void UndoneStore::forgetUndone(const URL& address)
{
    Entries entries = m_entries;
    entries.remove(address.toString());
    setEntries(std::move(entries));
    save();
}

void UndoneStore::setEntries(Entries entries)
{
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    // The map is already replaced, so a listener reads the new entries; the callers write the file
    // only after this.
    Q_EMIT entriesChanged();
}

void UndoneStore::save()
{
    // Each key is the entry's own address text, which reading the file back insists on.
    QJsonObject object;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
        object.insert(entry.key(), entry->toJSON());
    m_file.write(object);
}

}  // namespace verrin
