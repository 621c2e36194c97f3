// Laying out a rendered page of over 300,000 characters (from 400,000 of
// Markdown) the way the page view does: a first slice at once, the rest in
// slices from the event loop. Reports the longest slice, which must stay
// under 8 ms so the GUI thread never stalls, and the time until the whole
// page is laid out. Then the whole ordinary page of bench/BenchPages.h laid
// out at once at 1 MiB and 4 MiB in the same run, and how that grows
// ("growth", at most 4.4 for four times the page).

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageLayout.h"
#include "bench/BenchPages.h"
#include "bench/Growth.h"
#include "markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace verrin;

namespace {

const QString part = QStringLiteral(
    "## A heading with `code`\n\n"
    "Prose with **strong words**, *emphasis* and a [link](https://example.com/a), long enough to wrap over "
    "several lines of the page column at its usual width, so that line breaking has work to do.\n\n"
    "- an item\n- [x] a task\n\n> A quoted paragraph.\n\n"
    "```\nlet x = 1\nlet y = 2\n```\n\n| Name | Count |\n|---|--:|\n| apple | 12 |\n| pear | 3 |\n\n---\n\n");

void BM_IncrementalPageLayout(benchmark::State& state)
{
    const QString page = part.repeated(int(state.range(0) / part.size()) + 1);
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    double longest = 0;
    int characters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::shared_ptr<QTextDocument> text =
            DocumentRenderer::render(document.blocks, document.frontMatter, std::nullopt, Theme::standard(), 1).text;
        characters = text->characterCount();
        state.ResumeTiming();
        auto* layout = new PageLayout(text.get());
        text->setDocumentMargin(0);
        text->setTextWidth(800);
        text->setDocumentLayout(layout);
        while (!layout->isComplete())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(layout->longestSlice()).count());
    }
    state.counters["characters"] = characters;
    state.counters["longest_slice_ms"] = longest;
}
BENCHMARK(BM_IncrementalPageLayout)->Arg(400'000)->Unit(benchmark::kMillisecond)->Iterations(6);

// The whole of a rendered page laid out at once, 800 pixels wide; the
// rendering is not timed.
bench::Timing timedWholeLayout(const MarkdownDocument& document)
{
    const std::shared_ptr<QTextDocument> text =
        DocumentRenderer::render(document.blocks, document.frontMatter, std::nullopt, Theme::standard(), 1).text;
    auto* layout = new PageLayout(text.get());
    text->setDocumentMargin(0);
    text->setTextWidth(800);
    text->setDocumentLayout(layout);
    QElapsedTimer timer;
    timer.start();
    const double threadStart = bench::threadNanoseconds();
    layout->layoutAll();
    return {double(timer.nsecsElapsed()), bench::threadNanoseconds() - threadStart};
}

void BM_WholePageLayoutGrowth(benchmark::State& state)
{
    const MarkdownDocument one = MarkdownParser::parse(bench::pageOfSize(1 << 20), MarkdownParser::Macros::keep);
    const MarkdownDocument four = MarkdownParser::parse(bench::pageOfSize(4 << 20), MarkdownParser::Macros::keep);
    bench::reportGrowth<MarkdownDocument>(state, one, four, timedWholeLayout);
}
BENCHMARK(BM_WholePageLayoutGrowth)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
