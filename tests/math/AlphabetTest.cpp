// Letters, digits and Greek mapped into the math alphabets.

#include "MathTestSupport.h"

#include "math/Alphabet.h"

using namespace verrin;
using namespace verrin::math;
using namespace verrin::math::testing;

TEST(Alphabet, CodePoints)
{
    struct AlphabetCase {
        char32_t c;
        Alphabet alphabet;
        char32_t mapped;
    };
    const AlphabetCase cases[] = {
        // math: Latin and small Greek in italic, capital Greek and digits upright.
        {U'x', Alphabet::math, 0x1D465},      {U'A', Alphabet::math, 0x1D434},
        {U'h', Alphabet::math, 0x210E},       {U'α', Alphabet::math, 0x1D6FC},
        {U'ω', Alphabet::math, 0x1D714},      {U'∂', Alphabet::math, 0x1D715},
        {U'ϵ', Alphabet::math, 0x1D716},      {U'ϖ', Alphabet::math, 0x1D71B},
        {U'Γ', Alphabet::math, U'Γ'},         {U'∇', Alphabet::math, U'∇'},
        {U'2', Alphabet::math, U'2'},         {U'ı', Alphabet::math, U'ı'},
        {U'+', Alphabet::math, U'+'},
        // italic: all Greek, and the dotless letters.
        {U'Γ', Alphabet::italic, 0x1D6E4},    {U'∇', Alphabet::italic, 0x1D6FB},
        {U'ı', Alphabet::italic, 0x1D6A4},    {U'ȷ', Alphabet::italic, 0x1D6A5},
        {U'h', Alphabet::italic, 0x210E},     {U'2', Alphabet::italic, U'2'},
        // bold on Latin, Greek and digits.
        {U'A', Alphabet::bold, 0x1D400},      {U'z', Alphabet::bold, 0x1D433},
        {U'7', Alphabet::bold, 0x1D7D5},      {U'0', Alphabet::bold, 0x1D7CE},
        {U'Ω', Alphabet::bold, 0x1D6C0},      {U'ϴ', Alphabet::bold, 0x1D6B9},
        {U'α', Alphabet::bold, 0x1D6C2},
        {U'3', Alphabet::boldItalic, 0x1D7D1}, {U'a', Alphabet::boldItalic, 0x1D482},
        {U'Δ', Alphabet::boldItalic, 0x1D71F},
        // script, fraktur and double-struck take some letters from the Letterlike block.
        {U'A', Alphabet::script, 0x1D49C},    {U'B', Alphabet::script, 0x212C},
        {U'e', Alphabet::script, 0x212F},     {U'a', Alphabet::script, 0x1D4B6},
        {U'1', Alphabet::script, U'1'},       {U'α', Alphabet::script, U'α'},
        {U'H', Alphabet::fraktur, 0x210C},    {U'A', Alphabet::fraktur, 0x1D504},
        {U'Z', Alphabet::fraktur, 0x2128},    {U'g', Alphabet::fraktur, 0x1D524},
        {U'R', Alphabet::doubleStruck, 0x211D}, {U'A', Alphabet::doubleStruck, 0x1D538},
        {U'0', Alphabet::doubleStruck, 0x1D7D8}, {U'9', Alphabet::doubleStruck, 0x1D7E1},
        {U'k', Alphabet::doubleStruck, 0x1D55C}, {U'Γ', Alphabet::doubleStruck, U'Γ'},
        // sans-serif and monospace.
        {U'A', Alphabet::sansSerif, 0x1D5A0}, {U'5', Alphabet::sansSerif, 0x1D7E7},
        {U'α', Alphabet::sansBold, 0x1D770},  {U'1', Alphabet::sansBold, 0x1D7ED},
        {U'a', Alphabet::sansItalic, 0x1D622}, {U'1', Alphabet::sansItalic, U'1'},
        {U'α', Alphabet::sansItalic, U'α'},   {U'a', Alphabet::monospace, 0x1D68A},
        {U'0', Alphabet::monospace, 0x1D7F6},
        // upright changes nothing.
        {U'x', Alphabet::upright, U'x'},      {U'α', Alphabet::upright, U'α'},
        // Other scripts pass through every alphabet.
        {U'я', Alphabet::bold, U'я'},         {U'Ά', Alphabet::italic, U'Ά'},
    };
    for (const AlphabetCase& c : cases)
        EXPECT_EQ(applyAlphabet(c.c, c.alphabet), c.mapped)
            << std::hex << uint32_t(c.c) << " in alphabet " << int(c.alphabet);
    // U+03A2 is unassigned between Ρ and Σ and has no Greek index.
    EXPECT_EQ(greekIndex(0x03A2), std::nullopt);
    EXPECT_EQ(applyAlphabet(U"ab1", Alphabet::bold), U"𝐚𝐛𝟏");
    EXPECT_EQ(applyAlphabet(U"", Alphabet::bold), U"");
}

TEST(Alphabet, CommandsMapTheirArgument)
{
    expectTrees({
        {u"\\mathbb{R N 1}"_qs, u"[(group ord [(char \"ℝ\" ord) (char \"ℕ\" ord) (char \"𝟙\" ord)])]"_qs},
        {u"\\mathcal{B A}"_qs, u"[(group ord [(char \"ℬ\" ord) (char \"𝒜\" ord)])]"_qs},
        {u"\\mathfrak{H g}"_qs, u"[(group ord [(char \"ℌ\" ord) (char \"𝔤\" ord)])]"_qs},
        {u"\\mathbf{A \\Omega 7}"_qs, u"[(group ord [(char \"𝐀\" ord) (char \"𝛀\" ord) (char \"𝟕\" ord)])]"_qs},
        {u"\\boldsymbol{\\alpha 3}"_qs, u"[(group ord [(char \"𝜶\" ord) (char \"𝟑\" ord)])]"_qs},
        {u"\\mathsf{x} \\mathtt{x} \\mathit{\\Gamma}"_qs,
         u"[(group ord [(char \"𝗑\" ord)]) (group ord [(char \"𝚡\" ord)]) (group ord [(char \"𝛤\" ord)])]"_qs},
        // Symbols with a kind of their own keep their character.
        {u"\\mathbf{+ x}"_qs, u"[(group ord [(char \"+\" bin) (char \"𝐱\" ord)])]"_qs},
        // Nested alphabets: the inner one holds for its argument only.
        {u"\\mathbf{a \\mathrm{b} c}"_qs,
         u"[(group ord [(char \"𝐚\" ord) (group ord [(char \"b\" ord)]) (char \"𝐜\" ord)])]"_qs},
    });
}
