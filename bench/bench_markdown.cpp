// The text rewrites that run on every page before parsing, on hostile and
// ordinary input.

#include "markdown/MathDelimiters.h"
#include "markdown/PageMacros.h"

#include <benchmark/benchmark.h>

using namespace verrin;

// Openers with no closer anywhere in the line, so a search for the matching end finds nothing. Two
// characters a copy: the arguments give 2,048 and 1,048,576 characters, and a steady rate between
// the two means linear time.
static void BM_MathDelimitersOpenersLine(benchmark::State& state)
{
    const QString line = QStringLiteral("\\(").repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(normalizeMathDelimiters(line));
    // QString::size() counts UTF-16 units, so the reported rate is characters per second, not
    // bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size());
}
BENCHMARK(BM_MathDelimitersOpenersLine)->Arg(1 << 10)->Arg(1 << 19);

// Each paragraph holds one closed formula in prose and one inside a code span.
static void BM_MathDelimitersProse(benchmark::State& state)
{
    const QString text = QStringLiteral("A sentence with \\(x^2\\) and `code \\(y\\)` in it.\n\n").repeated(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(normalizeMathDelimiters(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_MathDelimitersProse);

static void BM_PageMacros(benchmark::State& state)
{
    // Built before the loop, so only the expansion is timed.
    const QMap<QString, QString> fields{{QStringLiteral("title"), QStringLiteral("Notes")}};
    const QString text = QStringLiteral("See {{ page.title }} and `{{ page.title }}`.\n\n").repeated(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(expandPageMacros(text, fields));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_PageMacros);
