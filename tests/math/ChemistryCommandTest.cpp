// \ce and \pu in formulas: the command parser hands the argument to the
// chemistry notation, reads the TeX it gives back, and charges the page.

#include "MathTestSupport.h"

#include "math/SpokenText.h"

using namespace verrin;
using namespace verrin::math::testing;

TEST(ChemistryCommand, TheTeXOfTheNotationIsParsedInPlace)
{
    expectTrees({
        {u"\\ce{H2O}"_qs, tree(uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs)},
        {u"\\pu{123 kJ}"_qs, tree(uR"({123~\mathrm{kJ}})"_qs)},
        // White space runs, line ends included, read as one space.
        {u"\\ce{A   \n->\tB}"_qs, tree(u"\\ce{A -> B}"_qs)},
        {u"x = \\ce{CO2}"_qs, tree(uR"(x = {\mathrm{CO}{\vphantom{X}}_{\smash[t]{2}}})"_qs)},
        {u"\\ce{}"_qs, u"[]"_qs},
        // The notation's row and cell marks reach the formula.
        {u"\\ce{A & B}"_qs, tree(uR"(\mathrm{A}& \mathrm{B})"_qs)},
    });
}

TEST(ChemistryCommand, AMalformedArgumentShowsItsSource)
{
    expectTrees({
        {u"\\ce{A\\bond{?}   B}"_qs, u"[(error \"\\\\ce{A\\\\bond{?} B}\")]"_qs},
        // An escaped brace inside dollars closes nothing.
        {u"\\ce{$a\\}b$}"_qs, u"[(error \"\\\\ce{$a\\\\}b$}\")]"_qs},
        {u"y \\ce{\\underbrace{x}y} z"_qs,
         u"[(char \"𝑦\" ord) (error \"\\\\ce{\\\\underbrace{x}y}\") (char \"𝑧\" ord)]"_qs},
    });
}

TEST(ChemistryCommand, ConversionIsChargedToThePage)
{
    MathMacros page;
    EXPECT_EQ(tree(u"\\ce{H2O}"_qs, page), tree(uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs));
    EXPECT_EQ(page.pageExpansions(), 1);
    // The TeX's 41 scalars and a sixteenth of the conversion's cost.
    EXPECT_GT(page.pageCharacters(), 41);

    // A text built to cost as much as possible: every step tries many
    // patterns on a long rest. One such command spends half the page's
    // budget, the second the rest; after that no chemistry converts.
    const QString costly = u"\\ce{"_qs + u"H2O "_qs.repeated(2400) + u'}';
    EXPECT_EQ(tree(costly, page), u"error tooLong at 9604");
    EXPECT_GE(page.pageCharacters(), MathMacros::maxPageCharacters / 2);
    EXPECT_EQ(tree(costly, page), u"error tooLong at 9604");
    EXPECT_EQ(page.pageCharacters(), MathMacros::maxPageCharacters);
    EXPECT_EQ(tree(u"\\ce{H2O}"_qs, page), u"error tooLong at 7");
    EXPECT_EQ(tree(u"x"_qs, page), u"[(char \"𝑥\" ord)]");
}

TEST(ChemistryCommand, TeXPastTheFormulaLengthIsTooLong)
{
    // Three expansions of a long macro (of spaces, which give no nodes)
    // leave room for about 3,700 more scalars; 55 formulas give more TeX
    // than that, 30 formulas less.
    const QString longMacro = u"\\def\\a{"_qs + QString(9000, u' ') + u"}\\a\\a\\a"_qs;
    const auto formulas = [](int count) { return u"\\ce{"_qs + u"H2O2 "_qs.repeated(count) + u'}'; };
    EXPECT_TRUE(tree(longMacro + formulas(30)).startsWith(u"[(group"));
    EXPECT_EQ(tree(longMacro + formulas(55)), u"error tooLong at 9293");
    EXPECT_TRUE(tree(formulas(55)).startsWith(u"[(group"));
}

TEST(ChemistryCommand, AFormulaInAPageDescribedInWords)
{
    MathMacros page;
    const MathFormula formula = layoutSingleFormula(u"\\ce{H2O}"_qs, false, page, 16);
    EXPECT_GT(formula.width, 0);
    EXPECT_EQ(formula.spokenText(u"en"), u"H sub 2, O");
}
