/*
 * Feeds raw request bytes to readHTTPRequest and checks the status, the parsed request and how
 * many bytes it took up. Each call gets the whole buffer received so far, so the tests need no
 * socket and keep nothing between calls. The three outcomes are kept apart: complete, incomplete
 * while more bytes could still finish the request, and refused when no further bytes could help.
 * Limits are tested on both sides, at the last accepted value and just past it.
 */
#include "streaming/HTTPRequest.h"

#include <gtest/gtest.h>

using namespace verrin;
using Status = RequestReading::Status;

TEST(HTTPRequest, ReadsMethodPathQueryHeadersAndBody)
{
    // %70 is an escaped "p", so the path reads /input. The second k and the second X-Twice replace
    // the first ones, header names match in any case, and the line without a colon is skipped,
    // which leaves three headers.
    const QByteArray bytes = "POST /in%70ut?k=abc&flag&k=later&sp=a%20b+c HTTP/1.1\r\n"
                             "Host: 127.0.0.1:9\r\nX-Twice: first\r\nContent-Length: 5\r\nx-twice:   second  \r\n"
                             "no colon here\r\n\r\nhello" "GET / HTTP/1.1\r\n\r\n";
    const RequestReading reading = readHTTPRequest(bytes);
    ASSERT_EQ(reading.status, Status::complete);
    const HTTPRequest& request = reading.request;
    EXPECT_EQ(request.method, u"POST");
    EXPECT_EQ(request.path, u"/input");
    EXPECT_EQ(request.query.value(u"k"_qs), u"later");
    EXPECT_TRUE(request.query.contains(u"flag"_qs));
    // The fallback "absent" tells a key without a value, which gives an empty string, from a
    // missing key.
    EXPECT_EQ(request.query.value(u"flag"_qs, u"absent"_qs), u"");
    EXPECT_EQ(request.query.value(u"sp"_qs), u"a b+c");
    EXPECT_EQ(request.header(u"x-twice"_qs), u"second");
    EXPECT_EQ(request.header(u"host"_qs), u"127.0.0.1:9");
    EXPECT_EQ(request.headers.size(), 3);
    EXPECT_EQ(request.body, "hello");
    // Only the first request counts; what follows is left over.
    EXPECT_EQ(reading.size, bytes.indexOf("GET"));
}

TEST(HTTPRequest, AHeadArrivingByteByByteIsCompleteOnlyWithItsLastBodyByte)
{
    const QByteArray bytes = "POST /input?k=t HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    // Stops one byte short of the full request, so even a finished head with "ab" of its three
    // body bytes must stay incomplete.
    for (qsizetype size = 0; size < bytes.size(); ++size)
        ASSERT_EQ(readHTTPRequest(bytes.first(size)).status, Status::incomplete) << size;
    const RequestReading reading = readHTTPRequest(bytes);
    EXPECT_EQ(reading.status, Status::complete);
    EXPECT_EQ(reading.size, bytes.size());
}

TEST(HTTPRequest, ContentLengths)
{
    const struct {
        QByteArray value;
        Status status;
        qsizetype bodySize;
    } cases[] = {
        {"0", Status::complete, 0},
        {"+3", Status::complete, 3},
        {"-0", Status::complete, 0},
        {"65536", Status::complete, 65'536},
        {"65537", Status::refused, 0},
        {"-1", Status::refused, 0},
        {"12a", Status::refused, 0},
        {"", Status::refused, 0},
        {"0x10", Status::refused, 0},
        {"99999999999999999999999", Status::refused, 0},
    };
    // Every case is followed by 65,536 body bytes. A length of 65537 is one more than that, so
    // refused rather than incomplete shows that the declared length itself is judged.
    for (const auto& example : cases) {
        const QByteArray bytes =
            "POST /input HTTP/1.1\r\nContent-Length: " + example.value + "\r\n\r\n" + QByteArray(65'536, 'b');
        const RequestReading reading = readHTTPRequest(bytes);
        EXPECT_EQ(reading.status, example.status) << example.value.constData();
        EXPECT_EQ(reading.request.body.size(), example.bodySize) << example.value.constData();
    }
    EXPECT_EQ(readHTTPRequest("GET / HTTP/1.1\r\n\r\n").request.body, QByteArray());
}

TEST(HTTPRequest, TargetsThatAreNoAddressesAndShortRequestLines)
{
    // The unclosed bracket makes the address invalid; the request still completes, with the path
    // falling back to "/".
    const RequestReading odd = readHTTPRequest("GET http://[::1 HTTP/1.1\r\n\r\n");
    ASSERT_EQ(odd.status, Status::complete);
    EXPECT_EQ(odd.request.path, u"/");
    EXPECT_TRUE(odd.request.query.isEmpty());
    const RequestReading absolute = readHTTPRequest("GET http://127.0.0.1:8/state?k=x HTTP/1.1\r\n\r\n");
    EXPECT_EQ(absolute.request.path, u"/state");
    EXPECT_EQ(absolute.request.query.value(u"k"_qs), u"x");
    const RequestReading noVersion = readHTTPRequest("GET   /state\r\n\r\n");
    EXPECT_EQ(noVersion.status, Status::complete);
    EXPECT_EQ(noVersion.request.path, u"/state");

    EXPECT_EQ(readHTTPRequest("GET\r\n\r\n").status, Status::refused);
    EXPECT_EQ(readHTTPRequest("\r\n\r\n").status, Status::refused);
}

TEST(HTTPRequest, BoundsOnRequestLineHeadAndHeaderCount)
{
    // No line end follows, so an overlong request line must be refused before it is finished;
    // exactly maxRequestLineBytes may still wait for more.
    const QByteArray longTarget = "GET /" + QByteArray(maxRequestLineBytes, 'a');
    EXPECT_EQ(readHTTPRequest(longTarget).status, Status::refused);
    EXPECT_EQ(readHTTPRequest(longTarget.first(maxRequestLineBytes)).status, Status::incomplete);

    const QByteArray header = "X-Filler: " + QByteArray(200, 'f') + "\r\n";
    QByteArray bigHead = "GET / HTTP/1.1\r\n";
    while (bigHead.size() <= maxRequestHeadBytes)
        bigHead += header;
    EXPECT_EQ(readHTTPRequest(bigHead).status, Status::refused);
    EXPECT_EQ(readHTTPRequest(bigHead + "\r\n").status, Status::refused);

    QByteArray manyHeaders = "GET / HTTP/1.1\r\n";
    // Numbered names keep the headers distinct, so none replaces another and the count reaches
    // maxHeaderCount exactly.
    for (int i = 0; i < maxHeaderCount; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
    EXPECT_EQ(readHTTPRequest(manyHeaders + "\r\n").status, Status::complete);
    EXPECT_EQ(readHTTPRequest(manyHeaders + "X-One-More: v\r\n\r\n").status, Status::refused);
}
