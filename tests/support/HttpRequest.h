#pragma once

// An HTTP/1.1 request as the loopback fixtures receive it, and the parser of
// request heads that the server and the proxy share.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

namespace verrin::test {

// A client that never ends its head would otherwise grow the buffer without bound.
constexpr qsizetype maxRequestHeadSize = 64 * 1024;

struct HttpRequest {
    QByteArray method;
    // The request target: a path with its query. The server records an
    // absolute target, as a client sends it to a proxy, in this form too.
    QByteArray target;
    QByteArray version;
    // Header fields in the order received, names spelled as sent.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The serial number of the connection it came on, from 1 in each server.
    int connection = 0;

    // The target up to its '?', and what follows it (empty without one).
    QByteArray path() const;
    QByteArray query() const;
    // The value of the first field named `name` (compared without case), or
    // nothing when the request has no such field.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct ParsedHead {
    enum class Status { incomplete, complete, malformed, tooLarge };
    Status status = Status::incomplete;
    // When complete: the request without its body, and the head's size in bytes.
    HttpRequest request;
    qsizetype size = 0;
};

// Reads the request head at the start of `bytes`: the request line, the
// header fields and the blank line that ends them.
ParsedHead parseRequestHead(QByteArrayView bytes);

// Whether a comma-separated field value such as "Connection" lists `token`
// (compared without case).
bool listsToken(QByteArrayView value, QByteArrayView token);

}  // namespace verrin::test
