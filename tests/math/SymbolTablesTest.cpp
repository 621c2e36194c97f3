// The symbol tables and the colour parser.

#include "math/SymbolTables.h"

#include <gtest/gtest.h>

using namespace verrin::math;

namespace {

// Makes one character printable for failure messages. The view points at the parameter, which
// lives until the conversion has returned.
QString scalar(char32_t c)
{
    return toQString(NameView(&c, 1));
}

}  // namespace

TEST(SymbolTables, EntryCounts)
{
    // A pair lost or repeated in the written tables changes these.
    EXPECT_EQ(symbolTable().size(), 600u);
    EXPECT_EQ(bigOperatorTable().size(), 24u);
    EXPECT_EQ(integralCharacters().size(), 10u);
    EXPECT_EQ(functionNames().size(), 44u);
    EXPECT_EQ(limitFunctionNames().size(), 16u);
    EXPECT_EQ(accentTable().size(), 17u);
    EXPECT_EQ(wideAccentTable().size(), 18u);
    EXPECT_EQ(extensibleArrowTable().size(), 22u);
    EXPECT_EQ(delimiterTable().size(), 49u);
    EXPECT_EQ(negationTable().size(), 36u);
    EXPECT_EQ(colorNames().size(), 60u);
}

TEST(SymbolTables, LookAlikeCharacters)
{
    struct SymbolCase {
        NameView name;
        Name text;
        Kind kind;
    };
    // Rows pair commands that look alike but differ in character or kind. For example, cdot is the
    // operator U+22C5 while cdotp is the punctuation U+00B7, and setminus and backslash share
    // U+2216 but not their kind. A text can also hold two characters, as for Colonapprox.
    const SymbolCase cases[] = {
        {U"cdot", U"\u22C5", Kind::bin},        {U"sdot", U"\u22C5", Kind::bin},
        {U"cdotp", U"\u00B7", Kind::punct},     {U"ldotp", U".", Kind::punct},
        {U"ast", U"\u2217", Kind::bin},         {U"bullet", U"\u2219", Kind::bin},
        {U"mid", U"\u2223", Kind::rel},         {U"perp", U"\u27C2", Kind::rel},
        {U"setminus", U"\u2216", Kind::bin},    {U"backslash", U"\u2216", Kind::ord},
        {U"textbackslash", U"\\", Kind::ord},   {U"varnothing", U"\u2300", Kind::ord},
        {U"partial", U"\U0001D715", Kind::ord}, {U"imath", U"\U0001D6A4", Kind::ord},
        {U"varGamma", U"\U0001D6E4", Kind::ord}, {U"varOmega", U"\U0001D6FA", Kind::ord},
        {U"Bbbk", U"\U0001D55C", Kind::ord},    {U"|", U"\u2016", Kind::ord},
        {U"prime", U"\u2032", Kind::ord},       {U"ratio", U"\u2236", Kind::rel},
        {U"dblcolon", U"\u2237", Kind::rel},    {U"Colonapprox", U"\u2237\u2248", Kind::rel},
        {U"Eqqcolon", U"=\u2237", Kind::rel},   {U"lVert", U"\u2016", Kind::open},
        {U"dotsb", U"\u22EF", Kind::inner},     {U"And", U"&", Kind::bin},
    };
    for (const SymbolCase& c : cases) {
        const Symbol* symbol = lookup(symbolTable(), c.name);
        // A missing name gives a null pointer, so the test must stop here before the lines below
        // dereference it.
        ASSERT_TRUE(symbol) << toQString(c.name).toStdString();
        EXPECT_EQ(symbol->text, c.text) << toQString(c.name).toStdString();
        EXPECT_EQ(symbol->kind, c.kind) << toQString(c.name).toStdString();
    }
}

TEST(SymbolTables, OperatorsAndIntegrals)
{
    // The limits field has three states. The sum leaves it unset, while the integrals hold an
    // explicit false; an unset value does not compare equal to false, so the two cannot be
    // confused.
    EXPECT_EQ(lookup(bigOperatorTable(), U"sum")->limits, std::nullopt);
    for (const NameView integral : {U"int", U"intop", U"smallint"}) {
        EXPECT_EQ(lookup(bigOperatorTable(), integral)->text, u"∫"_qs);
        EXPECT_EQ(lookup(bigOperatorTable(), integral)->limits, false);
    }
    EXPECT_TRUE(integralCharacters().count(U"∯"));
    EXPECT_FALSE(integralCharacters().count(U"∑"));
}

TEST(SymbolTables, KindsOfTypedCharacters)
{
    struct KindCase {
        char32_t c;
        std::optional<Kind> kind;
    };
    // Letters and ∞ have no entry at all, which differs from being listed as ordinary, as the full
    // stop is.
    const KindCase cases[] = {
        {U'.', Kind::ord},   {U':', Kind::rel},    {U',', Kind::punct}, {U'!', Kind::close},
        {U'(', Kind::open},  {U']', Kind::close},  {U'+', Kind::bin},   {U'∑', Kind::op},
        {U'∫', Kind::op},    {U'≤', Kind::rel},    {U'×', Kind::bin},   {U'⋯', Kind::inner},
        {U'x', std::nullopt}, {U'α', std::nullopt}, {U'∞', std::nullopt},
        // Texts that two kinds share take the later one, the same on every run.
        {U'|', Kind::close}, {U'⊲', Kind::rel},
    };
    for (const KindCase& c : cases) {
        const Kind* kind = lookup(characterKinds(), NameView(&c.c, 1));
        // Turns the null pointer of a failed lookup into an empty optional, so that absence and
        // kind are checked by one comparison.
        EXPECT_EQ(kind ? std::optional(*kind) : std::nullopt, c.kind) << scalar(c.c).toStdString();
    }
}

TEST(SymbolTables, DelimitersAndNegations)
{
    // Delimiter commands are keyed with their backslash and typed characters without it, which is
    // why a bare "lbrace" finds nothing.
    EXPECT_EQ(*lookup(delimiterTable(), U"<"), u"⟨"_qs);
    EXPECT_EQ(*lookup(delimiterTable(), U"\\backslash"), u"∖"_qs);
    EXPECT_EQ(*lookup(delimiterTable(), U"\\lbrace"), u"{"_qs);
    EXPECT_EQ(*lookup(delimiterTable(), U"\\mid"), u"∣"_qs);
    EXPECT_FALSE(lookup(delimiterTable(), U"lbrace"));
    // Negations are keyed by the character to be negated, not by a command name.
    EXPECT_EQ(*lookup(negationTable(), U"="), u"≠"_qs);
    EXPECT_EQ(*lookup(negationTable(), U"⊵"), u"⋭"_qs);
}

TEST(SymbolTables, Colours)
{
    // Channels run from 0 to 1. In the short code F0A each digit is doubled, giving FF, 00 and AA,
    // so blue is 170 / 255.
    const RGBA magenta{1, 0, 170.0 / 255, 1};
    struct ColorCase {
        NameView text;
        std::optional<RGBA> color;
    };
    // A code has exactly three or six hexadecimal digits, with or without the hash sign, so five
    // or eight digits give no colour. With a hash sign names are not tried: "#red" fails because r
    // is no hexadecimal digit. Letter case and surrounding spaces are ignored. Note that green is
    // 160, not 128 as in CSS.
    const ColorCase cases[] = {
        {U"#F0A", magenta},
        {U"f0a", magenta},
        {U"#ff00aa", magenta},
        {U" \t#ff00aa ", magenta},
        {U"#ff00aa80", std::nullopt},
        {U"#ff00a", std::nullopt},
        // Three hexadecimal letters are a code, not a name.
        {U"bad", RGBA{0xBB / 255.0, 0xAA / 255.0, 0xDD / 255.0, 1}},
        {U"red", RGBA{1, 0, 0, 1}},
        {U"Red", RGBA{1, 0, 0, 1}},
        {U" RED ", RGBA{1, 0, 0, 1}},
        {U"#red", std::nullopt},
        {U"gray", RGBA{128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {U"grey", RGBA{128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {U"green", RGBA{0, 160 / 255.0, 0, 1}},
        {U"orangered", RGBA{1, 0x45 / 255.0, 0, 1}},
        {U"", std::nullopt},
        {U"nonsense", std::nullopt},
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(parseColor(c.text), c.color) << toQString(c.text).toStdString();
}

TEST(SymbolTables, SymbolPairs)
{
    // Words are taken two at a time, and a line break counts as any other space. The five words
    // here make two pairs; the last, "c", has no partner and is dropped.
    const auto pairs = readSymbolPairs(U"  a α\n b  β c");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<Name, Name>{U"a", U"α"}));
    EXPECT_EQ(pairs[1], (std::pair<Name, Name>{U"b", U"β"}));
}
