// TrueType glyph records, composite glyphs and their flattening.

#include "fonts/FontReaders_p.h"
#include "tests/fonts/FontBuilder.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using Point = FontFile::Point;

namespace {

FontFile::Outline readSimple(const QByteArray& record, int contours)
{
    FontBudget budget{0, 1'000'000};
    return FontReaders::simpleGlyph(FontBytes(record), contours, budget);
}

TEST(SimpleGlyph, ReadsFlagsRepeatsAndEveryCoordinateForm)
{
    // One flag repeated 5 more times where 2 are needed: x short positive
    // (0x02 | 0x10), y short negative (0x04).
    Bytes repeated;
    repeated.u16(1).zeros(8).u16(2).u16(0).u8(0x01 | 0x02 | 0x04 | 0x10 | 0x08).u8(5).bytes({10, 20, 30}).bytes({1, 2, 3});
    EXPECT_EQ(readSimple(repeated, 1),
              (FontFile::Outline{{Point{10, -1, true}, Point{30, -3, true}, Point{60, -6, true}}}));

    Bytes mixed;
    mixed.u16(2).zeros(8).u16(0).u16(2).u16(0);
    mixed.bytes({0x01 | 0x02 | 0x10, 0x00 | 0x10 | 0x04, 0x01 | 0x20});
    mixed.u8(7);          // x0 = +7
    mixed.u16(-3 & 0xFFFF);  // x2 = 7 - 3 (x1 repeats x0)
    mixed.u16(100);       // y0 = 100
    mixed.u8(50);         // y1 = 100 - 50
    EXPECT_EQ(readSimple(mixed, 2), (FontFile::Outline{{Point{7, 100, true}},
                                                      {Point{7, 50, false}, Point{4, 50, true}}}));
}

TEST(SimpleGlyph, RefusesEndPointsOutOfOrderAndShortRecords)
{
    EXPECT_EQ(failureOf([] { readSimple(Bytes().u16(2).zeros(8).u16(3).u16(3).u16(0).zeros(20), 2); }), malformed);
    EXPECT_EQ(readSimple(Bytes().u16(1).zeros(8).u16(0).u16(0).u8(1).u16(5).u16(6), 1),
              (FontFile::Outline{{Point{5, 6, true}}}));
    EXPECT_EQ(failureOf([] { readSimple(Bytes().u16(1).zeros(8).u16(0).u16(0).u8(1).u16(5), 1); }), malformed);
    EXPECT_EQ(failureOf([] { readSimple(Bytes().u16(1).zeros(8).u16(0).u16(40).u8(1), 1); }), malformed)
        << "instructions reaching past the record";
    EXPECT_TRUE(readSimple(Bytes().u16(0).zeros(8), 0).empty());
}

TEST(GlyfGlyphs, LocaRangesGiveRecordsOrEmptyGlyphs)
{
    QByteArray square = simpleGlyphRecord({{{0, 0}, {0, 10}, {10, 10}}});
    square.append('\0');  // short offsets count 16-bit words
    FontBudget budget{0, 1000};
    // Short offsets are halved: glyph 1 spans 0...square, glyph 0 and 2 are empty or reversed.
    Bytes shortLoca;
    shortLoca.u16(0).u16(0).u16(int(square.size() / 2)).u16(0);
    const auto raws = FontReaders::glyfGlyphs(FontBytes(square), shortLoca.view(), FontReaders::LocaFormat::shortOffsets, 3, budget);
    ASSERT_EQ(raws.size(), 3u);
    EXPECT_TRUE(std::get<FontFile::Outline>(raws[0]).empty());
    EXPECT_EQ(std::get<FontFile::Outline>(raws[1]).size(), 1u);
    EXPECT_TRUE(std::get<FontFile::Outline>(raws[2]).empty()) << "a reversed range is an empty glyph";
    EXPECT_EQ(failureOf([&] {
                  FontReaders::glyfGlyphs(FontBytes(square), Bytes().u32(0).u32(4000).view(),
                                          FontReaders::LocaFormat::longOffsets, 1, budget);
              }),
              malformed)
        << "a record outside glyf";
    EXPECT_EQ(failureOf([&] {
                  FontReaders::glyfGlyphs(FontBytes(square), Bytes().u32(0).view(), FontReaders::LocaFormat::longOffsets, 1, budget);
              }),
              malformed)
        << "loca too short";
}

QByteArray components(int count, int glyph, std::uint16_t extraFlags = 0x0002)
{
    Bytes cursor;
    for (int i = 0; i < count; ++i)
        cursor.u16(extraFlags | (i + 1 < count ? 0x0020 : 0)).u16(glyph).u8(0).u8(0);
    return cursor;
}

TEST(Components, AtMostTwoHundredFiftySix)
{
    ByteCursor allowed{FontBytes(components(256, 1))};
    EXPECT_EQ(FontReaders::readComponents(allowed).list.size(), 256u);
    ByteCursor tooMany{FontBytes(components(257, 1))};
    EXPECT_EQ(failureOf([&] { FontReaders::readComponents(tooMany); }), tooLarge);
}

TEST(Components, ReadOffsetsTransformsAndTheInstructionFlag)
{
    Bytes bytes;
    // Words, offsets, one scale of 0.5, more follow.
    bytes.u16(0x0001 | 0x0002 | 0x0008 | 0x0020).u16(3).u16(-20 & 0xFFFF).u16(30).u16(8192);
    // Bytes as point numbers (no offset), x and y scales, instructions follow.
    bytes.u16(0x0040 | 0x0100 | 0x0020).u16(4).u8(1).u8(2).u16(16384).u16(-16384 & 0xFFFF);
    // A 2 by 2 matrix.
    bytes.u16(0x0002 | 0x0080).u16(5).u8(0xFF).u8(2).u16(0).u16(16384).u16(16384).u16(0);
    ByteCursor cursor{FontBytes(bytes)};
    const FontReaders::Components read = FontReaders::readComponents(cursor);
    EXPECT_TRUE(read.instructionsFollow);
    ASSERT_EQ(read.list.size(), 3u);
    EXPECT_EQ(read.list[0], (FontFile::Component{3, {0.5, 0, 0, 0.5, -20, 30}}));
    EXPECT_EQ(read.list[1], (FontFile::Component{4, {1, 0, 0, -1, 0, 0}}));
    EXPECT_EQ(read.list[2], (FontFile::Component{5, {0, 1, 1, 0, -1, 2}}));
}

FontFile::Raw composite(std::vector<FontFile::Component> parts)
{
    return parts;
}

FontFile::Raw dot(double x, double y)
{
    return FontFile::Outline{{Point{x, y, true}}};
}

std::vector<FontFile::Outline> flat(const std::vector<FontFile::Raw>& raws)
{
    FontBudget budget{0, 1'000'000};
    return FontReaders::flatten(raws, budget);
}

TEST(Flatten, PlacesPartsThroughTheirTransforms)
{
    const auto outlines = flat({
        dot(10, 20),
        composite({{0, {0.5, 0, 0, 0.5, 100, 0}}, {1, {}}, {7, {}}}),  // itself and a glyph beyond the count: nothing
    });
    EXPECT_EQ(outlines[1], (FontFile::Outline{{Point{105, 10, true}}}));
}

// Glyph k (k < n) is a composite of glyph k + 1, moved by 1 in x; glyph n is a dot.
std::vector<FontFile::Raw> chain(int n)
{
    std::vector<FontFile::Raw> raws;
    for (int k = 0; k < n; ++k)
        raws.push_back(composite({{k + 1, {1, 0, 0, 1, 1, 0}}}));
    raws.push_back(dot(0, 0));
    return raws;
}

TEST(Flatten, ResolvesEightLevelsOfParts)
{
    EXPECT_EQ(flat(chain(8))[0], (FontFile::Outline{{Point{8, 0, true}}}));
    EXPECT_TRUE(flat(chain(9))[0].empty()) << "a part nine levels down contributes nothing";
}

TEST(Flatten, AGlyphCutOffAsAPartIsResolvedWholeOnItsOwn)
{
    // Glyph 1 is first reached as glyph 0's part, one level down, where its
    // dot nine levels below glyph 0 is cut off. Its own outline still has it.
    const auto outlines = flat(chain(9));
    EXPECT_EQ(outlines[1], (FontFile::Outline{{Point{8, 0, true}}}));
}

TEST(Flatten, ChargesEachResolutionOnceAndEachPlacedContour)
{
    FontBudget budget{0, 1'000'000};
    // Two composites of the same dot: resolving 0, 1, 2 once each (3),
    // placing one contour of one point twice (4 each).
    FontReaders::flatten({dot(0, 0), composite({{0, {}}}), composite({{0, {}}})}, budget);
    EXPECT_EQ(budget.spent, 3 + 4 + 4);
}

TEST(AlignSideBearings, MovesGlyphsOntoTheirBearing)
{
    std::vector<FontFile::Outline> outlines = {
        {{Point{30, 0, true}, Point{50, 5, false}}},
        {},
        {{Point{30, 0, true}}},
    };
    FontReaders::alignSideBearings(outlines, {10, 10, std::nullopt});
    EXPECT_EQ(outlines[0], (FontFile::Outline{{Point{10, 0, true}, Point{30, 5, false}}}));
    EXPECT_TRUE(outlines[1].empty());
    EXPECT_EQ(outlines[2][0][0].x, 30) << "a glyph without a known bearing stays";
}

}  // namespace
