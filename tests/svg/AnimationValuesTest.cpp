#include "svg/AnimationValues.h"

#include <gtest/gtest.h>

using namespace verrin::svg;

TEST(AnimationValues, SplitsValuesIntoNumbersAndText)
{
    const NumberTemplate values = numberTemplate(u"translate(10,-2.5e1) 1em .5.5 +x -.25");
    EXPECT_EQ(values.numbers, (std::vector<double>{10, -25, 1, 0.5, 0.5, -0.25}));
    EXPECT_EQ(values.pieces, (std::vector<QString>{u"translate("_qs, u","_qs, u") "_qs, u"em "_qs, u""_qs, u" +x "_qs, u""_qs}));
    EXPECT_EQ(numberTemplate(u"1e9").numbers, std::vector<double>{1e7});
    EXPECT_EQ(numberTemplate(u"1e+x").numbers, std::vector<double>{0});  // "1e+" does not read
    EXPECT_EQ(numberTemplate(u"\u0663").numbers, std::vector<double>{0});  // a numeric character that is no decimal digit
    EXPECT_EQ(numberTemplate(u"").pieces, std::vector<QString>{QString()});

    const QString many = QStringLiteral("1 ").repeated(maxTemplateNumbers + 5);
    const NumberTemplate capped = numberTemplate(many);
    EXPECT_EQ(capped.numbers.size(), size_t(maxTemplateNumbers));
    EXPECT_EQ(capped.pieces.back(), QStringLiteral(" ") + QStringLiteral("1 ").repeated(5));
}

TEST(AnimationValues, ReadsNumbersStrictly)
{
    EXPECT_EQ(strictNumber(u"0x10"), 16);
    EXPECT_EQ(strictNumber(u"-1.5e2"), -150);
    EXPECT_EQ(strictNumber(u" 1"), std::nullopt);
    EXPECT_EQ(strictNumber(u"1px"), std::nullopt);
    EXPECT_EQ(strictNumber(u"1e999"), std::numeric_limits<double>::infinity());
}

TEST(AnimationValues, Interpolates)
{
    struct Case {
        const char16_t* from;
        const char16_t* to;
        const char16_t* attribute;
        double fraction;
        std::optional<QString> value;
    };
    const Case cases[] = {
        {u"10px", u"20px", u"x", 0.5, u"15px"_qs},
        {u"10px", u"2em", u"x", 0.5, std::nullopt},
        {u"10,20", u"20 40", u"points", 0.5, u"15,30"_qs},
        {u"translate(1 2)", u"scale(1 2)", u"transform", 0.5, std::nullopt},
        {u"red", u"blue", u"fill", 0.5, u"rgb(128,0,128)"_qs},
        {u"red", u"none", u"fill", 0.5, std::nullopt},
        {u"0", u"1", u"fill", 0.5, std::nullopt},
        {u"0", u"1", u"opacity", 0.25, u"0.25"_qs},
        {u"0", u"3000000", u"x", 0.5, u"1.5e+06"_qs},
        {u"0", u"1", u"x", 1.0 / 3, u"0.333333"_qs},
        {u"color(srgb 2 0 0)", u"black", u"color", 0, u"rgb(510,0,0)"_qs},
    };
    for (const Case& test : cases)
        EXPECT_EQ(interpolate(test.from, test.to, test.attribute, test.fraction), test.value)
            << QString::fromUtf16(test.from).toStdString() << " to " << QString::fromUtf16(test.to).toStdString();
}

TEST(AnimationValues, AddsAndMeasures)
{
    EXPECT_EQ(sum(u"10 5", u"1 2", 3), u"13 11");
    EXPECT_EQ(sum(u"10px", u"1em", 1), std::nullopt);
    EXPECT_EQ(sum(u"red", u"blue", 1), u"rgb(255,0,255)");
    EXPECT_EQ(sum(u"#800000", u"#800000", 2), u"rgb(255,0,0)");
    EXPECT_EQ(sum(u"rgb(100,0,0)", u"rgb(50,0,0)", -3), u"rgb(0,0,0)");
    // An hsl() colour is added number by number.
    EXPECT_EQ(sum(u"hsl(10, 50%, 50%)", u"hsl(5, 10%, 10%)", 1), u"hsl(15, 60%, 60%)");
    EXPECT_EQ(replacingNumbers(u"10 5", 0), u"0 0");
    EXPECT_EQ(replacingNumbers(u"rotate(45 1 2)", 1.5), u"rotate(1.5 1.5 1.5)");

    EXPECT_DOUBLE_EQ(distance(u"0 0", u"3 4", u"points"), 5);
    EXPECT_DOUBLE_EQ(distance(u"1 2", u"1", u"points"), 1);
    EXPECT_DOUBLE_EQ(distance(u"black", u"white", u"fill"), std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(distance(u"10", u"13", u"fill"), 3);  // colour attribute values that are no colours
}
