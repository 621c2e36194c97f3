/*
 * Turns the raw bytes of a connection into a request and answers lookups on it. parseRequestHead()
 * finds the blank line, cuts the head before it and hands the first line to parseRequestLine() and
 * the others to parseHeaderLine(), which fill one HttpRequest. No state is kept between calls, so
 * a caller with an incomplete head calls again with its grown buffer.
 */
#include "tests/support/HttpRequest.h"

namespace verrin::test {

namespace {

constexpr QByteArrayView headEnd = "\r\n\r\n";

bool parseRequestLine(QByteArrayView line, HttpRequest& request)
{
    // Two spaces in a row give an empty extra part, so exactly one space must separate the three.
    const QList<QByteArray> parts = line.toByteArray().split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || !parts[2].startsWith("HTTP/"))
        return false;
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    return true;
}

bool parseHeaderLine(QByteArrayView line, HttpRequest& request)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray name = line.first(colon).toByteArray();
    // Refuses "Host : x", and a folded line that has a colon, since it starts with a blank.
    if (name.contains(' ') || name.contains('\t'))
        return false;
    request.headers.append({name, line.sliced(colon + 1).trimmed().toByteArray()});
    return true;
}

}  // namespace

QByteArray HttpRequest::path() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.first(mark);
}

QByteArray HttpRequest::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.sliced(mark + 1);
}

std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const
{
    for (const auto& [fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

ParsedHead parseRequestHead(QByteArrayView bytes)
{
    // The blank line must end within the limit, even when more bytes have already come.
    const qsizetype end = bytes.first(std::min(bytes.size(), maxRequestHeadSize)).indexOf(headEnd);
    if (end < 0)
        return {bytes.size() >= maxRequestHeadSize ? ParsedHead::Status::tooLarge : ParsedHead::Status::incomplete, {}, 0};

    ParsedHead parsed{ParsedHead::Status::complete, {}, end + headEnd.size()};
    // The cut took the last line's CR with it, so only that line may lack one; a bare LF elsewhere
    // is malformed.
    const QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArrayView line = lines[index];
        if (!line.endsWith('\r') && index + 1 < lines.size())
            return {ParsedHead::Status::malformed, {}, 0};
        line.chop(line.endsWith('\r') ? 1 : 0);
        const bool valid = index == 0 ? parseRequestLine(line, parsed.request) : parseHeaderLine(line, parsed.request);
        if (!valid)
            return {ParsedHead::Status::malformed, {}, 0};
    }
    return parsed;
}

bool listsToken(QByteArrayView value, QByteArrayView token)
{
    for (const QByteArray& item : value.toByteArray().split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace verrin::test
