#pragma once

// What opens a browser tab: a fresh identifier per request and the address
// to show first, if any. JSON: "id" and, when there is an address, "url".

#include "base/URL.h"

#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace verrin {

struct TabRequest {
    QUuid id = QUuid::createUuid();
    std::optional<URL> url;

    QJsonObject toJSON() const;
    // None when "id" is missing or no identifier; an unreadable "url" counts as none.
    static std::optional<TabRequest> fromJSON(const QJsonObject& object);

    friend bool operator==(const TabRequest&, const TabRequest&) = default;
};

}  // namespace verrin
