// The Markdown parser on a 1 MiB page of varied Markdown, against md4c's bare
// scan of the same text with callbacks that do nothing, and releasing the
// parsed document; and on each hostile line of the parser's tests at 1 MiB
// and 4 MiB, where time quadratic in the line's length would show.

#include "bench/Growth.h"
#include "bench/MarkdownCorpus.h"
#include "bench/ThreadTime.h"
#include "markdown/MarkdownParser.h"
#include "markdown/Md4c.h"
#include "tests/markdown/HostileLines.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace verrin;

namespace {

constexpr qsizetype corpusBytes = 1 << 20;

const QString& corpus()
{
    static const QString text = bench::markdownCorpus(corpusBytes);
    return text;
}

// The document is released outside the timed part: releasing it is the
// model's cost, not the parser's.
void BM_MarkdownParse(benchmark::State& state)
{
    const QString& text = corpus();
    for (auto _ : state) {
        MarkdownDocument document = MarkdownParser::parse(text, MarkdownParser::Macros::expand);
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        document = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_MarkdownParse)->Unit(benchmark::kMillisecond);

void BM_Md4cScanOnly(benchmark::State& state)
{
    const QByteArray bytes = corpus().toUtf8();
    for (auto _ : state)
        md4c::scanOnly(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_Md4cScanOnly)->Unit(benchmark::kMillisecond);

// Parse, release and md4c's scan in one loop. The "ratio" counter is the
// parser's time over md4c's, "release_ratio" the time to release the
// document over the parser's; the others are each step's milliseconds.
void BM_ParseOverScanRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QString& text = corpus();
    const QByteArray bytes = text.toUtf8();
    Clock::duration parsing{};
    Clock::duration releasing{};
    Clock::duration scanning{};
    for (auto _ : state) {
        const auto start = Clock::now();
        MarkdownDocument document = MarkdownParser::parse(text, MarkdownParser::Macros::expand);
        const auto parsed = Clock::now();
        benchmark::DoNotOptimize(document);
        document = {};
        const auto released = Clock::now();
        md4c::scanOnly(bytes);
        scanning += Clock::now() - released;
        releasing += released - parsed;
        parsing += parsed - start;
    }
    const auto milliseconds = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / double(state.iterations());
    };
    state.counters["ratio"] = double(parsing.count()) / double(std::max<Clock::rep>(1, scanning.count()));
    state.counters["release_ratio"] = double(releasing.count()) / double(std::max<Clock::rep>(1, parsing.count()));
    state.counters["parse_ms"] = milliseconds(parsing);
    state.counters["release_ms"] = milliseconds(releasing);
    state.counters["scan_ms"] = milliseconds(scanning);
}
BENCHMARK(BM_ParseOverScanRatio)->Unit(benchmark::kMillisecond);

// One parse of `text`; the document is released outside the timing.
bench::Timing timedParse(const QString& text)
{
    QElapsedTimer timer;
    const double threadStart = bench::threadNanoseconds();
    timer.start();
    MarkdownDocument document = MarkdownParser::parse(text, MarkdownParser::Macros::expand);
    const bench::Timing timing{double(timer.nsecsElapsed()), bench::threadNanoseconds() - threadStart};
    benchmark::DoNotOptimize(document);
    return timing;
}

// The hostile line at `index` of test::hostileLines, 4 MiB against 1 MiB in
// the same run: "growth" (at most 4.4) says the parse grows as the line
// does, not with its square.
void BM_HostileLineGrowth(benchmark::State& state, std::size_t index)
{
    const QString one = test::hostileLines(1 << 20)[index].text;
    const QString four = test::hostileLines(4 << 20)[index].text;
    bench::reportGrowth<QString>(state, one, four, timedParse);
}

const bool hostileLinesRegistered = [] {
    const std::vector<test::HostileLine> lines = test::hostileLines(0);
    for (std::size_t index = 0; index < lines.size(); ++index)
        benchmark::RegisterBenchmark((std::string("BM_HostileLineGrowth/") + lines[index].name).c_str(),
                                     BM_HostileLineGrowth, index)
            ->UseManualTime()
            ->Iterations(7)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
