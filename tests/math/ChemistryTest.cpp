// The chemistry notation: the TeX that \ce and \pu texts give, worked out
// from the machines' tables, the tables themselves, and the limits.

#include "math/chemistry/Chemistry.h"
#include "math/chemistry/Machine.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>

using namespace verrin::math;
using namespace verrin::math::chemistry;

namespace {

// The largest step limit, for calls where counting pattern tries must not decide the result. It
// lifts only the step limit: run depth and emitted bytes keep their own limits, so "tooLong" can
// still come back under it.
constexpr qint64 unlimited = std::numeric_limits<qint64>::max();

QString failureName(Failure::Kind kind)
{
    // Any kind other than tooLong is reported as "malformed", so a new Failure kind would need its
    // own branch here before a test could tell it apart.
    return kind == Failure::Kind::tooLong ? u"tooLong"_qs : u"malformed"_qs;
}

// The TeX of a \ce or \pu text, or the name of its failure.
QString tex(const QString& text, NameView machine, Budget& budget)
{
    // Only Failure is turned into text. Any other exception passes through and fails the test that
    // called, so it can't be mistaken for an expected failure.
    try {
        // One Budget goes through both stages: run turns the text into parts with the given
        // machine, then texify turns the parts into TeX. Inner::no asks for the form of a whole
        // formula, with braces around it where the formula takes them.
        return toQString(texify(run(toName(text), machine, budget), Inner::no, budget));
    } catch (const Failure& failure) {
        // Returning the failure as a string lets one EXPECT_EQ compare TeX and failures alike. The
        // caller's budget stays readable afterwards, with whatever the failed run had charged to
        // it.
        return failureName(failure.kind);
    }
}

// Gives each call a fresh Budget, so steps and emitted bytes never carry over from one text to the
// next. Tests that need to read or preset the counters call the overload above with a Budget of
// their own.
QString tex(const QString& text, NameView machine = formulaMachine, qint64 stepLimit = unlimited)
{
    Budget budget;
    budget.stepLimit = stepLimit;
    return tex(text, machine, budget);
}

// One row of a table test: the text as written inside \ce or \pu, and the exact TeX it must give,
// spaces included.
struct Case {
    QString text;
    QString expected;
};

// Runs each case through one machine with a fresh budget. The machine applies to the whole list,
// so formulas and units need separate calls.
void expectTeX(std::initializer_list<Case> cases, NameView machine = formulaMachine)
{
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The source text is
    // added to the message because all cases fail at this same line.
    for (const Case& c : cases)
        EXPECT_EQ(tex(c.text, machine), c.expected) << c.text.toStdString();
}

}  // namespace

// Pins the sizes of the machine, pattern and TeX tables. An entry added or dropped on purpose has
// to be matched by a new number here.
TEST(Chemistry, TablesHoldTheirEntries)
{
    const std::pair<NameView, size_t> entries[] = {
        {U"ce", 51}, {U"a", 6},    {U"o", 9},   {U"text", 6}, {U"pq", 18},    {U"bd", 17},     {U"oxidation", 4},
        {U"tex-math", 4}, {U"tex-math tight", 5}, {U"9,9", 3}, {U"pu", 11}, {U"pu-2", 7}, {U"pu-9,9", 4},
    };
    // Comparing the totals catches a machine that exists but is not listed above. The loop alone
    // would only notice missing ones.
    EXPECT_EQ(machines().size(), std::size(entries));
    for (const auto& [name, count] : entries) {
        // ASSERT ends the test here if the machine is missing, because the next line dereferences
        // the pointer.
        ASSERT_TRUE(findMachine(name)) << toQString(name).toStdString();
        EXPECT_EQ(findMachine(name)->entryCount(), count) << toQString(name).toStdString();
    }
    const PatternCounts patterns = patternCounts();
    EXPECT_EQ(patterns.named, 61u);
    EXPECT_EQ(patterns.groups, 25u);
    EXPECT_EQ(patterns.special, 7u);
    // The three kinds above add up to this total: 61 + 25 + 7 = 93. A new pattern therefore
    // changes two of these numbers, its own kind and the sum.
    EXPECT_EQ(patterns.names, 93u);
    const TeXTableSizes tables = texTableSizes();
    EXPECT_EQ(tables.marks, 17u);
    EXPECT_EQ(tables.bonds, 17u);
    EXPECT_EQ(tables.operators, 14u);
    EXPECT_EQ(tables.arrows, 10u);
}

TEST(Chemistry, EveryNamedPatternAndActionExists)
{
    // A name written wrong in a table would fail only the texts that reach it.
    for (const auto& [machineName, machine] : machines()) {
        // Walks machine, state and transition in turn without running any text, so rows that no
        // test formula reaches are checked as well.
        for (const auto& [state, list] : machine->transitions()) {
            for (const Transition& transition : list) {
                // An empty matcher or an empty perform stands for a name that was not resolved.
                // The pattern or action name goes into the message, since the line alone does not
                // say which row is wrong.
                EXPECT_TRUE(transition.matcher) << toQString(transition.pattern).toStdString();
                for (const Action& action : transition.task->actions)
                    EXPECT_TRUE(action.perform) << toQString(machineName).toStdString() << ": "
                                                << toQString(action.type).toStdString();
            }
        }
    }
}

// Checks how rows for one state and rows for every state are merged into a list. The last check
// compares addresses, not contents: state "1" of machine "a" must give the very list stored for
// "*", so list has to return a reference to it.
TEST(Chemistry, StateListsKeepTheTableOrder)
{
    const Machine& ce = *findMachine(U"ce");
    // Finds the first row for "->" in a state's list, which shows which of several arrow rows
    // comes earlier. The written return type keeps the result a reference into the machine's
    // table; plain deduction would copy the Task.
    const auto firstArrow = [&](NameView state) -> const Task& {
        for (const Transition& transition : ce.list(state)) {
            if (transition.pattern == U"->")
                return *transition.task;
        }
        // Reached only if the state has no arrow row at all. There is no Task to refer to then, so
        // the exception fails the test instead.
        throw std::logic_error("no arrow");
    };
    // State "0" has a row of its own for an arrow before the row of every state.
    ASSERT_EQ(firstArrow(U"0").actions.size(), 1u);
    // The two arrow rows are told apart by their actions: the row of state "0" has the single
    // action "r=", while the row of every state has two, starting with "output". The size is
    // asserted first so that index 0 exists.
    EXPECT_EQ(firstArrow(U"0").actions[0].type, U"r=");
    // State "q" has none of its own, so the row of every state applies.
    ASSERT_EQ(firstArrow(U"q").actions.size(), 2u);
    EXPECT_EQ(firstArrow(U"q").actions[0].type, U"output");
    // A state no row names uses the list of every state.
    EXPECT_EQ(&findMachine(U"a")->list(U"1"), &findMachine(U"a")->list(U"*"));
}

TEST(ChemistryFormulas, IndicesAndCharges)
{
    // A digit straight after an element or a closing bracket is an index, and a sign after it is a
    // charge. So "Fe2+" gives index 2 and charge +, while the charge 2+ has to be written
    // "Ca^{2+}" or "SO4^2-". Spaces decide what a plus means: in "Fe2+ + Ce4+" the attached ones
    // are charges and the free one becomes the operator {}+{}. After "*" a number is an amount
    // again, so "12H2O" gets a thin space after 12.
    expectTeX({
        {uR"(H2O)"_qs, uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(Sb2O3)"_qs, uR"({\mathrm{Sb}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}{\vphantom{X}}_{\smash[t]{3}}})"_qs},
        {uR"(KMnO4)"_qs, uR"({\mathrm{KMnO}{\vphantom{X}}_{\smash[t]{4}}})"_qs},
        {uR"(CH3CH2OH)"_qs, uR"({\mathrm{CH}{\vphantom{X}}_{\smash[t]{3}}\mathrm{CH}{\vphantom{X}}_{\smash[t]{2}}\mathrm{OH}})"_qs},
        {uR"(H+)"_qs, uR"({\mathrm{H}{\vphantom{X}}^{+}})"_qs},
        {uR"(Na^+)"_qs, uR"({\mathrm{Na}{\vphantom{X}}^{+}})"_qs},
        {uR"(OH^-)"_qs, uR"({\mathrm{OH}{\vphantom{X}}^{-}})"_qs},
        {uR"(NH4+)"_qs, uR"({\mathrm{NH}{\vphantom{X}}_{\smash[t]{4}}{\vphantom{X}}^{+}})"_qs},
        {uR"(H3O+)"_qs, uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{3}}\mathrm{O}{\vphantom{X}}^{+}})"_qs},
        {uR"(e-)"_qs, uR"({\mathrm{e}{\vphantom{X}}^{-}})"_qs},
        {uR"(SO4^2-)"_qs, uR"({\mathrm{SO}{\vphantom{X}}_{\smash[t]{4}}{\vphantom{X}}^{2-}})"_qs},
        {uR"(SO4^{2-})"_qs, uR"({\mathrm{SO}{\vphantom{X}}_{\smash[t]{4}}{\vphantom{X}}^{2-}})"_qs},
        {uR"(CO3^2-)"_qs, uR"({\mathrm{CO}{\vphantom{X}}_{\smash[t]{3}}{\vphantom{X}}^{2-}})"_qs},
        {uR"(NO3^-)"_qs, uR"({\mathrm{NO}{\vphantom{X}}_{\smash[t]{3}}{\vphantom{X}}^{-}})"_qs},
        {uR"(O^{2-})"_qs, uR"({\mathrm{O}{\vphantom{X}}^{2-}})"_qs},
        {uR"(Ca^{2+})"_qs, uR"({\mathrm{Ca}{\vphantom{X}}^{2+}})"_qs},
        {uR"(Fe2+ + Ce4+ -> Fe3+ + Ce3+)"_qs, uR"({\mathrm{Fe}{\vphantom{X}}_{\smash[t]{2}}{\vphantom{X}}^{+} {}+{} \mathrm{Ce}{\vphantom{X}}_{\smash[t]{4}}{\vphantom{X}}^{+}\xrightarrow{}\mathrm{Fe}{\vphantom{X}}_{\smash[t]{3}}{\vphantom{X}}^{+} {}+{} \mathrm{Ce}{\vphantom{X}}_{\smash[t]{3}}{\vphantom{X}}^{+}})"_qs},
        {uR"([Cu(NH3)4]^{2+})"_qs, uR"({[\mathrm{Cu}(\mathrm{NH}{\vphantom{X}}_{\smash[t]{3}}){\vphantom{X}}_{\smash[t]{4}}]{\vphantom{X}}^{2+}})"_qs},
        {uR"((CH3)3C-OH)"_qs, uR"({(\mathrm{CH}{\vphantom{X}}_{\smash[t]{3}}){\vphantom{X}}_{\smash[t]{3}}\mathrm{C}{-}\mathrm{OH}})"_qs},
        {uR"(KCr(SO4)2*12H2O)"_qs, uR"({\mathrm{KCr}(\mathrm{SO}{\vphantom{X}}_{\smash[t]{4}}){\vphantom{X}}_{\smash[t]{2}}\,{\cdot}\,12\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(x^2)"_qs, uR"({\mathrm{x}{\vphantom{X}}^{2}})"_qs},
    });
}

TEST(ChemistryFormulas, OxidationStates)
{
    // Roman numerals in a superscript are set upright with the sign left outside, so "+III"
    // becomes +\mathrm{III}, while a charge such as 2+ has no \mathrm. "Fe(II)" keeps its brackets
    // on the line. The last case also shows that an arrow's label is read as a formula: "I-" above
    // the arrow gets its charge.
    expectTeX({
        {uR"(Fe^{III})"_qs, uR"({\mathrm{Fe}{\vphantom{X}}^{\mathrm{III}}})"_qs},
        {uR"(Fe^{+III})"_qs, uR"({\mathrm{Fe}{\vphantom{X}}^{+\mathrm{III}}})"_qs},
        {uR"(Mn^{VII})"_qs, uR"({\mathrm{Mn}{\vphantom{X}}^{\mathrm{VII}}})"_qs},
        {uR"(Cl^{-I})"_qs, uR"({\mathrm{Cl}{\vphantom{X}}^{-\mathrm{I}}})"_qs},
        {uR"(Fe(II))"_qs, uR"({\mathrm{Fe}(\mathrm{II})})"_qs},
        {uR"(Fe^{II}Fe^{III}_2O4)"_qs, uR"({\mathrm{Fe}{\vphantom{X}}^{\mathrm{II}}\mathrm{Fe}{\vphantom{X}}^{\mathrm{III}}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}{\vphantom{X}}_{\smash[t]{4}}})"_qs},
        {uR"(Hg^2+ ->[I-] HgI2 ->[I-] [Hg^{II}I4]^2-)"_qs, uR"({\mathrm{Hg}{\vphantom{X}}^{2+}\xrightarrow{\mathrm{I}{\vphantom{X}}^{-}}\mathrm{HgI}{\vphantom{X}}_{\smash[t]{2}}\xrightarrow{\mathrm{I}{\vphantom{X}}^{-}}[\mathrm{Hg}{\vphantom{X}}^{\mathrm{II}}\mathrm{I}{\vphantom{X}}_{\smash[t]{4}}]{\vphantom{X}}^{2-}})"_qs},
    });
}

TEST(ChemistryFormulas, Bonds)
{
    // The same "-" is read in two ways. Between formula parts, as in "C6H5-CHO", it is the bond
    // {-}; after a Greek letter, "2s" or a leading "n" it is a text hyphen, \text{-}. Several
    // \bond names share one result: 1, 2 and 3 match "-", "=" and "#", and "~=" gives the same TeX
    // as "~--". Three dots without spaces, as in "H2O...H2O", are a bond too.
    expectTeX({
        {uR"(C6H5-CHO)"_qs, uR"({\mathrm{C}{\vphantom{X}}_{\smash[t]{6}}\mathrm{H}{\vphantom{X}}_{\smash[t]{5}}{-}\mathrm{CHO}})"_qs},
        {uR"(CH2=CH2)"_qs, uR"({\mathrm{CH}{\vphantom{X}}_{\smash[t]{2}}{=}\mathrm{CH}{\vphantom{X}}_{\smash[t]{2}}})"_qs},
        {uR"(HC#CH)"_qs, uR"({\mathrm{HC}{\equiv}\mathrm{CH}})"_qs},
        {uR"(\bond{~})"_qs, uR"({{\tripledash}})"_qs},
        {uR"(A\bond{~-}B)"_qs, uR"({\mathrm{A}{\mathrlap{\raisebox{-.1em}{$-$}}\raisebox{.1em}{$\tripledash$}}\mathrm{B}})"_qs},
        {uR"(A\bond{=}B\bond{#}C\bond{~=}D\bond{~--}E\bond{-~-}F)"_qs, uR"({\mathrm{A}{=}\mathrm{B}{\equiv}\mathrm{C}{\mathrlap{\raisebox{-.2em}{$-$}}\mathrlap{\raisebox{.2em}{$\tripledash$}}-}\mathrm{D}{\mathrlap{\raisebox{-.2em}{$-$}}\mathrlap{\raisebox{.2em}{$\tripledash$}}-}\mathrm{E}{\mathrlap{\raisebox{-.2em}{$-$}}\mathrlap{\raisebox{.2em}{$-$}}\tripledash}\mathrm{F}})"_qs},
        {uR"(A\bond{...}B\bond{....}C\bond{->}D\bond{<-}E\bond{<}F\bond{>}G\bond{1}H\bond{2}I\bond{3}J)"_qs, uR"({\mathrm{A}{{\cdot}{\cdot}{\cdot}}\mathrm{B}{{\cdot}{\cdot}{\cdot}{\cdot}}\mathrm{C}{\rightarrow}\mathrm{D}{\leftarrow}\mathrm{E}{<}\mathrm{F}{>}\mathrm{G}{-}\mathrm{H}{=}\mathrm{I}{\equiv}\mathrm{J}})"_qs},
        {uR"(H2O...H2O)"_qs, uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}{{\cdot}{\cdot}{\cdot}}\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(\alpha-helix)"_qs, uR"({\mathrm{\alpha}\text{-}\mathrm{helix}})"_qs},
        {uR"(\mu-Cl)"_qs, uR"({\mathrm{\mu}\text{-}\mathrm{Cl}})"_qs},
        {uR"(2s-orbital)"_qs, uR"({2\mathrm{s}\text{-}\mathrm{orbital}})"_qs},
        {uR"(n-C5H12)"_qs, uR"({n \text{-}\mathrm{C}{\vphantom{X}}_{\smash[t]{5}}\mathrm{H}{\vphantom{X}}_{\smash[t]{12}}})"_qs},
    });
}

TEST(ChemistryFormulas, ArrowsAndEquilibriaWithTextAboveAndBelow)
{
    // The first bracket goes above the arrow, the second below as TeX's optional argument. The
    // extra braces in [{...}] keep a "]" inside the label from ending that argument early. An
    // empty first bracket still leaves {} behind, since the argument above is required. In these
    // cases T or M before the brackets changes only the first one: "->M[x^2][y]" gives x^2 as
    // maths above, but \mathrm{y} below.
    expectTeX({
        {uR"(CO2 + C -> 2 CO)"_qs, uR"({\mathrm{CO}{\vphantom{X}}_{\smash[t]{2}} {}+{} \mathrm{C}\xrightarrow{}2\,\mathrm{CO}})"_qs},
        {uR"(Na+ + Cl- -> NaCl)"_qs, uR"({\mathrm{Na}{\vphantom{X}}^{+} {}+{} \mathrm{Cl}{\vphantom{X}}^{-}\xrightarrow{}\mathrm{NaCl}})"_qs},
        {uR"(A <- B)"_qs, uR"({\mathrm{A}\xleftarrow{}\mathrm{B}})"_qs},
        {uR"(A <-> B)"_qs, uR"({\mathrm{A}\xleftrightarrow{}\mathrm{B}})"_qs},
        {uR"(A <--> B)"_qs, uR"({\mathrm{A}\xrightleftarrows{}\mathrm{B}})"_qs},
        {uR"(A <=>> B)"_qs, uR"({\mathrm{A}\xrightequilibrium{}\mathrm{B}})"_qs},
        {uR"(A <<=> B)"_qs, uR"({\mathrm{A}\xleftequilibrium{}\mathrm{B}})"_qs},
        {uR"(A → B)"_qs, uR"({\mathrm{A}\xrightarrow{}\mathrm{B}})"_qs},
        {uR"(A ⟶ B)"_qs, uR"({\mathrm{A}\xrightarrow{}\mathrm{B}})"_qs},
        {uR"(A ⇌ B)"_qs, uR"({\mathrm{A}\xrightleftharpoons{}\mathrm{B}})"_qs},
        {uR"(H2O2 ->[catalyst] H2O + 1/2 O2)"_qs, uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}{\vphantom{X}}_{\smash[t]{2}}\xrightarrow{\mathrm{catalyst}}\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O} {}+{} \mathchoice{\textstyle\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}\,\mathrm{O}{\vphantom{X}}_{\smash[t]{2}}})"_qs},
        {uR"(A ->[\text{T}] B)"_qs, uR"({\mathrm{A}\xrightarrow{\text{T}}\mathrm{B}})"_qs},
        {uR"(A ->[][below] B)"_qs, uR"({\mathrm{A}\xrightarrow[{\mathrm{below}}]{}\mathrm{B}})"_qs},
        {uR"(A ->T[above][below] B)"_qs, uR"({\mathrm{A}\xrightarrow[{\mathrm{below}}]{\text{above}}\mathrm{B}})"_qs},
        {uR"(A ->M[x^2][y] B)"_qs, uR"({\mathrm{A}\xrightarrow[{\mathrm{y}}]{x^2 }\mathrm{B}})"_qs},
        {uR"(x Na(NH4)HPO4 ->[\Delta] (NaPO3)_x + x NH3 ^ + x H2O)"_qs, uR"({x\,\mathrm{Na}(\mathrm{NH}{\vphantom{X}}_{\smash[t]{4}})\mathrm{HPO}{\vphantom{X}}_{\smash[t]{4}}\xrightarrow{\mathrm{\Delta}}(\mathrm{NaPO}{\vphantom{X}}_{\smash[t]{3}}){\vphantom{X}}_{\smash[t]{x }} {}+{} x\,\mathrm{NH}{\vphantom{X}}_{\smash[t]{3}} \uparrow{}  {}+{} x\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(A <=>[heat][cool] B)"_qs, uR"({\mathrm{A}\xrightleftharpoons[{\mathrm{cool}}]{\mathrm{heat}}\mathrm{B}})"_qs},
        {uR"(H2(g) + I2(g) <=> 2HI(g))"_qs, uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mskip2mu (\mathrm{g}) {}+{} \mathrm{I}{\vphantom{X}}_{\smash[t]{2}}\mskip2mu (\mathrm{g})\xrightleftharpoons{}2\,\mathrm{HI}\mskip2mu (\mathrm{g})})"_qs},
        {uR"(Zn^2+ <=>[+ 2OH-][+ 2H+] Zn(OH)2 v)"_qs, uR"({\mathrm{Zn}{\vphantom{X}}^{2+}\xrightleftharpoons[{ {}+{} 2\,\mathrm{H}{\vphantom{X}}^{+}}]{ {}+{} 2\,\mathrm{OH}{\vphantom{X}}^{-}}\mathrm{Zn}(\mathrm{OH}){\vphantom{X}}_{\smash[t]{2}} \downarrow{} })"_qs},
    });
}

TEST(ChemistryFormulas, StatesPrecipitatesAndGases)
{
    // A state such as (aq) is set off by a small space: \mskip2mu on the line, \mskip1mu in a
    // subscript. Brackets alone do not make a state, as "Fe(II)" and "Zn(OH)2" in the earlier
    // tests show. A "v" or "^" standing alone after a space becomes the arrow for a precipitate or
    // a gas; the trailing space in the expected TeX belongs to it.
    expectTeX({
        {uR"(NaCl(aq))"_qs, uR"({\mathrm{NaCl}\mskip2mu (\mathrm{aq})})"_qs},
        {uR"(H2O(l))"_qs, uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}\mskip2mu (\mathrm{l})})"_qs},
        {uR"(NaCl(s))"_qs, uR"({\mathrm{NaCl}\mskip2mu (\mathrm{s})})"_qs},
        {uR"((aq))"_qs, uR"({\mskip2mu (\mathrm{aq})})"_qs},
        {uR"(H^+_{(aq)})"_qs, uR"({\mathrm{H}{\vphantom{X}}^{+}{\vphantom{X}}_{\smash[t]{\mskip1mu (\mathrm{aq})}}})"_qs},
        {uR"(NaOH(s) -> Na+(aq) + OH-(aq))"_qs, uR"({\mathrm{NaOH}\mskip2mu (\mathrm{s})\xrightarrow{}\mathrm{Na}{\vphantom{X}}^{+}\mskip2mu (\mathrm{aq}) {}+{} \mathrm{OH}{\vphantom{X}}^{-}\mskip2mu (\mathrm{aq})})"_qs},
        {uR"(CaCO3 v)"_qs, uR"({\mathrm{CaCO}{\vphantom{X}}_{\smash[t]{3}} \downarrow{} })"_qs},
        {uR"(AgCl v)"_qs, uR"({\mathrm{AgCl} \downarrow{} })"_qs},
        {uR"(CO2 ^)"_qs, uR"({\mathrm{CO}{\vphantom{X}}_{\smash[t]{2}} \uparrow{} })"_qs},
        {uR"(C + O2 -> CO2 ^)"_qs, uR"({\mathrm{C} {}+{} \mathrm{O}{\vphantom{X}}_{\smash[t]{2}}\xrightarrow{}\mathrm{CO}{\vphantom{X}}_{\smash[t]{2}} \uparrow{} })"_qs},
    });
}

TEST(ChemistryFormulas, StoichiometricNumbersAndFractions)
{
    // A number in front of a formula is an amount and gets \, after it, so in "2H2" the first 2 is
    // on the line and the second is an index. Simple fractions go through \mathchoice, whose first
    // branch uses \textstyle to keep them small in display maths. In "-1/2" the minus shares a
    // group with the fraction. An explicit \frac is passed on as written, without the thin space.
    expectTeX({
        {uR"(2H2 + O2 -> 2H2O)"_qs, uR"({2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}} {}+{} \mathrm{O}{\vphantom{X}}_{\smash[t]{2}}\xrightarrow{}2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(MnO4^- + 8H+ + 5e- -> Mn^2+ + 4H2O)"_qs, uR"({\mathrm{MnO}{\vphantom{X}}_{\smash[t]{4}}{\vphantom{X}}^{-} {}+{} 8\,\mathrm{H}{\vphantom{X}}^{+} {}+{} 5\,\mathrm{e}{\vphantom{X}}^{-}\xrightarrow{}\mathrm{Mn}{\vphantom{X}}^{2+} {}+{} 4\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(3.5 H2O)"_qs, uR"({3.5\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(0.5H2O)"_qs, uR"({0.5\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(2.5 mol)"_qs, uR"({2.5\,\mathrm{mol}})"_qs},
        {uR"(1/2 O2)"_qs, uR"({\mathchoice{\textstyle\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}\,\mathrm{O}{\vphantom{X}}_{\smash[t]{2}}})"_qs},
        {uR"(1/2H2O)"_qs, uR"({\mathchoice{\textstyle\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(-1/2 O2)"_qs, uR"({{-\mathchoice{\textstyle\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}}\,\mathrm{O}{\vphantom{X}}_{\smash[t]{2}}})"_qs},
        {uR"($n$ H2O)"_qs, uR"({n \,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"($x$ H2O)"_qs, uR"({x \,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(\frac{1}{2}H2O)"_qs, uR"({\frac{1}{2}\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(CuSO4 * 5 H2O)"_qs, uR"({\mathrm{CuSO}{\vphantom{X}}_{\smash[t]{4}}\,{\cdot}\,5\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs},
        {uR"(\ca 5)"_qs, uR"({{\sim}5})"_qs},
    });
}

TEST(ChemistryFormulas, Isotopes)
{
    // Numbers before an element are set twice. The \hphantom pair reserves the width of the wider
    // one, then \mathllap lays both back over that space so that they end flush at the element:
    // 227 above 90 for Th. A missing number leaves its slots empty. After an amount this does not
    // apply: in "3^{1}_{0}n" the labels become an ordinary superscript and subscript of the 3.
    expectTeX({
        {uR"(^{227}_{90}Th)"_qs, uR"({{\vphantom{X}}^{\hphantom{227}}_{\hphantom{90}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{227}}_{\vphantom{2}\mathllap{\smash[t]{90}}}\mathrm{Th}})"_qs},
        {uR"(^{14}C)"_qs, uR"({{\vphantom{X}}^{\hphantom{14}}_{\hphantom{}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{14}}_{\vphantom{2}\mathllap{\smash[t]{}}}\mathrm{C}})"_qs},
        {uR"({}^{14}C)"_qs, uR"({{\vphantom{X}}^{\hphantom{14}}_{\hphantom{}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{14}}_{\vphantom{2}\mathllap{\smash[t]{}}}\mathrm{C}})"_qs},
        {uR"(^{235}_{92}U + ^{1}_{0}n -> ^{141}_{56}Ba + ^{92}_{36}Kr + 3^{1}_{0}n)"_qs, uR"({{\vphantom{X}}^{\hphantom{235}}_{\hphantom{92}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{235}}_{\vphantom{2}\mathllap{\smash[t]{92}}}\mathrm{U} {}+{} {\vphantom{X}}^{\hphantom{1}}_{\hphantom{0}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{1}}_{\vphantom{2}\mathllap{\smash[t]{0}}}\mathrm{n}\xrightarrow{}{\vphantom{X}}^{\hphantom{141}}_{\hphantom{56}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{141}}_{\vphantom{2}\mathllap{\smash[t]{56}}}\mathrm{Ba} {}+{} {\vphantom{X}}^{\hphantom{92}}_{\hphantom{36}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{92}}_{\vphantom{2}\mathllap{\smash[t]{36}}}\mathrm{Kr} {}+{} 3{\vphantom{X}}^{1}_{\smash[t]{0}}\mathrm{n}})"_qs},
    });
}

TEST(ChemistryFormulas, NestedCommandsCommasAndRowMarks)
{
    expectTeX({
        {uR"(H2O\ce{H2})"_qs, uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}})"_qs},
        {uR"(\color{red}{H2O})"_qs, uR"({{\color{red}{\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}}}})"_qs},
        {uR"(\underset{x}{H2O})"_qs, uR"({\underset{\mathrm{x}}{\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}}})"_qs},
        {uR"(A, B, C)"_qs, uR"({\mathrm{A}{,}\mkern6mu \mathrm{B}{,}\mkern6mu \mathrm{C}})"_qs},
        {uR"(A ... B)"_qs, uR"({\mathrm{A}~\ldots ~\mathrm{B}})"_qs},
        {uR"(A & B \\ C)"_qs, uR"(\mathrm{A}& \mathrm{B}\\ \mathrm{C})"_qs},
    });
}

TEST(ChemistryUnits, NumbersAndUnits)
{
    // Long digit runs are split in threes, counted from the decimal point: 1234567 becomes 1 234
    // 567 and 0.123456 becomes 0.123 456, but the four decimals of 12345.6789 stay together.
    // Powers of ten keep the sign they were written with: "x" gives \times, while "*" and "e" give
    // \cdot. A number is tied to its unit with ~, and units are parted by \mkern3mu. "//" builds a
    // fraction where "/" stays a slash. "^oC", "°C" and "^{o}F" all lead to the same degree sign.
    expectTeX(
        {
            {uR"(123 kJ)"_qs, uR"({123~\mathrm{kJ}})"_qs},
            {uR"(1.5e-3 kg)"_qs, uR"({1.5\cdot 10^{-3}~\mathrm{kg}})"_qs},
            {uR"(12345.6789 m)"_qs, uR"({12\mkern2mu 345.6789~\mathrm{m}})"_qs},
            {uR"(1.5x10^3 m/s)"_qs, uR"({1.5\times 10^{3}~\mathrm{m}/\mathrm{s}})"_qs},
            {uR"(10^3 J)"_qs, uR"({10^{3}~\mathrm{J}})"_qs},
            {uR"(-5 ^oC)"_qs, uR"({-5~\mathrm{{}^{\circ}C}})"_qs},
            {uR"(100 kJ//mol)"_qs, uR"({100~\mathchoice{\textstyle\frac{\mathrm{kJ}}{\mathrm{mol}}}{\frac{\mathrm{kJ}}{\mathrm{mol}}}{\frac{\mathrm{kJ}}{\mathrm{mol}}}{\frac{\mathrm{kJ}}{\mathrm{mol}}}})"_qs},
            {uR"(kg m/s^2)"_qs, uR"({\mathrm{kg}\mkern3mu \mathrm{m}\,/\,\mathrm{s^{2}}})"_qs},
            {uR"(1.2(3) cm)"_qs, uR"({1.2(3)~\mathrm{cm}})"_qs},
            {uR"(\pm 2 s)"_qs, uR"({\pm 2~\mathrm{s}})"_qs},
            {uR"(25°C)"_qs, uR"({25~\mathrm{{}^{\circ}C}})"_qs},
            {uR"(9.81 m s^{-2})"_qs, uR"({9.81~\mathrm{m}\mkern3mu \mathrm{s^{-2}}})"_qs},
            {uR"(6.022*10^23 mol^-1)"_qs, uR"({6.022\cdot 10^{23}~\mathrm{mol^{-1}}})"_qs},
            {uR"(1,5 mm)"_qs, uR"({1{,}5~\mathrm{mm}})"_qs},
            {uR"(3 kJ mol^-1)"_qs, uR"({3~\mathrm{kJ}\mkern3mu \mathrm{mol^{-1}}})"_qs},
            {uR"(1e-10 m)"_qs, uR"({1\cdot 10^{-10}~\mathrm{m}})"_qs},
            {uR"(0.5 mol//L)"_qs, uR"({0.5~\mathchoice{\textstyle\frac{\mathrm{mol}}{\mathrm{L}}}{\frac{\mathrm{mol}}{\mathrm{L}}}{\frac{\mathrm{mol}}{\mathrm{L}}}{\frac{\mathrm{mol}}{\mathrm{L}}}})"_qs},
            {uR"(1.2 \times 10^-5)"_qs, uR"({1.2\times 10^{-5}})"_qs},
            {uR"(+-5 kg)"_qs, uR"({\pm 5~\mathrm{kg}})"_qs},
            {uR"(1234567 Pa)"_qs, uR"({1\mkern2mu 234\mkern2mu 567~\mathrm{Pa}})"_qs},
            {uR"(0.123456 g)"_qs, uR"({0.123\mkern2mu 456~\mathrm{g}})"_qs},
            {uR"(98.6 ^{o}F)"_qs, uR"({98.6~\mathrm{{}^{\circ}F}})"_qs},
            {uR"(5 x 10^{3} km)"_qs, uR"({5\times 10^{{3}}~\mathrm{km}})"_qs},
            {uR"(1.5 GHz)"_qs, uR"({1.5~\mathrm{GHz}})"_qs},
            {uR"(-273.15 °C)"_qs, uR"({-273.15~\mathrm{{}^{\circ}C}})"_qs},
            {uR"(3.0*10^8 m/s)"_qs, uR"({3.0\cdot 10^{8}~\mathrm{m}/\mathrm{s}})"_qs},
        },
        unitMachine);
}

TEST(ChemistryFormulas, DashesAndEllipsisReadAsTheirPlainSigns)
{
    // These compare two runs instead of a run and a literal, so they hold whatever TeX the plain
    // form gives. That TeX is pinned by the bond and the row mark tests for "C6H5-CHO" and "A ...
    // B".
    EXPECT_EQ(tex(u"C6H5\u2212CHO"_qs), tex(u"C6H5-CHO"_qs));
    EXPECT_EQ(tex(u"C6H5\u2013CHO"_qs), tex(u"C6H5-CHO"_qs));
    EXPECT_EQ(tex(u"A \u2026 B"_qs), tex(u"A ... B"_qs));
    // Line feeds around an arrow count as spaces, so a formula may be broken over several lines.
    EXPECT_EQ(tex(u"A\n->\nB"_qs), tex(u"A -> B"_qs));
}

TEST(ChemistryFormulas, MalformedTexts)
{
    // The cases fail for different reasons, yet all must end in the same kind of Failure. With the
    // step limit lifted, none of them can be reported as "tooLong" for its pattern tries.
    for (const QString& text : {
             u"A\\bond{?}B"_qs,          // no such bond
             u"\\underbrace{x}y"_qs,     // a "}" that closes nothing while looking for "}_"
             u"$a}b$"_qs,                // the same inside dollars
             u"H2O\u000B"_qs,            // a line end that no pattern reads
         })
        EXPECT_EQ(tex(text), u"malformed") << text.toStdString();
    // The machine is looked up by name at run time, so an unknown name is a Failure and not a
    // crash. This needs a text that is not empty; the next test shows that an empty one never gets
    // that far.
    EXPECT_EQ(tex(u"x"_qs, U"no such machine"), u"malformed");
}

TEST(ChemistryLimits, EmptyTextsCostNothing)
{
    Budget budget;
    // An empty text returns before the machine name matters, so even an unknown name gives an
    // empty result and no step is charged.
    EXPECT_TRUE(run(U"", U"no such machine", budget).empty());
    EXPECT_EQ(budget.steps, 0);
    // An empty body stays empty and does not become "{}". The next two checks show that the braces
    // come from Inner::no and that Inner::yes leaves them out.
    EXPECT_EQ(texify({}, Inner::no, budget), U"");
    EXPECT_EQ(texify({Out::Tex{U"x"}}, Inner::no, budget), U"{x}");
    EXPECT_EQ(texify({Out::Tex{U"x"}}, Inner::yes, budget), U"x");
}

TEST(ChemistryLimits, RunsNestFortyDeep)
{
    // "H" runs machine "o" from inside "ce": two levels.
    Budget budget;
    budget.stepLimit = unlimited;
    // Presetting the depth tests the limit without building a deep text. Two more levels reach
    // maxRunDepth exactly, which is still allowed; starting one level higher goes past it.
    budget.depth = maxRunDepth - 2;
    EXPECT_EQ(tex(u"H"_qs, formulaMachine, budget), u"{\\mathrm{H}}");
    // The depth has to return to its starting value after each call. The check after the failing
    // call matters most, because there the levels are left by an exception.
    EXPECT_EQ(budget.depth, maxRunDepth - 2);
    budget.depth = maxRunDepth - 1;
    EXPECT_EQ(tex(u"H"_qs, formulaMachine, budget), u"tooLong");
    EXPECT_EQ(budget.depth, maxRunDepth - 1);

    // The same through nested \ce: the innermost "H" is two levels below its
    // \ce, so 38 of them reach depth 40 and 39 reach 41.
    const auto nested = [](int count) {
        // Builds the text from outside in: nested(2) is "\ce{\ce{H}}".
        return u"\\ce{"_qs.repeated(count) + u'H' + u"}"_qs.repeated(count);
    };
    // Nested \ce adds no braces, so 38 levels give the same TeX as a plain "H".
    EXPECT_EQ(tex(nested(38)), u"{\\mathrm{H}}");
    EXPECT_EQ(tex(nested(39)), u"tooLong");
}

TEST(ChemistryLimits, EveryPatternTryIsCharged)
{
    // Measures the exact cost of "H2O" first and then uses it as the limit, so changes to the
    // tables don't break the test.
    Budget measured;
    measured.stepLimit = unlimited;
    const QString h2o = tex(u"H2O"_qs, formulaMachine, measured);
    // The text has three characters, so more than three steps shows that failed tries are charged
    // too, not just one step per character read. It also keeps the limit one below from being zero
    // or negative.
    ASSERT_GT(measured.steps, 3);
    // The limit is inclusive: a run that needs exactly this many steps finishes with the same TeX,
    // and one step less makes it "tooLong".
    EXPECT_EQ(tex(u"H2O"_qs, formulaMachine, measured.steps), h2o);
    EXPECT_EQ(tex(u"H2O"_qs, formulaMachine, measured.steps - 1), u"tooLong");
    // With a limit of 0 the first pattern try is already too much, whereas an empty text would
    // pass, as it makes none.
    EXPECT_EQ(tex(u"H"_qs, formulaMachine, 0), u"tooLong");
}

TEST(ChemistryLimits, TheWatchdogStopsARunThatReadsNothing)
{
    // A vertical tab is no white space and no character "." reads, so no
    // pattern of state "0" takes it: eleven steps try the whole list.
    Budget budget;
    // With steps unlimited, the failure can only come from the run noticing that it makes no
    // progress, which is "malformed" and not "tooLong".
    budget.stepLimit = unlimited;
    EXPECT_EQ(tex(u"\u000B"_qs, formulaMachine, budget), u"malformed");
    // Each of the eleven rounds charges one step per row of the list. The size is read from the
    // table, so adding rows to state "0" keeps this right. The cast makes both sides signed.
    EXPECT_EQ(budget.steps, qint64(11 * findMachine(U"ce")->list(U"0").size()));
}

TEST(ChemistryLimits, TeXPastTheOutputLimitIsTooLong)
{
    // "{a...a}" gives \text{a...a} inside braces: 2 n + 18 bytes counted, the
    // text once inside the body and once in the formula around it.
    const auto braced = [](int n) { return u'{' + QString(n, u'a') + u'}'; };
    Budget budget;
    budget.stepLimit = unlimited;
    // The 11 extra characters are \text{} with seven and two pairs of braces with four, one pair
    // from the text and one around the formula.
    EXPECT_EQ(tex(braced(49991), formulaMachine, budget).size(), 49991 + 11);
    // For n = 49991 the count is 2 * 49991 + 18 = 100000, exactly the limit, which is still
    // accepted.
    EXPECT_EQ(budget.emitted, maxEmittedBytes);
    // One more letter counts twice, giving 100002. This call uses a budget of its own because the
    // one above is already spent up to the limit.
    EXPECT_EQ(tex(braced(49992)), u"tooLong");
}
