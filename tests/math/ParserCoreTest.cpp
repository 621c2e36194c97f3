// The list parser: rows, groups, comments, scripts and primes, infix
// fractions, colour and size switches, \limits, the readers, and the bounds
// on length and nesting.

#include "MathTestSupport.h"

#include "math/Parser.h"

using namespace verrin;
using namespace verrin::math;
using namespace verrin::math::testing;

namespace {

// The fields shared by the tables that top-level row breaks make. They differ from a default
// MathTable, which prints style=text and rowGap=0.
const QString stackedRows = u"align=[center] pairs=false style=display columnGap=1 rowGap=0.3 stretch=1 "
                            "columnLines=[] rowLines=[]"_qs;

}  // namespace

TEST(ParserCore, RowsGroupsAndComments)
{
    // One row break is enough to turn the formula into a table, even with nothing after it, but a
    // trailing break adds no empty row. The optional length in \\[2pt] is consumed and leaves no
    // trace in the tree.
    expectTrees({
        {u"a"_qs, u"[(char \"𝑎\" ord)]"_qs},
        {u"a \\\\ b \\\\"_qs, u"[(table [[[(char \"𝑎\" ord)]] [[(char \"𝑏\" ord)]]] "_qs + stackedRows + u")]"_qs},
        {u"a \\\\"_qs, u"[(table [[[(char \"𝑎\" ord)]]] "_qs + stackedRows + u")]"_qs},
        {u"a \\cr b"_qs, u"[(table [[[(char \"𝑎\" ord)]] [[(char \"𝑏\" ord)]]] "_qs + stackedRows + u")]"_qs},
        {u"a \\\\[2pt] b"_qs, u"[(table [[[(char \"𝑎\" ord)]] [[(char \"𝑏\" ord)]]] "_qs + stackedRows + u")]"_qs},
        // No row ends inside braces.
        {u"{a \\\\ b}"_qs, u"[(group ord [(char \"𝑎\" ord) (char \"𝑏\" ord)])]"_qs},
        {u"{a"_qs, u"[(group ord [(char \"𝑎\" ord)])]"_qs},
        {u"a % comment\n+ b"_qs, u"[(char \"𝑎\" ord) (char \"+\" bin) (char \"𝑏\" ord)]"_qs},
        {u"a % the rest + b"_qs, u"[(char \"𝑎\" ord)]"_qs},
        // Marks with no list to end are skipped; a bracket is a character.
        {u"a}b&c$d"_qs, u"[(char \"𝑎\" ord) (char \"𝑏\" ord) (char \"𝑐\" ord) (char \"𝑑\" ord)]"_qs},
        {u"]"_qs, u"[(char \"]\" close)]"_qs},
        {u"a~b"_qs, u"[(char \"𝑎\" ord) (space 0.278) (char \"𝑏\" ord)]"_qs},
        {u"\\begingroup a \\endgroup b"_qs, u"[(group ord [(char \"𝑎\" ord)]) (char \"𝑏\" ord)]"_qs},
        // A backslash at the very end is the empty command name, which gives nothing.
        {u"x\\"_qs, u"[(char \"𝑥\" ord)]"_qs},
        {u""_qs, u"[]"_qs},
    });
}

TEST(ParserCore, ScriptsAndPrimes)
{
    // A base takes one subscript and one superscript. A further script of a kind already used, as
    // in x_1_2 or x^2', starts a new scripts node on an empty group. Primes are packed into as few
    // signs as possible within one char node: five become the fourfold sign and a single one, 4 +
    // 1.
    expectTrees({
        {u"x^2"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"2\" ord)])]"_qs},
        {u"x_1^2"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"2\" ord)] sub=[(char \"1\" ord)])]"_qs},
        {u"x_1_2"_qs,
         u"[(scripts (char \"𝑥\" ord) sub=[(char \"1\" ord)]) (scripts (group ord []) sub=[(char \"2\" ord)])]"_qs},
        {u"^2"_qs, u"[(scripts (group ord []) sup=[(char \"2\" ord)])]"_qs},
        {u"\\quad^2"_qs, u"[(space 1) (scripts (group ord []) sup=[(char \"2\" ord)])]"_qs},
        {u"x^{a b}"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"𝑎\" ord) (char \"𝑏\" ord)])]"_qs},
        {u"x'"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"′\" ord)])]"_qs},
        {u"x''"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"″\" ord)])]"_qs},
        {u"x''''"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"⁗\" ord)])]"_qs},
        {u"x'''''"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"⁗′\" ord)])]"_qs},
        {u"f'^2"_qs, u"[(scripts (char \"𝑓\" ord) sup=[(char \"′\" ord) (char \"2\" ord)])]"_qs},
        // Every prime sign gathers the superscript that follows, not only the single one.
        {u"x''^2"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"″\" ord) (char \"2\" ord)])]"_qs},
        {u"x'''^2"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"‴\" ord) (char \"2\" ord)])]"_qs},
        {u"x^‵^2"_qs, u"[(scripts (char \"𝑥\" ord) sup=[(char \"‵\" ord) (char \"2\" ord)])]"_qs},
        {u"x^2'"_qs,
         u"[(scripts (char \"𝑥\" ord) sup=[(char \"2\" ord)]) (scripts (group ord []) sup=[(char \"′\" ord)])]"_qs},
    });
}

TEST(ParserCore, LimitsChangeOnlyAnOperatorBefore)
{
    // There are three outcomes: limits=true, limits=false, and no field at all, which is what
    // \displaylimits leaves. After anything but an operator the command vanishes without an error.
    expectTrees({
        {u"\\sum\\limits_{i}"_qs, u"[(scripts (op \"∑\" word=false limits=true) sub=[(char \"𝑖\" ord)])]"_qs},
        {u"\\int\\limits"_qs, u"[(op \"∫\" word=false limits=true)]"_qs},
        {u"\\sum\\nolimits"_qs, u"[(op \"∑\" word=false limits=false)]"_qs},
        {u"\\int\\displaylimits"_qs, u"[(op \"∫\" word=false)]"_qs},
        {u"\\alpha\\limits"_qs, u"[(char \"𝛼\" ord)]"_qs},
        {u"\\limits"_qs, u"[]"_qs},
    });
}

TEST(ParserCore, InfixFractions)
{
    // The rule's thickness does not reach the tree, only whether there is one: \above with 0pt
    // gives rule=false, while 1pt and an empty length both give rule=true.
    expectTrees({
        {u"a \\over b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)]"_qs},
        {u"a \\atop b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=false)]"_qs},
        {u"a \\choose b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=false left=\"(\" right=\")\")]"_qs},
        {u"a \\brack b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=false left=\"[\" right=\"]\")]"_qs},
        {u"a \\brace b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=false left=\"{\" right=\"}\")]"_qs},
        // A second infix command drops the material before the first.
        {u"a \\over b \\over c"_qs, u"[(fraction [(char \"𝑏\" ord)] [(char \"𝑐\" ord)] rule=true)]"_qs},
        {u"{a \\over b} c"_qs,
         u"[(group ord [(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)]) (char \"𝑐\" ord)]"_qs},
        {u"a \\above{0pt} b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=false)]"_qs},
        {u"a \\above{1pt} b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)]"_qs},
        {u"a \\above{} b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)]"_qs},
    });
}

TEST(ParserCore, ColourAndSizeSwitchesCoverTheRestOfTheList)
{
    const QString red = u"rgba(1 0 0 1)"_qs;
    // RGB components are divided by 255 and capped at 1, so 0, 51, 300 gives 0, 0.2, 1. A
    // three-digit hex colour doubles each digit: A becomes AA, 170 / 255 = 0.666667. An unknown
    // model such as gray falls back to reading the argument as a plain colour. When no colour can
    // be read, the rest of the list still becomes a node, a plain group.
    expectTrees({
        {u"\\color{red} x + y"_qs,
         u"[(color "_qs + red + u" [(char \"𝑥\" ord) (char \"+\" bin) (char \"𝑦\" ord)])]"_qs},
        {u"{\\color{red} x} + y"_qs,
         u"[(group ord [(color "_qs + red + u" [(char \"𝑥\" ord)])]) (char \"+\" bin) (char \"𝑦\" ord)]"_qs},
        {u"\\color{nonsense} x"_qs, u"[(group ord [(char \"𝑥\" ord)])]"_qs},
        {u"\\color[RGB]{255, 0, 0} x"_qs, u"[(color "_qs + red + u" [(char \"𝑥\" ord)])]"_qs},
        {u"\\color[rgb]{1, 0, 0} x"_qs, u"[(color "_qs + red + u" [(char \"𝑥\" ord)])]"_qs},
        {u"\\color[RGB]{0, 51, 300} x"_qs, u"[(color rgba(0 0.2 1 1) [(char \"𝑥\" ord)])]"_qs},
        {u"\\color[rgb]{1,0} x"_qs, u"[(group ord [(char \"𝑥\" ord)])]"_qs},
        {u"\\color[gray]{red} x"_qs, u"[(color "_qs + red + u" [(char \"𝑥\" ord)])]"_qs},
        {u"\\color{#F0A} x"_qs, u"[(color rgba(1 0 0.666667 1) [(char \"𝑥\" ord)])]"_qs},
        {u"\\large x"_qs, u"[(sized 1.2 [(char \"𝑥\" ord)])]"_qs},
        {u"a \\over \\tiny b"_qs, u"[(fraction [(char \"𝑎\" ord)] [(sized 0.5 [(char \"𝑏\" ord)])] rule=true)]"_qs},
        // The switch ends with its row.
        {u"\\Huge a \\\\ b"_qs,
         u"[(table [[[(sized 2.488 [(char \"𝑎\" ord)])]] [[(char \"𝑏\" ord)]]] "_qs + stackedRows + u")]"_qs},
    });
}

TEST(ParserCore, NestingIsBoundedAtFortyLevels)
{
    // The whole source is the first level; each brace, command and switch adds one.
    EXPECT_NE(tree(QString(39, u'{') + u"x"_qs).left(5), u"error"_qs);
    // 39 braces make 1 + 39 = 40 levels and pass; the fortieth would open level 41. The position
    // counts from zero, so 39 is that last brace.
    EXPECT_EQ(tree(QString(40, u'{') + u"x"_qs), u"error tooDeep at 39"_qs);
    EXPECT_NE(tree(u"\\sqrt{"_qs.repeated(19)).left(5), u"error"_qs);
    // Each \sqrt{ costs two levels, one for the command and one for its braced argument: 19 of
    // them reach 1 + 38 = 39, and 20 would need 41. The twentieth starts at 19 * 6 = 114, and its
    // brace is at 119.
    EXPECT_EQ(tree(u"\\sqrt{"_qs.repeated(20)), u"error tooDeep at 119"_qs);
    EXPECT_NE(tree(u"\\color{red}"_qs.repeated(39)).left(5), u"error"_qs);
    // A switch is 11 characters long and adds one level, so the error falls on the last character
    // of the fortieth, 40 * 11 - 1 = 439.
    EXPECT_EQ(tree(u"\\color{red}"_qs.repeated(40)), u"error tooDeep at 439"_qs);
    // Hostile nesting far past the bound fails the same way, without exhausting the stack.
    EXPECT_EQ(tree(QString(9000, u'{')), u"error tooDeep at 39"_qs);
    // Both sources are 9,000 characters long, under the length bound, so it is the depth that
    // fails. Here the fortieth brace is at 40 * 3 - 1 = 119.
    EXPECT_EQ(tree(u"x^{"_qs.repeated(3000)), u"error tooDeep at 119"_qs);
}

TEST(ParserCore, SourceLengthCountsUnicodeScalars)
{
    // 10,000 scalars are 20,000 UTF-16 units here, and still pass.
    EXPECT_NE(tree(u"𝑥"_qs.repeated(10000)).left(5), u"error"_qs);
    // The position is also counted in scalars: the first one too many is at 10000, although its
    // UTF-16 offset is 20000.
    EXPECT_EQ(tree(u"𝑥"_qs.repeated(10001)), u"error tooLong at 10000"_qs);
    EXPECT_EQ(tree(QString(10001, u'x')), u"error tooLong at 10000"_qs);
}

TEST(ParserCore, LengthsInEm)
{
    struct LengthCase {
        QString text;
        BareUnit bare;
        std::optional<double> em;
    };
    // An em is 10pt or 18mu, and an ex is 0.431em. The bare unit applies to a number without a
    // known unit, so 3 is 0.3 as points and 3 / 18 as mu, and 1EM reads as 1pt. Results are held
    // within 20em either way: 300pt would be 30. A comma serves as the decimal point, and text
    // that is not a single number gives nothing.
    const LengthCase cases[] = {
        {u"1,5 em"_qs, BareUnit::point, 1.5},
        {u"10pt"_qs, BareUnit::point, 1},
        {u"1in"_qs, BareUnit::point, 7.227},
        {u"2ex"_qs, BareUnit::point, 0.862},
        {u"1cm"_qs, BareUnit::point, 2.845},
        {u"300pt"_qs, BareUnit::point, 20},
        {u"-300pt"_qs, BareUnit::point, -20},
        {u"3"_qs, BareUnit::point, 0.3},
        {u"3"_qs, BareUnit::mu, 1.0 / 6},
        {u"18mu"_qs, BareUnit::point, 1},
        {u"1EM"_qs, BareUnit::point, 0.1},  // units are case-sensitive
        {u"em"_qs, BareUnit::point, std::nullopt},
        {u""_qs, BareUnit::point, std::nullopt},
        {u"1+2pt"_qs, BareUnit::point, std::nullopt},
    };
    for (const LengthCase& c : cases) {
        const std::optional<double> em = parseLength(toName(c.text), c.bare);
        // This has to be an ASSERT: it leaves the test on a mismatch, so the expected value below
        // is read only when there is one.
        ASSERT_EQ(em.has_value(), c.em.has_value()) << c.text.toStdString();
        if (em) {
            EXPECT_NEAR(*em, *c.em, 1e-12) << c.text.toStdString();
        }
    }
}

TEST(ParserCore, Delimiters)
{
    struct DelimiterCase {
        QString source;
        std::optional<QString> delimiter;
    };
    // No delimiter is the answer for the explicit dot as well as for an unknown command and an
    // empty source, so a caller cannot tell these apart from the result.
    const DelimiterCase cases[] = {
        {u"."_qs, std::nullopt},
        {u"("_qs, u"("_qs},
        {u"<"_qs, u"⟨"_qs},
        {u"x"_qs, u"x"_qs},
        {u"\\langle"_qs, u"⟨"_qs},
        {u"\\{"_qs, u"{"_qs},
        {u"\\|"_qs, u"‖"_qs},
        {u"\\$"_qs, u"$"_qs},
        {u"\\lt"_qs, u"⟨"_qs},
        {u"\\foo"_qs, std::nullopt},
        {u"  \\rvert"_qs, u"|"_qs},
        {u""_qs, std::nullopt},
    };
    for (const DelimiterCase& c : cases) {
        MathMacros page;
        Parser parser(c.source, page);
        EXPECT_EQ(parser.readDelimiter(), c.delimiter) << c.source.toStdString();
    }
}

TEST(ParserCore, RawArgumentTextKeepsInnerBracesAndComments)
{
    MathMacros page;
    // The readers share one position in the source, so the order of the three calls below matters.
    // The first strips only the outer braces: the inner pair is balanced, \} does not close, and %
    // is ordinary text here, so the brace after c still ends the argument. The second skips the
    // space and takes one character; the third finds the end and gives empty text.
    Parser parser(u" {a{b}\\}%c} d"_qs, page);
    EXPECT_EQ(toQString(parser.readArgumentText()), u"a{b}\\}%c"_qs);
    EXPECT_EQ(toQString(parser.readArgumentText()), u"d"_qs);
    EXPECT_EQ(toQString(parser.readArgumentText()), u""_qs);
}

TEST(ParserCore, NodesAreValues)
{
    // The page is destroyed when the lambda returns, so the nodes must not depend on it.
    const ParsedFormula formula = [] {
        MathMacros page;
        return parseFormula(u"\\frac{a}{b} + c"_qs, page);
    }();
    NodeList copy = formula.nodes;
    EXPECT_EQ(copy, formula.nodes);
    // Replacing a node in the copy must leave the original's fraction intact, which the last check
    // confirms.
    copy.front() = Node::Char{u"z"_qs, Kind::ord};
    EXPECT_NE(copy, formula.nodes);
    EXPECT_EQ(nodeText(formula.nodes.front()), u"(fraction [(char \"𝑎\" ord)] [(char \"𝑏\" ord)] rule=true)"_qs);
}
