// The JSON forms in which windows keep their back and forward lists and the
// undone-publication store keeps publications. Reading fails as a whole on a
// missing key or a value of the wrong type.

#include "Verrin/browser/BrowserModel.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>

namespace verrin {

namespace {

// Dates count seconds from this instant.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

std::optional<URL> addressValue(const QJsonValue& value)
{
    return value.isString() ? URL::parse(value.toString()) : std::nullopt;
}

std::optional<QString> stringValue(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<int> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < double(INT_MIN) || number > double(INT_MAX))
        return std::nullopt;
    return int(number);
}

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
    if (trail)
        object.insert(u"trail"_qs, trail->toJSON());
    return object;
}

std::optional<BrowserModel::HistoryEntry> BrowserModel::HistoryEntry::fromJSON(const QJsonObject& object)
{
    const std::optional<URL> url = addressValue(object.value(u"url"));
    const std::optional<QString> title = stringValue(object.value(u"title"));
    const std::optional<int> offset = integerValue(object.value(u"offset"));
    if (!url || !title || !offset)
        return std::nullopt;
    HistoryEntry entry{*url, *title, *offset, std::nullopt};
    const QJsonValue trail = object.value(u"trail");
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
    std::optional<QList<HistoryEntry>> back = entries(object.value(u"back"));
    std::optional<QList<HistoryEntry>> forward = entries(object.value(u"forward"));
    if (!back || !forward)
        return std::nullopt;
    return History{std::move(*back), std::move(*forward)};
}

QJsonObject BrowserModel::Publication::toJSON() const
{
    return {{u"url"_qs, url.toString()}, {u"pageURL"_qs, pageURL.toString()}, {u"title"_qs, title},
        {u"previous"_qs, previous}, {u"published"_qs, published},
        {u"date"_qs, double(referenceDate().msecsTo(date)) / 1000.0}};
}

std::optional<BrowserModel::Publication> BrowserModel::Publication::fromJSON(const QJsonObject& object)
{
    const std::optional<URL> url = addressValue(object.value(u"url"));
    const std::optional<URL> pageURL = addressValue(object.value(u"pageURL"));
    const std::optional<QString> title = stringValue(object.value(u"title"));
    const std::optional<QString> previous = stringValue(object.value(u"previous"));
    const std::optional<QString> published = stringValue(object.value(u"published"));
    const QJsonValue date = object.value(u"date");
    // Some 3,000 years either way: anything beyond is no date of a publication.
    constexpr double maxDateSeconds = 1e11;
    if (!url || !pageURL || !title || !previous || !published || !date.isDouble()
        || !(std::abs(date.toDouble()) <= maxDateSeconds))
        return std::nullopt;
    return Publication{*url, *pageURL, *title, *previous, *published,
        referenceDate().addMSecs(qint64(date.toDouble() * 1000.0))};
}

}  // namespace verrin
