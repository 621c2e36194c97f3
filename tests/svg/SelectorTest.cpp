/*
 * Tests the Selector parser and matcher: which texts parse, what they weigh, which elements they
 * match and how much work that may take. Most tests loop over a table of cases. The matching
 * tables go through matches(), which parses the text, finds the element by id in one shared
 * fixture and passes it on with its ancestors, root first, and a fresh Budget. The last two tests
 * look at cost: the step limit that stops a hopeless search, and the units charged to the Budget.
 */
#include "SVGTestSupport.h"

#include "svg/Selector.h"

#include <gtest/gtest.h>

using namespace verrin::svg;
using verrin::svg::test::find;
using verrin::svg::test::tree;

namespace {

// A fixture picture: ids name the elements the matching table tests.
const Element& fixture()
{
    // Small details here carry test cases: `t1` holds a space but `t2` nothing, `title` is present
    // but empty, `RECT` differs from `rect` only in case, and `lang` is set at several depths. The
    // order r1, r2, c1, r3 fixes the results of sibling and position tests. The tree is built on
    // first use and kept, so the returned reference stays valid.
    static const Element root = tree(QStringLiteral(
        "<svg id='root' lang='fr'>"
        "<g id='g1' class='layer top' data-kind='pre-x' title=''>"
        "<rect id='r1' class='a'/><rect id='r2' class='a b'/><circle id='c1'/><rect id='r3' lang='en-GB'/>"
        "</g>"
        "<g id='g2' lang='en-US'><text id='t1'> </text><text id='t2'></text></g>"
        "<RECT id='upper'/>"
        "</svg>"));
    return root;
}

// Both selectorText and `id` are expected to be good: a text that fails to parse fails the test,
// even in a case that expects no match, and `id` has to be present in the fixture.
bool matches(const QString& selectorText, const QString& id, qint64 limit = 1'000'000)
{
    const std::optional<Selector> selector = Selector::parse(selectorText);
    EXPECT_TRUE(selector) << selectorText.toStdString();
    if (!selector)
        return false;
    const auto found = find(fixture(), id);
    EXPECT_TRUE(found) << id.toStdString();
    Budget budget(limit);
    return selector->matches(found->first, found->second, budget);
}

}  // namespace

TEST(Selector, AcceptsItsLanguageOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Some rows are easy to misjudge. Doubled combinators such as `a > > b` are accepted, while a
    // leading or trailing one is not. `2N` may be upper case but `:First-Child` may not. Lists
    // inside `:not` take single compounds only, and a space after the comma is fine where a
    // newline is not.
    const Case cases[] = {
        {"*", true},          {"rect", true},        {"*foo", false},       {"svg|rect", false},
        {"a > > b", true},    {"a > + b", true},     {"> a", false},        {"a >", false},
        {"#a#b", true},       {".a.a", true},        {".", false},          {"#", false},
        {"rect::before", false}, {":First-Child", false}, {":hover", false}, {"a, b", false},
        {"[title]", true},    {"[title=]", true},    {"[title", false},     {"[a='b c'] d", true},
        {":nth-child(2n+1)", true}, {":nth-child( 2N + 1 )", true}, {":nth-child(odd)", true},
        {":nth-child(-n+3)", true}, {":nth-child(n+)", false}, {":nth-child(3x)", false},
        {":nth-child", false}, {":nth-child(12345678901234567)", false},
        {":not(a, b)", true}, {":not(a b)", false}, {":not(a,\nb)", false}, {":not()", false}, {":is(a,)", false},
        {":is(.a, #b):where(c)", true}, {":matches(a)", true}, {":not(a", false},
        {":lang(en)", true}, {":lang()", false}, {":lang", false},
        {":root:empty:only-child:only-of-type:first-of-type:last-of-type:last-child", true},
        {"1rect", false}, {"", false}, {"   ", false}, {"rect.é", true},
    };
    // fromUtf8 is needed for the accented class name in the last row.
    for (const Case& test : cases)
        EXPECT_EQ(Selector::parse(QString::fromUtf8(test.text)).has_value(), test.valid) << test.text;
}

TEST(Selector, BoundsItsSize)
{
    const auto compounds = [](int count) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.push_back(QStringLiteral("g"));
        return list.join(u' ');
    };
    EXPECT_TRUE(Selector::parse(compounds(Selector::maxCompounds)));
    EXPECT_FALSE(Selector::parse(compounds(Selector::maxCompounds + 1)));
    // 4 characters of `rect` and 2046 times 2 make 4096. The extra `b` below only turns the last
    // class into `.ab`, still good syntax, so length alone can be the reason for refusal.
    const QString classes = u"rect"_qs + QStringLiteral(".a").repeated(2046);  // 4096 bytes
    EXPECT_TRUE(Selector::parse(classes));
    EXPECT_FALSE(Selector::parse(classes + u'b'));
    // Two levels, for example, give `:not(:not(a))`.
    const auto nestedNot = [](int levels) {
        return QStringLiteral(":not(").repeated(levels) + u'a' + QString(levels, u')');
    };
    EXPECT_TRUE(Selector::parse(nestedNot(Selector::maxListDepth)));
    EXPECT_FALSE(Selector::parse(nestedNot(Selector::maxListDepth + 1)));
    QStringList entries(Selector::maxListEntries, QStringLiteral("a"));
    EXPECT_TRUE(Selector::parse(u":is("_qs + entries.join(u',') + u')'));
    entries.push_back(QStringLiteral("a"));
    EXPECT_FALSE(Selector::parse(u":is("_qs + entries.join(u',') + u')'));
}

TEST(Selector, WeighsSpecificity)
{
    struct Case {
        const char* text;
        int weight;
    };
    // An id weighs 10000, a class, attribute or pseudo-class 100 and a type 1. The last row has
    // four types, a class and an id: 4 + 100 + 10000 = 10104. `:where` adds nothing, while `:is`
    // and `:not` count as their heaviest entry.
    const Case cases[] = {
        {"*", 0},        {"rect", 1},       {".a.a", 200},           {"#a", 10000},
        {"g rect", 2},   {"[x]:first-child", 200}, {":nth-child(2)", 100}, {":root", 100},
        {":where(#x) .y", 100}, {":is(#x) .y", 10100}, {":not(.a, #b)", 10000}, {":lang(en)", 100},
        {"svg > g + rect ~ circle.a#b", 10104},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Selector::parse(QString::fromLatin1(test.text))->specificity(), test.weight) << test.text;
}

TEST(Selector, SplitsListsOutsideBrackets)
{
    // Commas inside brackets or quotes do not split, spaces are kept, and a trailing comma leaves
    // an empty last entry.
    EXPECT_EQ(Selector::splitList(u"a, :is(b, c), [d=','],"),
              (std::vector<QStringView>{u"a", u" :is(b, c)", u" [d=',']", u""}));
    // A closing bracket without an opening one must not hide the comma after it.
    EXPECT_EQ(Selector::splitList(u"a),b"), (std::vector<QStringView>{u"a)", u"b"}));
}

TEST(Selector, MatchesElements)
{
    struct Case {
        const char* selector;
        const char* id;
        bool matches;
    };
    // `[title=]` equals the empty title, but an empty prefix matches nothing. The selector with
    // mismatched quotes parses and then fails to match. `-n+3` yields positions 3, 2 and 1, so c1
    // matches and r3, the fourth child, does not. `:lang(en)` accepts `en-GB` and the `en-US` that
    // t1 inherits, but `e` is no whole language part.
    const Case cases[] = {
        {"*", "root", true},
        {"rect", "r1", true},
        {"rect", "upper", false},
        {"RECT", "upper", true},
        {"#r2", "r2", true},
        {"#a#r2", "r2", true},
        {".a", "r2", true},
        {".a.b", "r1", false},
        {".a.a", "r1", true},
        {"g.layer.top > rect.b", "r2", true},
        {"svg rect", "r3", true},
        {"svg > rect", "r3", false},
        {"g > g rect", "r1", false},
        {"rect + rect", "r2", true},
        {"rect + rect", "r1", false},
        {"rect + circle", "c1", true},
        {".a ~ #r3", "r3", true},
        {"circle ~ rect", "r2", false},
        {"[title]", "g1", true},
        {"[title=]", "g1", true},
        {"[title^=]", "g1", false},
        {"[data-kind|=pre]", "g1", true},
        {"[data-kind|=pr]", "g1", false},
        {"[class~=top]", "g1", true},
        {"[class~=lay]", "g1", false},
        {"[class*=aye]", "g1", true},
        {"[class$='top']", "g1", true},
        {"[class^=\"layer\"]", "g1", true},
        {"[class='layer top\"]", "g1", false},
        {":first-child", "r1", true},
        {":first-child", "r2", false},
        {":last-child", "r3", true},
        {":nth-child(2n+1)", "c1", true},
        {":nth-child(odd)", "r2", false},
        {":nth-child(-n+3)", "c1", true},
        {":nth-child(-n+3)", "r3", false},
        {":nth-last-child(1)", "r3", true},
        {"rect:nth-of-type(2)", "r2", true},
        {"rect:nth-last-of-type(1)", "r3", true},
        {"rect:first-of-type", "r1", true},
        {"circle:only-of-type", "c1", true},
        {"rect:only-of-type", "r1", false},
        {":only-child", "g1", false},
        {"text:empty", "t2", true},
        {"text:empty", "t1", false},
        {":root", "root", true},
        {":root", "g1", false},
        {"g > rect", "root", false},
        {":not(rect)", "c1", true},
        {":not(rect, circle)", "c1", false},
        {":is(circle, text)", "c1", true},
        {":where(circle)", "r1", false},
        {":lang(fr)", "r1", true},
        {":lang(en)", "r3", true},
        {":lang(en)", "t1", true},
        {":lang(fr)", "t1", false},
        {":lang(e)", "r3", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(matches(QString::fromLatin1(test.selector), QString::fromLatin1(test.id)), test.matches)
            << test.selector << " on " << test.id;
}

// The root has no parent and so no siblings; it counts as the first, last and only child.
TEST(Selector, TheRootMatchesEveryChildPosition)
{
    for (const char* text : {":first-child", ":last-child", ":only-child", ":nth-child(1)", ":root", ":only-of-type"})
        EXPECT_TRUE(matches(QString::fromLatin1(text), QStringLiteral("root"))) << text;
}

TEST(Selector, StopsAtTheStepLimit)
{
    // 64 nested groups: "g g ... g rect" with 15 descendant steps tries
    // combinations beyond the step limit before it could fail.
    QString open;
    QString close;
    // This opens 62 groups; with the root above and the rect below, the tree is 64 levels deep.
    for (int i = 1; i < 63; ++i) {
        open += QStringLiteral("<g>");
        close += QStringLiteral("</g>");
    }
    const Element root = tree(u"<svg>"_qs + open + u"<rect id='deep'/>"_qs + close + u"</svg>"_qs);
    const auto found = find(root, QStringLiteral("deep"));
    // Only the root is an `svg`, so `svg svg` cannot match, but a search that backtracks learns
    // this only after trying the many ways to place the `g` steps.
    const Selector impossible = *Selector::parse(QStringLiteral("svg svg g g g g g g g g g g g g g rect"));
    // Far more than the step limit, so that it is the steps and not the budget that end the
    // search.
    Budget budget(100'000'000);
    int steps = 0;
    // This overload starts from the last compound, the one the element itself must match, and
    // counts its tests in `steps`.
    EXPECT_FALSE(impossible.matches(found->first, found->second, int(impossible.compounds.size()) - 1, steps, budget));
    EXPECT_GT(steps, Selector::maxSteps);
    // Tests past the limit are refused before they are charged.
    EXPECT_LE(budget.spent(), Selector::maxSteps);
    // A match needing fewer steps is found.
    EXPECT_TRUE(Selector::parse(QStringLiteral("svg g g rect"))->matches(found->first, found->second, budget));
}

TEST(Selector, ChargesTheBudgetByWhatItTests)
{
    const auto found = find(fixture(), QStringLiteral("r2"));
    // Each call has its own budget, so spent() is the cost of a single match.
    const auto spent = [&](const QString& text) {
        Budget budget(1'000'000);
        Selector::parse(text)->matches(found->first, found->second, budget);
        return budget.spent();
    };
    EXPECT_EQ(spent(QStringLiteral("rect")), 1);
    // A long compound costs by its length, not one unit.
    const QString classes = u"rect"_qs + QStringLiteral(".a").repeated(1000);
    EXPECT_GE(spent(classes), 1 + classes.size() / Selector::charactersPerUnit);
    // A class test costs by the length of the class attribute it splits.
    const Element wide = tree(u"<svg><rect id='w' class='"_qs + QString(6400, u'a') + u" x'/></svg>"_qs);
    Budget classBudget(1'000'000);
    Selector::parse(QStringLiteral(".x"))->matches(wide.children()[0], std::vector<Element>{wide}, classBudget);
    EXPECT_GE(classBudget.spent(), 1 + 6402 / Selector::classCharactersPerUnit);
    // An of-type test costs by the siblings it counts.
    const Element many = tree(u"<svg>"_qs + QStringLiteral("<rect/>").repeated(640) + u"</svg>"_qs);
    Budget siblings(1'000'000);
    Selector::parse(QStringLiteral("rect:only-of-type"))->matches(many.children()[0], std::vector<Element>{many}, siblings);
    // The selector is 17 characters long and all 640 siblings are counted. Each part rounds down
    // and adds one, so even a small test costs something.
    EXPECT_EQ(siblings.spent(), (1 + 17 / Selector::charactersPerUnit) + (640 / Selector::siblingsPerUnit + 1));
    // An exhausted budget matches nothing.
    Budget empty(0);
    // Charging 1 against a limit of 0 uses the budget up beforehand; `rect` would otherwise match
    // r2.
    empty.charge(1);
    EXPECT_FALSE(Selector::parse(QStringLiteral("rect"))->matches(found->first, found->second, empty));
}
