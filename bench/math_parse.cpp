// The TeX parser on 200 formulas of the kinds real pages hold (inline
// variables, fractions, sums and integrals, matrices, aligned equations, with
// a few page macros), parsed in order as the formulas of one page. The
// "median_us" counter is the median time per formula, "target_ratio" that
// median over the 20 µs the parse may take.
//
// BM_MacroExpansion parses a long formula whose 990 macro calls stand before
// 8,000 scalars of text, against the same formula written out; its "ratio"
// counter shows that an expansion costs what it inserts, not the length of
// the source after it.

#include "math/MathFormula.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace verrin;

namespace {

constexpr double targetMicroseconds = 20;

const std::vector<QString>& formulas()
{
    static const std::vector<QString> list = [] {
        const QString kinds[] = {
            u"x"_qs,
            u"n"_qs,
            u"x_i"_qs,
            u"a^2 + b^2 = c^2"_qs,
            u"f(x) = x^2"_qs,
            u"\\alpha + \\beta"_qs,
            u"\\frac{a}{b}"_qs,
            u"\\frac{1}{2}\\pi r^2"_qs,
            u"\\frac{\\partial f}{\\partial x}"_qs,
            u"\\dfrac{n(n+1)}{2}"_qs,
            u"\\sum_{i=1}^{n} i^2"_qs,
            u"\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}"_qs,
            u"\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1"_qs,
            u"\\prod_{p \\text{ prime}} \\frac{1}{1 - p^{-s}}"_qs,
            u"\\binom{n}{k} = \\frac{n!}{k!(n-k)!}"_qs,
            u"\\left( \\sum_{k=0}^{\\infty} a_k x^k \\right)^2"_qs,
            u"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}"_qs,
            u"\\begin{bmatrix} 1 & 0 & 0 \\\\ 0 & 1 & 0 \\\\ 0 & 0 & 1 \\end{bmatrix}"_qs,
            u"\\det \\begin{vmatrix} a_{11} & a_{12} \\\\ a_{21} & a_{22} \\end{vmatrix}"_qs,
            u"\\begin{aligned} (a+b)^2 &= a^2 + 2ab + b^2 \\\\ &\\ge 4ab \\end{aligned}"_qs,
            u"\\begin{cases} 1 & x \\ge 0 \\\\ 0 & \\text{otherwise} \\end{cases}"_qs,
            u"\\mathbb{E}[X] = \\sum_x x \\, P(X = x)"_qs,
            u"\\nabla \\cdot \\mathbf{E} = \\frac{\\rho}{\\varepsilon_0}"_qs,
            u"\\|v\\|_2 = \\sqrt{v_1^2 + \\cdots + v_n^2}"_qs,
            u"e^{i\\pi} + 1 = 0"_qs,
            u"\\R^n"_qs,
            u"\\norm{x - y}"_qs,
            u"\\hat{\\theta} = \\arg\\max_\\theta L(\\theta)"_qs,
            u"O(n \\log n)"_qs,
            u"\\overline{z} \\cdot z = |z|^2"_qs,
        };
        std::vector<QString> all{u"\\def\\R{\\mathbb{R}}\\newcommand{\\norm}[1]{\\lVert #1 \\rVert}"_qs};
        for (int k = 0; all.size() < 200; ++k)
            all.push_back(kinds[k % std::size(kinds)]);
        return all;
    }();
    return list;
}

void BM_MathParse(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<QString>& list = formulas();
    std::vector<Clock::duration> spent(list.size());
    for (auto _ : state) {
        MathMacros page;
        for (size_t k = 0; k < list.size(); ++k) {
            const auto start = Clock::now();
            ParsedFormula formula = parseFormula(list[k], page);
            spent[k] += Clock::now() - start;
            benchmark::DoNotOptimize(formula);
        }
    }
    std::vector<double> perFormula;
    for (const Clock::duration& total : spent)
        perFormula.push_back(std::chrono::duration<double, std::micro>(total).count() / double(state.iterations()));
    std::nth_element(perFormula.begin(), perFormula.begin() + perFormula.size() / 2, perFormula.end());
    const double median = perFormula[perFormula.size() / 2];
    state.counters["median_us"] = median;
    state.counters["target_ratio"] = median / targetMicroseconds;
    state.SetItemsProcessed(int64_t(state.iterations() * list.size()));
}
BENCHMARK(BM_MathParse)->Unit(benchmark::kMillisecond);

void BM_MacroExpansion(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QString tail = u" y"_qs.repeated(4000);
    const QString expanding = u"\\def\\a{x}"_qs + u"\\a"_qs.repeated(990) + tail;
    const QString written = QString(990, u'x') + tail;
    Clock::duration expandingTime{};
    Clock::duration writtenTime{};
    for (auto _ : state) {
        MathMacros page;
        const auto start = Clock::now();
        ParsedFormula expanded = parseFormula(expanding, page);
        const auto middle = Clock::now();
        ParsedFormula plain = parseFormula(written, page);
        writtenTime += Clock::now() - middle;
        expandingTime += middle - start;
        benchmark::DoNotOptimize(expanded);
        benchmark::DoNotOptimize(plain);
    }
    state.counters["ratio"] = double(expandingTime.count()) / double(std::max<Clock::rep>(1, writtenTime.count()));
}
BENCHMARK(BM_MacroExpansion)->Unit(benchmark::kMillisecond);

}  // namespace
