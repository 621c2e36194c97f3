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

#include "bench/MathFormulas.h"
#include "math/MathFormula.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace verrin;

namespace {

constexpr double targetMicroseconds = 20;

void BM_MathParse(benchmark::State& state)
{
    const double median = bench::medianMicroseconds(state, [](const QString& latex, MathMacros& page) {
        ParsedFormula formula = parseFormula(latex, page);
        benchmark::DoNotOptimize(formula);
    });
    state.counters["median_us"] = median;
    state.counters["target_ratio"] = median / targetMicroseconds;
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
