/*
 * Makes the request that opens a source window, from the page a model shows or from JSON, and
 * writes it as JSON. toJSON and fromJSON are a pair: a member renamed or retyped in one must
 * change in the other, or requests are no longer read back.
 */
#include "Verrin/browser/SourceRequest.h"

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/editing/JSONFields.h"

#include <QHashFunctions>

namespace verrin {

std::optional<SourceRequest> SourceRequest::forPage(const BrowserModel& model)
{
    const std::optional<LoadedPage>& page = model.page();
    if (!page || page->webPageTitle)
        return std::nullopt;
    return SourceRequest{
        QUuid::createUuid(), page->url, model.windowTitle(), page->source, page->contentType, page->byteCount, page->etag};
}

QJsonObject SourceRequest::toJSON() const
{
    QJsonObject object{{u"id"_qs, id.toString(QUuid::WithoutBraces)}, {u"url"_qs, url.toString()},
        {u"title"_qs, title}, {u"source"_qs, source}, {u"contentType"_qs, contentType},
        {u"byteCount"_qs, byteCount}};
    // Left out when there is none, so that reading gives none again and not an empty text.
    if (etag)
        object.insert(u"etag"_qs, *etag);
    return object;
}

std::optional<SourceRequest> SourceRequest::fromJSON(const QJsonObject& object)
{
    // A missing member or a text that is no UUID gives a null identifier, which the test below
    // refuses.
    const QUuid id = QUuid::fromString(object.value(u"id").toString());
    const std::optional<URL> url = jsonAddress(object.value(u"url"));
    const std::optional<QString> title = jsonText(object.value(u"title"));
    const std::optional<QString> source = jsonText(object.value(u"source"));
    const std::optional<QString> contentType = jsonText(object.value(u"contentType"));
    // Not a whole number, or a negative one: no size a page can have.
    const qint64 byteCount = object.value(u"byteCount").toInteger(-1);
    SourceRequest request;
    if (id.isNull() || !url || !title || !source || !contentType || byteCount < 0
        || !readOptionalText(object, QLatin1StringView("etag"), request.etag))
        return std::nullopt;
    // Replaces the random identifier `request` was created with; keeping that one would make the
    // request read back a different one.
    request.id = id;
    request.url = *url;
    request.title = *title;
    request.source = *source;
    request.contentType = *contentType;
    request.byteCount = byteCount;
    return request;
}

size_t qHash(const SourceRequest& request, size_t seed)
{
    // Covers the fields operator== compares, so equal requests hash alike. Hashing has_value()
    // gives a missing etag and an empty one different input.
    seed = qHashMulti(seed, request.id, request.url, request.title, request.source, request.contentType,
        request.byteCount, request.etag.has_value());
    return request.etag ? qHashMulti(seed, *request.etag) : seed;
}

}  // namespace verrin
