/*
 * Turns a publication into a JSON object of six members and back. Each member is checked on its
 * own when read, and one bad member refuses the whole object, so a caller never gets a half-filled
 * publication.
 */
#include "Verrin/editing/Publication.h"

#include "Verrin/editing/JSONFields.h"

#include <QJsonValue>

namespace verrin {

QJsonObject Publication::toJSON() const
{
    return {{u"url"_qs, url.toString()}, {u"pageURL"_qs, pageURL.toString()}, {u"title"_qs, title},
        {u"previous"_qs, previous}, {u"published"_qs, published},
        {u"date"_qs, dateJSON(date)}};
}

std::optional<Publication> Publication::fromJSON(const QJsonObject& object)
{
    const std::optional<URL> url = jsonAddress(object.value(u"url"));
    const std::optional<URL> pageURL = jsonAddress(object.value(u"pageURL"));
    const std::optional<QString> title = jsonText(object.value(u"title"));
    const std::optional<QString> previous = jsonText(object.value(u"previous"));
    const std::optional<QString> published = jsonText(object.value(u"published"));
    const std::optional<QDateTime> date = jsonDate(object.value(u"date"));
    if (!url || !pageURL || !title || !previous || !published || !date)
        return std::nullopt;
    // The values are matched by position, so their order must follow the fields of the struct: the
    // compiler would not notice two of the addresses or texts swapped.
    return Publication{*url, *pageURL, *title, *previous, *published, *date};
}

}  // namespace verrin
