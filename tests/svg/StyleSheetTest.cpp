/*
 * Checks how style sheet text turns into sorted rules, keyframes and font faces, and which
 * declaration blocks an element then gets. Tests parse a sheet and look at its tables, join sheets
 * with append(), or call matchingBlocks() with an element, its ancestors and a Budget. Rules are
 * held weakest first, by specificity and then source order, and matching returns blocks in that
 * same order. The caps on nesting, prelude size and counts are tested with generated text that
 * reaches or passes them.
 */
#include "SVGTestSupport.h"

#include "svg/StyleSheet.h"

#include <gtest/gtest.h>

using namespace verrin::svg;
using verrin::svg::test::find;
using verrin::svg::test::tree;

namespace {

using Scheme = StyleSheet::Scheme;

// Each rule as its selector's specificity, order and scheme, with its first
// declaration's "name:value" or "-" when it has none.
struct RuleSummary {
    // Counts the selectors kept from the source, starting at 0, so one block with two selectors
    // uses two numbers. It differs from the position in rules(), which is sorted.
    int order;
    // Empty when the rule holds under either colour scheme.
    std::optional<Scheme> scheme;
    QString first;
    bool operator==(const RuleSummary& other) const = default;
};

// Lists rules in their stored order, so comparing two lists checks the sorting as well.
std::vector<RuleSummary> summary(const StyleSheet& sheet)
{
    std::vector<RuleSummary> list;
    for (const StyleSheet::Rule& rule : sheet.rules()) {
        // Only normal declarations are looked at, so a rule with nothing but !important ones would
        // also show as "-".
        const Declarations& normal = rule.block->normal;
        list.push_back({rule.order, rule.scheme, normal.empty() ? u"-"_qs : normal[0].name + u':' + normal[0].value});
    }
    return list;
}

// Counts rules after selector lists are split: one block for two selectors gives 2.
size_t ruleCount(const char16_t* css)
{
    return StyleSheet::parse(css).rules().size();
}

QString repeatedRules(int count, const QString& selector = QStringLiteral("rect"))
{
    return (selector + u"{fill:red}"_qs).repeated(count);
}

}  // namespace

TEST(StyleSheet, RemovesComments)
{
    EXPECT_EQ(ruleCount(u"rect{fill:red}/* x */circle{fill:blue}"), 2u);
    // An unclosed comment swallows the rest of the text, but the rules before it stay.
    EXPECT_EQ(ruleCount(u"rect{fill:red}/* x"), 1u);
    EXPECT_EQ(ruleCount(u"rect{fill:red}/*/ circle{fill:blue} */"), 1u);
    // A comment is removed without leaving a space behind, so a and b join into the one name ab.
    const StyleSheet joined = StyleSheet::parse(u"a/**/b{}");
    ASSERT_EQ(joined.rules().size(), 1u);
    EXPECT_EQ(joined.rules()[0].selector.compounds[0].name, u"ab");
}

TEST(StyleSheet, LimitsRulesToTheirColourScheme)
{
    struct Case {
        const char16_t* css;
        std::vector<std::optional<Scheme>> schemes;
    };
    // Each expected list has one entry per surviving rule, so an empty list means the rule was
    // dropped. If one query names both schemes, the last one counts. A comma list or a tab after
    // @media drops the block, and so does an unsupported condition, but reading goes on behind it,
    // which is why circle survives. A screen block may hold a scheme block, but not the reverse.
    const Case cases[] = {
        {u"@media (prefers-color-scheme: dark) { rect { fill: white } }", {Scheme::dark}},
        {u"@media screen and (prefers-color-scheme: light) { rect {} }", {Scheme::light}},
        {u"@media only screen { rect {} }", {std::nullopt}},
        {u"@media all and (prefers-color-scheme:dark) and (prefers-color-scheme: light) { rect {} }", {Scheme::light}},
        {u"@MEDIA (prefers-color-scheme: dark) { rect {} }", {Scheme::dark}},
        {u"@media\t(prefers-color-scheme: dark) { rect {} }", {}},
        {u"@media print, screen { rect {} }", {}},
        {u"@media (min-width: 100px) { rect {} } circle {}", {std::nullopt}},
        {u"@media screen { @media (prefers-color-scheme: dark) { rect {} } }", {Scheme::dark}},
        {u"@media (prefers-color-scheme: dark) { @media screen { rect {} } }", {}},
        {u"@supports (fill: red) { rect {} } circle {}", {std::nullopt}},
    };
    for (const Case& test : cases) {
        std::vector<std::optional<Scheme>> schemes;
        const StyleSheet sheet = StyleSheet::parse(test.css);
        for (const StyleSheet::Rule& rule : sheet.rules())
            schemes.push_back(rule.scheme);
        EXPECT_EQ(schemes, test.schemes) << QString::fromUtf16(test.css).toStdString();
    }
    EXPECT_TRUE(StyleSheet::parse(u"@media (prefers-color-scheme: dark) { a {} }").usesColorScheme());
    EXPECT_FALSE(StyleSheet::parse(u"@media screen { a {} }").usesColorScheme());
}

TEST(StyleSheet, CapsMediaNesting)
{
    // Openings and closing braces balance: nested(2) gives two @media blocks around one rect rule.
    const auto nested = [](int depth) {
        return QStringLiteral("@media screen {").repeated(depth) + u"rect {}"_qs + QString(depth, u'}');
    };
    // The deepest allowed nesting still yields its rule; one level more drops it. In the last
    // check below, the single rule counted is the circle that follows the nest.
    EXPECT_EQ(StyleSheet::parse(nested(StyleSheet::maxMediaDepth)).rules().size(), 1u);
    EXPECT_EQ(StyleSheet::parse(nested(StyleSheet::maxMediaDepth + 1)).rules().size(), 0u);
    // Deep nesting ends quietly instead of recursing per level.
    EXPECT_EQ(StyleSheet::parse(nested(100'000) + u"circle {}"_qs).rules().size(), 1u);
}

TEST(StyleSheet, EndsStatementAtRulesAtTheirSemicolon)
{
    // The rect rule has order 0, so a statement at-rule uses up no order number.
    EXPECT_EQ(summary(StyleSheet::parse(u"@import url(a.css); rect { fill: red }")),
              (std::vector<RuleSummary>{{0, std::nullopt, u"fill:red"_qs}}));
    // A semicolon or brace inside quotes or url() does not end the statement; otherwise the
    // remains of it would spoil the rule that follows.
    EXPECT_EQ(ruleCount(u"@charset \"a;b{\"; @namespace svg url(x;y); rect {} circle {}"), 2u);
    EXPECT_EQ(ruleCount(u"@import 'unclosed"), 0u);
    // Many statements in a row are read once each.
    EXPECT_EQ(StyleSheet::parse(QStringLiteral("@import x;").repeated(100'000) + u"rect{}"_qs).rules().size(), 1u);
}

TEST(StyleSheet, ReadsSelectorListsAndDeclarations)
{
    // The empty entry and the one with :hover give no rule and take no order number, while the
    // other selectors of the list are kept.
    const StyleSheet sheet = StyleSheet::parse(u"rect, , circle:hover, g { fill: red }");
    ASSERT_EQ(sheet.rules().size(), 2u);
    EXPECT_EQ(sheet.rules()[0].order, 0);
    EXPECT_EQ(sheet.rules()[1].order, 1);
    // The rules of one list share their declarations.
    EXPECT_EQ(sheet.rules()[0].block, sheet.rules()[1].block);

    struct Case {
        const char16_t* text;
        Declarations normal;
        Declarations important;
    };
    // The !important mark matches in any letter case, but not with a space after the exclamation
    // mark, where it stays part of the value. Property names are lowercased except those starting
    // with two dashes, and values keep their case. The first colon splits name from value, so b: c
    // is a whole value. Entries lacking a name, colon or value are dropped, and repeated names are
    // all kept in order.
    const Case cases[] = {
        {u"fill: red !IMPORTANT; stroke: blue", {{u"stroke"_qs, u"blue"_qs}}, {{u"fill"_qs, u"red"_qs}}},
        {u"fill: red ! important", {{u"fill"_qs, u"red ! important"_qs}}, {}},
        {u"FILL: Red; --Main: 1px", {{u"fill"_qs, u"Red"_qs}, {u"--Main"_qs, u"1px"_qs}}, {}},
        {u"fill: ; stroke; : red;;", {}, {}},
        {u"fill:red!important", {}, {{u"fill"_qs, u"red"_qs}}},
        {u"fill: !important", {}, {}},
        {u"a: b: c; a: d", {{u"a"_qs, u"b: c"_qs}, {u"a"_qs, u"d"_qs}}, {}},
        {u"content: 'x;y'", {{u"content"_qs, u"'x"_qs}}, {}},
    };
    for (const Case& test : cases) {
        const DeclarationBlock block = parseDeclarations(test.text);
        EXPECT_EQ(block.normal, test.normal) << QString::fromUtf16(test.text).toStdString();
        EXPECT_EQ(block.important, test.important) << QString::fromUtf16(test.text).toStdString();
    }
    // A rule whose declarations are all unreadable is still a rule, with an empty block.
    EXPECT_EQ(summary(StyleSheet::parse(u"rect { fill: ; stroke }")), (std::vector<RuleSummary>{{0, std::nullopt, u"-"_qs}}));
    // A selector list of exactly the prelude limit is read; one byte more is not.
    const QString prelude = QStringLiteral("rect,").repeated(StyleSheet::maxPreludeBytes / 5) + u'g';
    // Each "rect," is five bytes and the final g is one, so the text meets the limit exactly only
    // while the limit leaves a remainder of 1 when divided by 5. The assertion catches a change of
    // the constant that breaks this.
    ASSERT_EQ(prelude.size(), StyleSheet::maxPreludeBytes);
    // The list names more selectors than a sheet may hold, so reading it fills the sheet to its
    // cap, while a refused list gives 0.
    EXPECT_EQ(StyleSheet::parse(prelude + u"{}"_qs).rules().size(), size_t(StyleSheet::maxRules));
    EXPECT_EQ(StyleSheet::parse(prelude + u"g{}"_qs).rules().size(), 0u);
    // A block without its closing brace is dropped, while complete rules before it stay.
    EXPECT_EQ(ruleCount(u"rect { fill: red"), 0u);
    EXPECT_EQ(ruleCount(u"rect {} circle { fill: red"), 1u);
}

TEST(StyleSheet, SortsRulesBySpecificityThenOrder)
{
    // Expected order: one type name (source order 1), two type names (4), the two classes by
    // source order (2, 3), and the id last although it was written first.
    EXPECT_EQ(summary(StyleSheet::parse(u"#a {fill:1} rect {fill:2} .a {fill:3} .b {fill:4} g rect {fill:5}")),
              (std::vector<RuleSummary>{{1, std::nullopt, u"fill:2"_qs},
                                        {4, std::nullopt, u"fill:5"_qs},
                                        {2, std::nullopt, u"fill:3"_qs},
                                        {3, std::nullopt, u"fill:4"_qs},
                                        {0, std::nullopt, u"fill:1"_qs}}));
}

TEST(StyleSheet, ReadsKeyframes)
{
    const StyleSheet sheet = StyleSheet::parse(
        u"@keyframes spin { to { opacity: 0 } from { opacity: 1 } 50%, 150%, x { opacity: .5 !important } }"
        u"@-webkit-keyframes 'Pulse' { 0% { a: b } }"
        u"@keyframes\tnoname { 0% {} } @keyframes { 0% {} }");
    // The prefixed and the plain at-rule fill the same table. The set with a tab before its name
    // and the one without a name leave no entry, so two remain.
    ASSERT_EQ(sheet.keyframes().size(), 2u);
    const std::vector<StyleSheet::Keyframe>& spin = sheet.keyframes().at(u"spin"_qs);
    // The frames are sorted by offset although "to" is written first. Of the list 50%, 150%, x
    // only the first is a valid offset, and it is kept without the others.
    ASSERT_EQ(spin.size(), 3u);
    EXPECT_EQ(spin[0].offset, 0);
    EXPECT_EQ(spin[1].offset, 0.5);
    // The !important mark is stripped and the declaration is kept as an ordinary one.
    EXPECT_EQ(*spin[1].declarations, (Declarations{{u"opacity"_qs, u".5"_qs}}));
    EXPECT_EQ(spin[2].offset, 1);
    EXPECT_TRUE(sheet.keyframes().contains(u"Pulse"_qs));

    // A later set replaces one of the same name, also from a later sheet.
    StyleSheet merged = sheet;
    merged.append(StyleSheet::parse(u"@keyframes spin { 25% { opacity: 1 } }"));
    EXPECT_EQ(merged.keyframes().at(u"spin"_qs).size(), 1u);

    // One block keeps at most 100 keyframes; several selectors of one block
    // may pass it, and share their declarations.
    const QString frames = QStringLiteral("1% {a:b} ").repeated(150);
    EXPECT_EQ(StyleSheet::parse(u"@keyframes k {"_qs + frames + u'}').keyframes().at(u"k"_qs).size(),
              size_t(StyleSheet::maxKeyframesPerBlock));
    const StyleSheet shared = StyleSheet::parse(u"@keyframes k { 0%,1%,2% {a:b} }");
    EXPECT_EQ(shared.keyframes().at(u"k"_qs)[0].declarations, shared.keyframes().at(u"k"_qs)[2].declarations);
}

TEST(StyleSheet, CapsWhatAPictureHolds)
{
    StyleSheet sheet = StyleSheet::parse(repeatedRules(1500));
    // The .x rules come first in the text, with orders 0 to 999, but sort behind the 500 type
    // rules, which have orders 1000 to 1499.
    StyleSheet second = StyleSheet::parse(repeatedRules(1000, u".x"_qs) + repeatedRules(500));
    sheet.append(second);
    ASSERT_EQ(sheet.rules().size(), size_t(StyleSheet::maxRules));
    // All of the first sheet, then the 500 of the second that come first in
    // its sorted order (its type rules), after the first sheet's.
    EXPECT_EQ(sheet.rules().back().order, 1500 + 1000 + 499);
    EXPECT_EQ(StyleSheet::parse(repeatedRules(2500)).rules().size(), size_t(StyleSheet::maxRules));

    QString names;
    // The <= is intended: it writes one name more than the table may hold.
    for (int i = 0; i <= StyleSheet::maxKeyframeNames; ++i)
        names += QStringLiteral("@keyframes k%1 { 0% {} }").arg(i);
    StyleSheet frames = StyleSheet::parse(names);
    EXPECT_EQ(frames.keyframes().size(), size_t(StyleSheet::maxKeyframeNames));
    frames.append(StyleSheet::parse(u"@keyframes k0 { 0% {} 100% {} }"));
    EXPECT_EQ(frames.keyframes().at(u"k0"_qs).size(), 1u);  // a full table replaces nothing either

    const QString face = QStringLiteral("@font-face { font-family: f; src: url(data:font/ttf;base64,AA==) }");
    StyleSheet faces = StyleSheet::parse(face.repeated(20));
    // Together the two sheets pass the limit, so append() has to respect it too.
    faces.append(StyleSheet::parse(face.repeated(20)));
    EXPECT_EQ(faces.fontFaces().size(), size_t(StyleSheet::maxFontFaces));

    // Every block has 1000 declarations, so the cap on declarations, divided by 1000, is the
    // number of rules that fit; 200 blocks ask for more.
    const QString body = QStringLiteral("fill:red;").repeated(1000);
    const StyleSheet heavy = StyleSheet::parse((u"rect{"_qs + body + u'}').repeated(200));
    EXPECT_EQ(heavy.rules().size(), size_t(StyleSheet::maxDeclarations / 1000));
}

TEST(StyleSheet, MatchesInRuleOrderUnderItsScheme)
{
    const Element root = tree(QStringLiteral("<svg><g><rect id='r' class='a'/></g></svg>"));
    const auto found = find(root, QStringLiteral("r"));
    StyleSheet sheet = StyleSheet::parse(
        u".a { fill: 1 !important } rect { fill: 2 } @media (prefers-color-scheme: dark) { rect { fill: 3 } } g rect { fill: 4 }");
    // Shows each matched block by its first value, with "!" in front of an important one. A block
    // must hold at least one declaration, because important[0] is read whenever normal is empty.
    // Each call makes a new Budget, so spending does not carry over.
    const auto firsts = [&](const StyleSheet& from, qint64 limit = 1000) {
        Budget budget(limit);
        QStringList values;
        for (const DeclarationBlock* block : from.matchingBlocks(found->first, found->second, budget))
            values.push_back(block->normal.empty() ? u'!' + block->important[0].value : block->normal[0].value);
        return values.join(u' ');
    };
    // Until a scheme is chosen, the dark rule is left out. The class rule comes last because one
    // class outranks two type names.
    EXPECT_EQ(firsts(sheet), u"2 4 !1");
    sheet.setScheme(Scheme::dark);
    EXPECT_EQ(firsts(sheet), u"2 3 4 !1");
    EXPECT_EQ(firsts(sheet, 2), u"2 3");  // the third rule finds the budget over
    // Without ancestors, selectors that need them do not match.
    Budget budget(1000);
    // Only "g rect" needs an ancestor. The scheme is still dark, so values 2, 3 and 1 remain.
    EXPECT_EQ(sheet.matchingBlocks(found->first, {}, budget).size(), 3u);
}

TEST(StyleSheet, TriesOnlyRulesTheElementCanMatch)
{
    QString css;
    // Leaves room for exactly the three rules added below; a larger count would push some of them
    // over maxRules.
    for (int i = 0; i < StyleSheet::maxRules - 3; ++i)
        css += QStringLiteral(".c%1 { fill: red } ").arg(i);
    css += QStringLiteral("#r { stroke: red } rect { opacity: 0.5 } :not(g) { stroke-width: 2 }");
    const StyleSheet sheet = StyleSheet::parse(css);
    // The class c7 is given twice to show that its rule is not returned twice.
    const Element root = tree(QStringLiteral("<svg><rect id='r' class='c7 c9 c7 x'/></svg>"));
    const std::vector<Element> ancestors{root};
    // Large enough never to cut the result short, so spent() shows the real cost of matching.
    Budget budget(1'000'000);
    const std::vector<const DeclarationBlock*> blocks = sheet.matchingBlocks(root.children()[0], ancestors, budget);
    EXPECT_EQ(blocks.size(), 5u);  // .c7, .c9, rect, :not(g), #r; .c7 once
    // The sheet is full, so trying every rule in turn would cost far more than 20. The low figure
    // shows that candidates are picked by the element's id, classes and name.
    EXPECT_LT(budget.spent(), 20);
}
