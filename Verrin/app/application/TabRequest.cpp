/*
 * Turns a tab request into JSON and back: the identifier is written without braces, a form
 * QUuid::fromString() also takes, and a null identifier is refused like a missing one.
 */
#include "Verrin/app/application/TabRequest.h"

namespace verrin {

QJsonObject TabRequest::toJSON() const
{
    QJsonObject object{{u"id"_qs, id.toString(QUuid::WithoutBraces)}};
    if (url)
        object.insert(u"url"_qs, url->toString());
    return object;
}

std::optional<TabRequest> TabRequest::fromJSON(const QJsonObject& object)
{
    const QUuid id = QUuid::fromString(object.value(u"id"_qs).toString());
    if (id.isNull())
        return std::nullopt;
    return TabRequest{id, object.contains(u"url"_qs) ? URL::parse(object.value(u"url"_qs).toString()) : std::nullopt};
}

}  // namespace verrin
