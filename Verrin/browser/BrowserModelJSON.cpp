// The JSON forms in which windows keep their back and forward lists.
// Reading fails as a whole on a missing key or a value of the wrong type.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/editing/JSONFields.h"

#include <QJsonArray>

namespace verrin {

namespace {

// JSON numbers arrive as doubles, so a value counts as an integer only if truncating it changes
// nothing: 12.0 gives 12, while 12.5 truncates to 12, differs and gives nullopt. A whole number
// beyond int, such as 3000000000, is refused rather than narrowed.
std::optional<int> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < double(INT_MIN) || number > double(INT_MAX))
        return std::nullopt;
    return int(number);
}

// All or nothing: one bad element discards the list, so a caller never gets a shortened history. A
// missing key reads as undefined, which is not an array and fails too, whereas an empty array is a
// valid empty list. Order is kept.
std::optional<QList<BrowserModel::HistoryEntry>> entries(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<BrowserModel::HistoryEntry> list;
    for (const QJsonValue& element : value.toArray()) {
        std::optional<BrowserModel::HistoryEntry> entry
            = element.isObject() ? BrowserModel::HistoryEntry::fromJSON(element.toObject()) : std::nullopt;
        if (!entry)
            return std::nullopt;
        list.append(std::move(*entry));
    }
    return list;
}

QJsonArray entriesJSON(const QList<BrowserModel::HistoryEntry>& list)
{
    QJsonArray array;
    for (const BrowserModel::HistoryEntry& entry : list)
        array.append(entry.toJSON());
    return array;
}

}  // namespace

QJsonObject BrowserModel::HistoryEntry::toJSON() const
{
    QJsonObject object{{u"url"_qs, url.toString()}, {u"title"_qs, title}, {u"offset"_qs, offset}};
    // The key is left out when there is no trail, which fromJSON reads back as an entry without
    // one.
    if (trail)
        object.insert(u"trail"_qs, trail->toJSON());
    return object;
}

std::optional<BrowserModel::HistoryEntry> BrowserModel::HistoryEntry::fromJSON(const QJsonObject& object)
{
    const std::optional<URL> url = jsonAddress(object.value(u"url"));
    const std::optional<QString> title = jsonText(object.value(u"title"));
    const std::optional<int> offset = integerValue(object.value(u"offset"));
    if (!url || !title || !offset)
        return std::nullopt;
    HistoryEntry entry{*url, *title, *offset, std::nullopt};
    const QJsonValue trail = object.value(u"trail");
    // Absent and null both mean no trail. Any other value that is not an object fails the whole
    // entry, and through entries() the whole history.
    if (trail.isUndefined() || trail.isNull())
        return entry;
    if (!trail.isObject())
        return std::nullopt;
    // A trail that leads nowhere is dropped; the entry stays.
    entry.trail = Trail::fromJSON(trail.toObject());
    return entry;
}

QJsonObject BrowserModel::History::toJSON() const
{
    return {{u"back"_qs, entriesJSON(back)}, {u"forward"_qs, entriesJSON(forward)}};
}

std::optional<BrowserModel::History> BrowserModel::History::fromJSON(const QJsonObject& object)
{
    // Both keys are required, even for an empty side; toJSON writes an empty array there, so its
    // output meets this.
    std::optional<QList<HistoryEntry>> back = entries(object.value(u"back"));
    std::optional<QList<HistoryEntry>> forward = entries(object.value(u"forward"));
    if (!back || !forward)
        return std::nullopt;
    return History{std::move(*back), std::move(*forward)};
}

}  // namespace verrin
