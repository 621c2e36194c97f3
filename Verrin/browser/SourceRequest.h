#pragma once

// What opens a source window: a page's source with what is known of it.
// Each request made gets a fresh identifier, so two requests for the same
// page open two windows, while asking again with one request value raises
// the window already open for it.
//
// JSON: "id", "url", "title", "source", "contentType", "byteCount" and, when
// there is one, "etag"; every member but "etag" is required.

#include "base/URL.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace verrin {

class BrowserModel;

struct SourceRequest {
    QUuid id = QUuid::createUuid();
    URL url;
    QString title;
    QString source;
    QString contentType;
    qint64 byteCount = 0;
    std::optional<QString> etag;

    // The page `model` shows, titled as its window is; none without a page
    // and for a web page shown as a card, which has no Markdown to show.
    static std::optional<SourceRequest> forPage(const BrowserModel& model);

    QJsonObject toJSON() const;
    // None when a required member is missing or of the wrong type.
    static std::optional<SourceRequest> fromJSON(const QJsonObject& object);

    friend bool operator==(const SourceRequest&, const SourceRequest&) = default;
};

size_t qHash(const SourceRequest& request, size_t seed = 0);

}  // namespace verrin
