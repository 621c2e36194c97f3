// The chemistry notation on 200 typical \ce and \pu formulas (formulas,
// equations with arrows and conditions, charges, isotopes, states,
// precipitates, quantities with prefixes and exponents), as the formulas of
// one page. In one run, for each formula: its conversion to TeX alone, the
// layout of the \ce or \pu formula (conversion, parse and layout), and the
// layout of the TeX the conversion gave. The counters are the medians per
// formula in microseconds, and "ratio", conversion over the TeX's own parse
// and layout, whose target is at most 1.

#include "math/MathFormula.h"
#include "math/chemistry/Chemistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

using namespace verrin;

namespace {

constexpr double targetRatio = 1;
// The size BM_MathLayout also lays its formulas out at. Changing only one of them makes the two
// benchmarks' medians harder to compare.
constexpr double textSize = 17.6;
// As the command parser allows a page that has spent nothing yet.
constexpr qint64 stepLimit = 8'000'000;

struct Formula {
    QString command;  // "ce" or "pu"
    QString argument;
    // Puts the argument in braces as it stands, so "ce" and "H2O" give \ce{H2O}. Braces in an
    // argument have to balance, or the command would end early or stay open.
    QString latex() const { return u'\\' + command + u'{' + argument + u'}'; }
};

// Built on the first call and kept until the process ends, so the reference stays valid. The order
// never changes, which lets the benchmark match a formula with its texts and times by index alone.
const std::vector<Formula>& formulas()
{
    static const std::vector<Formula> list = [] {
        const char16_t* const equations[] = {
            u"H2O", u"CO2", u"H2SO4", u"NaCl", u"CH4", u"C6H12O6", u"KMnO4", u"Ca(OH)2", u"(NH4)2SO4",
            u"Fe2(SO4)3", u"CH3COOH", u"C2H5OH", u"[Cu(NH3)4]^{2+}", u"[Fe(CN)6]^3-", u"K4[Fe(CN)6]",
            u"H+", u"OH-", u"Na+", u"Cl-", u"SO4^2-", u"NH4+", u"PO4^3-", u"Fe^{3+}", u"Al^3+", u"CO3^{2-}",
            u"e-", u"H3O+", u"MnO4^-", u"Cr2O7^2-", u"HCO3-",
            u"Fe^{II}", u"Fe^{III}Cl3", u"Mn^{VII}O4^-", u"Cu^{I}2O", u"Fe(III)",
            u"^{14}C", u"^{235}_{92}U", u"^{2}_{1}H", u"^{60}Co", u"^{131}_{53}I",
            u"NaCl(aq)", u"H2O(l)", u"CO2(g)", u"NaCl(s)", u"AgCl(s)",
            u"2H2 + O2 -> 2H2O", u"CH4 + 2O2 -> CO2 + 2H2O", u"N2 + 3H2 <=> 2NH3", u"CaCO3 -> CaO + CO2 ^",
            u"Ag+ + Cl- -> AgCl v", u"Ba^2+ + SO4^2- -> BaSO4 v", u"Zn + 2HCl -> ZnCl2 + H2 ^",
            u"2KClO3 ->[\\Delta] 2KCl + 3O2 ^", u"N2 + 3H2 <=>[Fe][450 °C] 2NH3", u"A <=>>[k_1][k_{-1}] B",
            u"H2O2 ->[catalyst] H2O + 1/2 O2", u"CO2 + H2O <=> H2CO3", u"HCl + NaOH -> NaCl + H2O",
            u"2Na + Cl2 -> 2NaCl", u"C6H12O6 + 6O2 -> 6CO2 + 6H2O",
            u"Fe2O3 + 3CO ->T[high temperature] 2Fe + 3CO2", u"H2 + I2 <=> 2HI", u"A <-> B", u"A <--> B",
            u"A <<=> B", u"NH3 + H2O <=> NH4+ + OH-", u"CH3COOH <=> CH3COO- + H+",
            u"MnO4^- + 8H+ + 5e- -> Mn^2+ + 4H2O", u"Cu^2+ + 2e- -> Cu", u"2H2O -> 4H+ + O2 + 4e-",
            u"Zn^2+ <=>[+ 2OH-][+ 2H+] Zn(OH)2 v", u"Hg^2+ ->[I-] HgI2 ->[I-] [Hg^{II}I4]^2-",
            u"CuSO4 * 5H2O", u"CaSO4 * 1/2 H2O", u"Na2CO3 * 10 H2O", u"KAl(SO4)2 * 12H2O",
            u"1/2 O2", u"3/2 H2", u"0.5 H2SO4", u"2.5 mol", u"$n$ H2O", u"x Na(NH4)HPO4 ->[\\Delta] (NaPO3)_x + x NH3 ^",
            u"CH3-CH2-OH", u"CH2=CH2", u"HC#CH", u"C6H5-CHO", u"CH3-CH=CH-CH3", u"A\\bond{~}B", u"A\\bond{~-}B",
            u"\\alpha-helix", u"2s-orbital", u"n-C5H12", u"(CH3)3C-OH", u"H2O...H2O",
            u"NaOH(s) -> Na+(aq) + OH-(aq)", u"H^+_{(aq)} + OH^-_{(aq)} -> H2O_{(l)}",
            u"SO2 + 1/2 O2 <=>[V2O5] SO3", u"2 NO2 <=> N2O4", u"PCl5 <=> PCl3 + Cl2",
            u"\\color{red}{H2O}", u"\\frac{1}{2}H2", u"A, B, C",
        };
        const char16_t* const quantities[] = {
            u"123 kJ", u"1.5e-3 kg", u"12345.6789 m", u"1.5x10^3 m/s", u"10^3 J", u"-5 °C", u"100 kJ//mol",
            u"kg m/s^2", u"1.2(3) cm", u"\\pm 2 s", u"25 °C", u"9.81 m s^{-2}", u"6.022*10^23 mol^-1",
            u"1,5 mm", u"3 kJ mol^-1", u"1e-10 m", u"0.5 mol//L", u"+-5 kg", u"1234567 Pa", u"0.123456 g",
            u"98.6 ^oF", u"5 x 10^{3} km", u"1.5 GHz", u"-273.15 °C", u"3.0*10^8 m/s", u"101.325 kPa",
            u"8.314 J K^-1 mol^-1", u"6.626e-34 J s", u"1.602e-19 C", u"2.998*10^8 m s^-1", u"4.184 J g^-1 K^-1",
            u"0.1 mol/L", u"25 mL", u"1 atm", u"298 K", u"1.0 M", u"5 µm", u"20 mg/kg", u"3.5 nm", u"60 km/h",
        };
        std::vector<Formula> kinds;
        for (const char16_t* equation : equations)
            kinds.push_back({u"ce"_qs, QString::fromUtf16(equation)});
        for (const char16_t* quantity : quantities)
            kinds.push_back({u"pu"_qs, QString::fromUtf16(quantity)});
        std::vector<Formula> all;
        // Goes round the kinds until there are 200 entries. The 102 equations and 40 quantities
        // make 142 kinds, so entries 142 to 199 repeat the first 58 equations, giving 160 \ce
        // formulas and 40 \pu ones.
        for (size_t k = 0; all.size() < 200; ++k)
            all.push_back(kinds[k % kinds.size()]);
        return all;
    }();
    return list;
}

math::Name chemistryTeX(const Formula& formula)
{
    // A new budget for each call, handed to both the run and the texify step. The formulas
    // therefore don't use up each other's steps, however many were converted before.
    math::chemistry::Budget budget;
    budget.stepLimit = stepLimit;
    const math::NameView machine =
        formula.command == u"pu" ? math::chemistry::unitMachine : math::chemistry::formulaMachine;
    return math::chemistry::texify(math::chemistry::run(math::toName(formula.argument), machine, budget),
                                   math::chemistry::Inner::no, budget);
}

// Takes a copy because nth_element reorders what it is given. Needs at least one value. For an
// even count it gives the upper of the two middle values: index 100 of 200, not the mean of 99 and
// 100.
double medianOf(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_ChemistryBesideItsTeX(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<Formula>& list = formulas();
    std::vector<QString> commands;
    std::vector<QString> texts;
    for (const Formula& formula : list) {
        commands.push_back(formula.latex());
        // Converted before the timed loop, so the TeX layout below is charged for parsing and
        // laying out finished TeX and not for making it.
        texts.push_back(math::toQString(chemistryTeX(formula)));
    }
    // The durations start at zero, one for each formula, and add up over all iterations.
    std::vector<Clock::duration> conversion(list.size()), formulaLayout(list.size()), texLayout(list.size());
    for (auto _ : state) {
        // Each side has its own page state, new in every iteration, so nothing the \ce and \pu
        // layouts leave in theirs can change the TeX layouts, and no iteration starts from an
        // earlier one's state.
        MathMacros commandPage;
        MathMacros texPage;
        for (size_t k = 0; k < list.size(); ++k) {
            // Each clock reading ends one step and starts the next. A step's result is a temporary
            // destroyed before the next reading, so its release counts towards that step. The sums
            // are updated after the last step, outside all three spans.
            const auto start = Clock::now();
            benchmark::DoNotOptimize(chemistryTeX(list[k]));
            const auto converted = Clock::now();
            benchmark::DoNotOptimize(layoutFormula(commands[k], false, commandPage, textSize));
            const auto laidOut = Clock::now();
            benchmark::DoNotOptimize(layoutFormula(texts[k], false, texPage, textSize));
            texLayout[k] += Clock::now() - laidOut;
            formulaLayout[k] += laidOut - converted;
            conversion[k] += converted - start;
        }
    }
    const auto median = [&](const std::vector<Clock::duration>& spent) {
        std::vector<double> perFormula;
        // First the mean over the iterations for each formula, then the median across formulas: 40
        // µs in total over 10 iterations counts as 4 µs. A few slow formulas hardly move the
        // result.
        std::transform(spent.begin(), spent.end(), std::back_inserter(perFormula), [&](Clock::duration total) {
            return std::chrono::duration<double, std::micro>(total).count() / double(state.iterations());
        });
        return medianOf(perFormula);
    };
    const double chemistry = median(conversion);
    const double tex = median(texLayout);
    state.counters["chemistry_us"] = chemistry;
    state.counters["formula_layout_us"] = median(formulaLayout);
    state.counters["tex_layout_us"] = tex;
    // A ratio of two medians, not the median of each formula's ratio, so the two times may come
    // from different formulas.
    state.counters["ratio"] = chemistry / tex;
    state.counters["target_ratio"] = chemistry / tex / targetRatio;
    state.SetItemsProcessed(int64_t(state.iterations() * list.size()));
}
// The benchmark's own time is for one pass over the whole list with all three steps, in
// milliseconds, while the counters are microseconds for a single formula.
BENCHMARK(BM_ChemistryBesideItsTeX)->Unit(benchmark::kMillisecond);

}  // namespace
