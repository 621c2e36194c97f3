// The TrueType writer: its tables, its clamping and cutting, and that what
// it writes reads back as the same model.

#include "fonts/FontFile.h"
#include "fonts/FontReaders_p.h"
#include "fonts/FontWriter.h"

#include <gtest/gtest.h>

using namespace verrin;
using Point = FontFile::Point;

namespace {

// Glyph 0 is empty and glyph 1 has an off-curve point, so both kinds pass through the writer.
// Whole-number coordinates let the outline come back unchanged.
FontFile smallModel()
{
    FontFile font;
    font.glyphs = {{}, {{Point{10, 0, true}, Point{10, 100, false}, Point{90, 100, true}}}};
    font.advances = {500, 600};
    font.characters = {{'A', 1}};
    return font;
}

// Writes a model and opens the result in two ways: through the readers' own table lookup, and
// through the raw directory, whose tags are kept in file order. The file must be set before the
// constructor body runs, since both are taken from it.
struct Written {
    FontBytes file;
    FontReaders::Tables tables;
    std::vector<std::uint32_t> tags;

    explicit Written(const FontFile& font) : file(FontWriter::write(font, QStringLiteral("Name")))
    {
        tables = FontReaders::sfntTables(file);
        for (int i = 0; i < file.u16(4); ++i)
            tags.push_back(file.u32(12 + 16 * i));
    }
    // The table must exist, as the lookup result is dereferenced unchecked. The reference points
    // into this object, so callers keep a named Written while they use it.
    const FontBytes& table(FontReaders::Table t) const { return *tables.find(t); }
    // Any table, also one the readers do not keep.
    FontBytes table(const char (&tag)[5]) const
    {
        // The index into tags is also the number of the directory record, which holds the offset
        // at byte 8 and the length at byte 12.
        for (int i = 0; i < int(tags.size()); ++i)
            if (tags[std::size_t(i)] == fontTag(tag))
                return file.slice(file.u32(12 + 16 * i + 8), file.u32(12 + 16 * i + 12));
        return {};
    }
};

// Adds up big-endian 32-bit words, wrapping on overflow. Bytes beyond the end count as zero, so a
// tail of 00 01 02 adds 0x00010200.
std::uint32_t checksum(const FontBytes& bytes)
{
    std::uint32_t sum = 0;
    for (std::int64_t i = 0; i < bytes.count(); i += 4)
        for (int k = 0; k < 4; ++k)
            sum += std::uint32_t(bytes.byteOrZero(i + k)) << (24 - 8 * k);
    return sum;
}

TEST(FontWriter, WritesTheMinimalTablesInTagOrder)
{
    FontFile kerned = smallModel();
    kerned.kerning = {{1, 1, -20}};
    const Written written(kerned);
    // Tags sort by byte value, which puts the capitals of OS/2 before the lower-case tags.
    const std::vector<std::uint32_t> expected = {fontTag("OS/2"), fontTag("cmap"), fontTag("glyf"), fontTag("head"),
                                                 fontTag("hhea"), fontTag("hmtx"), fontTag("kern"), fontTag("loca"),
                                                 fontTag("maxp"), fontTag("name"), fontTag("post")};
    EXPECT_EQ(written.tags, expected);
    // With eleven tables the largest power of two is 8, so the search fields are 16 * 8, 3 and 16
    // * (11 - 8).
    EXPECT_EQ(written.file.u16(6), 128);
    EXPECT_EQ(written.file.u16(8), 3);
    EXPECT_EQ(written.file.u16(10), 48);
    // An sfnt file sums to this constant once head holds the right checksum adjustment.
    EXPECT_EQ(checksum(written.file), 0xB1B0AFBAu);
    EXPECT_EQ(Written(smallModel()).tags.size(), 10u) << "no kern table without pairs";
    // Equal bytes from two calls mean that nothing variable, such as the current time, enters the
    // file.
    EXPECT_EQ(FontWriter::write(kerned, QStringLiteral("Name")), FontWriter::write(kerned, QStringLiteral("Name")));
}

// The heights differ from the writer's defaults of 500 and 700, so a dropped value cannot pass for
// a kept one. The glyphs match only if hmtx gives glyph 1 a bearing of 10, its leftmost x, because
// the reader moves glyf outlines onto their bearings.
TEST(FontWriter, ReadsBackAsTheSameModel)
{
    FontFile font = smallModel();
    font.kerning = {{1, 1, -20}};
    font.weight = 700;
    font.italic = true;
    font.xHeight = 480;
    font.capHeight = 690;
    font.underlinePosition = -120;
    font.underlineThickness = 60;
    font.lineGap = 30;
    FontBudget budget{0, 1'000'000};
    const FontFile read = FontFile::read(FontWriter::write(font, QStringLiteral("Name")), budget);
    EXPECT_EQ(read.glyphs, font.glyphs);
    EXPECT_EQ(read.advances, font.advances);
    EXPECT_EQ(read.characters, font.characters);
    EXPECT_EQ(read.kerning, font.kerning);
    EXPECT_EQ(read.weight, 700);
    EXPECT_TRUE(read.italic);
    EXPECT_EQ(read.xHeight, 480);
    EXPECT_EQ(read.capHeight, 690);
    EXPECT_EQ(read.underlinePosition, -120);
    EXPECT_EQ(read.lineGap, 30);
}

// Halves round away from zero and results stay within 16000 either way, so the delta between two
// points is at most 32000 and fits a signed 16-bit field. Infinities and NaN become 0 rather than
// a bound.
TEST(FontWriter, CoordinatesAreRoundedAndClamped)
{
    struct Case {
        double in;
        int out;
    };
    const std::vector<Case> cases = {{16000.5, 16000}, {-20000, -16000}, {2.5, 3}, {-2.5, -3}, {0.4, 0},
                                     {16001.7, 16000}, {-16000.5, -16000}, {20000, 16000},
                                     {std::numeric_limits<double>::infinity(), 0},
                                     {-std::numeric_limits<double>::infinity(), 0}, {std::nan(""), 0}};
    for (const Case& c : cases) {
        FontFile font;
        font.glyphs = {{{Point{c.in, 7, true}}}};
        const Written written(font);
        const FontBytes& glyf = written.table(FontReaders::Table::glyf);
        EXPECT_EQ(glyf.i16(2), c.out) << c.in;    // xMin
        EXPECT_EQ(glyf.i16(15), c.out) << c.in;   // the one x delta
        // The flag follows the 10-byte header, one end point and the instruction length. A bare 1
        // means that x is stored as a two-byte delta, even when it is 0.
        EXPECT_EQ(glyf.byte(14), 1) << "one on-curve flag";
    }
}

int contourCount(const FontFile::Outline& outline)
{
    FontFile font;
    font.glyphs = {outline};
    const Written written(font);
    // A glyph without points has no record, so there is no contour count to read and 0 stands for
    // it.
    return written.table(FontReaders::Table::glyf).count() ? written.table(FontReaders::Table::glyf).i16(0) : 0;
}

// A contour is kept whole or left out. The contour count is a signed 16-bit field, which stops at
// 32767, and point indices are unsigned 16-bit: 40000 + 20000 points fit, but another 10000 would
// not.
TEST(FontWriter, GlyphsKeepWholeContoursWithinTheLimits)
{
    auto contour = [](int points) { return FontFile::Contour(std::size_t(points), Point{1, 1, true}); };
    EXPECT_EQ(contourCount(FontFile::Outline(40000, contour(1))), 32767);
    EXPECT_EQ(contourCount({contour(40000), contour(20000), contour(10000)}), 2);
    EXPECT_EQ(contourCount({contour(70000)}), 0);
    EXPECT_EQ(contourCount({{}, {}, contour(1)}), 1) << "empty contours are dropped";
}

// The middle glyph has two contours without points and must be treated like one with no contours.
// Three glyphs need four loca entries, all 0 here, and the bounds in head and hhea fall back to 0.
TEST(FontWriter, GlyphsWithoutPointsWriteOnlyMetrics)
{
    FontFile font;
    font.glyphs = {{}, {{}, {}}, {}};
    font.advances = {300, 70000};
    const Written written(font);
    EXPECT_EQ(written.table(FontReaders::Table::glyf).count(), 0);
    const FontBytes& loca = written.table(FontReaders::Table::loca);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loca.u32(4 * i), 0u);
    const FontBytes& hmtx = written.table(FontReaders::Table::hmtx);
    EXPECT_EQ(hmtx.u16(0), 300);
    EXPECT_EQ(hmtx.u16(4), 65535) << "an advance is clamped";
    EXPECT_EQ(hmtx.u16(8), 0) << "a glyph beyond the advances";
    EXPECT_EQ(hmtx.i16(10), 0);
    const FontBytes& head = written.table(FontReaders::Table::head);
    for (int offset : {36, 38, 40, 42})
        EXPECT_EQ(head.i16(offset), 0);
    const FontBytes& hhea = written.table(FontReaders::Table::hhea);
    EXPECT_EQ(hhea.u16(10), 65535);
    for (int offset : {12, 14, 16})
        EXPECT_EQ(hhea.i16(offset), 0);
    // Each glyph gets a full metric, including the third, for which the model has no advance.
    EXPECT_EQ(hhea.u16(34), 3);
}

// A group goes on only while code and glyph both rise by one. Codes 65 to 90 on glyphs 1 to 26
// form the first; 92 skips a code and 93 skips glyph 28, so there are three.
TEST(FontWriter, CharacterGroupsFollowRunsOfCodesAndGlyphs)
{
    FontFile font;
    font.glyphs.resize(40);
    for (int c = 65; c <= 90; ++c)
        font.characters.push_back({char32_t(c), c - 64});
    font.characters.push_back({92, 27});   // a gap in the codes
    font.characters.push_back({93, 29});   // a gap in the glyphs
    const Written output(font);
    const FontBytes& cmap = output.table(FontReaders::Table::cmap);
    // Two encoding records of 8 bytes follow the 4-byte header, which puts the format 12 subtable
    // at byte 20, with its group count at 12 and its first group at 16.
    EXPECT_EQ(cmap.u16(4), 0);
    EXPECT_EQ(cmap.u16(6), 4);
    EXPECT_EQ(cmap.u16(12), 3);
    EXPECT_EQ(cmap.u16(14), 10);
    EXPECT_EQ(cmap.u32(20 + 12), 3u);
    EXPECT_EQ(cmap.u32(20 + 16), 65u);
    EXPECT_EQ(cmap.u32(20 + 20), 90u);
    EXPECT_EQ(cmap.u32(20 + 24), 1u);
}

// The 125 * 200 = 25000 pairs are split into 10000, 10000 and 5000. A pair takes 6 bytes, so a
// full subtable is 60014 bytes long and its length still fits in 16 bits.
TEST(FontWriter, KerningIsCutIntoSubtablesAndClamped)
{
    FontFile font;
    font.glyphs.resize(300);
    for (int left = 0; left < 125; ++left)
        for (int right = 0; right < 200; ++right)
            font.kerning.push_back({left, right, left == 0 && right == 0 ? 40000 : left == 0 && right == 1 ? -40000 : -1});
    const Written output(font);
    const FontBytes& kern = output.table(FontReaders::Table::kern);
    EXPECT_EQ(kern.u16(2), 3);
    EXPECT_EQ(kern.u16(4 + 6), 10000);
    EXPECT_EQ(kern.u16(4 + 8), 6 * 8192);
    EXPECT_EQ(kern.u16(4 + 10), 13);
    EXPECT_EQ(kern.u16(4 + 12), 6 * (10000 - 8192));
    // Pairs start 14 bytes into the subtable with the value last, so the first two values lie at 4
    // and 10 from there.
    EXPECT_EQ(kern.i16(4 + 14 + 4), 32767);
    EXPECT_EQ(kern.i16(4 + 14 + 10), -32768);
    // Skips the 4-byte table header and two full subtables, reaching byte 120032.
    const std::int64_t third = 4 + 2 * (14 + 6 * 10000);
    EXPECT_EQ(kern.u16(third + 6), 5000);
}

TEST(FontWriter, StyleBitsAndDefaultHeights)
{
    struct Case {
        int weight;
        bool italic;
        int macStyle, fsSelection;
    };
    // Weight 600 already counts as bold. In fsSelection, 0x80 is set throughout, 0x20 marks bold,
    // 0x40 regular and 0x01 italic, so bold italic gives 0xA1.
    for (const Case c : {Case{600, false, 1, 0xA0}, Case{400, false, 0, 0xC0}, Case{700, true, 3, 0xA1}}) {
        FontFile font = smallModel();
        font.weight = c.weight;
        font.italic = c.italic;
        const Written written(font);
        EXPECT_EQ(written.table(FontReaders::Table::head).u16(44), c.macStyle) << c.weight;
        EXPECT_EQ(written.table(FontReaders::Table::os2).u16(62), c.fsSelection) << c.weight;
    }
    const Written output(smallModel());
    const FontBytes& os2 = output.table(FontReaders::Table::os2);
    EXPECT_EQ(os2.count(), 96);
    EXPECT_EQ(os2.i16(86), 500);
    EXPECT_EQ(os2.i16(88), 700);
    // The first character code comes from the mappings, and 'A' is the only one here.
    EXPECT_EQ(os2.u16(64), 'A');
}

TEST(FontWriter, NamesTheFontAsAsked)
{
    const FontBytes name = Written(smallModel()).table("name");
    EXPECT_EQ(name.u16(2), 4);
    const int nameIds[] = {1, 2, 4, 6};
    for (int i = 0; i < 4; ++i) {
        const int record = 6 + 12 * i;
        EXPECT_EQ(name.u16(record + 6), nameIds[i]);
        const int length = name.u16(record + 8);
        // The strings start after the 6-byte header and four 12-byte records, at 6 + 48 = 54.
        // Lengths count bytes, two for each UTF-16 unit.
        const int offset = 54 + name.u16(record + 10);
        QString text;
        for (int k = 0; k < length; k += 2)
            text += QChar(name.u16(offset + k));
        // Name ID 2 is the style name, which stays "Regular"; the other three carry the requested
        // name.
        EXPECT_EQ(text, i == 1 ? QStringLiteral("Regular") : QStringLiteral("Name"));
    }
}

}  // namespace
