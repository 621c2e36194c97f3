// The CFF outline reader: INDEX and DICT structures, scaling, CID-keyed
// fonts and which failures cost a glyph or the font.

#include "fonts/FontReaders_p.h"
#include "tests/fonts/CffBuilder.h"
#include "tests/fonts/FontBuilder.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using Point = FontFile::Point;

namespace {

// Moves to (0, 0), then draws two lines with one operator, by (100, 0) and by (0, 100), and ends
// the glyph. The corners are (0, 0), (100, 0) and (100, 100).
const QByteArray triangle = Charstring().nums({0, 0}).op(21).nums({100, 0, 0, 100}).op(5).op(14);

// Each call starts with a fresh budget, so `limit` covers the reading of one whole table.
std::vector<FontFile::Outline> outlines(const QByteArray& table, int glyphCount, int unitsPerEm = 1000,
                                        std::int64_t limit = 1'000'000)
{
    FontBudget budget{0, limit};
    return FontReaders::cffOutlines(FontBytes(table), glyphCount, unitsPerEm, budget);
}

// After the prefix 30 each half byte is one character: 0x2A, 0x5F reads as 2, point, 5, end.
QByteArray real(std::initializer_list<int> bytes)
{
    return Charstring().raw({30}).raw(bytes);
}

TEST(CffDict, ReadsNumbersAndOperators)
{
    FontBudget budget{0, 1'000'000};
    QByteArray dict = real({0x2A, 0x5F});           // 2.5
    dict += Charstring().raw({28, 0xFF, 0x38});       // -200
    dict += Charstring().raw({247, 0, 251, 0, 139});  // 108, -108, 0
    dict += Charstring().raw({12, 7});
    dict += real({0x1C, 0x3F});                       // 1E-3
    dict += Charstring().raw({17});
    const FontReaders::CffDict read = FontReaders::cffDict(FontBytes(dict), budget);
    // A two-byte operator is filed under 12 * 100 + its second byte, here 1207. An operator takes
    // all the operands before it, so 17 below sees just the one number that follows the first
    // operator.
    EXPECT_EQ(read.at(1207), (std::vector<double>{2.5, -200, 108, -108, 0}));
    EXPECT_EQ(read.at(17), (std::vector<double>{0.001}));
    // Reading a DICT costs one unit per byte.
    EXPECT_EQ(budget.spent, dict.size());
}

TEST(CffDict, RealNumbersEndWithinThirtyTwoBytes)
{
    FontBudget budget{0, 1'000'000};
    // 32 bytes of the digit 1 without an end: read as 64 ones, then the
    // next byte is an operand of its own.
    QByteArray dict = Charstring().raw({30});
    dict.append(QByteArray(32, char(0x11)));
    dict += Charstring().raw({139, 17});
    const std::vector<double> operands = FontReaders::cffDict(FontBytes(dict), budget).at(17);
    ASSERT_EQ(operands.size(), 2u);
    // 64 ones make an integer of 64 digits, about 1.11 * 10^63.
    EXPECT_DOUBLE_EQ(operands[0], 1.1111111111111111e63);
    // 139 encodes 0. It would be missing if the unfinished number had run on past its 32 bytes.
    EXPECT_EQ(operands[1], 0);
    EXPECT_EQ(FontReaders::parsedNumber("-"), 0) << "text that does not parse gives 0";
}

TEST(CffDict, Refusals)
{
    struct Case {
        const char* what;
        QByteArray dict;
        FontFailure::Kind kind;
    };
    // A DICT may hold 48 operands before an operator, so 49 is the first count refused.
    Charstring many;
    for (int i = 0; i < 49; ++i)
        many.num(1);
    // The last case is 64 * 1024 + 1 bytes of operands without an operator. It also breaks the
    // operand rule, so the expected `tooLarge` shows that the length is judged first.
    const std::vector<Case> cases = {
        {"reserved nibble", real({0x1D, 0xFF}), malformed},
        {"a real cut short", real({0x12}), malformed},
        {"reserved byte 22", Charstring().raw({22}), malformed},
        {"reserved byte 255", Charstring().raw({255}), malformed},
        {"an escape cut short", Charstring().raw({12}), malformed},
        {"49 operands", many.op(17), malformed},
        {"over 64 KiB", QByteArray(65537, char(139)), tooLarge},
    };
    for (const Case& c : cases) {
        FontBudget budget{0, 1'000'000};
        EXPECT_EQ(failureOf([&] { FontReaders::cffDict(FontBytes(c.dict), budget); }), c.kind) << c.what;
    }
}

TEST(CffIndex, EntriesAndBadOffsets)
{
    const QByteArray table = cffIndex({"ab", "", "cde"});
    const FontReaders::CffIndex index = FontReaders::cffIndex(FontBytes(table), 0);
    ASSERT_EQ(index.entries.size(), 3u);
    EXPECT_EQ(index.entries[2].count(), 3);
    // 2 bytes of count, 1 of offset size, 4 * 4 of offsets and 5 of data make 24, where the next
    // structure would begin.
    EXPECT_EQ(index.end, table.size());
    EXPECT_EQ(FontReaders::cffIndex(FontBytes(QByteArray(2, '\0')), 0).end, 2);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case is meant to fail for its named reason alone. With an offset size of 5, for
    // example, one entry would need two offsets, and the ten zeros supply those bytes, so the
    // table is not simply too short.
    const std::vector<Case> cases = {
        {"offSize 0", Bytes().u16(1).u8(0).u8(1).u8(1)},
        {"offSize 5", Bytes().u16(1).u8(5).zeros(10)},
        {"first offset not 1", Bytes().u16(1).u8(1).u8(0).u8(1)},
        {"decreasing offsets", Bytes().u16(2).u8(1).u8(1).u8(3).u8(2).zeros(4)},
        {"entry outside the table", Bytes().u16(1).u8(1).u8(1).u8(200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { FontReaders::cffIndex(FontBytes(c.bytes), 0); }), malformed) << c.what;
}

TEST(CffOutlines, DrawsEachGlyphAndLeavesMissingOnesEmpty)
{
    const auto read = outlines(cffTable({{triangle, triangle}}), 3);
    ASSERT_EQ(read.size(), 3u);
    // The contour is closed implicitly: the start point is not repeated at the end.
    EXPECT_EQ(read[1], (FontFile::Outline{{Point{0, 0}, Point{100, 0}, Point{100, 100}}}));
    EXPECT_TRUE(read[2].empty()) << "beyond the CharStrings count";
}

QByteArray matrix(std::initializer_list<QByteArray> values)
{
    QByteArray dict;
    for (const QByteArray& value : values)
        dict += value;
    return dict + Charstring().raw({12, 7});
}

TEST(CffOutlines, TheFontMatrixScalesIntoDesignUnits)
{
    const QByteArray zero = Charstring().num(0);
    const QByteArray thousandth = real({0x1C, 0x3F});  // 1E-3
    const QByteArray standard = matrix({thousandth, zero, zero, thousandth, zero, zero});
    // The indices are glyph, contour, point. The scale is the matrix value times the units per em:
    // 0.001 * 1000 = 1 leaves 100 as it is, and 0.001 * 2048 = 2.048 turns it into 204.8 on the
    // next line.
    EXPECT_EQ(outlines(cffTable({{triangle}, {}, {}, standard}), 1)[0][0][1], (Point{100, 0}));
    EXPECT_EQ(outlines(cffTable({{triangle}, {}, {}, standard}), 1, 2048)[0][0][1], (Point{204.8, 0}));
    EXPECT_EQ(outlines(cffTable({{triangle}}), 1, 2048)[0][0][1], (Point{100, 0})) << "no FontMatrix, no scale";
    const QByteArray tiny = real({0x5C, 0x6F});  // 5E-6, a scale of 0.005
    const QByteArray huge = real({0xA1, 0x5F});  // .15, a scale of 150
    // Scales this far from 1 are refused for the whole font, not glyph by glyph.
    for (const QByteArray& a : {tiny, huge})
        EXPECT_EQ(failureOf([&] { outlines(cffTable({{triangle}, {}, {}, matrix({a, zero, zero, a, zero, zero})}), 1); }), malformed);
}

TEST(CffOutlines, ABrokenCharstringCostsOnlyItsGlyph)
{
    // With so few subroutines the number in a call is the index minus 107. Subroutine k therefore
    // calls k + 1 through k + 1 - 107, and the twelfth just returns.
    std::vector<QByteArray> locals;
    for (int k = 0; k < 11; ++k)
        locals.push_back(Charstring().num(k + 1 - 107).op(10).op(11));
    locals.push_back(Charstring().op(11));
    // -107 calls subroutine 0, which starts a chain twelve calls deep. Type 2 charstrings allow
    // ten.
    const QByteArray tooDeep = Charstring().num(-107).op(10).op(14);
    const QByteArray arithmetic = Charstring().nums({1, 2}).op(12, 10).op(14);
    // The sound glyph sits between the two broken ones, so it also shows that reading goes on
    // after a failure.
    const auto read = outlines(cffTable({{tooDeep, triangle, arithmetic}, {}, locals}), 3);
    EXPECT_TRUE(read[0].empty());
    EXPECT_EQ(read[1].size(), 1u);
    EXPECT_TRUE(read[2].empty());
}

TEST(CffOutlines, ABudgetExhaustedInsideACharstringFailsTheFont)
{
    Charstring loop;  // a thousand lines
    loop.nums({0, 0}).op(21);
    for (int i = 0; i < 1000; ++i)
        loop.nums({1, 1}).op(5);
    const QByteArray table = cffTable({{triangle, loop.op(14)}});
    EXPECT_NO_THROW(outlines(table, 2, 1000, 100'000));
    // The same table passes with the larger budget, so the limit alone makes the difference.
    // Unlike a broken charstring, running out must not be absorbed as one empty glyph, or a costly
    // font could go on to spend more on the next.
    EXPECT_EQ(failureOf([&] { outlines(table, 2, 1000, 5000); }), tooLarge);
}

TEST(CffOutlines, CharstringTypeOtherThanTwoIsUnsupported)
{
    EXPECT_EQ(failureOf([&] { outlines(cffTable({{triangle}, {}, {}, Charstring().num(1).op(12, 6)}), 1); }), unsupported);
    // The text ends at its zero byte, so the array holds a single byte.
    EXPECT_EQ(failureOf([&] { outlines(QByteArray("\1\0"), 1); }), malformed) << "shorter than the header";
}

// A CID-keyed font: its FDArray holds `fontDicts` empty dictionaries and
// its FDSelect (appended after the table) is `select`.
QByteArray cidFont(int fontDicts, const QByteArray& select, std::vector<QByteArray> glyphs)
{
    // The Top DICT names offsets into the part appended after the table,
    // which starts where the table built without them ends. Five-byte
    // integers keep the Top DICT's size fixed, so build twice.
    auto build = [&](int fdArrayAt, int fdSelectAt) {
        // Operators 12 36 and 12 37 name the FDArray and the FDSelect. The entry is 14 bytes long
        // for any pair of offsets, which is what lets the first build measure the second.
        const QByteArray extra = dictInt(fdArrayAt) + Charstring().raw({12, 36}) + dictInt(fdSelectAt) + Charstring().raw({12, 37});
        return cffTable({glyphs, {}, {}, extra});
    };
    const int base = int(build(0, 0).size());
    const QByteArray fdArray = cffIndex(std::vector<QByteArray>(std::size_t(fontDicts), QByteArray()));
    // The dictionaries start right at the end of the table and the selector follows them, so the
    // order of this sum must match the two offsets.
    return build(base, base + int(fdArray.size())) + fdArray + select;
}

TEST(CffOutlines, CidKeyedFontsSelectAFontDictionaryPerGlyph)
{
    // Format 3: glyphs 0...1 on dictionary 0, glyph 2 on dictionary 5 (missing), sentinel 3.
    const QByteArray ranges = Bytes().u8(3).u16(2).u16(0).u8(0).u16(2).u8(5).u16(3);
    const auto read = outlines(cidFont(1, ranges, {triangle, triangle, triangle}), 3);
    EXPECT_EQ(read[1].size(), 1u);
    EXPECT_TRUE(read[2].empty()) << "a glyph whose dictionary does not exist";
    // Format 0 lists one dictionary byte per glyph. Glyph 2 now points at dictionary 0 and is
    // drawn, so it was the selector that emptied it above.
    const QByteArray perGlyph = Bytes().u8(0).bytes({0, 0, 0});
    EXPECT_EQ(outlines(cidFont(1, perGlyph, {triangle, triangle, triangle}), 3)[2].size(), 1u);

    struct Case {
        const char* what;
        QByteArray font;
        FontFailure::Kind kind;
    };
    // A selector names a dictionary with one byte, so 256 is the most it can reach and 257 is
    // refused. The out-of-order ranges begin at glyph 2 and then 1. The short format 0 has one
    // byte for three glyphs.
    const std::vector<Case> cases = {
        {"257 font dictionaries", cidFont(257, perGlyph, {triangle}), tooLarge},
        {"FDSelect format 1", cidFont(1, Bytes().u8(1).zeros(4), {triangle}), unsupported},
        {"ranges out of order", cidFont(1, Bytes().u8(3).u16(2).u16(2).u8(0).u16(1).u8(0).u16(3), {triangle}), malformed},
        {"format 0 cut short", cidFont(1, Bytes().u8(0).u8(0), {triangle, triangle, triangle}), malformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { outlines(c.font, 3); }), c.kind) << c.what;
}

}  // namespace
