// Formulas described in words, in English and in French.

#include "MathTestSupport.h"

#include "math/SpokenText.h"

using namespace verrin;
using namespace verrin::math;

namespace {

// Parses with a fresh macro set on each call, so a macro defined by one formula cannot change how
// the next is read.
QString spoken(const QString& latex, QStringView language = u"en")
{
    MathMacros page;
    return spokenText(parseFormula(latex, page).nodes, language);
}

struct SpokenCase {
    QString latex;
    QString english;
    QString french;
};

// Each row is checked in both languages, so a new case needs both phrasings. The formula is added
// to the failure text because all rows share these two expectations, and a line number alone would
// not tell which row failed.
void expectSpoken(std::initializer_list<SpokenCase> cases)
{
    for (const SpokenCase& c : cases) {
        EXPECT_EQ(spoken(c.latex, u"en"), c.english) << c.latex.toStdString();
        EXPECT_EQ(spoken(c.latex, u"fr"), c.french) << c.latex.toStdString();
    }
}

}  // namespace

// The same counts are asked of both languages, so a phrase added to or lost from one set alone
// fails. A new phrase goes into both sets, and its count here rises with it.
TEST(SpokenText, PhraseSetsHoldTheirEntries)
{
    for (const Words* words : {&Words::english(), &Words::french()}) {
        EXPECT_EQ(words->symbols.size(), 55);
        EXPECT_EQ(words->operators.size(), 8);
        EXPECT_EQ(words->functions.size(), 12);
        EXPECT_EQ(words->delimiters.size(), 14);
        EXPECT_EQ(words->accents.size(), 8);
        EXPECT_EQ(words->powers.size(), 2);
    }
}

TEST(SpokenText, Powers)
{
    // A one-letter exponent needs no closing words, but a compound one such as n+1 ends with "end
    // power", so that a listener can tell where it stops. In the last row the outer exponent is
    // closed this way while the x^2 inside it keeps the short "squared". A subscript is read
    // before the power.
    expectSpoken({
        {u"x^2"_qs, u"x squared"_qs, u"x au carré"_qs},
        {u"x^3"_qs, u"x cubed"_qs, u"x au cube"_qs},
        {u"x^n"_qs, u"x to the power n"_qs, u"x puissance n"_qs},
        {u"x^{n+1}"_qs, u"x to the power n plus 1, end power"_qs, u"x puissance n plus 1, fin de puissance"_qs},
        {u"f'"_qs, u"f prime"_qs, u"f prime"_qs},
        {u"f''"_qs, u"f double prime"_qs, u"f seconde"_qs},
        {u"x_i^2"_qs, u"x sub i squared"_qs, u"x indice i au carré"_qs},
        {u"e^{-x^2}"_qs, u"e to the power minus x squared, end power"_qs,
         u"e puissance moins x au carré, fin de puissance"_qs},
    });
}

TEST(SpokenText, FractionsAndBinomials)
{
    // Simple parts give the short "1 over 2". One compound part, even another fraction, switches
    // the whole to the form closed by "end fraction": in the third row the outer fraction is long
    // while the inner one stays short.
    expectSpoken({
        {u"\\frac{1}{2}"_qs, u"1 over 2"_qs, u"1 sur 2"_qs},
        {u"\\frac{a+b}{c}"_qs, u"fraction, a plus b, over, c, end fraction"_qs,
         u"fraction, a plus b, sur, c, fin de fraction"_qs},
        {u"\\frac{\\frac{1}{2}}{3} = y"_qs, u"fraction, 1 over 2, over, 3, end fraction, equals y"_qs,
         u"fraction, 1 sur 2, sur, 3, fin de fraction, égale y"_qs},
        {u"\\binom{n}{k}"_qs, u"n choose k"_qs, u"n parmi k"_qs},
        {u"3.14 r"_qs, u"3.14 r"_qs, u"3.14 r"_qs},
    });
}

TEST(SpokenText, Roots)
{
    // The closing "end root" keeps the later "plus 2" from sounding like part of the radicand.
    // Only a compound radicand gets it.
    expectSpoken({
        {u"\\sqrt{x}"_qs, u"square root of x"_qs, u"racine carrée de x"_qs},
        {u"\\sqrt[3]{x}"_qs, u"cube root of x"_qs, u"racine cubique de x"_qs},
        {u"\\sqrt[n]{x}"_qs, u"root n of x"_qs, u"racine n-ième de x"_qs},
        {u"\\sqrt{x+1} + 2"_qs, u"square root of x plus 1, end root, plus 2"_qs,
         u"racine carrée de x plus 1, fin de racine, plus 2"_qs},
    });
}

TEST(SpokenText, SumsIntegralsAndLimits)
{
    // Bounds are read lower first, then upper, and left out when absent, as for the contour
    // integral. The thin space before dx leaves no trace in the words.
    expectSpoken({
        {u"\\sum_{i=1}^{n} i^2"_qs, u"the sum from i equals 1 to n of i squared"_qs,
         u"la somme de i égale 1 à n de i au carré"_qs},
        {u"\\int_0^1 x\\,dx"_qs, u"the integral from 0 to 1 of x d x"_qs, u"l'intégrale de 0 à 1 de x d x"_qs},
        {u"\\oint f"_qs, u"the contour integral of f"_qs, u"l'intégrale curviligne de f"_qs},
        {u"\\lim_{x \\to 0} f"_qs, u"the limit as x tends to 0, f"_qs, u"la limite quand x tend vers 0, f"_qs},
        {u"\\sin x \\le \\infty"_qs, u"sine x is less than or equal to infinity"_qs,
         u"sinus x est inférieur ou égal à l'infini"_qs},
    });
}

TEST(SpokenText, Matrices)
{
    // A single row is read as a plain list, without heading or row number, even inside
    // parentheses. A row with fewer cells than the others, like the second one of the cases, is
    // read with just the cells it has.
    expectSpoken({
        {u"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}"_qs, u"2 by 2 matrix: row 1: a, b; row 2: c, d."_qs,
         u"matrice 2 par 2: ligne 1: a, b; ligne 2: c, d."_qs},
        // Cases have no heading, nor has one column without a delimiter.
        {u"\\begin{cases} 1 & x > 0 \\\\ 0 \\end{cases}"_qs, u"row 1: 1, x is greater than 0; row 2: 0."_qs,
         u"ligne 1: 1, x est supérieur à 0; ligne 2: 0."_qs},
        {u"\\begin{matrix} a \\\\ b \\end{matrix}"_qs, u"row 1: a; row 2: b."_qs, u"ligne 1: a; ligne 2: b."_qs},
        {u"\\begin{pmatrix} a & b \\end{pmatrix}"_qs, u"a, b"_qs, u"a, b"_qs},
    });
}

TEST(SpokenText, LettersDelimitersAndAccents)
{
    // An empty delimiter, written as a dot, is silent. Word order belongs to the accent: "hat"
    // follows its letter and "vector" precedes it. Symbols without a phrase, such as ∋ and ⊄, come
    // out as the character itself.
    expectSpoken({
        // Mathematical italic is spoken as the plain letter; double-struck stays.
        {u"\\mathbb{R} \\ni x"_qs, u"ℝ ∋ x"_qs, u"ℝ ∋ x"_qs},
        {u"\\alpha \\partial"_qs, u"α partial"_qs, u"α d rond"_qs},
        {u"\\left( x \\right]"_qs, u"open paren x close bracket"_qs, u"parenthèse x fin de crochet"_qs},
        {u"\\left. x \\middle| y \\right."_qs, u"x vertical bar y"_qs, u"x barre verticale y"_qs},
        {u"\\hat{x} + \\vec{v} + \\overline{z}"_qs, u"x hat plus vector v plus z bar"_qs,
         u"x chapeau plus vecteur v plus z barre"_qs},
        {u"\\not\\subset"_qs, u"⊄"_qs, u"⊄"_qs},
        // The subscript of the notation's TeX is smashed, so no simple one.
        {u"\\ce{H2O}"_qs, u"H sub 2, O"_qs, u"H indice 2, O"_qs},
    });
}

TEST(SpokenText, TheLanguageCodePicksThePhrases)
{
    // Letter case and the region after the hyphen do not matter; a code without its own phrases
    // falls back to English.
    for (const QStringView code : {u"fr", u"FR", u"fr-CA"})
        EXPECT_EQ(spoken(u"x^2"_qs, code), u"x au carré") << code.toString().toStdString();
    for (const QStringView code : {u"de", u""})
        EXPECT_EQ(spoken(u"x^2"_qs, code), u"x squared") << code.toString().toStdString();
}

TEST(SpokenText, TidyingSpacesAndCommas)
{
    // Runs of commas shrink to one, and a comma is dropped before a full stop or semicolon and at
    // either end: "b ,. c , ; d," becomes "b. c; d".
    EXPECT_EQ(tidySpokenText(u"  a ,, , b ,. c , ; d,"_qs), u"a, b. c; d");
    EXPECT_EQ(tidySpokenText(u", ,\t a  \n b , ,"_qs), u"a b");
    EXPECT_EQ(tidySpokenText(u"a , b"_qs), u"a, b");
    EXPECT_EQ(tidySpokenText(u"a ,;b"_qs), u"a;b");
    EXPECT_EQ(tidySpokenText(u" , "_qs), u"");
}
