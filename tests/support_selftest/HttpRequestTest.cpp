/*
 * Checks the parsing of request heads without a socket: byte strings go through parseRequestHead,
 * and the status, size and request it returns are compared with a table of whole, partial and
 * malformed heads. A second test covers the search for one token in a comma-separated header
 * value.
 */
#include "tests/support/HttpRequest.h"

#include <gtest/gtest.h>

using namespace verrin::test;

TEST(HttpRequest, ParsesRequestHeads)
{
    using Status = ParsedHead::Status;
    struct Case {
        const char* name;
        QByteArray bytes;
        Status status;
        // Bytes up to and including the blank line, so a body behind it is not counted; 0 for each
        // status but complete.
        qsizetype size;
    };
    const QByteArray get = "GET /a?b=c HTTP/1.1\r\nHost: a.test\r\nX-Empty:\r\n\r\n";
    // In the last two rows the head is over the bound, so it is tooLarge rather than incomplete,
    // and a blank line that comes after the bound does not make it complete.
    const Case cases[] = {
        {"whole head", get, Status::complete, get.size()},
        {"head and body", get + "body", Status::complete, get.size()},
        {"no blank line yet", "GET / HTTP/1.1\r\nHost: a.test\r\n", Status::incomplete, 0},
        {"nothing", "", Status::incomplete, 0},
        {"two words", "GET /\r\n\r\n", Status::malformed, 0},
        {"not HTTP", "GET / FTP/1.0\r\n\r\n", Status::malformed, 0},
        {"field without colon", "GET / HTTP/1.1\r\nHost a.test\r\n\r\n", Status::malformed, 0},
        {"space before colon", "GET / HTTP/1.1\r\nHost : a.test\r\n\r\n", Status::malformed, 0},
        {"bare line feed", "GET / HTTP/1.1\nHost: a.test\r\n\r\n", Status::malformed, 0},
        {"endless head", "GET / HTTP/1.1\r\nX: " + QByteArray(maxRequestHeadSize, 'x'), Status::tooLarge, 0},
        {"blank line past the bound", "GET / HTTP/1.1\r\nX: " + QByteArray(maxRequestHeadSize, 'x') + "\r\n\r\n",
            Status::tooLarge, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ParsedHead parsed = parseRequestHead(test.bytes);
        EXPECT_EQ(parsed.status, test.status);
        EXPECT_EQ(parsed.size, test.size);
    }

    const HttpRequest request = parseRequestHead(get).request;
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path(), "/a");
    EXPECT_EQ(request.query(), "b=c");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.header("HOST"), "a.test");
    // A field without a value gives an empty string, an absent one gives nullopt.
    EXPECT_EQ(request.header("X-Empty"), "");
    EXPECT_EQ(request.header("Cookie"), std::nullopt);
}

TEST(HttpRequest, FindsTokensInLists)
{
    EXPECT_TRUE(listsToken("keep-alive, Close", "close"));
    EXPECT_TRUE(listsToken("close", "close"));
    // Whole list entries are compared, so a longer word starting with the token does not count.
    EXPECT_FALSE(listsToken("closed", "close"));
    EXPECT_FALSE(listsToken("", "close"));
}
