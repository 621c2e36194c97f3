// The Markdown parser on a 1 MiB page of varied Markdown, against md4c's bare
// scan of the same text with callbacks that do nothing.

#include "markdown/MarkdownParser.h"
#include "markdown/Md4c.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace verrin;

namespace {

constexpr qsizetype corpusBytes = 1 << 20;

// Headings, paragraphs with emphasis, links, entities and math, lists, task
// lists, quotes, code, tables and some raw HTML, repeated with small changes
// until the page holds 1 MiB.
const QString& corpus()
{
    static const QString text = [] {
        QString page = QStringLiteral("---\ntitle: Corpus\n---\n");
        for (int section = 0; page.size() < corpusBytes; ++section) {
            const QString n = QString::number(section);
            page += u"# Section "_qs + n + u"\n\n"_qs;
            page += u"Some *emphasis*, **strong text**, ~~struck~~ words and `code "_qs + n
                + u"` with a [link](https://example.com/a_b_"_qs + n + u" \"Title\") and &amp; &copy; &#x41;.\n"_qs
                + u"A second line with $x^"_qs + n + u"$ math, www.example.org and <b>raw</b> <span>html</span>.\n\n"_qs;
            page += u"- item one\n- [ ] task\n- [x] done\n  1. nested\n  2. list\n\n"_qs;
            page += u"> A quote with _emphasis_\n> and a second line.\n\n"_qs;
            page += u"```cpp\nint main() { return "_qs + n + u"; }\n```\n\n"_qs;
            page += u"| Name | Value |\n|:-----|------:|\n| a | 1 |\n| b *c* | "_qs + n + u" |\n\n"_qs;
            page += u"<div>\n<p>Block <i>HTML</i> with a <a href=\"/x\">link</a>.</p>\n</div>\n\n"_qs;
            page += u"![picture](img/"_qs + n + u".png) and a hard  \nbreak.\n\n---\n\n"_qs;
        }
        return page;
    }();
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

// Both in one loop; the "ratio" counter is the parser's time over md4c's.
void BM_ParseOverScanRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QString& text = corpus();
    const QByteArray bytes = text.toUtf8();
    Clock::duration parsing{};
    Clock::duration scanning{};
    for (auto _ : state) {
        const auto start = Clock::now();
        MarkdownDocument document = MarkdownParser::parse(text, MarkdownParser::Macros::expand);
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(document);
        document = {};
        const auto scanStart = Clock::now();
        md4c::scanOnly(bytes);
        scanning += Clock::now() - scanStart;
        parsing += middle - start;
    }
    state.counters["ratio"] = double(parsing.count()) / double(std::max<Clock::rep>(1, scanning.count()));
}
BENCHMARK(BM_ParseOverScanRatio)->Unit(benchmark::kMillisecond);

}  // namespace
