// Rendering a parsed page with the Standard theme (the document built, not
// yet laid out), and Qt's own Markdown import of the same text beside it.

#include "Verrin/rendering/DocumentRenderer.h"
#include "markdown/MarkdownParser.h"

#include <QElapsedTimer>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace verrin;

namespace {

const QString section = QStringLiteral(
    "## Section heading with *emphasis*\n\n"
    "A paragraph of ordinary prose with **strong words**, `inline code`, a [link](https://example.com/a) "
    "and ~~struck text~~, long enough to wrap over a few lines on a normal window width.\n\n"
    "- first item\n- second item with `code`\n  1. nested one\n  2. nested two\n- [x] a task done\n\n"
    "> A quoted paragraph, *softly* said.\n>\n> > And a quote inside it.\n\n"
    "```cpp\nint main() {\n    return 0;  // done\n}\n```\n\n"
    "| Name | Count | Note |\n|:---|---:|:-:|\n| apple | 12 | fresh |\n| pear | 3 | ripe |\n\n"
    "![A red barn](barn.png)\n\n---\n\n");

QString pageOfSize(qsizetype bytes)
{
    return section.repeated(int(bytes / section.size()) + 1);
}

void BM_Render(benchmark::State& state)
{
    const QString page = pageOfSize(state.range(0));
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    const std::optional<URL> base = URL::parse(u"https://example.com/page");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DocumentRenderer::render(document.blocks, document.frontMatter, base, Theme::standard(), 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
BENCHMARK(BM_Render)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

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
