// The chemistry patterns. Each named expression is matched by code written
// for it; here the expressions themselves, run by a regular-expression
// engine on test texts only, are the oracle that code must agree with.

#include "math/chemistry/Chemistry.h"
#include "math/chemistry/Match.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

using namespace verrin::math;
using namespace verrin::math::chemistry;

namespace {

// The named expressions as the notation writes them.
const std::pair<const char16_t*, const char16_t*> namedSources[] = {
    {u"else", u"."},
    {u"else2", u"."},
    {u"space", u"\\s"},
    {u"space A", u"\\s(?=[A-Z\\\\$])"},
    {u"space$", u"\\s$"},
    {u"a-z", u"[a-z]"},
    {u"x", u"x"},
    {u"x$", u"x$"},
    {u"i$", u"i$"},
    {u"letters",
     u"(?:[a-zA-Zα-ωΑ-Ω?@]|(?:\\\\(?:alpha|beta|gamma|delta|epsilon|zeta|eta|theta|iota|kappa|lambda|mu|nu|xi|"
     u"omicron|pi|rho|sigma|tau|upsilon|phi|chi|psi|omega|Gamma|Delta|Theta|Lambda|Xi|Pi|Sigma|Upsilon|Phi|Psi|"
     u"Omega)(?:\\s+|\\{\\}|(?![a-zA-Z]))))+"},
    {u"\\greek",
     u"\\\\(?:alpha|beta|gamma|delta|epsilon|zeta|eta|theta|iota|kappa|lambda|mu|nu|xi|omicron|pi|rho|sigma|tau|"
     u"upsilon|phi|chi|psi|omega|Gamma|Delta|Theta|Lambda|Xi|Pi|Sigma|Upsilon|Phi|Psi|Omega)(?:\\s+|\\{\\}|(?![a-zA-Z]))"},
    {u"one lowercase latin letter $", u"(?:([a-z])(?:$|[^a-zA-Z]))$"},
    {u"$one lowercase latin letter$ $", u"\\$(?:([a-z])(?:$|[^a-zA-Z]))\\$$"},
    {u"one lowercase greek letter $",
     u"(?:\\$?[α-ω]\\$?|\\$?\\\\(?:alpha|beta|gamma|delta|epsilon|zeta|eta|theta|iota|kappa|lambda|mu|nu|xi|"
     u"omicron|pi|rho|sigma|tau|upsilon|phi|chi|psi|omega)\\s*\\$?)(?:\\s+|\\{\\}|(?![a-zA-Z]))$"},
    {u"digits", u"[0-9]+"},
    {u"-9.,9", u"[+\\-]?(?:[0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\\.[0-9]+))"},
    {u"-9.,9 no missing 0", u"[+\\-]?[0-9]+(?:[.,][0-9]+)?"},
    {u"_{(state of aggregation)}$", u"_\\{(\\([a-z]{1,3}\\))\\}"},
    {u"{[(", u"(?:\\\\\\{|\\[|\\()"},
    {u")]}", u"(?:\\)|\\]|\\\\\\})"},
    {u", ", u"[,;]\\s*"},
    {u",", u"[,;]"},
    {u".", u"[.]"},
    {u". ", u"([.⋅·•])\\s*"},
    {u"...", u"\\.\\.\\.(?=$|[^.])"},
    {u"* ", u"([*])\\s*"},
    {u"^a", u"\\^([0-9]+|[^\\\\_])"},
    {u"^\\x", u"\\^(\\\\[a-zA-Z]+)\\s*"},
    {u"^(-1)", u"\\^(-?\\d+)"},
    {u"'", u"'"},
    {u"_9", u"_([+\\-]?[0-9]+|[^\\\\])"},
    {u"_\\x", u"_(\\\\[a-zA-Z]+)\\s*"},
    {u"^_", u"(?:\\^(?=_)|_(?=\\^)|[\\^_]$)"},
    {u"{}", u"\\{\\}"},
    {u"=<>", u"[=<>]"},
    {u"#", u"[#≡]"},
    {u"+", u"\\+"},
    {u"-$", u"-(?=[\\s_},;\\]/]|$|\\([a-z]+\\))"},
    {u"-9", u"-(?=[0-9])"},
    {u"- orbital overlap", u"-(?=(?:[spd]|sp)(?:$|[\\s,;\\)\\]\\}]))"},
    {u"-", u"-"},
    {u"pm-operator", u"(?:\\\\pm|\\$\\\\pm\\$|\\+-|\\+\\/-)"},
    {u"operator", u"(?:\\+|(?:[\\-=<>]|<<|>>|\\\\approx|\\$\\\\approx\\$)(?=\\s|$|-?[0-9]))"},
    {u"arrowUpDown", u"(?:v|\\(v\\)|\\^|\\(\\^\\))(?=$|[\\s,;\\)\\]\\}])"},
    {u"->", u"(?:<->|<-->|->|<-|<=>>|<<=>|<=>|[→⟶⇌])"},
    {u"CMT", u"[CMT](?=\\[)"},
    {u"1st-level escape", u"(&|\\\\\\\\|\\\\hline)\\s*"},
    {u"\\,", u"(?:\\\\[,\\ ;:])"},
    {u"\\ca", u"\\\\ca(?:\\s+|(?![a-zA-Z]))"},
    {u"\\x", u"(?:\\\\[a-zA-Z]+\\s*|\\\\[_&{}%])"},
    {u"orbital", u"(?:[0-9]{1,2}[spdfgh]|[0-9]{0,2}sp)(?=$|[^a-zA-Z])"},
    {u"others", u"[\\/~|]"},
    {u"oxidation$", u"(?:[+-][IVX]+|\\\\pm\\s*0|\\$\\\\pm\\$\\s*0)$"},
    {u"d-oxidation$", u"(?:[+-]?\\s?[IVX]+|\\\\pm\\s*0|\\$\\\\pm\\$\\s*0)$"},
    {u"roman numeral", u"[IVX]+"},
    {u"1/2$", u"[+\\-]?(?:[0-9]+|\\$[a-z]\\$|[a-z])\\/[0-9]+(?:\\$[a-z]\\$|[a-z])?$"},
    {u"(KV letters),", u"(?:[A-Z][a-z]{0,2}|i)(?=,)"},
    {u"uprightEntities", u"(?:pH|pOH|pC|pK|iPr|iBu)(?=$|[^a-zA-Z])"},
    {u"/", u"\\s*(\\/)\\s*"},
    {u"//", u"\\s*(\\/\\/)\\s*"},
    {u"*", u"\\s*[*.]\\s*"},
};

// The order of the alternatives matters, because the first that fits wins: fractions and decimals
// stand before the plain integer, so “1.5H” gives 1.5 and not 1. A small letter after the number
// belongs to it only when a capital follows, so “2aH” gives 2a but “2ab” gives 2. A lone plus
// counts unless white space follows.
const char16_t* const amountSource =
    u"^(?:(?:(?:\\([+\\-]?[0-9]+\\/[0-9]+\\)|[+\\-]?(?:[0-9]+|\\$[a-z]\\$|[a-z])\\/[0-9]+|[+\\-]?[0-9]+[.,][0-9]+|"
    u"[+\\-]?\\.[0-9]+|[+\\-]?[0-9]+)(?:[a-z](?=\\s*[A-Z]))?)|[+\\-]?[a-z](?=\\s*[A-Z])|\\+(?!\\s))";
// Each bracket is optional by itself: between dollars “(2n+1)” and “n)” both fit, but “((n)”
// doesn't, as only one opening bracket is allowed. Commands such as \alpha don't fit.
const char16_t* const variableSource =
    u"^\\$(?:\\(?[+\\-]?(?:[0-9]*[a-z]?[+\\-])?[0-9]*[a-z](?:[+\\-][0-9]*[a-z]?)?\\)?|\\+|-)\\$$";
// Used to take words in brackets out of the formulas: “(a)” also fits the next expression and
// would count as one without this.
const char16_t* const wordSource = u"^\\([a-z]+\\)$";
// Letters must be kept apart by digits, signs, brackets or spaces, so “2x+1” fits and “xy”
// doesn't. The second alternative lets such characters come first, the third lets a letter come
// first.
const char16_t* const formulaSource =
    u"^(?:[a-z]|(?:[0-9\\ \\+\\-\\,\\.\\(\\)]+[a-z])+[0-9\\ \\+\\-\\,\\.\\(\\)]*|(?:[a-z][0-9\\ \\+\\-\\,\\.\\(\\)]+)+[a-z]?)$";
// Covers only the start of a state: in “(s,l)” it ends after the s, because the comma is looked at
// but not taken. The test finds the closing bracket itself.
const char16_t* const stateOpeningSource = u"^\\([a-z]{1,3}(?=[\\),])";
const char16_t* const stateVariableSource = u"^(?:\\((?:\\\\ca\\s?)?\\$[amothc]\\$\\))";
// Six groups: sign, number, number in brackets, the e or the whole “x 10^”, the times sign within
// that, and the exponent. Each part is optional, so this expression also matches without taking a
// character, which the test has to treat as no match.
const char16_t* const exponentSource =
    u"^(\\+\\-|\\+\\/\\-|\\+|\\-|\\\\pm\\s?)?([0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\\.[0-9]+))?(\\((?:[0-9]+(?:[,.][0-9]+)?|"
    u"[0-9]*(?:\\.[0-9]+))\\))?(?:([eE]|\\s*(\\*|x|\\\\times|×)\\s*10\\^)([+\\-]?[0-9]+|\\{[+\\-]?[0-9]+\\}))?";
// Three groups: sign, base and exponent. The base may be empty but its group still takes part, so
// “^2” gives an absent sign, an empty base and 2.
const char16_t* const powerSource =
    u"^(\\+\\-|\\+\\/\\-|\\+|\\-|\\\\pm\\s?)?([0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\\.[0-9]+)?)\\^([+\\-]?[0-9]+|\\{[+\\-]?[0-9]+\\})";

// The option makes \s and \d follow Unicode properties instead of ASCII alone. An expression that
// doesn't compile is reported here with its source, since it would otherwise just match nothing.
QRegularExpression expression(const QString& source)
{
    const QRegularExpression compiled(source, QRegularExpression::UseUnicodePropertiesOption);
    EXPECT_TRUE(compiled.isValid()) << source.toStdString() << ": " << compiled.errorString().toStdString();
    return compiled;
}

// Accepts a match at the start of the text only, as a pattern reads from the front and hands back
// the rest.
QRegularExpressionMatch anchored(const QRegularExpression& regex, const QString& text)
{
    return regex.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
}

// Looks at the one match the engine settles on and doesn't ask for a longer one. That is enough
// for the expressions given to it, which end in $ themselves.
bool matchesWhole(const QRegularExpression& regex, const QString& text)
{
    const QRegularExpressionMatch found = anchored(regex, text);
    return found.hasMatch() && found.capturedEnd() == text.size();
}

// A match as text: the value, "|", the remainder; or "none".
QString shown(const std::optional<Matched>& found)
{
    if (!found)
        return u"none"_qs;
    QStringList elements;
    if (found->match.isMany()) {
        // Groups can be absent in the middle, so a missing element doesn't end the list before
        // index 6, the number of groups in exponentSource. An expression with more groups would
        // need a higher bound here.
        for (size_t k = 0;; ++k) {
            const std::optional<Name> element = found->match.element(k);
            if (!element && k >= 6)
                break;
            elements.append(element ? toQString(*element) : u"-"_qs);
        }
        // Trailing gaps are cut so that the text doesn't depend on how many places were tried: two
        // elements print as many(a,b) whatever follows them.
        while (!elements.isEmpty() && elements.back() == u"-")
            elements.removeLast();
        return u"many("_qs + elements.join(u',') + u")|"_qs + toQString(found->remainder);
    }
    return toQString(found->match.text()) + u'|' + toQString(found->remainder);
}

// Writes an expected result in the same form as the overload above, with the remainder starting at
// end, so the two sides compare as plain strings.
QString shown(const QString& value, const QString& text, qsizetype end)
{
    return value + u'|' + text.mid(end);
}

// Conversion, match and printing share one full expression, so the temporary Name lives until the
// result has become a string. A Failure thrown by match passes through to the caller.
QString matched(NameView pattern, const QString& text)
{
    return shown(match(pattern, toName(text)));
}

// Texts at the edges of the expressions: the bounds of each repetition, each
// lookahead just met and just missed, each alternative's prefix.
const char16_t* const probes[] = {
    u"Ab,", u"Abc,", u"Abcd,", u"A,", u"i,", u"i", u"x", u"xy", u"12s", u"123s", u"1s", u"2sp", u"sp", u"s", u"1sp ",
    u"12sp)", u"2p", u"2pa", u"_{(a)}", u"_{(abc)}", u"_{(abcd)}", u"_{()}", u"(a)", u"(abc)", u"(abcd)", u"(a,",
    u"(ab,c)", u"1;2", u"1,2", u"1.2", u".5", u"1.", u"-.5", u"+1", u"+", u"-", u"^-12", u"^12", u"^--1", u"^-",
    u"^\\", u"^_", u"_^", u"^", u"_", u"_+1", u"_+", u"_\\x", u"^\\x y", u"\\alpha", u"\\alphax", u"\\alpha{}x",
    u"\\alpha  x", u"\\Omega1", u"\\omegaa", u"$\\alpha$", u"$\\alpha $", u"\\alpha $", u"\\alpha$ ", u"α$", u"$α$",
    u"α{}", u"αx", u"α1", u"$a$", u"$a1$", u"$ab$", u"$a", u"a", u"a1", u"ab", u"a ", u".....", u"...", u"...a",
    u"....", u"-s", u"-sp", u"-spx", u"-d)", u"-p,", u"-(aq)", u"-()", u"- ", u"-_", u"-/", u"-}", u"-1", u"<<2",
    u"<< 2", u"<2", u"<-2", u"<--2", u"<x", u"=-1", u">>", u"\\approx 1", u"\\approx1", u"$\\approx$1", u"v", u"v ",
    u"vx", u"(v)", u"(^)x", u"(^)]", u"^)", u"<-->", u"<->", u"<-", u"<=>>", u"<<=>", u"<=>", u"→", u"C[", u"C",
    u"M[x]", u"&  x", u"\\\\ x", u"\\hline", u"\\hlinex", u"\\, ", u"\\:", u"\\ca ", u"\\cat", u"\\ca1", u"\\_",
    u"\\%", u"\\abc  d", u"\\1", u"+III", u"-IV", u"IV", u"+ IV", u" IV", u"-IVx", u"\\pm 0", u"\\pm0", u"\\pm 1",
    u"$\\pm$ 0", u"$\\pm$", u"\\pm", u"+-", u"+/-", u"1/2", u"-1/2x", u"$a$/2$b$", u"a/2", u"1/x", u"1/2xy",
    u"pH", u"pHx", u"pH1", u"pOH", u"iBu", u"iBux", u" / ", u"/", u"//", u" // ", u" * ", u".", u" .x", u"*",
    u"* x", u"⋅ x", u"•", u"#", u"≡", u"=", u"'", u"{}", u"{", u"\\{", u"\\}", u"(", u")", u"[", u"]", u", x",
    u";", u"  ", u" A", u" \\x", u" $", u" a", u"x ", u"~", u"|",
    // numbers, amounts, states and variable expressions
    u"1.5e-3", u"1.5E3", u"1.5(2)e3", u"1.5 x 10^3", u"1.5\\times10^{-3}", u"× 10^3", u"+-1.5", u"+/-1", u"1(2)",
    u"1(2.)", u"(.5)", u"e5", u"e", u"10^3", u"-10^{-3}", u"10^{3", u"^3", u".5^2", u"1.^2", u"1,^2", u"+-^2", u"2H",
    u"2 H", u"2aH", u"2a H", u"2ab", u"(1/2)H", u"(+1/2)", u"+H", u"+ H", u"1.5H", u".5H", u"+.5", u"-aH", u"+a H",
    u"x+1", u"(x)", u"2(x)", u"1 x", u"(aq),", u"(s,l)", u"(\\ca $c$)", u"($x$)", u"(\\ca$c$)", u"($q$)", u"n",
    u"(2n+1)", u"2n", u"n+", u"+n", u"n-1", u"2a+b", u"a+b-c", u"+a+b", u"a+b+c", u"((n)", u"n)", u"-",
};

// Pieces of formulas, units and commands, strung together at random (one
// seed, so every run tries the same texts).
const char16_t* const pieces[] = {
    u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"m", u"n", u"o", u"p", u"q", u"s", u"t", u"v", u"x", u"z",
    u"A", u"B", u"C", u"H", u"I", u"K", u"M", u"O", u"T", u"V", u"X", u"0", u"1", u"2", u"3", u"9", u" ", u" ", u"+",
    u"-", u".", u",", u";", u"/", u"\\", u"^", u"_", u"{", u"}", u"(", u")", u"[", u"]", u"$", u"*", u"'", u"=", u"<",
    u">", u"#", u"~", u"|", u"&", u"?", u"@", u"α", u"ω", u"Α", u"→", u"⇌", u"≡", u"⋅", u"•", u"×", u"%",
    u"\\alpha", u"\\beta", u"\\pi", u"\\Delta", u"\\mu", u"\\pm", u"\\ca", u"\\approx", u"\\times", u"\\hline",
    u"\\\\", u"10^", u"sp", u"pH", u"pOH", u"iPr", u"<=>", u"<-->", u"<<", u"->", u"...", u"{}", u"$\\pm$",
    u"$\\approx$", u"(aq)", u"(v)", u"(^)", u"+-", u"+/-", u"II", u"IV", u"\\frac", u"//", u"E",
};

// The probes, each also followed by a letter, a space and a comma, and then
// texts of random pieces.
std::vector<QString> sampleTexts(size_t count)
{
    std::vector<QString> texts;
    // Four texts come from each probe, because many expressions look ahead: “i” alone, “ix” and
    // “i,” can give different answers.
    for (const char16_t* probe : probes) {
        const QString text = QString::fromUtf16(probe);
        for (const QString& after : {QString(), u"x"_qs, u" "_qs, u","_qs})
            texts.push_back(text + after);
    }
    // The engine's sequence is fixed by the standard but the distributions' use of it isn't, so
    // another standard library may build other texts from this seed. A larger count only appends:
    // the first 2000 random texts of a call for 6000 are those of a call for 2000.
    std::mt19937 random(57);
    // Both bounds are included: a length of 0 gives the empty text, and the index range below
    // therefore ends at size minus one.
    std::uniform_int_distribution<size_t> length(0, 7);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    for (size_t k = 0; k < count; ++k) {
        QString text;
        // The length is drawn once, before the pieces; changing the order of the draws would
        // change the texts that follow.
        for (size_t n = length(random); n > 0; --n)
            text += QString::fromUtf16(pieces[piece(random)]);
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

TEST(ChemistryPatterns, NamedPatternsMatchAsTheirExpressions)
{
    // Pins the size of the table, so that a row lost or added by accident doesn't go unnoticed.
    ASSERT_EQ(std::size(namedSources), 61u);
    const std::vector<QString> texts = sampleTexts(2000);
    std::vector<Name> names;
    // names[k] is texts[k] converted, and the loop below relies on the shared index. Converting
    // once also spares doing it again for each pattern.
    std::transform(texts.begin(), texts.end(), std::back_inserter(names), toName);
    for (const auto& [name, source] : namedSources) {
        const Name pattern = toName(QString::fromUtf16(name));
        // The added group puts the whole source under ^. It doesn't capture, so a source's own
        // group keeps the number 1, which the comparison reads.
        const QRegularExpression regex = expression(u"^(?:"_qs + QString::fromUtf16(source) + u")"_qs);
        for (size_t k = 0; k < texts.size(); ++k) {
            const QRegularExpressionMatch found = anchored(regex, texts[k]);
            const std::optional<Matched> actual = match(pattern, names[k]);
            // The texts hold no characters outside the BMP, so UTF-16 units count scalars.
            bool same = found.hasMatch() == actual.has_value();
            // Values are compared only when both sides matched; when neither did, they already
            // agree.
            if (same && actual) {
                // The value is the first group if it caught something, otherwise the whole match.
                // For “. ” on “⋅ x” the value is “⋅” alone.
                const QString group = found.lastCapturedIndex() >= 1 ? found.captured(1) : QString();
                // The remainder starts where the whole match ends, not the group: in “⋅ x” the
                // space is taken although it isn't in the value, and one character is left.
                same = actual->remainder.size() == size_t(texts[k].size() - found.capturedEnd(0))
                    && actual->match.text() == toName(group.isEmpty() ? found.captured(0) : group);
            }
            // Stops at the first difference, since one wrong pattern could otherwise fail on
            // thousands of texts.
            ASSERT_TRUE(same) << QString::fromUtf16(name).toStdString() << " on \"" << texts[k].toStdString()
                              << "\": " << shown(actual).toStdString();
        }
    }
}

TEST(ChemistryPatterns, SpecialPatternsFollowTheirExpressions)
{
    const QRegularExpression amount = expression(QString::fromUtf16(amountSource));
    const QRegularExpression variable = expression(QString::fromUtf16(variableSource));
    const QRegularExpression word = expression(QString::fromUtf16(wordSource));
    const QRegularExpression formula = expression(QString::fromUtf16(formulaSource));
    const QRegularExpression stateOpening = expression(QString::fromUtf16(stateOpeningSource));
    const QRegularExpression stateVariable = expression(QString::fromUtf16(stateVariableSource));
    // Each text is taken as a copy because it is edited. The removal also matters for control
    // flow: a brace that closes nothing can make match throw a Failure, where this loop expects a
    // result or none.
    for (QString text : sampleTexts(6000)) {
        // The delimited parts of these patterns are tried apart below; here
        // the texts hold no braces or dollars.
        text.remove(u'{').remove(u'}').remove(u'$');
        const std::string where = '"' + text.toStdString() + '"';

        const QRegularExpressionMatch number = anchored(amount, text);
        const QString expectedAmount =
            number.hasMatch() ? shown(number.captured(0), text, number.capturedEnd()) : u"none"_qs;
        ASSERT_EQ(matched(U"amount", text), expectedAmount) << where;
        // The two names must give the same result for these texts.
        ASSERT_EQ(matched(U"amount2", text), expectedAmount) << where;

        // A dollar text counts as an amount when it is a simple variable expression.
        const QString dollars = u'$' + text + u'$';
        // The tail “rest” shows that the match ends at the closing dollar: for “2n” the expected
        // text is “$2n$|rest”.
        const QString expectedDollars = matchesWhole(variable, dollars) ? dollars + u"|rest"_qs : u"none"_qs;
        ASSERT_EQ(matched(U"amount", dollars + u"rest"_qs), expectedDollars) << where;

        // Both tests are needed: “(a)” fits the formula expression but is a word in brackets, so
        // it isn't a formula. A formula takes the whole text, which leaves the remainder empty.
        const bool isFormula = !matchesWhole(word, text) && matchesWhole(formula, text);
        ASSERT_EQ(matched(U"formula$", text), isFormula ? text + u'|' : u"none"_qs) << where;

        QString expectedState = u"none"_qs;
        const QRegularExpressionMatch opening = anchored(stateOpening, text);
        // Looks for the first closing bracket after the opening part. In “(s,l)” that part ends at
        // index 2 and the bracket is at 4, so what stands between them is accepted as it is.
        const qsizetype close = opening.hasMatch() ? text.indexOf(u')', opening.capturedEnd()) : -1;
        const QString after = close >= 0 ? text.mid(close + 1) : QString();
        // A state must be followed by the end, white space or one of these marks, so “(aq)x” is
        // none. The empty case is tested first because front() needs at least one character.
        if (close >= 0 && (after.isEmpty() || after.front().isSpace() || u",;)]}"_qs.contains(after.front()))) {
            expectedState = shown(text.left(close + 1), text, close + 1);
        } else if (const QRegularExpressionMatch state = anchored(stateVariable, text); state.hasMatch()) {
            expectedState = shown(state.captured(0), text, state.capturedEnd());
        }
        ASSERT_EQ(matched(U"state of aggregation $", text), expectedState) << where;
    }
}

TEST(ChemistryPatterns, NumberPatternsGiveTheirGroups)
{
    // The names on the left give the parts in the order of the expression's groups, which is how
    // the elements are compared.
    const std::pair<const char32_t*, const char16_t*> numbers[] = {
        {U"(-)(9.,9)(e)(99)", exponentSource},
        {U"(-)(9)^(-9)", powerSource},
    };
    for (const auto& [name, source] : numbers) {
        const QRegularExpression regex = expression(QString::fromUtf16(source));
        for (const QString& text : sampleTexts(6000)) {
            const QRegularExpressionMatch found = anchored(regex, text);
            QString expected = u"none"_qs;
            // A match of length 0 counts as none: on “ kg” the exponent expression succeeds
            // without taking a character, but the pattern must refuse.
            if (found.hasMatch() && found.capturedLength() > 0) {
                QStringList groups;
                // A start of -1 marks a group that took no part, shown as “-”; a group that
                // matched nothing has a start and shows as empty. “^2” thus becomes many(-,,2).
                for (int k = 1; k <= regex.captureCount(); ++k)
                    groups.append(found.capturedStart(k) >= 0 ? found.captured(k) : u"-"_qs);
                // The same cut as in shown(), or the two strings would differ in their trailing
                // gaps.
                while (!groups.isEmpty() && groups.back() == u"-")
                    groups.removeLast();
                expected = u"many("_qs + groups.join(u',') + u")|"_qs + text.mid(found.capturedEnd());
            }
            ASSERT_EQ(matched(name, text), expected) << '"' << text.toStdString() << '"';
        }
    }
}

TEST(ChemistryPatterns, DelimitedGroupsAndTheirEdges)
{
    struct PatternCase {
        NameView pattern;
        QString text;
        QString expected;
    };
    // Braces are paired by depth, so “{a{b}c}d” ends at the second closing one. Parentheses around
    // the dots in a name mean that the value comes without its delimiters: {(...)} gives the
    // content, {...} keeps the braces. An opening brace that is never closed is simply no match.
    // Patterns that read two arguments give many values, except ^\x{}{}, which returns its text in
    // one piece.
    const PatternCase cases[] = {
        {U"{(...)}", u"{a{b}c}d"_qs, u"a{b}c|d"_qs},
        {U"{(...)}", u"{a"_qs, u"none"_qs},
        {U"{...}", u"{x}"_qs, u"{x}|"_qs},
        {U"$...$", u"$x$y"_qs, u"$x$|y"_qs},
        {U"^{(...)}", u"^{2+}"_qs, u"2+|"_qs},
        {U"^a", u"^2+"_qs, u"2|+"_qs},
        {U"^a", u"^-"_qs, u"-|"_qs},
        {U"\\frac{(...)}", u"\\frac{a}{b}c"_qs, u"many(a,b)|c"_qs},
        {U"\\underbrace{(...)}", u"\\underbrace{x}_{y}z"_qs, u"many(x,y)|z"_qs},
        {U"^\\x{}{}", u"^\\overline{x}{y}z"_qs, u"\\overline{x}{y}|z"_qs},
        {U"\\x{}", u"\\mathrm{a{b}}c"_qs, u"\\mathrm{a{b}}|c"_qs},
        {U"\\color(...){(...)}2", u"\\color\\red{content}!"_qs, u"many(\\red,content)|!"_qs},
        {U"\\color{(...)}{(...)}1", u"\\color{red}{H2O}"_qs, u"many(red,H2O)|"_qs},
        {U"\\color{(...)}0", u"\\color{red} H"_qs, u"red| H"_qs},
        {U"${(...)}$", u"${x}$ y"_qs, u"x| y"_qs},
        {U"state of aggregation $", u"(aq)"_qs, u"(aq)|"_qs},
        {U"state of aggregation $", u"(aq) + B"_qs, u"(aq)| + B"_qs},
        {U"state of aggregation $", u"(aq)}"_qs, u"(aq)|}"_qs},
        {U"state of aggregation $", u"(aq)x"_qs, u"none"_qs},
        {U"state of aggregation $", u"(s,l)"_qs, u"(s,l)|"_qs},
        {U"state of aggregation $", u"($c$)"_qs, u"($c$)|"_qs},
        {U"state of aggregation $", u"(\\ca$c$)"_qs, u"(\\ca$c$)|"_qs},
        {U"amount", u"2H2O"_qs, u"2|H2O"_qs},
        {U"amount", u"1/2O2"_qs, u"1/2|O2"_qs},
        {U"amount", u"$n$ H2O"_qs, u"$n$| H2O"_qs},
        {U"amount", u"$(2n+1)$H"_qs, u"$(2n+1)$|H"_qs},
        {U"amount", u"$\\alpha$"_qs, u"none"_qs},
        {U"formula$", u"(aq)"_qs, u"none"_qs},
        {U"formula$", u"x"_qs, u"x|"_qs},
        {U"formula$", u"2x+1"_qs, u"2x+1|"_qs},
        {U"formula$", u"xy"_qs, u"none"_qs},
        {U"empty", u""_qs, u"|"_qs},
        {U"empty", u"x"_qs, u"none"_qs},
        {U"(-)(9.,9)(e)(99)", u"1.5e-3 kg"_qs, u"many(-,1.5,-,e,-,-3)| kg"_qs},
        {U"(-)(9.,9)(e)(99)", u"1.5(2) x 10^{3}"_qs, u"many(-,1.5,(2), x 10^,x,{3})|"_qs},
        {U"(-)(9.,9)(e)(99)", u" kg"_qs, u"none"_qs},
        {U"(-)(9)^(-9)", u"+-10^-3 m"_qs, u"many(+-,10,-3)| m"_qs},
        {U"(-)(9)^(-9)", u"^2"_qs, u"many(-,,2)|"_qs},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(matched(c.pattern, c.text), c.expected) << toQString(c.pattern).toStdString() << " on "
                                                           << c.text.toStdString();
}

TEST(ChemistryPatterns, AClosingBraceThatClosesNothingIsMalformed)
{
    // In each text a closing brace comes up while none is open. A backslash before it doesn't
    // excuse it inside dollars, as the second pair shows. This differs from “{a”, where the
    // missing end gives none instead of a Failure.
    for (const auto& [pattern, text] : {std::pair{U"^($...$)", U"^$a}b$"}, std::pair{U"$...$", U"$\\}$"},
                                        std::pair{U"\\underbrace{(...)}", U"\\underbrace{x}y"}}) {
        // The line after match is reached only if nothing was thrown. Catching by hand, not with
        // EXPECT_THROW, lets the test read the failure's kind.
        try {
            match(pattern, text);
            ADD_FAILURE() << toQString(pattern).toStdString() << " matched";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind, Failure::Kind::malformed);
        }
    }
    // An unknown name is no pattern at all.
    EXPECT_EQ(findPattern(U"no such pattern"), nullptr);
    // The two functions treat an unknown name differently: findPattern answers with a null
    // pointer, match throws.
    EXPECT_THROW(match(U"no such pattern", U"x"), Failure);
}

TEST(ChemistryPatterns, TimeIsLinearInTheText)
{
    // Inputs that make a backtracking engine try every split: long runs that
    // almost match. Each pattern reads them once, so a few hundred thousand
    // characters take no noticeable time even under the sanitizers.
    const Name spaces(200000, U' ');
    const Name digits(200000, U'1');
    // The run is 40,000 times “\mu ”, 160,000 characters that fit “letters”, and then “\mux”,
    // which doesn't, because a letter directly after the command's name makes it another command.
    const Name letters = [] {
        Name text;
        for (int k = 0; k < 40000; ++k)
            text += U"\\mu ";
        return text + U"\\mux";
    }();
    for (const auto& [name, source] : namedSources) {
        const Name pattern = toName(QString::fromUtf16(name));
        // The results don't matter here and no time is measured: a pattern that tried every split
        // would show itself by a run that takes far too long.
        for (const Name* text : {&spaces, &digits, &letters})
            (void)match(pattern, *text);
    }
    // The pattern stops before “\mux”, and its four characters remain.
    EXPECT_EQ(match(U"letters", letters)->remainder.size(), 4u);
    // One letter may follow the denominator, but then the text must end. The “!” breaks that only
    // after both long runs of digits have been read, the costliest place for a refusal.
    EXPECT_FALSE(match(U"1/2$", digits + U"/" + digits + U"x!"));
}
