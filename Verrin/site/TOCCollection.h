#pragma once

// One file of a site's table of contents: the pages it lists, in document
// order, with the dates that calendar outlines give them, and the reading
// order in which previous and next step through them. Made whole by its
// constructor (on any thread) and never changed afterwards; places refer to
// a collection by identity, so it is shared as a pointer to const.

#include "base/URL.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class TOCCollection {
public:
    struct Entry {
        URL url;  // absolute, "http" or "https"
        QString text;
        std::optional<int> year;
        std::optional<int> month;
        std::optional<int> day;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // `scope`: the page key of the folder the collection covers.
    TOCCollection(QString title, std::vector<Entry> entries, QString scope);

    const QString& title() const { return m_title; }
    const std::vector<Entry>& entries() const { return m_entries; }
    const QString& scope() const { return m_scope; }
    // Some entry has a day: the collection shows as a month calendar.
    bool isCalendar() const { return m_isCalendar; }
    // Entry indices in reading order. Not a calendar: every entry in document
    // order. A calendar: the undated entries in document order, then the
    // entries with a day by date; entries with only a year or a month are in
    // neither run.
    const std::vector<int>& order() const { return m_order; }
    // Where the dated run begins in `order`; its length when not a calendar.
    int daysStart() const { return m_daysStart; }
    // The position of entry `index` in `order`; none for an entry not in it.
    std::optional<int> position(int index) const;
    // The first entry (document order) whose folder is the folder of
    // `address`; none when no entry lies there.
    std::optional<int> nearEntry(const URL& address) const;
    // Roughly the memory the collection takes, with its texts and tables.
    qint64 approximateBytes() const { return m_bytes; }

private:
    QString m_title;
    std::vector<Entry> m_entries;
    QString m_scope;
    bool m_isCalendar = false;
    std::vector<int> m_order;
    int m_daysStart = 0;
    // Per entry its position in m_order, or -1.
    std::vector<int> m_position;
    QHash<QString, int> m_folders;
    qint64 m_bytes = 0;
};

// What a heap block costs beyond its contents (the allocator's header, a
// string's header, a hash node's bookkeeping), roughly.
inline constexpr qint64 allocationOverhead = 32;

// Roughly the memory that `text` holds beyond its own value.
inline qint64 heldBytes(const QString& text)
{
    return text.isEmpty() ? 0 : allocationOverhead + text.size() * qint64(sizeof(QChar));
}

using TOCCollectionHandle = std::shared_ptr<const TOCCollection>;

}  // namespace verrin
