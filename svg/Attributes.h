#pragma once

// The attributes of one element: names to value texts, sorted by name so that
// a lookup is a binary search and a listing is in a stable order.

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace verrin::svg {

class Attributes {
public:
    using Entry = std::pair<QString, QString>;

    Attributes() = default;
    // Entries with distinct names, in any order.
    explicit Attributes(std::vector<Entry> entries);

    std::optional<QString> value(QStringView name) const;
    bool contains(QStringView name) const { return find(name) != nullptr; }
    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // Sets or replaces one entry.
    void set(const QString& name, const QString& value);
    void remove(QStringView name);

    // By name, ascending.
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

    bool operator==(const Attributes& other) const = default;

private:
    const Entry* find(QStringView name) const;

    std::vector<Entry> m_entries;
};

}  // namespace verrin::svg
