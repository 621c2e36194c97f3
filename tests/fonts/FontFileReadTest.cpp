// Reading a whole font: admission, containers, required tables, metrics and
// style, and which outlines are read.

#include "fonts/FontFile.h"
#include "tests/fonts/CffBuilder.h"
#include "tests/fonts/FontBuilder.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using Point = FontFile::Point;

namespace {

// The budget starts with nothing spent and is dropped on return, so tests that look at the charge
// make their own. A FontFailure passes through to the caller.
FontFile readFont(const QByteArray& bytes, std::int64_t limit = 1'000'000)
{
    FontBudget budget{0, limit};
    return FontFile::read(bytes, budget);
}

// None means the font was read; an exception of another type is not caught here.
std::optional<FontFailure::Kind> readFailure(const QByteArray& bytes)
{
    return failureOf([&] { readFont(bytes); });
}

// Three glyphs are needed for "B" to map to glyph 2. The font has neither OS/2 nor post, so the
// weight, the absent xHeight and the underline position show what the reader falls back to.
TEST(FontFileRead, ReadsASmallTrueTypeFont)
{
    const FontFile font = readFont(sfnt(smallTrueType(3)));
    EXPECT_EQ(font.unitsPerEm, 1000);
    EXPECT_EQ(font.ascender, 800);
    EXPECT_EQ(font.descender, -200);
    EXPECT_EQ(font.lineGap, 90);
    EXPECT_EQ(font.advances, (std::vector<int>{500, 600, 500}));
    EXPECT_EQ(font.characters, (std::vector<FontFile::Mapping>{{'A', 1}, {'B', 2}}));
    ASSERT_EQ(font.glyphs.size(), 3u);
    EXPECT_EQ(font.glyphs[1], (FontFile::Outline{{Point{100, 0}, Point{100, 400}, Point{500, 400}, Point{500, 0}}}));
    EXPECT_EQ(font.weight, 400);
    EXPECT_FALSE(font.xHeight);
    EXPECT_EQ(font.underlinePosition, -100);
}

// Fixes the order of admission: the size is checked first, then the input is charged, then the
// signature is looked at. Only the first refusal leaves the budget untouched.
TEST(FontFileRead, AdmitsAtMostTwoMebibytesAndChargesTheInput)
{
    FontBudget budget{0, 1'000'000};
    EXPECT_EQ(failureOf([&] { FontFile::read(QByteArray(2 * 1024 * 1024 + 1, '\0'), budget); }), tooLarge);
    EXPECT_EQ(budget.spent, 0) << "refused before any charge";
    EXPECT_EQ(failureOf([&] { FontFile::read(QByteArray(2 * 1024 * 1024, '\0'), budget); }), unsupported)
        << "exactly 2 MiB is read (and then not recognised)";
    struct Case {
        int size;
        std::int64_t charge;
    };
    for (const Case c : {Case{63, 1}, Case{64, 1}, Case{128, 2}}) {
        FontBudget charged{0, 1000};
        // These bytes are no font, so the read throws after the charge; failureOf swallows that,
        // and its result is not needed.
        failureOf([&] { FontFile::read(QByteArray(c.size, 'x'), charged); });
        EXPECT_EQ(charged.spent, c.charge) << c.size;
    }
}

// The bytes 00 01 are enough to take the input for an sfnt, so a font cut off there is malformed,
// while an unknown start is unsupported. The last two cases hold glyf outlines under other version
// tags and still read, so the tag alone does not rule them out.
TEST(FontFileRead, Signatures)
{
    struct Case {
        QByteArray bytes;
        std::optional<FontFailure::Kind> failure;
    };
    const std::vector<Case> cases = {
        {QByteArray(), unsupported},
        {QByteArray("ttcf") + QByteArray(60, '\0'), unsupported},
        {QByteArray("\0\1", 2), malformed},
        {QByteArray("\0\1\0", 3), malformed},
        {QByteArray("\0\2", 2), unsupported},
        {QByteArray("%!PS-AdobeFont"), unsupported},
        {sfnt(smallTrueType(), fontTag("true")), std::nullopt},
        {sfnt(smallTrueType(), fontTag("OTTO")), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFailure(c.bytes), c.failure) << c.bytes.left(4).toHex().constData();
}

// Covers tables whose absence makes a font malformed. Missing glyf or loca is a different failure,
// tested with the outlines below.
TEST(FontFileRead, RequiredTablesAndTheirValues)
{
    for (const char* tag : {"head", "maxp", "hhea", "hmtx", "cmap"}) {
        TableSet tables = smallTrueType();
        tables.erase(tag);
        EXPECT_EQ(readFailure(sfnt(tables)), malformed) << tag;
    }
    auto withUnitsPerEm = [](int value) {
        TableSet tables = smallTrueType();
        // unitsPerEm sits at byte 18 of head, after four 32-bit fields and the flags. The bounds
        // 16 and 16384 are themselves allowed.
        tables["head"][18] = char(value >> 8);
        tables["head"][19] = char(value & 0xFF);
        return sfnt(tables);
    };
    EXPECT_EQ(readFailure(withUnitsPerEm(16)), std::nullopt);
    EXPECT_EQ(readFailure(withUnitsPerEm(16384)), std::nullopt);
    EXPECT_EQ(readFailure(withUnitsPerEm(15)), malformed);
    EXPECT_EQ(readFailure(withUnitsPerEm(16385)), malformed);

    TableSet noGlyphs = smallTrueType();
    noGlyphs["maxp"] = Bytes().u32(0x00005000).u16(0);
    EXPECT_EQ(readFailure(sfnt(noGlyphs)), malformed);
    TableSet moreMetricsThanGlyphs = smallTrueType();
    // Byte 35 is the low byte of the metric count that ends hhea. Nine metrics are claimed here
    // for two glyphs, and hmtx still holds only two; what counts is that it covers the glyphs.
    moreMetricsThanGlyphs["hhea"][35] = 9;
    EXPECT_EQ(readFailure(sfnt(moreMetricsThanGlyphs)), std::nullopt) << "more metrics than glyphs are accepted";
    TableSet shortHmtx = smallTrueType();
    shortHmtx["hmtx"] = Bytes().u16(500).u16(0);
    EXPECT_EQ(readFailure(sfnt(shortHmtx)), malformed) << "an hmtx too short for the advances";
    TableSet noMetrics = smallTrueType();
    noMetrics["hhea"][35] = 0;
    EXPECT_EQ(readFailure(sfnt(noMetrics)), malformed);
}

TEST(FontFileRead, MetricsWithFewerHMetricsAndMissingBearings)
{
    TableSet tables = smallTrueType(3);
    tables["hhea"][35] = 2;
    // Two long metrics and no side bearing for glyph 2: its advance repeats
    // glyph 1's and its outline stays as it is.
    tables["hmtx"] = Bytes().u16(500).u16(0).u16(600).u16(20);
    const FontFile font = readFont(sfnt(tables));
    EXPECT_EQ(font.advances, (std::vector<int>{500, 600, 600}));
    // The square's leftmost x is 100, so a bearing of 20 shifts it by -80. The bounding box in the
    // record is all zeros, so the shift has to come from the points: taken from the stored xMin it
    // would give 120.
    EXPECT_EQ(font.glyphs[1][0][0], (Point{20, 0})) << "moved onto its bearing of 20";
}

// Builds an OS/2 table with the weight class at byte 4, the selection bits at 62 and the two
// heights at 86 and 88. The length is applied last, so a short one cuts off fields already
// written.
QByteArray os2(int length, int version, int weightClass, int selection)
{
    Bytes t;
    t.u16(version).u16(0).u16(weightClass).zeros(56).u16(selection).zeros(22).u16(420).u16(650);
    QByteArray bytes = t;
    bytes.resize(length);
    return bytes;
}

// Bold in macStyle counts as 700, but a usable OS/2 overrides both weight and slant. Its weight
// class is clamped to 1 to 1000, and the heights count only from a later version than 1, even when
// their bytes are present.
TEST(FontFileRead, StyleFromHeadOrOs2)
{
    struct Case {
        const char* what;
        int macStyle;
        std::optional<QByteArray> os2;
        int weight;
        bool italic;
        std::optional<int> xHeight;
    };
    const std::vector<Case> cases = {
        {"bold by macStyle", 1, std::nullopt, 700, false, std::nullopt},
        {"italic by macStyle", 2, std::nullopt, 400, true, std::nullopt},
        {"a 77-byte OS/2 is ignored", 1, os2(77, 4, 300, 1), 700, false, std::nullopt},
        {"OS/2 overrides", 1, os2(96, 4, 300, 1), 300, true, 420},
        {"weight class 0", 0, os2(96, 4, 0, 0), 1, false, 420},
        {"weight class 5000", 0, os2(96, 4, 5000, 0), 1000, false, 420},
        {"version 1 has no heights", 0, os2(96, 1, 500, 0), 500, false, std::nullopt},
    };
    for (const Case& c : cases) {
        TableSet tables = smallTrueType();
        // Byte 45 is the low byte of macStyle.
        tables["head"][45] = char(c.macStyle);
        if (c.os2)
            tables["OS/2"] = *c.os2;
        const FontFile font = readFont(sfnt(tables));
        EXPECT_EQ(font.weight, c.weight) << c.what;
        EXPECT_EQ(font.italic, c.italic) << c.what;
        EXPECT_EQ(font.xHeight, c.xHeight) << c.what;
    }
    TableSet withPost = smallTrueType();
    withPost["post"] = Bytes().u32(0x00030000).u32(0).u16(-75 & 0xFFFF).u16(40);
    const FontFile font = readFont(sfnt(withPost));
    EXPECT_EQ(font.underlinePosition, -75);
    EXPECT_EQ(font.underlineThickness, 40);
}

TEST(FontFileRead, OutlinesFromGlyfOrCff)
{
    // A move to (0, 0), then lines by (10, 0) and (0, 10), then the end: three points, so the
    // point count tells this outline from the four-point glyf square.
    const QByteArray triangle = Charstring().nums({0, 0}).op(21).nums({10, 0, 0, 10}).op(5).op(14);
    TableSet both = smallTrueType();
    both["CFF "] = cffTable({{triangle, triangle}});
    EXPECT_EQ(readFont(sfnt(both)).glyphs[1].front().size(), 4u) << "glyf wins over CFF";
    TableSet cffOnly = both;
    cffOnly.erase("glyf");
    cffOnly.erase("loca");
    // Glyph 1 has a bearing of 100 in hmtx, so a shifted outline would start at x = 100 instead of
    // 0.
    EXPECT_EQ(readFont(sfnt(cffOnly)).glyphs[1], (FontFile::Outline{{Point{0, 0}, Point{10, 0}, Point{10, 10}}}))
        << "CFF outlines are not moved onto hmtx's bearings";
    TableSet glyfOnly = smallTrueType();
    glyfOnly.erase("loca");
    EXPECT_EQ(readFailure(sfnt(glyfOnly)), unsupported);
}

TEST(FontFileRead, ABudgetTooSmallFailsTheRead)
{
    const QByteArray font = sfnt(smallTrueType());
    // The font is 324 bytes long. At one unit per 64 bytes the input alone uses up the limit of
    // five, which leaves nothing for reading the tables.
    EXPECT_EQ(failureOf([&] { readFont(font, 5); }), tooLarge);
}

}  // namespace
