/*
 * Checks how text from SVG attributes and CSS turns into geometry: viewBox fitting, basic shapes,
 * transforms and filter function lists. The helpers fix the viewport and the font size, so a test
 * gives little more than the text and compares a rectangle, a mapped point or an attribute.
 * Refused input comes back as a default, an empty optional or an empty list, depending on the
 * parser, and the tests pin down which. The limits on text length, polygon points and filter
 * functions are read from the parsers' own constants.
 */
#include "SVGTestSupport.h"

#include "svg/AspectRatio.h"
#include "svg/BasicShape.h"
#include "svg/CSSTransform.h"
#include "svg/FilterFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace verrin::svg;

namespace {

// Rotations can leave residues far below 1e-9 where the exact result is 0 or 1. Rounding to nine
// decimals lets the tests compare whole points.
QPointF near(QPointF point)
{
    return {std::round(point.x() * 1e9) / 1e9, std::round(point.y() * 1e9) / 1e9};
}

// The viewport is 400 by 300 and the font size 16. With the default box of 100 by 100, a
// percentage and a length in pixels have the same number.
std::optional<BasicShape> shape(const char16_t* text, QRectF box = {0, 0, 100, 100}, double strokeWidth = 0)
{
    return BasicShape::parse(text, box, strokeWidth, {400, 300}, 16);
}

// A refused shape yields a marker rectangle of negative size instead of reading through an empty
// optional.
QRectF bounds(const std::optional<BasicShape>& basic)
{
    return basic ? basic->path.toPainterPath().boundingRect() : QRectF(-1, -1, -1, -1);
}

// A null origin or box leaves the member as Style sets it up, which is how a test asks for the
// default.
Style transformed(const char16_t* transform, const char16_t* origin = nullptr, const char16_t* box = nullptr)
{
    Style style;
    style.cssTransform = QString::fromUtf16(transform);
    if (origin)
        style.transformOrigin = QString::fromUtf16(origin);
    if (box)
        style.transformBox = QString::fromUtf16(box);
    return style;
}

// Works with a viewport of 200 by 100 and a default box from (10, 10) to (30, 50), centred on (20,
// 30). Without a transform the result is NaN, which equals no expected point, so the comparison
// fails.
QPointF mappedBy(const Style& style, QPointF point, std::optional<QRectF> box = QRectF(10, 10, 20, 40),
                 const Element& element = Element())
{
    const std::optional<QTransform> transform = cssTransform(element, style, {200, 100}, box);
    return transform ? near(transform->map(point)) : QPointF(qQNaN(), qQNaN());
}

// The marker keeps a missing attribute apart from one that is present but empty.
QString attribute(const Element& element, const char16_t* name)
{
    return element.attributes().value(QStringView(name)).value_or(u"(none)"_qs);
}

}  // namespace

TEST(AspectRatio, ReadsAlignmentsAndMeetOrSlice)
{
    // The members are none, slice, then the x and y alignment as a share of the spare room: Min is
    // 0, Mid 0.5 and Max 1.
    EXPECT_EQ(AspectRatio::parse(u"xMinYMax slice"), (AspectRatio{false, true, 0, 1}));
    EXPECT_EQ(AspectRatio::parse(u"XMAXYMID"), (AspectRatio{false, false, 1, 0.5}));
    // Alignments are read in any case, but the keyword none is not: this spelling gives the
    // default, centred and meeting.
    EXPECT_EQ(AspectRatio::parse(u"None"), AspectRatio());
    // With none the slice keyword is dropped, as both axes scale on their own.
    EXPECT_EQ(AspectRatio::parse(u"none slice"), (AspectRatio{true, false, 0.5, 0.5}));
    // A third word discards the whole value, not just the surplus.
    EXPECT_EQ(AspectRatio::parse(u"xMidYMid meet extra"), AspectRatio());
    EXPECT_EQ(AspectRatio::parse(u"xMinYMin Slice"), (AspectRatio{false, false, 0, 0}));
    EXPECT_EQ(AspectRatio::parse(std::nullopt), AspectRatio());
}

TEST(AspectRatio, FitsAViewBox)
{
    const QRectF box(0, 0, 100, 50);
    const QRectF viewport(0, 0, 300, 300);
    // The axes allow scales of 300 / 100 = 3 and 300 / 50 = 6. Meet takes 3, so the height becomes
    // 150 and half of the 150 left over gives the 75. Slice takes 6, so the width becomes 600 and
    // half of the 300 too much gives -150.
    EXPECT_EQ(viewBoxTransform(box, viewport, AspectRatio()), QTransform(3, 0, 0, 3, 0, 75));
    EXPECT_EQ(viewBoxTransform(box, viewport, AspectRatio{false, true, 0.5, 0.5}), QTransform(6, 0, 0, 6, -150, 0));
    EXPECT_EQ(viewBoxTransform(box, viewport, AspectRatio{true, false, 0.5, 0.5}), QTransform(3, 0, 0, 6, 0, 0));
    // The box's own origin is scaled too: 5 - 2 * 10 = -15.
    EXPECT_EQ(viewBoxTransform(QRectF(10, 10, 10, 10), QRectF(5, 5, 20, 20), AspectRatio{false, false, 0, 0}),
              QTransform(2, 0, 0, 2, -15, -15));
}

TEST(BasicShape, ReadsCirclesAndEllipses)
{
    EXPECT_EQ(bounds(shape(u"circle(50%) fill-box")), QRectF(0, 0, 100, 100));
    // The stroke box is the default reference: (-5, -5, 110, 110).
    EXPECT_EQ(bounds(shape(u"circle(50%)", {0, 0, 100, 100}, 10)), QRectF(-5, -5, 110, 110));
    // Without a radius the circle reaches to the closest side, which is at distance 0 from a
    // corner.
    EXPECT_TRUE(shape(u"circle(at left top)")->path.toPainterPath().boundingRect().isEmpty());
    EXPECT_EQ(bounds(shape(u"circle(10px at 20px 30px)")), QRectF(10, 20, 20, 20));
    // The centre is (25, 50) and the sides are 25, 75, 50 and 50 away, so the radius is 75 and the
    // left edge 25 - 75 = -50.
    EXPECT_EQ(bounds(shape(u"circle(farthest-side at 25% 50%)")), QRectF(-50, -25, 150, 150));
    // The x radius is the farther side, 75, and the y radius the closer one, 100 - 75 = 25.
    EXPECT_EQ(bounds(shape(u"ellipse(farthest-side closest-side at 25% 75%)")), QRectF(-50, 50, 150, 50));
    // The view box here is the 400 by 300 viewport, so the centre is (200, 150).
    EXPECT_EQ(bounds(shape(u"circle(10px) view-box")), QRectF(190, 140, 20, 20));
    // A single keyword sets one axis and leaves the other centred. The radius is 0, yet the
    // position still shows.
    EXPECT_EQ(bounds(shape(u"circle(at bottom)")), QRectF(50, 100, 0, 0));
    // Covers a second radius for a circle, a negative one, a single one for an ellipse, an unknown
    // word or function, and parentheses that are missing or the wrong way round.
    for (const char16_t* refused : {u"circle(10px 20px)", u"circle(-5px)", u"ellipse(10px)", u"circle(x)",
                                    u"circle(50%", u"rect(1px 2px 3px 4px)", u"circle", u")circle("})
        EXPECT_FALSE(shape(refused)) << QString::fromUtf16(refused).toStdString();
    // The padding alone uses up maxBytes, so the name and parentheses take the text over the
    // limit.
    const QString tooLong = u"circle("_qs + QString(BasicShape::maxBytes, u' ') + u')';
    EXPECT_FALSE(BasicShape::parse(tooLong, {0, 0, 1, 1}, 0, {1, 1}, 16));
}

TEST(BasicShape, ReadsInsetsPolygonsAndPaths)
{
    // The insets leave 100 - 2 * 20 = 60 by 60 - 2 * 10 = 40. Percentage radii refer to the full
    // box, giving 50 and 30, before they are limited to half the remaining height.
    const std::optional<BasicShape> rounded = shape(u"inset(10px 20px round 50%)", {0, 0, 100, 60});
    EXPECT_EQ(bounds(rounded), QRectF(20, 10, 60, 40));
    EXPECT_EQ(rounded->path.elements().size(), 10u);  // corners of radius min(50, 30, 20) = 20
    // Opposite insets add up to 120% of the box, so no area remains.
    EXPECT_TRUE(bounds(shape(u"inset(60% 60%)")).isEmpty());
    // Negative insets grow the box: 100 + 2 * 10 = 120.
    EXPECT_EQ(bounds(shape(u"inset(-10px)")), QRectF(-10, -10, 120, 120));
    EXPECT_FALSE(shape(u"inset(1px 2px 3px 4px 5px)"));
    EXPECT_FALSE(shape(u"inset(nope)"));

    const std::optional<BasicShape> triangle = shape(u"polygon(evenodd, 0 0, 100% 0, 50% 100%)");
    ASSERT_TRUE(triangle);
    EXPECT_EQ(triangle->fillRule, Qt::OddEvenFill);
    EXPECT_EQ(bounds(triangle), QRectF(0, 0, 100, 100));
    // The fill rule keyword must be in lower case. The next two need at least three points and
    // exactly two coordinates for a point.
    EXPECT_FALSE(shape(u"polygon(EVENODD, 0 0, 1 1, 2 2)"));
    EXPECT_FALSE(shape(u"polygon(0 0, 1 1)"));
    EXPECT_FALSE(shape(u"polygon(0 0 0, 1 1, 2 2)"));
    // The points are all alike, so only their number decides whether the text is accepted.
    const auto polygon = [](int points) {
        return u"polygon("_qs + QStringList(points, QStringLiteral("1 1")).join(u',') + u')';
    };
    EXPECT_TRUE(BasicShape::parse(polygon(BasicShape::maxPolygonPoints), {0, 0, 1, 1}, 0, {1, 1}, 16));
    EXPECT_FALSE(BasicShape::parse(polygon(BasicShape::maxPolygonPoints + 1), {0, 0, 1, 1}, 0, {1, 1}, 16));

    const std::optional<BasicShape> path = shape(u"path(evenodd, 'M0 0 L10 0 L10 10 Z') fill-box", {5, 5, 50, 50});
    EXPECT_EQ(path->fillRule, Qt::OddEvenFill);
    EXPECT_EQ(bounds(path), QRectF(5, 5, 10, 10));  // moved to the box's origin
    EXPECT_EQ(bounds(shape(u"path('M0,0 L10,10') fill-box")), QRectF(0, 0, 10, 10));
    // Path data that cannot be read is not refused: the shape exists but has no elements.
    EXPECT_EQ(shape(u"path(nonsense)")->path.elements().size(), 0u);
}

TEST(CSSTransform, ResolvesOriginAndBox)
{
    const QPointF corner(10, 10);
    // Without an origin or a box it turns about the viewport's origin.
    EXPECT_EQ(mappedBy(transformed(u"rotate(90deg)"), {1, 0}), QPointF(0, 1));
    // With the fill box and its centre it turns about the box's centre (20, 30).
    EXPECT_EQ(mappedBy(transformed(u"rotate(90deg)", u"center", u"fill-box"), corner), QPointF(40, 20));
    // The rightmost function applies first: (1, 1) doubles to (2, 2), then moves to (12, 22).
    EXPECT_EQ(mappedBy(transformed(u"translate(10px, 20px) scale(2)"), {1, 1}), QPointF(12, 22));
    // Without an argument the factor is 0, so the plane collapses onto the origin.
    EXPECT_EQ(mappedBy(transformed(u"scale()"), {5, 5}), QPointF(0, 0));
    EXPECT_EQ(mappedBy(transformed(u"scaleX(3)"), {1, 1}), QPointF(3, 1));
    // A comma between functions is accepted. A refusal would give NaN here, not (0, 0).
    EXPECT_EQ(mappedBy(transformed(u"rotate(10deg), scale(2)"), {0, 0}), QPointF(0, 0));
    EXPECT_EQ(mappedBy(transformed(u"skew(45deg, 0)"), {0, 1}), QPointF(1, 1));
    // A bare 7 moves by 7, and 3% moves by 3, not by a share of the viewport, which at 200 wide
    // would give 6.
    EXPECT_EQ(mappedBy(transformed(u"translateY(7) translateX(3%)"), {0, 0}), QPointF(3, 7));
    for (const char16_t* angle : {u"rotate(0.25turn)", u"rotate(100grad)", u"rotateZ(1.5707963267948966rad)"})
        EXPECT_EQ(mappedBy(transformed(angle), {1, 0}), QPointF(0, 1)) << QString::fromUtf16(angle).toStdString();
    // Origins: a scale by 2 about the origin shows where the origin is.
    struct Case {
        const char16_t* origin;
        QPointF fixed;
    };
    // The box starts at (10, 10) and is 20 by 40, so 25% 75% is (10 + 5, 10 + 30). A lone keyword
    // centres the other axis, an unreadable part counts as 0, and 1em adds 16.
    const Case origins[] = {{u"top", {20, 10}}, {u"bottom left", {10, 50}}, {u"25% 75%", {15, 40}},
                            {u"10px nonsense", {20, 10}}, {u"right", {30, 30}}, {u"1em 0", {26, 10}}};
    for (const Case& test : origins)
        EXPECT_EQ(mappedBy(transformed(u"scale(2)", test.origin, u"fill-box"), test.fixed), test.fixed)
            << QString::fromUtf16(test.origin).toStdString();
    // An element without a box uses the zero rectangle.
    EXPECT_EQ(mappedBy(transformed(u"scale(2)", u"50% 50%", u"fill-box"), {0, 0}, std::nullopt), QPointF(0, 0));
}

TEST(CSSTransform, FallsBackToTheAttribute)
{
    // The attribute moves (0, 0) to (5, 6), so the mapped point tells which of the two sources was
    // used.
    const Element element = verrin::svg::test::tree(QStringLiteral("<svg transform='translate(5 6)'/>"));
    // One bad part refuses the whole list. Had the valid rotation before foo been kept, (0, 0)
    // would have stayed in place.
    for (const char16_t* refused : {u"matrix(1, 0, 0, 1, 5)", u"translate3d(1px, 2px, 3px)", u"rotate(10deg) foo", u"rotate(1"})
        EXPECT_EQ(mappedBy(transformed(refused), {0, 0}, std::nullopt, element), QPointF(5, 6))
            << QString::fromUtf16(refused).toStdString();
    // An empty CSS transform is the identity and hides the attribute.
    EXPECT_EQ(mappedBy(transformed(u""), {0, 0}, std::nullopt, element), QPointF(0, 0));
    // With neither source the answer is empty rather than an identity.
    EXPECT_EQ(cssTransform(Element(), Style(), {1, 1}, std::nullopt), std::nullopt);
}

TEST(FilterFunctions, SplitsTheList)
{
    // Names are put in lower case while arguments stay as written, and the inner parentheses of
    // rgba() do not end the function.
    EXPECT_EQ(cssFunctionList(u" blur(1px) Drop-Shadow(1px 1px rgba(0, 0, 0, 0.5)) "),
              (std::vector<std::pair<QString, QString>>{{u"blur"_qs, u"1px"_qs},
                                                       {u"drop-shadow"_qs, u"1px 1px rgba(0, 0, 0, 0.5)"_qs}}));
    // There is no partial result: the valid blur before the comma is lost as well.
    for (const char16_t* refused : {u"blur(1px), grayscale(1)", u"url(#f)", u"none", u"blur(1px", u"b1ur(1px)", u"(1px)"})
        EXPECT_TRUE(cssFunctionList(refused).empty()) << QString::fromUtf16(refused).toStdString();
    // Functions need no space between them. One above the limit empties the list instead of
    // shortening it.
    EXPECT_EQ(cssFunctionList(QStringLiteral("blur(1px)").repeated(maxFilterFunctions)).size(), size_t(maxFilterFunctions));
    EXPECT_TRUE(cssFunctionList(QStringLiteral("blur(1px)").repeated(maxFilterFunctions + 1)).empty());
}

TEST(FilterFunctions, WriteEquivalentPrimitives)
{
    const RGBA black{0, 0, 0, 1};
    const auto filter = [&](const char16_t* text, QRectF box = {0, 0, 10, 10}) {
        return filterElement(text, box, 16, black);
    };
    const Element blur = *filter(u"blur(2px)");
    EXPECT_EQ(blur.name(), u"filter");
    EXPECT_EQ(blur.serial(), -1);
    EXPECT_EQ(attribute(blur, u"filterUnits"), u"userSpaceOnUse");
    // The region grows by three deviations plus 1 on either side: 3 * 2 + 1 = 7, and 10 + 2 * 7 =
    // 24.
    EXPECT_EQ(attribute(blur, u"x"), u"-7.0");
    EXPECT_EQ(attribute(blur, u"width"), u"24.0");
    ASSERT_EQ(blur.children().size(), 1u);
    const Element& gaussian = blur.children()[0];
    EXPECT_EQ(gaussian.name(), u"feGaussianBlur");
    EXPECT_EQ(attribute(gaussian, u"in"), u"SourceGraphic");
    EXPECT_EQ(attribute(gaussian, u"stdDeviation"), u"2.0");
    EXPECT_EQ(attribute(gaussian, u"result"), u"css0");

    struct Case {
        const char16_t* text;
        const char16_t* attributeName;
        const char16_t* value;
    };
    // A second blur length is ignored, an em is 16 and an ex 8. Amounts of grayscale stop at 1 and
    // of saturate at 1000. Angles keep the remainder of a full turn with its sign, so 450 becomes
    // 90 but -90 stays.
    const Case values[] = {
        {u"blur()", u"stdDeviation", u"0.0"},
        {u"blur(2px 5px)", u"stdDeviation", u"2.0"},
        {u"BLUR(1em)", u"stdDeviation", u"16.0"},
        {u"blur(1ex)", u"stdDeviation", u"8.0"},
        {u"grayscale(1)", u"values", u"0.2126 0.7152 0.0722 0.0 0.0 0.2126 0.7152 0.0722 0.0 0.0 0.2126 0.7152 0.0722 0.0 0.0 0.0 0.0 0.0 1.0 0.0"},
        {u"grayscale(0)", u"values", u"1.0 0.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 0.0 1.0 0.0"},
        {u"grayscale(250%)", u"values", u"0.2126 0.7152 0.0722 0.0 0.0 0.2126 0.7152 0.0722 0.0 0.0 0.2126 0.7152 0.0722 0.0 0.0 0.0 0.0 0.0 1.0 0.0"},
        {u"saturate(5000)", u"values", u"1000.0"},
        {u"hue-rotate(450deg)", u"values", u"90.0"},
        {u"hue-rotate(-90deg)", u"values", u"-90.0"},
        {u"hue-rotate(0.5turn)", u"values", u"180.0"},
    };
    for (const Case& test : values) {
        const std::optional<Element> element = filter(test.text);
        // Has to stop the test here, as the next line reads through the optional.
        ASSERT_TRUE(element) << QString::fromUtf16(test.text).toStdString();
        EXPECT_EQ(attribute(element->children()[0], test.attributeName), QString::fromUtf16(test.value))
            << QString::fromUtf16(test.text).toStdString();
    }
    const Element opacity = *filter(u"opacity()");
    // The amount defaults to 1. The table runs from 0 to the amount, which scales the alpha.
    EXPECT_EQ(attribute(opacity.children()[0].children()[0], u"tableValues"), u"0 1.0");
    EXPECT_EQ(attribute(filter(u"opacity(50%)")->children()[0].children()[0], u"tableValues"), u"0 0.5");
    const Element invert = *filter(u"invert(0.25)");
    // Three channels only, since alpha is not inverted. The table runs from the amount to 1 minus
    // the amount.
    ASSERT_EQ(invert.children()[0].children().size(), 3u);
    for (const Element& channel : invert.children()[0].children())
        EXPECT_EQ(attribute(channel, u"tableValues"), u"0.25 0.75");
    // The intercept is 0.5 - 0.5 * 2, which keeps the middle value 0.5 where it is.
    EXPECT_EQ(attribute(filter(u"contrast(2)")->children()[0].children()[1], u"intercept"), u"-0.5");

    // Unlike blur, grayscale and hue-rotate refuse a second argument. A shadow needs two offsets
    // and takes at most one further length, which must not be negative.
    for (const char16_t* refused : {u"blur(-1px)", u"blur(10%)", u"blur(red)", u"grayscale(-1)", u"grayscale(1 2)",
                                    u"hue-rotate(1 2)", u"hue-rotate(x)", u"sharpen(1)", u"drop-shadow(2px)",
                                    u"drop-shadow(1px 2px 3px 4px)", u"drop-shadow(1px 2px -3px)", u"drop-shadow(1px 2px foo)",
                                    u"", u"none"})
        EXPECT_FALSE(filter(refused)) << QString::fromUtf16(refused).toStdString();
}

TEST(FilterFunctions, ChainsShadowsAndGrowsTheRegion)
{
    const RGBA black{0, 0, 0, 1};
    const Element shadow = *filterElement(u"drop-shadow(2px 3px)", {0, 0, 10, 10}, 16, black);
    ASSERT_EQ(shadow.children().size(), 5u);
    EXPECT_EQ(attribute(shadow.children()[2], u"flood-color"), u"rgba(0,0,0,1.0000)");
    // The steps in between have a name of their own, so that css0 stays the name of the finished
    // function for the next one to read.
    EXPECT_EQ(attribute(shadow.children()[1], u"result"), u"css0s");
    EXPECT_EQ(attribute(shadow.children()[4], u"result"), u"css0");
    EXPECT_EQ(attribute(shadow.children()[4].children()[1], u"in"), u"SourceGraphic");
    EXPECT_EQ(attribute(shadow, u"x"), u"-4.0");  // a margin of 3
    // The colour may stand before the lengths as well as after them.
    EXPECT_EQ(attribute(filterElement(u"drop-shadow(red 2px 3px 4px)", {}, 16, black)->children()[2], u"flood-color"),
              u"rgba(255,0,0,1.0000)");
    // currentColor takes the colour passed in, with channels from 0 to 1 written as 0 to 255.
    EXPECT_EQ(attribute(filterElement(u"drop-shadow(1px 1px currentColor)", {}, 16, RGBA{0, 0, 1, 0.5})->children()[2],
                        u"flood-color"),
              u"rgba(0,0,255,0.5000)");

    const Element chain = *filterElement(u"grayscale(1) blur(2px)", {}, 16, black);
    EXPECT_EQ(attribute(chain.children()[1], u"in"), u"css0");
    EXPECT_EQ(attribute(chain.children()[1], u"result"), u"css1");

    // The margins add up to 2 * 3 * 4000 = 24000, are cut to 10000 and get the extra 1. The width
    // is then 10 + 2 * 10001.
    const Element huge = *filterElement(u"blur(4000px) blur(4000px)", {0, 0, 10, 10}, 16, black);
    EXPECT_EQ(attribute(huge, u"x"), u"-10001.0");
    EXPECT_EQ(attribute(huge, u"width"), u"20012.0");
}
