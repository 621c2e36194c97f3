#pragma once

// What opens a source window: a page's source with what is known of it.

#include "base/URL.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace verrin {

struct SourceRequest {
    QUuid id;
    URL url;
    QString title;
    QString source;
    QString contentType;
    qint64 byteCount = 0;
    std::optional<QString> etag;
    friend bool operator==(const SourceRequest&, const SourceRequest&) = default;
};

}  // namespace verrin
