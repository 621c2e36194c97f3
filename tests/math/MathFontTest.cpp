#include "math/MathFont.h"

#include <QFile>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace verrin::math;

namespace {

// Glyph ids and values of the shipped STIX Two Math 2.12, read independently
// with a font tool.
constexpr GlyphID parenLeft = 1064;
constexpr GlyphID integral = 1698;
constexpr GlyphID overBrace = 2105;
constexpr GlyphID digitZero = 1137;
constexpr GlyphID dollar = 1124;

const MathFont& font()
{
    const MathFont* shared = MathFont::shared();
    if (!shared)
        throw std::runtime_error("the math font did not load");
    return *shared;
}

// Bytes of a MATH table, written big-endian as the test lists them.
QByteArray table(std::initializer_list<int> words)
{
    QByteArray bytes;
    for (int word : words) {
        bytes.append(char((word >> 8) & 0xff));
        bytes.append(char(word & 0xff));
    }
    return bytes;
}

}  // namespace

TEST(MathFont, ReadsTheShippedFontsConstantsAndGlyphTables)
{
    EXPECT_EQ(font().unitsPerEm(), 1000);
    EXPECT_EQ(font().constant(MathFont::scriptPercentScaleDown), 70);
    EXPECT_EQ(font().constant(MathFont::scriptScriptPercentScaleDown), 55);
    EXPECT_EQ(font().constant(MathFont::delimitedSubFormulaMinHeight), 1325);
    EXPECT_EQ(font().constant(MathFont::displayOperatorMinHeight), 1800);
    EXPECT_EQ(font().constant(MathFont::axisHeight), 258);
    EXPECT_EQ(font().constant(MathFont::superscriptShiftUp), 360);
    EXPECT_EQ(font().constant(MathFont::fractionRuleThickness), 68);
    EXPECT_EQ(font().constant(MathFont::radicalDegreeBottomRaisePercent), 55);
    EXPECT_EQ(font().minConnectorOverlap(), 100);

    EXPECT_EQ(font().italicCorrection(integral), 230);
    EXPECT_EQ(font().italicCorrection(parenLeft), 0);
    EXPECT_EQ(font().topAccentAttachment(*font().glyph(u"x")), 250);
    EXPECT_FALSE(font().topAccentAttachment(parenLeft));
}

TEST(MathFont, ReadsVariantsAndAssembliesInBothDirections)
{
    const MathFont::Construction* paren = font().construction(parenLeft, MathFont::Direction::vertical);
    ASSERT_TRUE(paren);
    ASSERT_EQ(paren->variants.size(), 13u);
    EXPECT_EQ(paren->variants[0], std::make_pair(parenLeft, 933.0));
    EXPECT_EQ(paren->variants[7], std::make_pair(GlyphID(1307), 2625.0));
    EXPECT_EQ(paren->variants[12], std::make_pair(GlyphID(1312), 3821.0));
    const std::vector<MathFont::Part> parts{{4862, 0, 250, 1273, false}, {4861, 1000, 1000, 1252, true},
                                            {4860, 250, 0, 1273, false}};
    EXPECT_EQ(paren->parts, parts);
    EXPECT_FALSE(font().construction(parenLeft, MathFont::Direction::horizontal));

    const MathFont::Construction* brace = font().construction(overBrace, MathFont::Direction::horizontal);
    ASSERT_TRUE(brace);
    EXPECT_EQ(brace->variants.size(), 6u);
    EXPECT_EQ(brace->parts.size(), 5u);
    EXPECT_TRUE(brace->parts[1].isExtender);
}

TEST(MathFont, FindsGlyphsOfOneCharacterOnly)
{
    EXPECT_EQ(font().glyph(u"("), parenLeft);
    EXPECT_EQ(font().glyph(u"∫"), integral);
    EXPECT_TRUE(font().glyph(u"𝑥"));  // a surrogate pair
    EXPECT_FALSE(font().glyph(u""));
    EXPECT_FALSE(font().glyph(u"abc"));
    EXPECT_FALSE(font().glyph(u"ab"));
    EXPECT_FALSE(font().glyph(u"中"));
}

TEST(MathFont, ScriptAlternatesByLevelFromTheCache)
{
    EXPECT_EQ(font().scriptGlyph(digitZero, 1), 4273);
    EXPECT_EQ(font().scriptGlyph(digitZero, 1), 4273);  // from the cache
    EXPECT_EQ(font().scriptGlyph(digitZero, 0), 4273);
    EXPECT_EQ(font().scriptGlyph(digitZero, 2), 4522);
    EXPECT_EQ(font().scriptGlyph(digitZero, 3), 4522);
    EXPECT_EQ(font().scriptGlyph(dollar, 1), dollar);  // it has no alternates
    EXPECT_EQ(font().scriptGlyph(dollar, 2), dollar);
}

TEST(MathFont, DrawsOutlinesAndMeasuresGlyphs)
{
    const GlyphID x = *font().glyph(u"x");
    EXPECT_GT(font().advance(x), 300);
    const QRectF bounds = font().bounds(x);
    EXPECT_NEAR(bounds.y(), 0, 20);              // sits on the baseline
    EXPECT_GT(bounds.y() + bounds.height(), 300);  // x-height above it
    const QPainterPath outline = font().outline(x, 10);
    EXPECT_FALSE(outline.isEmpty());
    EXPECT_NEAR(outline.boundingRect().bottom(), -bounds.y() / 100, 0.05);
    EXPECT_NEAR(outline.boundingRect().top(), -(bounds.y() + bounds.height()) / 100, 0.05);
}

TEST(MathFont, FontsWithoutAMathTableAreRefused)
{
    QFile text(QStringLiteral(":/fonts/STIXTwoText-Regular.otf"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_FALSE(MathFont::fromData(text.readAll()));
    EXPECT_FALSE(MathFont::fromData(QByteArray("not a font at all")));
    EXPECT_FALSE(MathFont::fromData(QByteArray()));
}

TEST(MathTables, ShortAndDamagedTablesReadAsZerosAndEmptyMaps)
{
    // Shorter than the header: nothing at all.
    const MathTables tiny = readMathTables(table({0x0001, 0x0000, 0x000a}));
    EXPECT_EQ(tiny.constants.size(), 56u);
    EXPECT_TRUE(tiny.italics.empty());
    EXPECT_TRUE(tiny.vertical.empty());
    EXPECT_EQ(tiny.minConnectorOverlap, 0);

    // Constants at 10 that end after four entries; no glyph info, no variants.
    const MathTables constants = readMathTables(table({0x0001, 0x0000, 10, 0, 0, 70, 55, 1300, 1800}));
    EXPECT_EQ(constants.constants[0], 70);
    EXPECT_EQ(constants.constants[3], 1800);
    EXPECT_EQ(constants.constants[5], 0);
    EXPECT_EQ(constants.constants[55], 0);

    // Italics whose coverage lists three glyphs but whose count says two, and
    // a format 2 coverage of a reversed range beside a sound one.
    const MathTables italics = readMathTables(table({
        0x0001, 0x0000, 0, 10, 0,          // header: glyph info at 10
        4, 0,                              // glyph info: italics at 10 + 4, no accents
        12, 2, 50, 0, 60, 0,               // italics: coverage at 14 + 12, two records
        1, 3, 7, 8, 9,                     // coverage format 1: glyphs 7, 8, 9
    }));
    EXPECT_EQ(italics.italics, (std::unordered_map<GlyphID, double>{{7, 50}, {8, 60}}));

    const MathTables ranges = readMathTables(table({
        0x0001, 0x0000, 0, 10, 0,
        4, 0,
        16, 3, 1, 0, 2, 0, 3, 0,           // italics: coverage at 14 + 16, three records
        2, 2, 9, 5, 0, 20, 21, 0,          // format 2: 9..5 (nothing), 20..21
    }));
    EXPECT_EQ(ranges.italics, (std::unordered_map<GlyphID, double>{{20, 1}, {21, 2}}));
}
