// The text form: quoting, numbers and the fields of a few cases that no
// parse makes in an awkward way.

#include "MathTestSupport.h"

using namespace verrin;
using namespace verrin::math;

TEST(NodeText, QuotingAndNumbers)
{
    EXPECT_EQ(nodeText(Node::Text{u"a\"b\\c"_qs, TextFont::roman}), u"(text \"a\\\"b\\\\c\" roman)"_qs);
    EXPECT_EQ(nodeText(Node::Text{u"\t\u0301\u00A0 \u2028"_qs, TextFont::mono}),
              u"(text \"\\u{0009}\\u{0301}\\u{00A0} \\u{2028}\" mono)"_qs);
    EXPECT_EQ(nodeText(Node::Error{u"\U0001D465\u200B"_qs}), u"(error \"𝑥\\u{200B}\")"_qs);
    // Negative zero loses its sign, so it reads the same as zero.
    EXPECT_EQ(nodeText(Node::Space{-0.0}), u"(space 0)"_qs);
    EXPECT_EQ(nodeText(Node::Space{1.0 / 3}), u"(space 0.333333)"_qs);
    EXPECT_EQ(nodeText(Node::Rule{1e-7, 20, -1.5}), u"(rule 1e-07 20 -1.5)"_qs);
}

TEST(NodeText, OptionalFieldsAreLeftOutWhenAbsent)
{
    EXPECT_EQ(nodeText(Node::Fraction{{}, {}, false, Style::scriptScript, u"("_qs, std::nullopt}),
              u"(fraction [] [] rule=false style=scriptScript left=\"(\")"_qs);
    // An absent left side is left out, but an absent middle prints as none and so keeps its place
    // in the list.
    EXPECT_EQ(nodeText(Node::Delimited{std::nullopt, {{}, {}}, {std::nullopt}, u"]"_qs}),
              u"(delimited [[] []] [none] right=\"]\")"_qs);
    EXPECT_EQ(nodeText(Node::FramedColorBox{RGBA{0.5, 0.25, 0, 1}, RGBA{}, {Node::Space{1}}}),
              u"(framedColorBox rgba(0.5 0.25 0 1) rgba(0 0 0 1) [(space 1)])"_qs);
    MathTable table;
    table.rows = {{{}, {Node::StyleSwitch{Style::display}}}};
    // Given as 2, 0 but expected in ascending order.
    table.columnLines = {2, 0};
    table.right = u"}"_qs;
    EXPECT_EQ(nodeText(Node::Table{table}),
              u"(table [[[] [(style display)]]] align=[center] pairs=false style=text columnGap=1 rowGap=0 "
              "stretch=1 columnLines=[0 2] rowLines=[] right=\"}\")"_qs);
}
