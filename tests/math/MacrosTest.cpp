// Page macros: definitions that reach later formulas of a page, arguments and
// defaults, \let and \futurelet, full expansion, and the budgets that keep
// expansion bounded.

#include "MathTestSupport.h"

#include "math/Parser.h"

using namespace verrin;
using namespace verrin::math;
using namespace verrin::math::testing;

namespace {

// The trees of formulas laid out in order on one page.
std::vector<QString> pageTrees(std::initializer_list<QString> formulas)
{
    MathMacros page;
    std::vector<QString> trees;
    for (const QString& formula : formulas)
        trees.push_back(tree(formula, page));
    return trees;
}

}  // namespace

TEST(Macros, DefinitionsReachLaterFormulasOfThePageOnly)
{
    EXPECT_EQ(pageTrees({u"\\def\\RR{\\mathbb{R}}"_qs, u"x \\in \\RR"_qs}),
              (std::vector<QString>{u"[]"_qs, u"[(char \"𝑥\" ord) (char \"∈\" rel) (group ord [(char \"ℝ\" ord)])]"_qs}));
    // A definition inside braces is not scoped.
    EXPECT_EQ(pageTrees({u"{\\gdef\\a{b}} \\a"_qs}).front(), u"[(group ord []) (char \"𝑏\" ord)]"_qs);
    // Another page starts without them.
    EXPECT_EQ(tree(u"\\RR"_qs), u"[(error \"\\\\RR\")]"_qs);
}

TEST(Macros, NewCommandWithArgumentsAndDefaults)
{
    const QString pair = u"\\newcommand{\\pair}[2][a]{(#1, #2)}"_qs;
    const QString ab = u"[(char \"(\" open) (char \"𝑎\" ord) (char \",\" punct) (char \"𝑏\" ord) (char \")\" close)]"_qs;
    const QString cb = u"[(char \"(\" open) (char \"𝑐\" ord) (char \",\" punct) (char \"𝑏\" ord) (char \")\" close)]"_qs;
    EXPECT_EQ(pageTrees({pair, u"\\pair{b}"_qs, u"\\pair[c]{b}"_qs, u"\\pair [c] b"_qs}),
              (std::vector<QString>{u"[]"_qs, ab, cb, cb}));
    EXPECT_EQ(pageTrees({u"\\newcommand{\\norm}[1]{\\lVert #1 \\rVert}"_qs, u"\\norm{x}"_qs}).back(),
              u"[(char \"‖\" open) (char \"𝑥\" ord) (char \"‖\" close)]"_qs);
    // A macro without parameters keeps no default, so #1 stays two characters.
    EXPECT_EQ(pageTrees({u"\\newcommand{\\x}[0][a]{#1}"_qs, u"\\x"_qs}).back(),
              u"[(char \"#\" ord) (char \"1\" ord)]"_qs);
    // ## is one #, and #2 beyond the parameters stays as written.
    EXPECT_EQ(pageTrees({u"\\def\\h#1{#1##2#2}"_qs, u"\\h z"_qs}).back(),
              u"[(char \"𝑧\" ord) (char \"#\" ord) (char \"2\" ord) (char \"#\" ord) (char \"2\" ord)]"_qs);
    // A macro argument is a group, a control sequence or one scalar.
    EXPECT_EQ(pageTrees({u"\\newcommand\\twice[1]{#1#1}"_qs, u"\\twice\\alpha \\twice{xy}"_qs}).back(),
              u"[(char \"𝛼\" ord) (char \"𝛼\" ord) (char \"𝑥\" ord) (char \"𝑦\" ord) (char \"𝑥\" ord) "
              "(char \"𝑦\" ord)]"_qs);
}

TEST(Macros, ParameterCounts)
{
    struct CountCase {
        QString definition;
        int parameters;
    };
    const CountCase cases[] = {
        {u"\\newcommand{\\y}[12]{}"_qs, 9},
        {u"\\newcommand{\\y}[two]{}"_qs, 0},
        {u"\\newcommand{\\y}[ -3 ]{}"_qs, 0},
        {u"\\newcommand*{\\y}[ 2 ]{}"_qs, 2},
        {u"\\newcommand{\\y}[99999999999999999999]{}"_qs, 0},
        {u"\\def\\y#1#3{#3}"_qs, 3},
        {u"\\def\\y(#1){#1}"_qs, 1},
        {u"\\def\\y#0{}"_qs, 0},
        {u"\\def\\y{}"_qs, 0},
    };
    for (const CountCase& c : cases) {
        MathMacros page;
        parseFormula(c.definition, page);
        const MathMacros::Macro* macro = page.find(U"y");
        ASSERT_TRUE(macro) << c.definition.toStdString();
        EXPECT_EQ(macro->parameters, c.parameters) << c.definition.toStdString();
    }
    // The delimiters of a parameter text are dropped from the definition.
    MathMacros page;
    parseFormula(u"\\def\\f(#1){[#1]}"_qs, page);
    EXPECT_EQ(page.find(U"f")->body, U"[#1]");
    // Without a braced body \def takes the rest of the source and defines an empty macro.
    parseFormula(u"\\def\\g abc"_qs, page);
    EXPECT_EQ(page.find(U"g")->body, U"");
}

TEST(Macros, ProvideRenewAndLet)
{
    expectTrees({
        {u"\\providecommand{\\alpha}{x}\\alpha"_qs, u"[(char \"𝛼\" ord)]"_qs},
        {u"\\def\\foo{y}\\providecommand{\\foo}{x}\\foo"_qs, u"[(char \"𝑦\" ord)]"_qs},
        {u"\\def\\foo{y}\\renewcommand{\\foo}{x}\\foo"_qs, u"[(char \"𝑥\" ord)]"_qs},
        {u"\\providecommand{\\foo}{x}\\foo"_qs, u"[(char \"𝑥\" ord)]"_qs},
        {u"\\let\\a=\\beta \\a"_qs, u"[(char \"𝛽\" ord)]"_qs},
        {u"\\let\\a\\beta \\a"_qs, u"[(char \"𝛽\" ord)]"_qs},
        // \let copies the token's text, not its meaning at the time.
        {u"\\def\\b{1}\\let\\a\\b \\def\\b{2}\\a"_qs, u"[(char \"2\" ord)]"_qs},
        // \futurelet leaves both tokens to be parsed.
        {u"\\futurelet\\n x y \\n"_qs, u"[(char \"𝑥\" ord) (char \"𝑦\" ord) (char \"𝑦\" ord)]"_qs},
        // A definition without a usable name defines nothing.
        {u"\\def x{y}"_qs, u"[(char \"𝑥\" ord) (group ord [(char \"𝑦\" ord)])]"_qs},
    });
}

TEST(Macros, AnEmptyNameIsAnErrorNotADefinition)
{
    MathMacros page;
    EXPECT_EQ(tree(u"\\newcommand{}{x} a"_qs, page), u"[(error \"\\\\newcommand{}\") (char \"𝑎\" ord)]"_qs);
    EXPECT_EQ(tree(u"\\def{ \\ }#1{x}"_qs, page), u"[(error \"\\\\def{}\")]"_qs);
    EXPECT_EQ(tree(u"\\let{}=b"_qs, page), u"[(error \"\\\\let{}\")]"_qs);
    EXPECT_EQ(page.size(), 0);
}

TEST(Macros, FullExpansionForEdef)
{
    MathMacros page;
    parseFormula(u"\\def\\b{c}\\edef\\a{\\b}\\def\\b{d}"_qs, page);
    EXPECT_EQ(page.find(U"a")->body, U"c");
    parseFormula(u"\\edef\\u{\\undefined x}"_qs, page);
    EXPECT_EQ(page.find(U"u")->body, U"\\undefined x");
    // Chains expand pass after pass; macros with parameters stay.
    parseFormula(u"\\def\\one{\\two}\\def\\two{\\three}\\def\\three{3}\\def\\p#1{#1}\\xdef\\all{\\one\\p"_qs
                     u"{q}}"_qs,
                 page);
    EXPECT_EQ(page.find(U"all")->body, U"3\\p{q}");
    // A self-referencing body stops after 16 passes with what it reached.
    parseFormula(u"\\def\\s{s\\s}\\edef\\grown{\\s}"_qs, page);
    EXPECT_EQ(page.find(U"grown")->body, Name(16, U's') + U"\\s");
}

TEST(Macros, ExpansionIsBounded)
{
    // The 1001st expansion of a formula fails; the definition stays on the page.
    MathMacros page;
    EXPECT_EQ(tree(u"\\def\\x{\\x}\\x"_qs, page), u"error tooLong at 11"_qs);
    EXPECT_TRUE(page.find(U"x"));
    EXPECT_EQ(tree(u"\\def\\y{y}"_qs + u"\\y"_qs.repeated(1000), page).count(u"𝑦"_qs), 1000);
    EXPECT_EQ(tree(u"\\y"_qs.repeated(1001), page), u"error tooLong at 2001"_qs);
    // A formula may not grow past 40,000 scalars, however few its expansions.
    EXPECT_EQ(tree(u"\\def\\big{"_qs + QString(9000, u'x') + u"}\\def\\a{\\big\\big\\big\\big\\big}\\a"_qs),
              u"error tooLong at 9039"_qs);
    // A body full of references to a long argument fails before it is built.
    EXPECT_EQ(tree(u"\\def\\m#1{"_qs + u"#1"_qs.repeated(4000) + u"}\\m{"_qs + QString(1000, u'x') + u"}"_qs),
              u"error tooLong at 9013"_qs);
    // A macro that keeps its arguments' text growing ends with the same error.
    EXPECT_EQ(tree(u"\\def\\g#1{\\g{#1#1}}\\g{x}"_qs).left(13), u"error tooLong"_qs);
}

TEST(Macros, PageBudgets)
{
    MathMacros page;
    parseFormula(u"\\def\\z{}"_qs, page);
    for (int k = 0; k < 20; ++k)
        parseFormula(u"\\z"_qs.repeated(1000), page);
    EXPECT_EQ(page.pageExpansions(), 20000);
    // The page's expansions are spent: a formula with a macro fails, one without still parses.
    EXPECT_EQ(tree(u"\\z"_qs, page), u"error tooLong at 1"_qs);
    EXPECT_EQ(tree(u"x"_qs, page), u"[(char \"𝑥\" ord)]"_qs);

    // A page produces at most 1,000,000 scalars by expansion.
    MathMacros wordy;
    parseFormula(u"\\def\\w{"_qs + QString(5000, u' ') + u"}"_qs, wordy);
    for (int k = 0; k < 50; ++k)
        parseFormula(u"\\w"_qs.repeated(4), wordy);
    EXPECT_EQ(wordy.pageCharacters(), 1000000);
    EXPECT_EQ(tree(u"\\w"_qs, wordy), u"error tooLong at 1"_qs);
}

TEST(Macros, TheStoreHoldsAHundredNames)
{
    MathMacros page;
    QString definitions;
    for (int k = 0; k < 101; ++k)
        definitions += QStringLiteral("\\def{n%1}{%1}").arg(k);
    parseFormula(definitions, page);
    EXPECT_EQ(page.size(), 100);
    EXPECT_FALSE(page.find(U"n100"));
    // Redefining one of the hundred still works; a new name still does not.
    parseFormula(u"\\def{n0}{again}\\def\\new{x}"_qs, page);
    EXPECT_EQ(page.find(U"n0")->body, U"again");
    EXPECT_FALSE(page.find(U"new"));

    // A body longer than 10,000 scalars is dropped.
    MathMacros other;
    parseFormula(u"\\def\\half{"_qs + QString(5000, u'x') + u"}\\edef\\whole{\\half\\half}"
                     u"\\edef\\longer{\\whole x}"_qs,
                 other);
    EXPECT_TRUE(other.find(U"whole"));
    EXPECT_FALSE(other.find(U"longer"));
}
