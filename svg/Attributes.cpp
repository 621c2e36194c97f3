/*
 * Keeps the entries of one element in a vector ordered by name. The constructor sorts once, and
 * set and remove find their place by binary search, so the order holds through every change.
 */
#include "svg/Attributes.h"

#include <algorithm>

namespace verrin::svg {

namespace {

bool nameBefore(const Attributes::Entry& entry, QStringView name)
{
    return QStringView(entry.first) < name;
}

}  // namespace

Attributes::Attributes(std::vector<Entry> entries) : m_entries(std::move(entries))
{
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.first < b.first; });
}

const Attributes::Entry* Attributes::find(QStringView name) const
{
    // The search yields the first entry not before `name`, which may be another name or the end,
    // hence both tests.
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), name, nameBefore);
    return found != m_entries.end() && found->first == name ? &*found : nullptr;
}

std::optional<QString> Attributes::value(QStringView name) const
{
    if (const Entry* entry = find(name))
        return entry->second;
    return std::nullopt;
}

void Attributes::set(const QString& name, const QString& value)
{
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), QStringView(name), nameBefore);
    if (found != m_entries.end() && found->first == name)
        found->second = value;
    else
        m_entries.insert(found, {name, value});
}

void Attributes::remove(QStringView name)
{
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), name, nameBefore);
    if (found != m_entries.end() && found->first == name)
        m_entries.erase(found);
}

}  // namespace verrin::svg
