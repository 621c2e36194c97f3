#pragma once

// The attributes of a run of attributed text: values under interned keys.
// A key is a name ("com.quillet.editor.decoration", "font") made once per
// process; values are QVariants, and a value of another type than a reader
// expects counts as absent. Copies share their values until one of them
// changes, so the runs of a text that were not touched keep one identity.

#include <QList>
#include <QSharedData>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace verrin {

class AttributeKey {
public:
    // The one key of this name, made on first use; safe on any thread.
    static const AttributeKey& named(const QString& name);

    const QString& name() const { return m_name; }
    int id() const { return m_id; }
    bool operator==(const AttributeKey& other) const { return m_id == other.m_id; }

    AttributeKey(QString name, int id) : m_name(std::move(name)), m_id(id) {}
    AttributeKey(const AttributeKey&) = delete;
    AttributeKey& operator=(const AttributeKey&) = delete;

private:
    QString m_name;
    int m_id = 0;
};

class TextAttributes {
public:
    struct Entry {
        const AttributeKey* key = nullptr;
        QVariant value;
    };

    bool isEmpty() const { return entries().empty(); }
    bool contains(const AttributeKey& key) const { return find(key) != nullptr; }
    QVariant value(const AttributeKey& key) const;

    // Sets a value; an invalid QVariant removes the key.
    void set(const AttributeKey& key, const QVariant& value);
    void remove(const AttributeKey& key);
    // Every value of `other` set over these.
    void merge(const TextAttributes& other);

    // Typed readers.
    bool flag(const AttributeKey& key) const;  // a boxed true
    std::optional<qint64> integer(const AttributeKey& key) const;
    QList<qint64> integers(const AttributeKey& key) const;  // empty when absent
    std::optional<QString> string(const AttributeKey& key) const;
    template <class T> std::optional<T> get(const AttributeKey& key) const
    {
        const QVariant* found = find(key);
        if (!found || found->metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return found->value<T>();
    }

    // In the order of the keys' ids.
    const std::vector<Entry>& entries() const;

    // The same for copies that no change has parted: equal identities mean
    // equal attributes (while both live). Null for attributes never set.
    const void* identity() const { return m_data.constData(); }

    bool operator==(const TextAttributes& other) const;

private:
    struct Data : QSharedData {
        std::vector<Entry> entries;
    };

    const QVariant* find(const AttributeKey& key) const;
    std::vector<Entry>& mutableEntries();

    QSharedDataPointer<Data> m_data;
};

}  // namespace verrin
