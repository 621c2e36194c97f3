// The parser's source: insertion at the read position, rewinding, and where
// each scalar came from.

#include "math/SourceBuffer.h"

#include <gtest/gtest.h>

using namespace verrin::math;

namespace {

Name readAll(SourceBuffer& source)
{
    Name text;
    while (!source.atEnd())
        text += source.next();
    return text;
}

}  // namespace

TEST(SourceBuffer, InsertedTextIsReadNextAndRemembersTheCall)
{
    SourceBuffer source(U"ab\\m cd");
    source.advance(4);  // "ab\m"
    source.insert(U"XY");
    EXPECT_EQ(source.length(), 9);
    EXPECT_EQ(source.unread(), U"XY cd");
    EXPECT_EQ(source.nextOrigin(), 3);
    source.advance();
    source.insert(U"Z");  // inside an expansion: the origin is still the call's
    EXPECT_EQ(source.nextOrigin(), 3);
    EXPECT_EQ(readAll(source), U"ZY cd");
    EXPECT_EQ(source.readSince(0), U"ab\\mXZY cd");
    EXPECT_EQ(source.lastOrigin(), 6);
    EXPECT_EQ(source.nextOrigin(), 7);
    EXPECT_EQ(source.peek(), SourceBuffer::endOfSource);
}

TEST(SourceBuffer, ManyInsertionsKeepTheText)
{
    // Each step inserts more than it reads, so the gap grows again and again.
    SourceBuffer source(U"end");
    Name expected;
    for (int k = 0; k < 2000; ++k) {
        source.insert(U"ab");
        source.advance();
        expected += U'a';
    }
    EXPECT_EQ(source.length(), 4003);
    EXPECT_EQ(readAll(source), Name(2000, U'b') + U"end");
    EXPECT_EQ(source.readSince(0), expected + Name(2000, U'b') + U"end");
}

TEST(SourceBuffer, RewindReadsAgain)
{
    SourceBuffer source(U"abcdef");
    source.advance(2);
    source.insert(U"XY");
    source.advance(3);  // "XYc"
    source.rewind(1);
    EXPECT_EQ(source.position(), 1);
    EXPECT_EQ(source.unread(), U"bXYcdef");
    EXPECT_EQ(source.nextOrigin(), 1);
    // Without a gap as well.
    SourceBuffer plain(U"abc");
    plain.advance(3);
    plain.rewind(0);
    EXPECT_EQ(readAll(plain), U"abc");
}

TEST(SourceBuffer, TextMadeElsewhereHasOneOrigin)
{
    SourceBuffer source(U"xyz", 42);
    EXPECT_EQ(source.nextOrigin(), 42);
    source.advance(2);
    EXPECT_EQ(source.lastOrigin(), 42);
    source.advance(5);  // past the end: stops there
    EXPECT_TRUE(source.atEnd());
    EXPECT_EQ(source.nextOrigin(), 42);
}
