// Fonts found through fontconfig and lines shaped by HarfBuzz, against the
// pinned DejaVu faces of the tests.

#include "base/shaping/ShapedLine.h"
#include "base/shaping/SystemFonts.h"

#include <gtest/gtest.h>

using namespace verrin;

TEST(SystemFonts, GenericFamiliesAlwaysAnswerAndOthersOnlyWhenFound)
{
    using SystemFonts::Slant;
    using SystemFonts::Weight;
    struct Case {
        const char* family;
        bool found;
    };
    for (const Case& c : {Case{"sans-serif", true}, Case{"serif", true}, Case{"monospace", true}, Case{"cursive", true},
                          Case{"DejaVu Serif", true}, Case{"No Such Family Anywhere", false}}) {
        const auto face = SystemFonts::family(QString::fromLatin1(c.family), Weight::regular, Slant::upright);
        EXPECT_EQ(bool(face), c.found) << c.family;
    }
    const auto serif = SystemFonts::family(QStringLiteral("serif"), Weight::regular, Slant::upright);
    const auto bold = SystemFonts::family(QStringLiteral("serif"), Weight::bold, Slant::upright);
    ASSERT_TRUE(serif && bold);
    EXPECT_NE(serif, bold);
    // One face per file, shared.
    EXPECT_EQ(serif, SystemFonts::family(QStringLiteral("DejaVu Serif"), Weight::regular, Slant::upright));
    EXPECT_TRUE(SystemFonts::isGeneric(QStringLiteral("monospace")));
    EXPECT_FALSE(SystemFonts::isGeneric(QStringLiteral("dejavu sans")));
}

TEST(ShapedLine, PlacesGlyphsInVisualOrderWithTheirAdvances)
{
    const auto face =
        SystemFonts::family(QStringLiteral("sans-serif"), SystemFonts::Weight::regular, SystemFonts::Slant::upright);
    ASSERT_TRUE(face);
    const QString latin = QStringLiteral("Hello");
    const ShapedLine line = shapeLine({latin, face, 20, {}, {}});
    ASSERT_EQ(line.glyphs.size(), 5u);
    double x = 0;
    for (const ShapedGlyph& glyph : line.glyphs) {
        EXPECT_NEAR(glyph.x, x, 1e-6);
        EXPECT_GT(glyph.advance, 0);
        x += glyph.advance;
    }
    EXPECT_NEAR(line.width, x, 1e-6);
    EXPECT_NEAR(line.ascent, face->ascent() * 20, 1e-6);
    EXPECT_FALSE(line.glyphOutline(line.glyphs.front()).isEmpty());

    // Spacing after each unit widens the line by its sum.
    const std::vector<double> spacing(5, 2.0);
    EXPECT_NEAR(shapeLine({latin, face, 20, spacing, {}}).width, line.width + 10, 1e-6);

    // Hebrew in a Latin line: its letters come right to left, so their
    // clusters fall while x grows.
    const QString mixed = QStringLiteral("ab \u05E9\u05DC\u05D5\u05DD");
    const ShapedLine bidi = shapeLine({mixed, face, 20, {}, {}});
    ASSERT_EQ(bidi.glyphs.size(), 7u);
    EXPECT_LT(bidi.glyphs[0].cluster, bidi.glyphs[1].cluster);
    EXPECT_GT(bidi.glyphs[3].cluster, bidi.glyphs[6].cluster);
}

TEST(ShapedLine, TakesAFallbackFaceForWhatTheFaceLacks)
{
    const auto mono =
        SystemFonts::family(QStringLiteral("monospace"), SystemFonts::Weight::regular, SystemFonts::Slant::upright);
    ASSERT_TRUE(mono);
    // The digraph Ǆ is in DejaVu Sans but not in its monospaced face.
    const char32_t digraph = 0x01C4;
    ASSERT_FALSE(mono->hasGlyph(digraph));
    const auto covering = SystemFonts::covering(digraph, SystemFonts::Weight::regular, SystemFonts::Slant::upright);
    ASSERT_TRUE(covering);
    EXPECT_TRUE(covering->hasGlyph(digraph));
    const QString text = QStringLiteral("a\u01C4");
    const ShapedLine line = shapeLine({text, mono, 12, {}, [](char32_t c) {
                                           return SystemFonts::covering(c, SystemFonts::Weight::regular,
                                                                        SystemFonts::Slant::upright);
                                       }});
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_EQ(line.glyphs[0].face, 0);
    EXPECT_EQ(line.faces[size_t(line.glyphs[1].face)], covering);
    EXPECT_NE(line.glyphs[1].id, 0u);
}
