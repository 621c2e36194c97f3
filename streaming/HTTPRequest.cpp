/*
 * Parses one request from the front of a connection's bytes and keeps no state between calls, so
 * each call starts again from the first byte. The bounds on line and head are tested on raw bytes,
 * then the head is decoded and split, and Content-Length decides whether the body has arrived in
 * full. Target and body are read only after that, so an incomplete result carries no half-filled
 * request.
 */
#include "streaming/HTTPRequest.h"

#include "base/URL.h"
#include "base/UnicodeText.h"

#include <QStringList>
#include <QUrl>

namespace verrin {

namespace {

constexpr QByteArrayView lineEnd = "\r\n";
constexpr QByteArrayView headEnd = "\r\n\r\n";

RequestReading refused()
{
    return RequestReading{RequestReading::Status::refused, {}, 0};
}

QString textOf(QByteArrayView bytes)
{
    return decodeUTF8(std::string_view(bytes.data(), size_t(bytes.size())));
}

QString percentDecoded(QStringView text)
{
    // The escapes become bytes first and the bytes are then read as UTF-8, so a character spread
    // over several escapes comes out whole: %C3%A9 gives é.
    return textOf(QByteArray::fromPercentEncoding(text.toLatin1()));
}

// Content-Length as an optionally signed decimal integer from 0 to the body
// bound; none for anything else.
std::optional<qint64> contentLength(const QString& text)
{
    QStringView digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.sliced(1);
    const bool negative = text.startsWith(u'-');
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (!isASCIIDigit(c.unicode()))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Tested after each digit, so the value is at most 65,536 before the next multiplication
        // and cannot overflow however long the text is; 65537 is turned down at its last digit.
        if (value > maxRequestBodyBytes)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

// Path and query of the request target, read as an address reference.
void readTarget(QStringView target, HTTPRequest& request)
{
    const std::optional<URL> address = URL::parse(target);
    if (!address) {
        request.path = u"/"_qs;
        return;
    }
    request.path = percentDecoded(address->path);
    if (!address->query)
        return;
    // The split comes before the decoding, so an escaped & or = stays inside its name or value.
    // Only the first = separates: a=b=c gives a the value b=c.
    for (const QStringView item : QStringView(*address->query).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView name = equals < 0 ? item : item.first(equals);
        const QStringView value = equals < 0 ? QStringView() : item.sliced(equals + 1);
        request.query.insert(percentDecoded(name), percentDecoded(value));
    }
}

}  // namespace

std::optional<QString> HTTPRequest::header(const QString& lowerCaseName) const
{
    const auto found = headers.constFind(lowerCaseName);
    if (found == headers.cend())
        return std::nullopt;
    return *found;
}

RequestReading readHTTPRequest(QByteArrayView bytes)
{
    // The 2 leaves room for the line end: a line of exactly 8192 bytes has its pair within the
    // first 8194. With that many bytes and no pair, the line is too long whatever follows.
    const qsizetype firstLineEnd = indexOfPair(bytes.first(std::min(bytes.size(), maxRequestLineBytes + 2)), lineEnd);
    if (firstLineEnd < 0 && bytes.size() > maxRequestLineBytes + 1)
        return refused();
    const qsizetype head = bytes.indexOf(headEnd);
    // A head of 16,384 bytes and its blank line take 16,388, so with fewer bytes the blank line
    // may still come in time.
    if (head < 0 || head > maxRequestHeadBytes)
        return bytes.size() >= maxRequestHeadBytes + headEnd.size() ? refused() : RequestReading{};

    const QString text = textOf(bytes.first(head));
    const QStringList lines = text.split(u"\r\n"_qs);
    if (lines.size() - 1 > maxHeaderCount)
        return refused();
    const QStringList requestLine = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (requestLine.size() < 2)
        return refused();

    RequestReading reading;
    HTTPRequest& request = reading.request;
    request.method = requestLine[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon >= 0)
            request.headers.insert(lines[i].first(colon).toLower(), lines[i].sliced(colon + 1).trimmed());
    }
    const std::optional<qint64> length = contentLength(request.headers.value(u"content-length"_qs, u"0"_qs));
    if (!length)
        return refused();
    const qsizetype bodyStart = head + headEnd.size();
    if (bytes.size() - bodyStart < *length)
        return RequestReading{};
    readTarget(requestLine[1], request);
    request.body = bytes.sliced(bodyStart, qsizetype(*length)).toByteArray();
    reading.status = RequestReading::Status::complete;
    reading.size = bodyStart + qsizetype(*length);
    return reading;
}

}  // namespace verrin
