// The checked big-endian readers every font reader goes through, and the
// work budget.

#include "fonts/FontBudget.h"
#include "fonts/FontBytes.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// The length is given explicitly. The first and third bytes have their top bit set, so signed and
// unsigned reads differ.
FontBytes fourBytes()
{
    return FontBytes(QByteArray("\x80\x01\xFE\xFF", 4));
}

TEST(FontBytes, ReadsBigEndianInsideTheViewOnly)
{
    const FontBytes bytes = fourBytes();
    EXPECT_EQ(bytes.u16(0), 0x8001);
    // 0x8001 is 32769, and 32769 - 65536 = -32767. Likewise 0xFEFF is 65279 and gives -257.
    EXPECT_EQ(bytes.i16(0), -32767);
    EXPECT_EQ(bytes.i16(2), -257);
    EXPECT_EQ(bytes.u32(0), 0x8001FEFFu);
    EXPECT_EQ(bytes.byte(3), 0xFF);
    // Offset 3 is inside the view but leaves one byte for a two-byte read.
    for (const std::int64_t offset : {-1, 3, 4})
        EXPECT_THROW(bytes.u16(offset), FontFailure) << offset;
    EXPECT_THROW(bytes.u32(1), FontFailure);
    EXPECT_THROW(bytes.byte(4), FontFailure);
    EXPECT_THROW(bytes.byte(-1), FontFailure);
}

TEST(FontBytes, SlicesShareTheBufferAndStayInside)
{
    const FontBytes bytes = fourBytes();
    const FontBytes tail = bytes.slice(2, 2);
    EXPECT_EQ(tail.data(), bytes.data() + 2);
    EXPECT_EQ(tail.u16(0), 0xFEFF);
    EXPECT_THROW(tail.u16(1), FontFailure) << "a slice's reads stop at its own end";
    // An empty slice may begin exactly at the end, but not beyond it, as {5, 0} below shows.
    EXPECT_EQ(bytes.slice(4, 0).count(), 0);
    struct Case {
        std::int64_t offset, count;
    };
    for (const Case c : {Case{-1, 1}, Case{0, -1}, Case{5, 0}, Case{3, 2}, Case{1, std::int64_t(1) << 62}})
        EXPECT_THROW(bytes.slice(c.offset, c.count), FontFailure) << c.offset << " " << c.count;
}

TEST(ByteCursor, AdvancesAndFailsAtTheEnd)
{
    ByteCursor cursor(fourBytes());
    EXPECT_EQ(cursor.byte(), 0x80);
    EXPECT_EQ(cursor.u16(), 0x01FE);
    // Three of the four bytes are consumed, and the one left is too short for this read.
    EXPECT_THROW(cursor.u16(), FontFailure);
    ByteCursor tags(FontBytes(QByteArray("CFF ")));
    EXPECT_EQ(tags.tag(), fontTag("CFF "));
    EXPECT_THROW(ByteCursor(FontBytes(QByteArray("abc"))).tag(), FontFailure);
}

// The braces give the amount spent and the limit. Reaching 10 of 10 passes; the next unit is added
// first and then refused, which leaves 11.
TEST(FontBudget, ChargesFirstAndFailsOnlyPastTheLimit)
{
    FontBudget budget{0, 10};
    budget.charge(10);
    EXPECT_EQ(budget.spent, 10);
    try {
        budget.charge(1);
        FAIL() << "charge past the limit";
    } catch (const FontFailure& failure) {
        EXPECT_EQ(failure.kind(), FontFailure::Kind::tooLarge);
    }
    EXPECT_EQ(budget.spent, 11) << "a failed charge stays charged";
}

}  // namespace
