#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace verrin;

TEST(Numbers, ReadsTheWholeTextAsACNumber)
{
    struct Case {
        const char16_t* text;
        double value;
    };
    const Case cases[] = {
        {u"16", 16},    {u"1.5", 1.5},     {u".5", 0.5},   {u"5.", 5},      {u"-1", -1},
        {u"+2", 2},     {u"1e3", 1000},    {u"1E-2", 0.01}, {u"0x10", 16},   {u"0X1p4", 16},
        {u"-0x.8", -0.5}, {u"007", 7},
    };
    for (const Case& c : cases) {
        const auto value = parseNumber(QStringView(c.text));
        ASSERT_TRUE(value) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(*value, c.value) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(Numbers, ReadsInfinityAndNotANumberLikeTheCLibrary)
{
    EXPECT_EQ(parseNumber(u"inf"), INFINITY);
    EXPECT_EQ(parseNumber(u"-Infinity"), -INFINITY);
    ASSERT_TRUE(parseNumber(u"NaN"));
    EXPECT_TRUE(std::isnan(*parseNumber(u"nan")));
}

TEST(Numbers, RefusesAnythingButANumber)
{
    for (const char16_t* text : {u"", u" 1", u"1 ", u"1,5", u"1px", u"--1", u"+-1", u"-+1", u"1e", u"0x", u"0xinf",
                                 u"e5", u".", u"1e999", u"\u0661"}) {
        EXPECT_FALSE(parseNumber(QStringView(text))) << QString::fromUtf16(text).toStdString();
    }
}

TEST(Numbers, WritesTheShortestTextThatReadsBack)
{
    EXPECT_EQ(formatNumber(16), u"16");
    EXPECT_EQ(formatNumber(1.5), u"1.5");
    EXPECT_EQ(formatNumber(0.1), u"0.1");
    EXPECT_EQ(formatNumber(-0.25), u"-0.25");
    EXPECT_EQ(formatNumber(1e21), u"1e+21");
    const double third = 1.0 / 3;
    EXPECT_EQ(parseNumber(formatNumber(third)), third);
}
