/*
 * Checks how SVG value texts are read: numbers and flags, lengths with calc(), angles, transform
 * lists, references, viewport units and word lists. Tables pair a text with its exact result, and
 * text that cannot be read is mostly expected to give no value instead of a default. Number and
 * flag scanning moves a TextCursor forward, so those checks depend on the order of their calls,
 * while the other functions take a whole text at once. Viewport units are a step on text: the
 * function returns the text with numbers put in their place.
 */
#include "svg/Length.h"
#include "svg/Numbers.h"
#include "svg/Transform.h"
#include "svg/ViewportUnits.h"
#include "svg/Words.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace verrin::svg;

namespace {

// Collects numbers until the first scan that fails, so anything behind unreadable text is lost: "1
// 2 x 3" gives 1 and 2.
std::vector<double> scanAll(const QString& text)
{
    std::vector<double> list;
    TextCursor cursor{text};
    while (const std::optional<double> value = scanNumber(cursor))
        list.push_back(*value);
    return list;
}

// A refused transform becomes a point of nan, which equals no expected point, so the check fails
// instead of reading an empty optional.
QPointF mapped(const std::optional<QTransform>& transform, QPointF point)
{
    return transform ? transform->map(point) : QPointF(qQNaN(), qQNaN());
}

}  // namespace

TEST(Numbers, ScansNumbersAndFlags)
{
    struct Case {
        const char16_t* text;
        std::vector<double> numbers;
    };
    // An e without digits is not an exponent, so "1e" is 1. A second dot starts a new number:
    // "1.2.3" is 1.2 and 0.3, and "2e-1.5" is 0.2 and 0.5, since exponents are whole. Too large
    // values are held to the limit with their sign, too small ones become 0. A form feed is not a
    // separator.
    const Case cases[] = {
        {u"1e", {1}},
        {u"+.5", {0.5}},
        {u"-", {}},
        {u"1.2.3", {1.2, 0.3}},
        {u"1e400", {maxScannedMagnitude}},
        {u"-1e400", {-maxScannedMagnitude}},
        {u"1e-400", {0}},
        {u"5.", {5}},
        {u"1E+2x", {100}},
        {u"2e-1.5", {0.2, 0.5}},
        {u" ,1 ,, 2,", {1, 2}},
        {u"1 2 x 3", {1, 2}},
        {u"10px 20", {10}},
        {u"\f1", {}},
        {u"", {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(scanAll(QString::fromUtf16(test.text)), test.numbers) << QString::fromUtf16(test.text).toStdString();
    EXPECT_EQ(numbers(u"1,2 3"), (std::vector<double>{1, 2, 3}));

    TextCursor sign{u" -x"};
    EXPECT_EQ(scanNumber(sign), std::nullopt);
    EXPECT_EQ(sign.position, 1);  // after the separators, before the sign

    // A flag is a single character, so "1150" reads as the flags 1 and 1 and then the number 50.
    // Path arcs need this, as their flags may be written without separators.
    TextCursor flags{u"1150 0 x"};
    EXPECT_EQ(scanFlag(flags), true);
    EXPECT_EQ(scanFlag(flags), true);
    EXPECT_EQ(scanNumber(flags), 50);
    EXPECT_EQ(scanFlag(flags), false);
    EXPECT_EQ(scanFlag(flags), std::nullopt);
    EXPECT_EQ(flags.peek(), u'x');
}

TEST(Numbers, ClampsIntegersAndIgnoresTheLocale)
{
    // Conversion cuts towards zero, turns nan into 0 and holds large values to 1e15 in either
    // direction, so the result always fits the integer.
    EXPECT_EQ(clampedInt(qQNaN()), 0);
    EXPECT_EQ(clampedInt(1e300), 1'000'000'000'000'000);
    EXPECT_EQ(clampedInt(-1e300), -1'000'000'000'000'000);
    EXPECT_EQ(clampedInt(-2.7), -2);

    // A locale with a decimal comma changes neither reading nor writing.
    const QLocale previous;
    // The default locale belongs to the whole process, so it is put back below; otherwise it would
    // reach tests that run later.
    QLocale::setDefault(QLocale(QLocale::German));
    // On a machine without this locale the call changes nothing, and then only the Qt locale is
    // put to the test.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The comma stays a separator, so "2,5" is two numbers and not 2.5.
    EXPECT_EQ(numbers(u"1.5 2,5"), (std::vector<double>{1.5, 2, 5}));
    EXPECT_EQ(formatShort(1.5), u"1.5");
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(previous);

    struct Case {
        double value;
        const char16_t* text;
    };
    // Six significant digits are written. Numbers with more digits before the point, or very small
    // ones, switch to the exponent form.
    const Case cases[] = {{1.0 / 3, u"0.333333"}, {1500000, u"1.5e+06"}, {0.00001, u"1e-05"}, {-90, u"-90"}, {0, u"0"}};
    for (const Case& test : cases)
        EXPECT_EQ(formatShort(test.value), QString::fromUtf16(test.text));
}

TEST(Length, ReadsEveryUnit)
{
    struct Case {
        const char16_t* text;
        std::optional<Length> length;
    };
    using Unit = Length::Unit;
    // Absolute units become user units at 96 per inch: 12pt is 12 * 96 / 72 = 16. A rem is read as
    // an em. A space or tab may stand before a unit, a line break may not. A calc() keeps user,
    // percent and em parts apart: 50% - 2 * (1em + 4px) is -8 user units, 50 percent and -2 em,
    // with an ex counted as half an em. Length times length, number plus length, and division by
    // zero or by a length are refused.
    const Case cases[] = {
        {u"5", Length::user(5)},
        {u" 3 ", Length::user(3)},
        {u"5PX", Length::user(5)},
        {u"5 px", Length::user(5)},
        {u"5\tpx", Length::user(5)},
        {u"5\npx", std::nullopt},
        {u"50%", Length{50, Unit::percent}},
        {u"2em", Length{2, Unit::em}},
        {u"2rem", Length{2, Unit::em}},
        {u"3ex", Length{3, Unit::ex}},
        {u"12pt", Length::user(16)},
        {u"1pc", Length::user(16)},
        {u"5mm", Length::user(5 * 96 / 25.4)},
        {u"2.54cm", Length::user(96)},
        {u"1in", Length::user(96)},
        {u"-4px", Length::user(-4)},
        {u"50vw", std::nullopt},
        {u"5q", std::nullopt},
        {u"px", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"calc(100% - 10px)", Length{-10, Unit::user, 100, 0}},
        {u"calc(2 * 3px)", Length::user(6)},
        {u"calc(5)", Length::user(5)},
        {u"CALC(1px)", Length::user(1)},
        {u"calc(1px+ 2px)", Length::user(3)},
        {u"calc(50% - 2 * (1em + 4px))", Length{-8, Unit::user, 50, -2}},
        {u"calc(10px / 4)", Length::user(2.5)},
        {u"calc(2ex)", Length{0, Unit::user, 0, 1}},
        {u"calc(3px * 2px)", std::nullopt},
        {u"calc(1 + 1px)", std::nullopt},
        {u"calc(10px / 0)", std::nullopt},
        {u"calc(10px / 2px)", std::nullopt},
        {u"calc(1px +2px)", std::nullopt},
        {u"calc(1px", std::nullopt},
        {u"calc(1vw)", std::nullopt},
        {u"calc(1px) 2", std::nullopt},
        {u"\u00e9\u20ac", std::nullopt},  // six UTF-8 bytes in two characters
        {u"calc", std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Length::parse(QStringView(test.text)), test.length) << QString::fromUtf16(test.text).toStdString();
    // A missing text gives no length, so callers can pass an optional attribute straight in.
    EXPECT_EQ(Length::parse(std::nullopt), std::nullopt);
}

TEST(Length, BoundsCalc)
{
    // The depth includes the parenthesis of calc itself: nested(2) is calc((1px)).
    const auto nested = [](int depth) {
        return u"calc"_qs + QString(depth, u'(') + u"1px"_qs + QString(depth, u')');
    };
    EXPECT_TRUE(Length::parse(nested(maxCalcDepth)));
    EXPECT_FALSE(Length::parse(nested(maxCalcDepth + 1)));
    // The text has 8 + 100 * 6 + 1 = 609 characters and adds up 101 terms of 1px. The longer one
    // below has 1209 and is refused.
    const QString sum = u"calc(1px"_qs + QStringLiteral(" + 1px").repeated(100) + u')';
    ASSERT_LE(sum.size(), maxCalcBytes);
    EXPECT_EQ(Length::parse(sum), Length::user(101));
    const QString longer = u"calc(1px"_qs + QStringLiteral(" + 1px").repeated(200) + u')';
    EXPECT_FALSE(Length::parse(longer));
    // The product passes the largest double, about 1.8e308, so it is refused although the text is
    // shorter than the sum accepted above.
    EXPECT_FALSE(Length::parse(u"calc(1e7px * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7 * 1e7)"));
}

TEST(Length, ResolvesAgainstAReferenceAndAFontSize)
{
    struct Case {
        const char16_t* text;
        double resolved;
    };
    // Percentages refer to 200 and em to 10, so calc(50% + 1em) is 100 + 10 = 110, while a plain 7
    // uses neither.
    const Case cases[] = {{u"50%", 100}, {u"2em", 20}, {u"2ex", 10}, {u"calc(50% + 1em)", 110}, {u"7", 7}};
    for (const Case& test : cases)
        EXPECT_DOUBLE_EQ(Length::parse(QStringView(test.text))->resolved(200, 10), test.resolved);
}

TEST(Angles, ReadEveryUnit)
{
    struct Case {
        const char16_t* text;
        std::optional<double> degrees;
    };
    // A turn is 360 degrees and 400 grad. Unlike lengths, angles allow no space before the unit,
    // and infinite or nan values are refused.
    const Case cases[] = {
        {u"0.25turn", 90}, {u"100grad", 90}, {u"45", 45}, {u" 45DEG ", 45}, {u"-90deg", -90},
        {u"45 deg", std::nullopt}, {u"infdeg", std::nullopt}, {u"nan", std::nullopt}, {u"deg", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(parseAngle(test.text), test.degrees) << QString::fromUtf16(test.text).toStdString();
    // The text only approximates pi, so the result is compared with a tolerance.
    EXPECT_NEAR(*parseAngle(u"3.14159rad"), 180, 0.001);
}

TEST(Transforms, ReadTheSVGFunctionList)
{
    // An empty list, or one of separators alone, is the identity and not a failure.
    EXPECT_EQ(parseTransform(u""), QTransform());
    EXPECT_EQ(parseTransform(u" , "), QTransform());
    const QPointF origin(0, 0);
    // The last function acts first: (1, 1) is scaled to (2, 2) and then moved to (12, 2).
    EXPECT_EQ(mapped(parseTransform(u"translate(10) scale(2)"), QPointF(1, 1)), QPointF(12, 2));
    // Reading the arguments stops at the first unit, which leaves one argument and a move along x
    // alone.
    EXPECT_EQ(mapped(parseTransform(u"translate(10px, 20px)"), origin), QPointF(10, 0));
    EXPECT_EQ(mapped(parseTransform(u"translate(3,4)"), origin), QPointF(3, 4));
    EXPECT_EQ(mapped(parseTransform(u"scale(2 3)"), QPointF(1, 1)), QPointF(2, 3));
    EXPECT_EQ(mapped(parseTransform(u"matrix(1 0 0 1 5 6)"), origin), QPointF(5, 6));
    // Seen from the centre (10, 10) the point lies at (0, -10); a quarter turn takes it to (10,
    // 0), which is (20, 10) in the outer coordinates.
    const QPointF rotated = mapped(parseTransform(u"rotate(90 10 10)"), QPointF(10, 0));
    EXPECT_NEAR(rotated.x(), 20, 1e-9);
    EXPECT_NEAR(rotated.y(), 10, 1e-9);
    const QPointF degrees = mapped(parseTransform(u"rotate(45deg)"), QPointF(1, 0));
    EXPECT_NEAR(degrees.x(), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(mapped(parseTransform(u"skewX(45)"), QPointF(0, 1)).x(), 1, 1e-9);
    EXPECT_NEAR(mapped(parseTransform(u"skewY(45)"), QPointF(1, 0)).y(), 1, 1e-9);
    // One bad function voids the whole list, including the good ones before it. Names must match
    // in case, and each function accepts only certain argument counts.
    const char16_t* const refused[] = {u"translate(10) foo(1)", u"matrix(1 0 0 1 5)", u"Scale(2)", u"rotate(1 2)",
                                       u"scale(2", u"scale(2) x", u"translate()"};
    for (const char16_t* text : refused)
        EXPECT_EQ(parseTransform(text), std::nullopt) << QString::fromUtf16(text).toStdString();
}

TEST(References, ReadLocalURLs)
{
    struct Case {
        const char16_t* text;
        std::optional<QString> id;
    };
    // The id comes without its #, and spaces around the reference are trimmed, even inside the
    // quotes, but a space right after the # belongs to the id. An empty id, a quote without its
    // partner or a file name before the # gives none.
    const Case cases[] = {
        {u" '#a' ", u"a"_qs}, {u"#a", u"a"_qs}, {u"\" #b \"", u"b"_qs}, {u"'# c'", u" c"_qs},
        {u"#", std::nullopt}, {u"\"#a", std::nullopt}, {u"pic.svg#a", std::nullopt}, {u"", std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(urlReferenceID(test.text), test.id) << QString::fromUtf16(test.text).toStdString();
}

TEST(ViewportUnits, BecomeUserUnits)
{
    struct Case {
        const char16_t* text;
        const char16_t* replaced;
    };
    // The viewport is 800 by 600, so 1vw is 8 and 1vh is 6; vmin uses the 600 and vmax the 800.
    // Units inside url() or as part of a longer name stay as they are, even when the url() is
    // never closed. In "1.5.5vw" the number next to the unit is 5.5, so 5.5 * 8 = 44 follows the
    // "1." left standing. Results are capped: 1e9vw ends as 1e+07.
    const Case cases[] = {
        {u"50vw", u"400"},
        {u"10vmin", u"60"},
        {u"10vmax", u"80"},
        {u"-1.5e1vh", u"-90"},
        {u"url(#a5vw) 5vw", u"url(#a5vw) 40"},
        {u"url(#a5vw", u"url(#a5vw"},
        {u"5vwx 5vw_ 5vw-", u"5vwx 5vw_ 40-"},
        {u"1.5.5vw", u"1.44"},
        {u"1..5vw", u"1.4"},
        {u"1e5.5vw", u"1e5.40"},
        {u".5vh", u"3"},
        {u"5.vw", u"40"},
        {u"x5vw #a5vw .b_5vh", u"x5vw #a5vw .b_5vh"},
        {u"translate(5vw,-5vh)", u"translate(40,-30)"},
        {u"calc(50vw - 10px)", u"calc(400 - 10px)"},
        {u"1e9vw", u"1e+07"},
        {u"no units here", u"no units here"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(replacingViewportUnits(QString::fromUtf16(test.text), 800, 600), QString::fromUtf16(test.replaced))
            << QString::fromUtf16(test.text).toStdString();
}

TEST(Words, SplitAtWhiteSpaceAndCommas)
{
    // A run of separators counts as one, so no empty words arise, and a text of commas alone gives
    // an empty list.
    EXPECT_EQ(splitAtCommasAndSpaces(u"1, 2  3\n4").size(), 4u);
    EXPECT_TRUE(splitAtCommasAndSpaces(u",,").empty());
    // Unicode spaces split words too, here an em space and a no-break space.
    EXPECT_EQ(splitWords(u" a\u2003b\u00a0c "), (std::vector<QStringView>{u"a", u"b", u"c"}));
    EXPECT_EQ(splitRadiusWords(u"1px/2px 3px"), (std::vector<QStringView>{u"1px", u"2px", u"3px"}));
    // The name matches in any letter case, but its parenthesis must follow directly.
    EXPECT_TRUE(containsVar(u"x VAR(--a)"));
    EXPECT_FALSE(containsVar(u"var (--a)"));
}
