#include "Verrin/browser/Trail.h"

#include "Verrin/loading/ContentTypes.h"

#include <QJsonArray>

namespace verrin {

QString Trail::name(int position) const
{
    if (names && position >= 0 && position < names->size() && !names->at(position).isEmpty())
        return names->at(position);
    if (position < 0 || position >= links.size())
        return {};
    const QString component = lastPathComponent(links.at(position));
    return component.isEmpty() ? links.at(position).toString() : component;
}

QJsonObject Trail::toJSON() const
{
    QJsonObject object;
    object.insert(u"from"_qs, from.toString());
    object.insert(u"title"_qs, title);
    QJsonArray linkArray;
    for (const URL& link : links)
        linkArray.append(link.toString());
    object.insert(u"links"_qs, linkArray);
    if (names)
        object.insert(u"names"_qs, QJsonArray::fromStringList(*names));
    object.insert(u"index"_qs, index);
    return object;
}

namespace {

std::optional<QStringList> stringArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// A JSON number that is a whole number within int's range.
std::optional<int> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < double(INT_MIN) || number > double(INT_MAX))
        return std::nullopt;
    return int(number);
}

}  // namespace

std::optional<Trail> Trail::fromJSON(const QJsonObject& object)
{
    const QJsonValue fromValue = object.value(u"from");
    const QJsonValue titleValue = object.value(u"title");
    const std::optional<QStringList> linkTexts = stringArray(object.value(u"links"));
    const std::optional<int> indexValue = integer(object.value(u"index"));
    if (!fromValue.isString() || !titleValue.isString() || !linkTexts || !indexValue)
        return std::nullopt;
    const std::optional<URL> fromURL = URL::parse(fromValue.toString());
    if (!fromURL)
        return std::nullopt;
    Trail trail{*fromURL, titleValue.toString(), {}, std::nullopt, *indexValue};
    for (const QString& text : *linkTexts) {
        const std::optional<URL> link = URL::parse(text);
        if (!link)
            return std::nullopt;
        trail.links.append(*link);
    }
    const QJsonValue namesValue = object.value(u"names");
    if (!namesValue.isUndefined() && !namesValue.isNull()) {
        trail.names = stringArray(namesValue);
        if (!trail.names)
            return std::nullopt;
    }
    if (trail.index < 0 || trail.index >= trail.links.size())
        return std::nullopt;
    return trail;
}

}  // namespace verrin
