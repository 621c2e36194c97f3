// The character map: which subtable wins, what maps, and the bounds.

#include "fonts/FontReaders_p.h"
#include "tests/fonts/FontBuilder.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// Checks how FontReaders::characterMap turns the bytes of a cmap table into pairs of code point
// and glyph. The tests build their tables by hand: single subtables in format 4 or 12 are placed
// behind encoding records, and the finished table goes to the reader with a glyph count and a
// budget. Most cases share one generous budget, while the charging test brings its own so that it
// can look at the amount spent.
struct Segment {
    int start, end, delta;
};

// A format 4 subtable of delta-mapped segments (idRangeOffset 0).
QByteArray format4(const std::vector<Segment>& segments)
{
    const int n = int(segments.size());
    Bytes t;
    // The length is 14 header bytes, 2 of padding and four 16-bit arrays of n entries: 16 + 8n.
    t.u16(4).u16(16 + 8 * n).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
    for (const Segment& s : segments)
        t.u16(s.end);
    t.u16(0);
    for (const Segment& s : segments)
        t.u16(s.start);
    // Deltas add modulo 65536, so a negative one is stored in two's complement: 10 - 'A' is -55,
    // written as 0xFFC9, and 65 + 0xFFC9 wraps round to 10.
    for (const Segment& s : segments)
        t.u16(s.delta & 0xFFFF);
    for (int i = 0; i < n; ++i)
        t.u16(0);
    return t;
}

struct Group {
    std::uint32_t start, end, glyph;
};

QByteArray format12(const std::vector<Group>& groups)
{
    Bytes t;
    t.u16(12).u16(0).u32(16 + 12 * std::uint32_t(groups.size())).u32(0).u32(std::uint32_t(groups.size()));
    for (const Group& g : groups)
        t.u32(g.start).u32(g.end).u32(g.glyph);
    return t;
}

struct Subtable {
    int platform, encoding;
    QByteArray bytes;
};

FontBytes cmap(const std::vector<Subtable>& subtables)
{
    Bytes t;
    t.u16(0).u16(int(subtables.size()));
    // Offsets count from the start of the table, so the first subtable follows the 4-byte header
    // and 8 bytes per record: at 20 for two records.
    std::uint32_t offset = 4 + 8 * std::uint32_t(subtables.size());
    for (const Subtable& s : subtables) {
        t.u16(s.platform).u16(s.encoding).u32(offset);
        offset += std::uint32_t(s.bytes.size());
    }
    for (const Subtable& s : subtables)
        t.raw(s.bytes);
    return t.view();
}

std::vector<FontFile::Mapping> read(const FontBytes& table, int glyphCount = 100)
{
    FontBudget budget{0, 10'000'000};
    return FontReaders::characterMap(table, glyphCount, budget);
}

TEST(CharacterMap, TheBestUnicodeSubtableWins)
{
    // Each subtable puts 'A' on a different glyph, so the result tells which one was read. The
    // closing segment's delta of 1 wraps 0xFFFF to glyph 0 and adds no mapping.
    const QByteArray bmp = format4({{'A', 'A', 10 - 'A'}, {0xFFFF, 0xFFFF, 1}});
    const QByteArray bmpOther = format4({{'A', 'A', 20 - 'A'}, {0xFFFF, 0xFFFF, 1}});
    const QByteArray full = format12({{'A', 'A', 30}});
    const std::vector<FontFile::Mapping> fromFull = {{'A', 30}};
    EXPECT_EQ(read(cmap({{3, 1, bmp}, {3, 10, full}})), fromFull);
    EXPECT_EQ(read(cmap({{3, 10, full}, {3, 1, bmp}})), fromFull);
    EXPECT_EQ(read(cmap({{0, 3, bmp}, {3, 1, bmpOther}})), (std::vector<FontFile::Mapping>{{'A', 10}}))
        << "among equal scores the first record wins";
    const QByteArray format0 = Bytes().u16(0).u16(262).u16(0).zeros(256);
    EXPECT_TRUE(read(cmap({{1, 0, format0}})).empty());
    EXPECT_TRUE(read(cmap({})).empty());
}

TEST(CharacterMap, MapsOnlyRealGlyphsAndCodePoints)
{
    // 'a'...'c' on glyphs 0, 1 and 2 of a two-glyph font; 0xFFFE on glyph 0
    // and 0xFFFF, which never maps, on glyph 1.
    const auto map = read(cmap({{3, 1, format4({{'a', 'c', -'a'}, {0xFFFE, 0xFFFF, 1 - 0xFFFF}})}}), 2);
    EXPECT_EQ(map, (std::vector<FontFile::Mapping>{{'b', 1}}));
}

TEST(CharacterMap, SymbolFontsAlsoMapTheirLatinRange)
{
    // 0xF041 and 0xF042 are offered again at 0x41 and 0x42. The subtable's own entry for 0x41
    // stays on glyph 7, and the free 0x42 takes glyph 6.
    const auto map = read(cmap({{3, 0, format4({{0x41, 0x41, 7 - 0x41}, {0xF041, 0xF042, 5 - 0xF041}, {0xFFFF, 0xFFFF, 1}})}}));
    EXPECT_EQ(map, (std::vector<FontFile::Mapping>{{0x41, 7}, {0x42, 6}, {0xF041, 5}, {0xF042, 6}}));
}

TEST(CharacterMap, Format12GroupsEndInsideTheCodeSpace)
{
    EXPECT_EQ(read(cmap({{3, 10, format12({{0x10FFFF, 0x10FFFF, 4}})}})),
              (std::vector<FontFile::Mapping>{{0x10FFFF, 4}}));
    EXPECT_EQ(failureOf([&] { read(cmap({{3, 10, format12({{0x10FFFF, 0x110000, 4}})}})); }), malformed);
    EXPECT_EQ(failureOf([&] { read(cmap({{3, 10, format12({{20, 10, 4}})}})); }), malformed);
}

TEST(CharacterMap, MapsAtMostTwoHundredThousandCodePoints)
{
    // Each code point on glyph 1, so the run is one group and the limit is
    // the only thing that stops it.
    auto flat = [&](std::uint32_t count) {
        Bytes t;
        t.u16(12).u16(0).u32(0).u32(0).u32(count);
        for (std::uint32_t c = 0; c < count; ++c)
            t.u32(c).u32(c).u32(1);
        return cmap({{3, 10, t}});
    };
    EXPECT_EQ(read(flat(200000), 2).size(), 200000u);
    EXPECT_EQ(failureOf([&] { read(flat(200001), 2); }), tooLarge);
}

TEST(CharacterMap, ChargesEveryCodePointOfARange)
{
    // Of the thousand code points only 0 lands on a real glyph of the two, yet all are charged.
    // Spending exactly the limit is allowed; a limit of 999 fails.
    FontBudget budget{0, 1000};
    FontReaders::characterMap(cmap({{3, 10, format12({{0, 999, 1}})}}), 2, budget);
    EXPECT_EQ(budget.spent, 1000);
    FontBudget small{0, 999};
    EXPECT_EQ(failureOf([&] { FontReaders::characterMap(cmap({{3, 10, format12({{0, 999, 1}})}}), 2, small); }), tooLarge);
}

TEST(CharacterMap, CutShortSubtablesAreMalformedOrSkipped)
{
    // An encoding record cut short fails; a subtable whose format lies
    // outside the table is passed over.
    EXPECT_EQ(failureOf([&] { read(Bytes().u16(0).u16(1).u16(3).u16(1).view()); }), malformed);
    EXPECT_TRUE(read(Bytes().u16(0).u16(1).u16(3).u16(1).u32(400).view()).empty());
}

}  // namespace
