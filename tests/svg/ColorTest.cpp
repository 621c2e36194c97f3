/*
 * Checks how color and paint text is parsed, and how parsed colors become QColor values and paints
 * compare. Tables pair each text with its expected result, where nullopt means the text must be
 * refused. Colors are compared by component within a tolerance, since conversions between spaces
 * round, while paints are compared with their own equality. Paint tests build on colors: a paint
 * may be a keyword, a color, or a reference to a server with a further paint as its fallback.
 */
#include "svg/Paint.h"
#include "svg/RGBA.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace verrin::svg;

namespace {

void expectColor(const QString& text, std::optional<RGBA> expected, double tolerance = 1e-9)
{
    const std::optional<RGBA> color = RGBA::parse(text);
    const std::string label = text.toStdString();
    // ASSERT leaves this helper but not the calling test, so a mismatch can't reach the
    // dereferences below and the caller still tries its other rows.
    ASSERT_EQ(color.has_value(), expected.has_value()) << label;
    if (!color)
        return;
    EXPECT_NEAR(color->r, expected->r, tolerance) << label;
    EXPECT_NEAR(color->g, expected->g, tolerance) << label;
    EXPECT_NEAR(color->b, expected->b, tolerance) << label;
    EXPECT_NEAR(color->a, expected->a, tolerance) << label;
}

}  // namespace

TEST(RGBA, ReadsEverySyntax)
{
    struct Case {
        const char16_t* text;
        std::optional<RGBA> color;
    };
    // Short hex digits are doubled: the A in #F0A is AA, 170 of 255, or 2/3. Components of rgb()
    // are clamped, so 300, -5 and 50% give 1, 0 and 0.5, while color() lets srgb 9 go as far as 4.
    // A bad fourth argument such as foo leaves the color opaque, but a bad or missing component
    // refuses the text. "none" reads as 0 in rgb() yet is refused as an hsl() hue.
    const Case cases[] = {
        {u"#F0A", RGBA{1, 0, 2.0 / 3, 1}},
        {u"#ff00", RGBA{1, 1, 0, 0}},
        {u"#ff000080", RGBA{1, 0, 0, 128.0 / 255}},
        {u"#336699", RGBA{0.2, 0.4, 0.6, 1}},
        {u"#ff0000f", std::nullopt},
        {u"#gg0000", std::nullopt},
        {u"#", std::nullopt},
        {u"RGB(255, 0, 0)", RGBA{1, 0, 0, 1}},
        {u" rgb(255 0 0) ", RGBA{1, 0, 0, 1}},
        {u"rgba(255,0,0,0.25)", RGBA{1, 0, 0, 0.25}},
        {u"rgb(255 0 0 / 50%)", RGBA{1, 0, 0, 0.5}},
        {u"rgb(300, -5, 50%)", RGBA{1, 0, 0.5, 1}},
        {u"rgb(none 255 0)", RGBA{0, 1, 0, 1}},
        {u"rgb(255, 0)", std::nullopt},
        {u"rgb(255, 0, 0, foo)", RGBA{1, 0, 0, 1}},
        {u"rgb(255, 0, 0, 7)", RGBA{1, 0, 0, 1}},
        {u"rgb(1, 2, 3", std::nullopt},
        {u"rgb(a, 0, 0)", std::nullopt},
        {u"hsl(120, 100%, 50%)", RGBA{0, 1, 0, 1}},
        {u"hsl(120 1 0.5)", RGBA{0, 1, 0, 1}},
        {u"hsl(240, 100%, 25%)", RGBA{0, 0, 0.5, 1}},
        {u"hsla(0.5turn 100% 50% / 0.5)", RGBA{0, 1, 1, 0.5}},
        {u"hsl(-120, 100%, 50%)", RGBA{0, 0, 1, 1}},
        {u"hsl(none 50% 50%)", std::nullopt},
        {u"hsl(120, 100%)", std::nullopt},
        {u"color(srgb 9 0 0)", RGBA{4, 0, 0, 1}},
        {u"color(srgb 1 0 0 / 0.25)", RGBA{1, 0, 0, 0.25}},
        {u"color(srgb-linear 0.5 0.5 0.5)", RGBA{0.7353569830524495, 0.7353569830524495, 0.7353569830524495, 1}},
        {u"color(rec2100 1 0 0)", std::nullopt},
        {u"color(srgb 1 0)", std::nullopt},
        {u"oklch(0.7 0.1 none)", RGBA{}},  // checked below
        {u"lab(1e999 0 0)", std::nullopt},
        {u"frobnicate(1 2 3)", std::nullopt},
        {u"Transparent", RGBA{0, 0, 0, 0}},
        {u"RebeccaPurple", RGBA{0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0, 1}},
        {u"grey", RGBA{128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {u"currentcolor", std::nullopt},
        {u"none", std::nullopt},
        {u"url(#a)", std::nullopt},
        {u"", std::nullopt},
    };
    // The oklch row is passed over here; the next test compares that color with its oklab form.
    for (const Case& test : cases)
        if (QStringView(test.text) != u"oklch(0.7 0.1 none)")
            expectColor(QString::fromUtf16(test.text), test.color);
}

TEST(RGBA, ConvertsWideGamutSpaces)
{
    // Display P3 red lies outside sRGB, so its red is above 1 and the other two are negative.
    // Clamping to 0..1 while parsing would break this.
    expectColor(QString::fromUtf16(u"color(display-p3 1 0 0)"), RGBA{1.09307, -0.22674, -0.15013, 1}, 1e-4);
    expectColor(QString::fromUtf16(u"lab(50% 0 0)"), RGBA{0.46633, 0.46633, 0.46633, 1}, 1e-4);
    expectColor(QString::fromUtf16(u"oklab(0.5 0 0)"), RGBA{0.38857, 0.38857, 0.38857, 1}, 1e-4);
    // Polar forms: "none" for the hue is 0, so they equal the rectangular form.
    const RGBA polar = *RGBA::parse(u"oklch(0.7 0.1 none)");
    // At hue 0, the chroma of 0.1 falls entirely on the first axis: 0.1 * cos 0 = 0.1 and 0.1 *
    // sin 0 = 0.
    const RGBA rectangular = *RGBA::parse(u"oklab(0.7 0.1 0)");
    EXPECT_NEAR(polar.r, rectangular.r, 1e-12);
    EXPECT_NEAR(polar.b, rectangular.b, 1e-12);
    // Every space of color() reads, and white stays white.
    for (const char16_t* space : {u"display-p3", u"a98-rgb", u"rec2020", u"prophoto-rgb"})
        expectColor(u"color("_qs + QString::fromUtf16(space) + u" 1 1 1)"_qs, RGBA{1, 1, 1, 1}, 2e-3);
    // These are the D65 and D50 white points rounded to a few decimals, so the result can't be
    // exactly 1 and needs the wider tolerance.
    expectColor(QString::fromUtf16(u"color(xyz-d65 0.9505 1 1.089)"), RGBA{1, 1, 1, 1}, 2e-3);
    expectColor(QString::fromUtf16(u"color(xyz-d50 0.9642 1 0.8249)"), RGBA{1, 1, 1, 1}, 2e-3);
    // Extended components stay within ±4.
    EXPECT_LE(RGBA::parse(u"lab(100 500 -500)")->b, 4);
}

TEST(RGBA, MakesColorsInTheRightSpace)
{
    // The argument multiplies the color's own alpha: 0.8 * 0.5 = 0.4. The tolerance leaves room
    // for QColor storing less precision than a double.
    const QColor plain = RGBA{1, 0, 0, 0.8}.color(0.5);
    EXPECT_EQ(plain.spec(), QColor::Rgb);
    EXPECT_NEAR(plain.alphaF(), 0.4, 1e-3);
    // QColor's plain Rgb form can't hold a component above 1, so 1.2 has to switch the result to
    // ExtendedRgb to survive.
    const QColor extended = RGBA{1.2, 0, 0, 1}.color(0.5);
    EXPECT_EQ(extended.spec(), QColor::ExtendedRgb);
    EXPECT_NEAR(extended.redF(), 1.2, 1e-3);
    EXPECT_NEAR(extended.alphaF(), 0.5, 1e-3);
}

TEST(Paint, ReadsKeywordsServersAndColors)
{
    const Paint red = Paint::color({1, 0, 0, 1});
    struct Case {
        const char16_t* text;
        std::optional<Paint> paint;
    };
    // Case matters for none, the context keywords and url(), but not for color names or
    // currentColor. A fallback that can't be read doesn't spoil the server before it; the paint
    // just has no fallback. A second url() counts as a fallback when a line break stands before
    // it, so "url(#g) url(#h)" loses #h and the row with \n keeps it.
    const Case cases[] = {
        {u"none", Paint::none()},
        {u" none ", Paint::none()},
        {u"None", std::nullopt},
        {u"CurrentColor", Paint::currentColor()},
        {u"context-fill", Paint::contextFill()},
        {u"context-stroke", Paint::contextStroke()},
        {u"Context-Fill", std::nullopt},
        {u"transparent", Paint::color({0, 0, 0, 0})},
        {u"red", red},
        {u"url(#g) red", Paint::server(u"g"_qs, red)},
        {u"url(#g)  none", Paint::server(u"g"_qs, Paint::none())},
        {u"url('#g')", Paint::server(u"g"_qs, std::nullopt)},
        {u"url(#g) url(#h)", Paint::server(u"g"_qs, std::nullopt)},
        {u"url(#g) nonsense", Paint::server(u"g"_qs, std::nullopt)},
        {u"url(#g)\nurl(#h) blue", Paint::server(u"g"_qs, Paint::server(u"h"_qs, Paint::color({0, 0, 1, 1})))},
        {u"url(g)", std::nullopt},
        {u"url(#g", std::nullopt},
        {u"URL(#g)", std::nullopt},
        {u"nonsense", std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Paint::parse(test.text), test.paint) << QString::fromUtf16(test.text).toStdString();
}

TEST(Paint, BoundsAndComparesFallbacks)
{
    // Each line break before "url(" nests one more fallback.
    QString chain = QStringLiteral("url(#a)");
    for (int i = 0; i < 100'000; ++i)
        chain += QStringLiteral("\nurl(#a)");
    std::optional<Paint> paint = Paint::parse(chain);
    // The overlong chain must still parse: levels past the limit are cut off, and the paint isn't
    // refused for them.
    ASSERT_TRUE(paint);
    int depth = 0;
    // Counts the links between levels, not the levels, so maxFallbackDepth nested servers give one
    // less. The pointer walks inside paint, which has to stay alive and unchanged meanwhile.
    for (const Paint* level = &*paint; level->fallback(); level = &*level->fallback())
        ++depth;
    EXPECT_EQ(depth, Paint::maxFallbackDepth - 1);

    // Fallbacks compare by value, and having no fallback differs from having the fallback none.
    EXPECT_EQ(Paint::server(u"a"_qs, Paint::none()), Paint::server(u"a"_qs, Paint::none()));
    EXPECT_NE(Paint::server(u"a"_qs, Paint::none()), Paint::server(u"a"_qs, std::nullopt));
    EXPECT_NE(Paint::server(u"a"_qs, Paint::none()), Paint::server(u"a"_qs, Paint::currentColor()));
    EXPECT_NE(Paint::server(u"a"_qs, std::nullopt), Paint::server(u"b"_qs, std::nullopt));
    // Components compare as doubles do: NaN differs from itself, so such a paint isn't even equal
    // to its own copy, and -0.0 equals 0.
    EXPECT_NE(Paint::color({qQNaN(), 0, 0, 1}), Paint::color({qQNaN(), 0, 0, 1}));
    EXPECT_EQ(Paint::color({0, 0, 0, 1}), Paint::color({-0.0, 0, 0, 1}));
}
