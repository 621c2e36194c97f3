#pragma once

// One HTTP/1.1 request as the streaming server reads it, and the reader of
// the bytes a connection has gathered. The server reads one request per
// connection: no keep-alive, no chunked bodies, every part bounded.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace verrin {

// A request line longer than this is no request a viewer sends (its longest
// is a path and a 24-character token).
constexpr qsizetype maxRequestLineBytes = 8 * 1024;
// A head (request line and header lines) without its blank line within this
// many bytes is dropped: a browser's head is a few hundred bytes.
constexpr qsizetype maxRequestHeadBytes = 16 * 1024;
// More header lines than this are no browser's, and each costs a map entry.
constexpr int maxHeaderCount = 64;
// The largest body accepted: the viewer's bodies are input messages of a few
// hundred bytes.
constexpr qint64 maxRequestBodyBytes = 65'536;
// What a connection may gather before its request is complete: the largest
// head and the largest body.
constexpr qsizetype maxRequestBytes = maxRequestHeadBytes + maxRequestBodyBytes;

struct HTTPRequest {
    // The first word of the request line, as sent.
    QString method;
    // The target's path with its percent escapes resolved; "/" when the
    // target cannot be read as an address.
    QString path;
    // Query items by name, values decoded; an item without a value maps to
    // the empty string, and of a repeated name the later item wins.
    QHash<QString, QString> query;
    // Header values by lower-case name, trimmed; of a repeated name the later line wins.
    QHash<QString, QString> headers;
    // Exactly Content-Length bytes; empty without one.
    QByteArray body;

    std::optional<QString> header(const QString& lowerCaseName) const;
};

struct RequestReading {
    enum class Status {
        // The bytes may yet become a request.
        incomplete,
        complete,
        // They never will (a bound passed, no request line, a bad
        // Content-Length): the connection is dropped without an answer.
        refused,
    };
    Status status = Status::incomplete;
    // When complete: the request, and the bytes it took from the front
    // (head, blank line and body); what follows is not part of it.
    HTTPRequest request;
    qsizetype size = 0;
};

// Reads the request at the front of the bytes a connection has gathered.
RequestReading readHTTPRequest(QByteArrayView bytes);

}  // namespace verrin
