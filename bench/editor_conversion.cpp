// The rich editor's conversion on a 100 KB page: its canonical Markdown
// beside cmark's CommonMark writing of the same page (parse and render, in
// this process), and one keystroke: the edited block's text storage read
// back into Markdown, the page's blocks joined, the author's wording merged.

#include "Percentiles.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/SourcePreserving.h"
#include "QuilletEditor/StorageSerializer.h"
#include "bench/ThreadTime.h"

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace verrin;
using bench::threadMilliseconds;
using bench::median;
using bench::percentile99;

namespace {

constexpr qsizetype pageCharacters = 100 * 1024;

// Sections of headings, paragraphs with emphasis, links, references, code
// and entities, lists and task lists, quotes, fenced code, a table and an
// HTML block, varied by their number until the page holds 100 KB.
const QString& page()
{
    static const QString text = [] {
        QString page;
        for (int section = 0; page.size() < pageCharacters; ++section) {
            const QString n = QString::number(section);
            page += u"Section "_qs + n + u"\n==========\n\n"_qs;
            page += u"Some _emphasis_, __strong text__, ~~struck~~ words and `code "_qs + n
                + u"` with a [link](https://example.com/a_b_"_qs + n + u" \"Title\") and &amp; &copy;.\n"_qs
                + u"A second line of the paragraph, a [reference][r"_qs + n + u"] and a hard  \nbreak.\n\n"_qs;
            page += u"* item one\n* [ ] task\n* [x] done\n  1. nested\n  2. list\n\n"_qs;
            page += u"> A quote with *emphasis*\nand a lazy second line.\n\n"_qs;
            page += u"```cpp\nint main() { return "_qs + n + u"; }\n```\n\n"_qs;
            page += u"| Name | Value |\n|:-----|------:|\n| a | 1 |\n| b | "_qs + n + u" |\n\n"_qs;
            page += u"<div>\n<p>Block HTML</p>\n</div>\n\n"_qs;
            page += u"[r"_qs + n + u"]: https://example.com/ref/"_qs + n + u"\n\n"_qs;
        }
        return page;
    }();
    return text;
}

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_CanonicalMarkdown(benchmark::State& state)
{
    const QString& text = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(EditorBlock::canonicalMarkdownUncached(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
}
BENCHMARK(BM_CanonicalMarkdown)->Unit(benchmark::kMillisecond);

void renderWithCmark(const QByteArray& bytes)
{
    cmark_node* document = cmark_parse_document(bytes.constData(), std::size_t(bytes.size()), CMARK_OPT_DEFAULT);
    char* markdown = cmark_render_commonmark(document, CMARK_OPT_DEFAULT, 0);
    benchmark::DoNotOptimize(markdown);
    std::free(markdown);
    cmark_node_free(document);
}

void BM_CmarkCommonmark(benchmark::State& state)
{
    const QByteArray bytes = page().toUtf8();
    for (auto _ : state)
        renderWithCmark(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_CmarkCommonmark)->Unit(benchmark::kMillisecond);

// Both in one loop; "ratio" is the canonical form's time over cmark's, by the
// wall clock and by this thread's processor time ("cpu_").
void BM_CanonicalOverCmarkRatio(benchmark::State& state)
{
    const QString& text = page();
    const QByteArray bytes = text.toUtf8();
    Clock::duration canonical{};
    Clock::duration cmark{};
    double canonicalCpu = 0;
    double cmarkCpu = 0;
    for (auto _ : state) {
        const double cpuStart = threadMilliseconds();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(EditorBlock::canonicalMarkdownUncached(text));
        const auto middle = Clock::now();
        const double cpuMiddle = threadMilliseconds();
        renderWithCmark(bytes);
        const auto end = Clock::now();
        canonicalCpu += cpuMiddle - cpuStart;
        cmarkCpu += threadMilliseconds() - cpuMiddle;
        canonical += middle - start;
        cmark += end - middle;
    }
    const double iterations = double(state.iterations());
    state.counters["canonical_ms"] = milliseconds(canonical) / iterations;
    state.counters["cmark_ms"] = milliseconds(cmark) / iterations;
    state.counters["ratio"] = double(canonical.count()) / double(std::max<Clock::rep>(1, cmark.count()));
    state.counters["cpu_canonical_ms"] = canonicalCpu / iterations;
    state.counters["cpu_cmark_ms"] = cmarkCpu / iterations;
    state.counters["cpu_ratio"] = canonicalCpu / std::max(cmarkCpu, 1e-6);
}
BENCHMARK(BM_CanonicalOverCmarkRatio)->Unit(benchmark::kMillisecond);

// A keystroke types one letter in the middle of the page's largest text
// block: its storage is serialized, the blocks joined, the source merged.
// The counters give the median and the 99th percentile of one keystroke, and
// the first one apart: it reads every line of the storage, which no cache
// holds yet.
void BM_Keystroke(benchmark::State& state)
{
    const QString& source = page();
    std::vector<EditorBlock> blocks = EditorBlock::splitBlocks(source);
    const SourcePreserving preserving(source, EditorBlock::joinBlocks(blocks));
    std::size_t edited = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].asText() && blocks[i].asText()->markdown.size() > blocks[edited].asText()->markdown.size())
            edited = i;
    const EditorTheme theme = EditorTheme::forConfiguration(MarkdownEditorConfiguration());
    AttributedString storage = DisplayStyler::styledText(
        MarkdownBlockPreserver::attributedMarkdown(blocks[edited].asText()->markdown), theme);
    // After a word of a paragraph in the middle.
    qsizetype caret = storage.string().indexOf(u" words and"_qs, storage.length() / 2);
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        const double cpuStart = threadMilliseconds();
        const auto start = Clock::now();
        storage.replaceCharacters({caret++, 0}, u"x"_qs);
        blocks[edited] = EditorBlock::text(StorageSerializer::serializeStorage(storage));
        const QString output = EditorBlock::joinBlocks(blocks);
        benchmark::DoNotOptimize(preserving.preserveSource(output));
        const double elapsed = milliseconds(Clock::now() - start);
        cpuTimes.push_back(threadMilliseconds() - cpuStart);
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["first_ms"] = times.front();
    state.counters["median_ms"] = median(times);
    state.counters["p99_ms"] = percentile99(times);
    state.counters["cpu_median_ms"] = median(cpuTimes);
    state.counters["cpu_p99_ms"] = percentile99(cpuTimes);
}
BENCHMARK(BM_Keystroke)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
