// Rendering a parsed page with the Standard theme (the document built, not
// yet laid out), how it grows with the page, and Qt's own Markdown import of
// the same text beside it.

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageThreads.h"
#include "bench/BenchPages.h"
#include "bench/Growth.h"
#include "markdown/MarkdownParser.h"

#include <QElapsedTimer>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace verrin;
using verrin::bench::pageOfSize;

namespace {

// One rendering of a parsed page; its text is released untimed, as the
// page view releases it later and elsewhere. A long text is freed on a pool
// thread: the next rendering waits for that, or it would be timed against
// the freeing's turns at the allocator.
bench::Timing timedRender(const MarkdownDocument& document)
{
    const std::optional<URL> base = URL::parse(u"https://example.com/page");
    bench::Timing rendering;
    {
        QElapsedTimer timer;
        timer.start();
        const double threadStart = bench::threadNanoseconds();
        DocumentRenderer::Output output =
            DocumentRenderer::render(document.blocks, document.frontMatter, base, Theme::standard(), 1);
        rendering = {double(timer.nsecsElapsed()), bench::threadNanoseconds() - threadStart};
        benchmark::DoNotOptimize(output.text->blockCount());
    }
    pageThreads().waitForDone();
    return rendering;
}

void BM_Render(benchmark::State& state)
{
    const QString page = pageOfSize(state.range(0));
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    for (auto _ : state)
        state.SetIterationTime(timedRender(document).nanoseconds / 1e9);
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
BENCHMARK(BM_Render)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Arg(4'000'000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Rendering grows with the page: 4 MiB against 1 MiB in the same run, the
// median of the runs of each ("growth", at most 4.4), in wall-clock time
// and in the rendering thread's own time ("cpu").
void BM_RenderGrowth(benchmark::State& state)
{
    const MarkdownDocument one = MarkdownParser::parse(pageOfSize(1 << 20), MarkdownParser::Macros::keep);
    const MarkdownDocument four = MarkdownParser::parse(pageOfSize(4 << 20), MarkdownParser::Macros::keep);
    bench::reportGrowth<MarkdownDocument>(state, one, four, timedRender);
}
BENCHMARK(BM_RenderGrowth)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One import of `page` by QTextDocument::setMarkdown, in nanoseconds.
double qtSetMarkdownNanoseconds(const QString& page)
{
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setMarkdown(page);
    benchmark::DoNotOptimize(document.blockCount());
    return double(timer.nsecsElapsed());
}

// Parse and render, and beside it how many times longer Qt's own Markdown
// import of the same text takes ("qt_ratio").
void BM_ParseAndRender(benchmark::State& state)
{
    const QString page = pageOfSize(state.range(0));
    const std::optional<URL> base = URL::parse(u"https://example.com/page");
    QElapsedTimer ours;
    ours.start();
    for (auto _ : state) {
        const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
        benchmark::DoNotOptimize(
            DocumentRenderer::render(document.blocks, document.frontMatter, base, Theme::standard(), 1));
    }
    const double oursPerPage = double(ours.nsecsElapsed()) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.counters["qt_ratio"] = qtSetMarkdownNanoseconds(page) / oursPerPage;
}
BENCHMARK(BM_ParseAndRender)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
