#pragma once

// An answer as received over HTTP, before anything reads its meaning.

#include "base/URL.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include <optional>

namespace verrin {

struct HTTPResponse {
    int status = 0;
    QByteArray reasonPhrase;
    // In the order received, names spelled as sent.
    QList<QNetworkReply::RawHeaderPair> headers;
    // The final address, after the redirects that were followed.
    URL url;

    // The value of the first field named `name` (compared without case).
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The same value read as Latin-1 text, as header fields are.
    std::optional<QString> headerText(QByteArrayView name) const;
};

struct HTTPAnswer {
    HTTPResponse response;
    QByteArray body;
    // The header fields the program set on the last request it sent (Qt adds
    // the connection's own: Host, Connection, Accept-Encoding).
    QList<QNetworkReply::RawHeaderPair> requestHeaders;
    // The body came from the page cache.
    bool fromCache = false;
    int redirectsFollowed = 0;
};

}  // namespace verrin
