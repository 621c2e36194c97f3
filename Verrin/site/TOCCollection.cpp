/*
 * Works out, once in the constructor, the tables that the lookups read: the reading order, its
 * inverse from entry to position, and the first entry of each folder. The order is settled first
 * because the positions are read off it, and the memory estimate is summed last, when the tables
 * have their final sizes. The lookups then answer from the tables alone, and report an entry or
 * folder they do not hold as no value.
 */
#include "Verrin/site/TOCCollection.h"

#include "Verrin/site/PageKeys.h"

#include <algorithm>
#include <tuple>

namespace verrin {

namespace {

qint64 heldBytesOf(const std::optional<QString>& text)
{
    return text ? heldBytes(*text) : 0;
}

qint64 heldBytesOf(const TOCCollection::Entry& entry)
{
    const URL& url = entry.url;
    return heldBytesOf(url.scheme) + heldBytesOf(url.user) + heldBytesOf(url.password) + heldBytesOf(url.host)
        + heldBytesOf(url.port) + heldBytes(url.path) + heldBytesOf(url.query) + heldBytesOf(url.fragment)
        + heldBytes(entry.text);
}

}  // namespace

TOCCollection::TOCCollection(QString title, std::vector<Entry> entries, QString scope)
    : m_title(std::move(title))
    , m_entries(std::move(entries))
    , m_scope(std::move(scope))
{
    const int count = int(m_entries.size());
    m_isCalendar = std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.day; });
    if (!m_isCalendar) {
        for (int index = 0; index < count; ++index)
            m_order.push_back(index);
        m_daysStart = count;
    } else {
        // Entries 0 (2 April 2024), 1 (no date), 2 (only the year 2024) and 3 (30 March 2024) give
        // the order 1, 3, 0 with the dated run starting at 1, and the positions 2, 0, -1, 1.
        std::vector<int> dated;
        for (int index = 0; index < count; ++index) {
            const Entry& entry = m_entries[index];
            if (entry.day)
                dated.push_back(index);
            else if (!entry.year && !entry.month)
                m_order.push_back(index);
        }
        m_daysStart = int(m_order.size());
        // By year, month and day (an absent year or month counts as 0), then document order.
        const auto dateKey = [this](int index) {
            const Entry& entry = m_entries[index];
            return std::tuple(entry.year.value_or(0), entry.month.value_or(0), *entry.day, index);
        };
        // std::sort may reorder equal elements; the index at the end of the key makes each key
        // unique, so pages of one day stay in document order.
        std::sort(dated.begin(), dated.end(), [&](int a, int b) { return dateKey(a) < dateKey(b); });
        m_order.insert(m_order.end(), dated.begin(), dated.end());
    }
    m_position.assign(count, -1);
    for (int position = 0; position < int(m_order.size()); ++position)
        m_position[m_order[position]] = position;
    for (int index = 0; index < count; ++index) {
        // QHash::insert would replace the value, so the test for the key is what lets the first
        // entry of a folder stand.
        if (const std::optional<QString> key = folderKey(m_entries[index].url); key && !m_folders.contains(*key))
            m_folders.insert(*key, index);
    }

    m_bytes = qint64(sizeof(TOCCollection)) + heldBytes(m_title) + heldBytes(m_scope)
        + qint64(m_order.size() + m_position.size()) * qint64(sizeof(int));
    for (const Entry& entry : m_entries)
        m_bytes += qint64(sizeof(Entry)) + heldBytesOf(entry);
    for (auto folder = m_folders.cbegin(); folder != m_folders.cend(); ++folder)
        m_bytes += allocationOverhead + qint64(sizeof(QString) + sizeof(int)) + heldBytes(folder.key());
}

std::optional<int> TOCCollection::position(int index) const
{
    if (index < 0 || index >= int(m_position.size()) || m_position[index] < 0)
        return std::nullopt;
    return m_position[index];
}

std::optional<int> TOCCollection::nearEntry(const URL& address) const
{
    const std::optional<QString> key = folderKey(address);
    if (!key)
        return std::nullopt;
    const auto found = m_folders.constFind(*key);
    if (found == m_folders.cend())
        return std::nullopt;
    return *found;
}

}  // namespace verrin
