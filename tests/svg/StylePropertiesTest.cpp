/*
 * Checks what one style declaration, a property name with a value text, does to a Style. A check
 * usually goes through applied(), which starts from what a child inherits from a parent, applies
 * the one declaration and returns the result to be compared. Where the outcome depends on what was
 * set earlier, a test keeps one Style and calls apply() on it repeatedly, so the order of those
 * calls matters. Refused values are covered as well as good ones; their expected result is then
 * the default, the inherited value or the one set before.
 */
#include "svg/Style.h"

#include <gtest/gtest.h>

using namespace verrin::svg;

namespace {

// `parent`'s child with one declaration applied.
Style applied(const char16_t* property, const char16_t* value, const Style& parent = Style())
{
    // The parent serves twice: it supplies the starting values here, and apply() gets it again so
    // that a value such as inherit can look at it. A declaration that changes nothing therefore
    // leaves what the child started with.
    Style style = parent.inheritedOnly();
    style.apply(QString::fromUtf16(property), QString::fromUtf16(value), parent);
    return style;
}

// Serves as a parent with a known font size, so relative sizes can be worked out by hand: 2em
// against 20 is 40.
Style withFontSize(double size)
{
    Style style;
    style.fontSize = size;
    return style;
}

}  // namespace

TEST(StyleProperties, ReadsOpacities)
{
    struct Case {
        const char16_t* value;
        double opacity;
    };
    // Results are held to the range 0 to 1: 150% would be 1.5 and ends as 1, and -1 ends as 0.
    // Text that is no number gives 1, as does a space before the percent sign, whereas nan counts
    // as 0 and the overflowing 1e999 as 1.
    const Case cases[] = {{u"50%", 0.5}, {u"150%", 1}, {u"-1", 0}, {u"0.25", 0.25}, {u"abc", 1}, {u"50 %", 1},
                          {u" .5 ", 0.5}, {u"nan", 0}, {u"1e999", 1}};
    for (const Case& test : cases) {
        // The streamed value names the row that failed, since all rows report the same source
        // position.
        EXPECT_EQ(applied(u"fill-opacity", test.value).fillOpacity, test.opacity) << QString::fromUtf16(test.value).toStdString();
        EXPECT_EQ(applied(u"opacity", test.value).opacity, test.opacity);
    }
}

TEST(StyleProperties, InheritsOnlyFiveProperties)
{
    Style parent;
    parent.fill = Paint::none();
    parent.opacity = 0.5;
    parent.stopOpacity = 0.25;
    parent.displayed = false;
    parent.clipPath = u"c"_qs;
    EXPECT_EQ(applied(u"fill", u"inherit", parent).fill, Paint::none());
    EXPECT_EQ(applied(u"opacity", u"inherit", parent).opacity, 0.5);
    EXPECT_EQ(applied(u"stop-opacity", u"inherit", parent).stopOpacity, 0.25);
    // For display and clip-path the word inherit is not honoured: the child stays displayed and
    // without a clip path, although the parent is hidden and has one.
    EXPECT_TRUE(applied(u"display", u"inherit", parent).displayed);
    EXPECT_EQ(applied(u"clip-path", u"inherit", parent).clipPath, std::nullopt);
}

TEST(StyleProperties, ReadsStrokes)
{
    EXPECT_EQ(applied(u"fill-rule", u"evenodd").fillRule, Qt::OddEvenFill);
    EXPECT_EQ(applied(u"fill-rule", u"nonzero").fillRule, Qt::WindingFill);
    // An unknown word gives the same rule as nonzero.
    EXPECT_EQ(applied(u"clip-rule", u"foo").clipRule, Qt::WindingFill);
    // A negative width is refused and leaves 1, while 0 is a valid width and is kept. Percentages
    // stay unresolved, with their unit, because nothing here says what they refer to.
    EXPECT_EQ(applied(u"stroke-width", u"-1").strokeWidth, Length::user(1));
    EXPECT_EQ(applied(u"stroke-width", u"0").strokeWidth, Length::user(0));
    EXPECT_EQ(applied(u"stroke-width", u"5%").strokeWidth, (Length{5, Length::Unit::percent}));
    // Limits below 1 are refused and leave 4; 1 itself is accepted. The nan row matters because
    // nan compares false with every number, so a test for "less than 1" alone would let it
    // through.
    EXPECT_EQ(applied(u"stroke-miterlimit", u"0.5").miterLimit, 4);
    EXPECT_EQ(applied(u"stroke-miterlimit", u"1").miterLimit, 1);
    EXPECT_EQ(applied(u"stroke-miterlimit", u"nan").miterLimit, 4);
    EXPECT_EQ(applied(u"stroke-linecap", u"round").lineCap, Qt::RoundCap);
    EXPECT_EQ(applied(u"stroke-linecap", u"other").lineCap, Qt::FlatCap);
    EXPECT_EQ(applied(u"stroke-linejoin", u"bevel").lineJoin, Qt::BevelJoin);
    // Unlike the width, the dash offset may be negative, and it keeps its em unit.
    EXPECT_EQ(applied(u"stroke-dashoffset", u"-2em").dashOffset, (Length{-2, Length::Unit::em}));
    // An entry that cannot be read is passed over: x goes, and 5, 3 and 2 remain. A negative entry
    // instead empties the whole list, as the next check shows.
    EXPECT_EQ(applied(u"stroke-dasharray", u"5, 3 x 2").dashes,
              (std::vector<Length>{Length::user(5), Length::user(3), Length::user(2)}));
    EXPECT_TRUE(applied(u"stroke-dasharray", u"5 -3").dashes.empty());
    EXPECT_TRUE(applied(u"stroke-dasharray", u"none").dashes.empty());
    // Each "1 " ends in a space, so the 1 appended further down becomes a 65th entry instead of
    // turning the last one into 11.
    const QString dashes64 = QStringLiteral("1 ").repeated(64);
    Style style;
    style.apply(u"stroke-dasharray", dashes64, Style());
    EXPECT_EQ(style.dashes.size(), 64u);
    // The style still holds 64 dashes from the call before, so an empty result shows that a list
    // over the limit clears the old one and is not merely ignored.
    style.apply(u"stroke-dasharray", dashes64 + u'1', Style());
    EXPECT_TRUE(style.dashes.empty());
}

TEST(StyleProperties, ReadsFontSizes)
{
    struct Case {
        const char16_t* value;
        double size;
    };
    // All rows start from a size of 20. An ex is half the font size, larger multiplies by 1.2 and
    // smaller divides by it, and 12pt is 12 * 96 / 72 = 16. Zero, negative sizes and the wrongly
    // cased Large leave 20, while 1e6 is cut to 10000.
    const Case cases[] = {
        {u"150%", 30}, {u"2em", 40}, {u"1ex", 10}, {u"larger", 24}, {u"smaller", 20 / 1.2}, {u"x-large", 24},
        {u"xx-small", 9}, {u"0", 20}, {u"-5px", 20}, {u"1e6", 10000}, {u"Large", 20}, {u"12pt", 16},
    };
    for (const Case& test : cases)
        EXPECT_DOUBLE_EQ(applied(u"font-size", test.value, withFontSize(20)).fontSize, test.size)
            << QString::fromUtf16(test.value).toStdString();
}

TEST(StyleProperties, ReadsTheFontShorthand)
{
    // Words before the size set style and weight, the slash and line height are passed over, and
    // all that follows is the family list with its comma.
    const Style full = applied(u"font", u"italic bold 12px/1.5 Arial, sans-serif");
    EXPECT_TRUE(full.italic);
    EXPECT_TRUE(full.bold);
    EXPECT_EQ(full.fontSize, 12);
    EXPECT_EQ(full.fontFamily, u"Arial, sans-serif");
    Style bold;
    bold.bold = true;
    const Style sizeOnly = applied(u"font", u"12px", bold);
    EXPECT_TRUE(sizeOnly.bold);  // words are not reset
    EXPECT_EQ(sizeOnly.fontSize, 12);
    EXPECT_EQ(sizeOnly.fontFamily, u"serif");
    // A leading 500 is read as the size, so the remaining text becomes the family. In the check
    // below, 700 does count as a weight: x is passed over and 10px is the size.
    const Style weight = applied(u"font", u"500 12px serif");
    EXPECT_EQ(weight.fontSize, 500);
    EXPECT_EQ(weight.fontFamily, u"12px serif");
    EXPECT_TRUE(applied(u"font", u"700 x 10px").bold);
    EXPECT_EQ(applied(u"font", u"700 x 10px").fontSize, 10);

    EXPECT_TRUE(applied(u"font-weight", u"600").bold);
    EXPECT_TRUE(applied(u"font-weight", u"bolder").bold);
    // A weight with a fraction is not accepted, even though 600.5 lies above the 600 that is bold.
    EXPECT_FALSE(applied(u"font-weight", u"600.5").bold);
    EXPECT_FALSE(applied(u"font-weight", u"normal", bold).bold);
    EXPECT_FALSE(applied(u"font-weight", u"0000").bold);
    EXPECT_TRUE(applied(u"font-style", u"oblique").italic);
    // Outer spaces are trimmed, but the quotes stay part of the stored family.
    EXPECT_EQ(applied(u"font-family", u" 'Fira Sans', serif ").fontFamily, u"'Fira Sans', serif");
}

TEST(StyleProperties, ReadsTextProperties)
{
    // Spacing is stored as a resolved number, not a Length: 2em at a font size of 10 is 20. A
    // percentage leaves 0.
    EXPECT_EQ(applied(u"letter-spacing", u"2em", withFontSize(10)).letterSpacing, 20);
    EXPECT_EQ(applied(u"letter-spacing", u"10%").letterSpacing, 0);
    EXPECT_EQ(applied(u"word-spacing", u"normal").wordSpacing, 0);
    // Letter spacing in em uses the element's own font size, set before it.
    Style style;
    // Both calls pass a fresh Style as parent, so 30 must come from the size set by the first
    // call. Swapping the calls would resolve the em against the earlier size.
    style.apply(u"font-size", u"30", Style());
    style.apply(u"letter-spacing", u"1em", Style());
    EXPECT_EQ(style.letterSpacing, 30);

    const Style both = applied(u"text-decoration", u"underline overline");
    EXPECT_TRUE(both.underline && both.overline && !both.lineThrough);
    // The word none clears the lines that came from the parent, while the unknown word blink
    // leaves them in place.
    const Style cleared = applied(u"text-decoration", u"none", both);
    EXPECT_FALSE(cleared.underline || cleared.overline);
    EXPECT_TRUE(applied(u"text-decoration", u"blink", both).underline);
    EXPECT_EQ(applied(u"text-anchor", u"middle").textAnchor, Style::TextAnchor::middle);
    // Several CSS names share one Baseline value, and dominant-baseline and alignment-baseline
    // write to the same field.
    EXPECT_EQ(applied(u"dominant-baseline", u"central").baseline, Style::Baseline::middle);
    EXPECT_EQ(applied(u"alignment-baseline", u"text-before-edge").baseline, Style::Baseline::hanging);
    EXPECT_TRUE(applied(u"writing-mode", u"vertical-lr").vertical);
    // Three states are possible: true for upright, false for turned, and no value when the text
    // leaves the choice open, as with mixed.
    EXPECT_EQ(applied(u"glyph-orientation-vertical", u"0deg").upright, true);
    EXPECT_EQ(applied(u"glyph-orientation-vertical", u"90").upright, false);
    EXPECT_EQ(applied(u"text-orientation", u"mixed").upright, std::nullopt);
    EXPECT_TRUE(applied(u"direction", u"rtl").rightToLeft);
    EXPECT_EQ(applied(u"baseline-shift", u" super ").baselineShift, u"super");
}

TEST(StyleProperties, ReadsReferencesAndShapes)
{
    // The shorthand sets the marker fields together, and none clears them together. A reference
    // with a file name before the # yields no id.
    const Style markers = applied(u"marker", u"url(#m)");
    EXPECT_EQ(markers.markerStart, u"m");
    EXPECT_EQ(markers.markerEnd, u"m");
    EXPECT_EQ(applied(u"marker", u"none", markers).markerMid, std::nullopt);
    EXPECT_EQ(applied(u"marker-end", u"url(other.svg#m)").markerEnd, std::nullopt);

    EXPECT_EQ(applied(u"clip-path", u"url(#c)").clipPath, u"c");
    // The prefixed name acts like clip-path. A shape function fills clipShape and a url() fills
    // clipPath.
    const Style shape = applied(u"-webkit-clip-path", u"circle(50%)");
    EXPECT_EQ(shape.clipShape, u"circle(50%)");
    EXPECT_EQ(shape.clipPath, std::nullopt);
    Style both = shape;
    // The none value is applied to a style that already has a shape, to show that it removes the
    // shape too.
    both.apply(u"clip-path", u"none", Style());
    EXPECT_EQ(both.clipShape, std::nullopt);

    const Style functions = applied(u"filter", u"blur(2px)");
    EXPECT_EQ(functions.filterFunctions, u"blur(2px)");
    EXPECT_EQ(functions.filter, std::nullopt);
    EXPECT_EQ(applied(u"filter", u"url(#f)").filter, u"f");
    // Functions are separated by spaces; a comma between them makes the whole list unreadable.
    EXPECT_EQ(applied(u"filter", u"blur(2px), grayscale(1)").filterFunctions, std::nullopt);
    EXPECT_EQ(applied(u"filter", u"none").filterFunctions, std::nullopt);
    EXPECT_EQ(applied(u"mask", u"url('#k')").mask, u"k");

    // Only the path data is stored, without path() or its quotes, under the key d.
    for (const char16_t* value : {u"path('M0 0 L10 10')", u"path(\"M0 0 L10 10\")"})
        EXPECT_EQ(applied(u"d", value).geometry.value(u"d"_qs), u"M0 0 L10 10");
    Style withD = applied(u"d", u"path('M1 1')");
    // Nonsense leaves the earlier path in place; none removes the entry altogether.
    withD.apply(u"d", u"nonsense", Style());
    EXPECT_TRUE(withD.geometry.contains(u"d"_qs));
    withD.apply(u"d", u"none", Style());
    EXPECT_FALSE(withD.geometry.contains(u"d"_qs));
}

TEST(StyleProperties, ReadsColoursAndKeywords)
{
    Style current;
    current.color = {0, 0, 1, 1};
    // The keyword matches in any letter case and takes the colour the child has from its parent.
    EXPECT_EQ(applied(u"stop-color", u"CurrentColor", current).stopColor, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(applied(u"flood-color", u"nonsense").floodColor, (RGBA{0, 0, 0, 1}));
    EXPECT_EQ(applied(u"lighting-color", u"red").lightingColor, (RGBA{1, 0, 0, 1}));
    // On color itself the keyword would refer to its own property, so it means the parent's
    // colour.
    EXPECT_EQ(applied(u"color", u"currentcolor", current).color, (RGBA{0, 0, 1, 1}));

    EXPECT_EQ(applied(u"paint-order", u"stroke").paintOrder,
              (std::array{Style::PaintStep::stroke, Style::PaintStep::fill, Style::PaintStep::markers}));
    // Named steps come first, in the order given, and the steps left out follow them.
    EXPECT_EQ(applied(u"paint-order", u"markers stroke").paintOrder,
              (std::array{Style::PaintStep::markers, Style::PaintStep::stroke, Style::PaintStep::fill}));
    const Style stroked = applied(u"paint-order", u"stroke");
    EXPECT_EQ(applied(u"paint-order", u"stroke stroke", stroked).paintOrder, stroked.paintOrder);
    // An unknown word keeps the inherited order, whereas normal goes back to the default one.
    EXPECT_EQ(applied(u"paint-order", u"foo", stroked).paintOrder, stroked.paintOrder);
    EXPECT_EQ(applied(u"paint-order", u"normal", stroked).paintOrder, Style().paintOrder);

    EXPECT_EQ(applied(u"mix-blend-mode", u"multiply").blendMode, Style::BlendMode::multiply);
    EXPECT_EQ(applied(u"mix-blend-mode", u"plus-lighter").blendMode, Style::BlendMode::plusLighter);
    // These checks need a style that already has a mode, so they call apply() directly: normal is
    // stored as no mode at all, and an unknown word keeps the mode that was set.
    Style blended;
    blended.blendMode = Style::BlendMode::screen;
    Style normal = blended;
    normal.apply(u"mix-blend-mode", u"normal", Style());
    EXPECT_EQ(normal.blendMode, std::nullopt);
    blended.apply(u"mix-blend-mode", u"foo", Style());
    EXPECT_EQ(blended.blendMode, Style::BlendMode::screen);

    EXPECT_FALSE(applied(u"color-interpolation-filters", u"sRGB").filtersInLinearRGB);
    EXPECT_TRUE(applied(u"color-interpolation-filters", u"auto").filtersInLinearRGB);
    EXPECT_TRUE(applied(u"overflow", u"auto").overflowVisible);
    EXPECT_FALSE(applied(u"visibility", u"collapse").visible);
    EXPECT_FALSE(applied(u"display", u"none").displayed);
    EXPECT_TRUE(applied(u"isolation", u"isolate").isolated);
    EXPECT_TRUE(applied(u"mask-type", u"alpha").maskByAlpha);
    EXPECT_TRUE(applied(u"vector-effect", u"non-scaling-stroke").nonScalingStroke);
    // The transform is kept as text, and none is stored as no value.
    EXPECT_EQ(applied(u"transform", u"none").cssTransform, std::nullopt);
    EXPECT_EQ(applied(u"transform", u"rotate(1deg)").cssTransform, u"rotate(1deg)");
    // Names are matched exactly.
    EXPECT_EQ(applied(u"Fill", u"red").fill, Style().fill);
    // Comparing whole styles shows that an unknown property leaves no trace in any compared field.
    EXPECT_EQ(applied(u"unknown", u"red"), Style());
}
