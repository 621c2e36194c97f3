#include "Verrin/editing/Publication.h"

#include "Verrin/editing/JSONFields.h"

#include <QJsonValue>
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

}  // namespace

QJsonObject Publication::toJSON() const
{
    return {{u"url"_qs, url.toString()}, {u"pageURL"_qs, pageURL.toString()}, {u"title"_qs, title},
        {u"previous"_qs, previous}, {u"published"_qs, published},
        {u"date"_qs, double(referenceDate().msecsTo(date)) / 1000.0}};
}

std::optional<Publication> Publication::fromJSON(const QJsonObject& object)
{
    const std::optional<URL> url = jsonAddress(object.value(u"url"));
    const std::optional<URL> pageURL = jsonAddress(object.value(u"pageURL"));
    const std::optional<QString> title = jsonText(object.value(u"title"));
    const std::optional<QString> previous = jsonText(object.value(u"previous"));
    const std::optional<QString> published = jsonText(object.value(u"published"));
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
