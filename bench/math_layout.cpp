// Formula layout, parse and typesetting, on the 200 formulas of math_parse,
// laid out in order as the formulas of one page. "median_us" is the median
// time per formula; "katex_us" is KaTeX's renderToString median on the same
// formulas, measured in the same run when VERRIN_KATEX names KaTeX's module
// folder (scripts/bench installs it), and "katex_ratio" the first over the
// second. Without KaTeX the ratio is taken to the 115 µs KaTeX was measured
// at here, and "katex_measured" is 0.
//
// BM_PageWithFormulas renders and lays out a page of 500 formulas and the
// same page with each formula replaced by a word; "extra_ms" is the
// difference, to be kept under 50 ms (its "target_ratio"). Painting is left
// out: a view paints only the lines on screen.

#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageImage.h"
#include "Verrin/rendering/PageLayout.h"
#include "bench/MathFormulas.h"
#include "markdown/MarkdownParser.h"
#include "math/MathFormula.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

using namespace verrin;

namespace {

constexpr double katexFigureMicroseconds = 115;

std::optional<double> katexMedian(const std::vector<QString>& list)
{
    const QString module = qEnvironmentVariable("VERRIN_KATEX");
    if (module.isEmpty())
        return std::nullopt;
    QTemporaryFile file;
    if (!file.open())
        return std::nullopt;
    QJsonArray array;
    for (const QString& formula : list)
        array.append(formula);
    file.write(QJsonDocument(array).toJson());
    file.flush();
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral(VERRIN_BENCH_DIR "/katex_median.mjs"), module, file.fileName()});
    if (!node.waitForFinished(120000) || node.exitCode() != 0)
        return std::nullopt;
    bool number = false;
    const double median = QString::fromUtf8(node.readAllStandardOutput()).trimmed().toDouble(&number);
    return number ? std::optional<double>(median) : std::nullopt;
}

void BM_MathLayout(benchmark::State& state)
{
    const double median = bench::medianMicroseconds(state, [](const QString& latex, MathMacros& page) {
        std::vector<MathFormula> pieces = layoutFormula(latex, false, page, 17.6);
        benchmark::DoNotOptimize(pieces);
    });
    const std::optional<double> katex = katexMedian(bench::formulas());
    state.counters["median_us"] = median;
    state.counters["katex_us"] = katex.value_or(katexFigureMicroseconds);
    state.counters["katex_measured"] = katex ? 1 : 0;
    state.counters["katex_ratio"] = median / katex.value_or(katexFigureMicroseconds);
}
BENCHMARK(BM_MathLayout)->Unit(benchmark::kMillisecond);

// A page of paragraphs, each with two or three inline formulas and every
// fifth with a display formula, or the same page with words in their place.
QString pageOfFormulas(bool withFormulas)
{
    const std::vector<QString>& list = bench::formulas();
    QString page;
    int used = 0;
    for (size_t k = 1; used < 500; ++k) {
        const QString& formula = list[1 + k % (list.size() - 1)];
        const bool display = k % 5 == 0;
        const QString math = display ? QStringLiteral("\n\n$$%1$$\n\n").arg(formula) : QStringLiteral(" $%1$ ").arg(formula);
        page += QStringLiteral("Words around a formula") + (withFormulas ? math : QStringLiteral(" formula "));
        if (k % 3 == 0)
            page += QStringLiteral("\n\n");
        ++used;
    }
    return page;
}

// Milliseconds to parse and render a page, and to lay it out whole.
std::pair<double, double> renderMilliseconds(const QString& page)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    const auto rendered = DocumentRenderer::render(document.blocks, document.frontMatter,
                                                   URL::parse(u"https://example.com/page"), Theme::standard(), 1);
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(layOutPage(*rendered.text, Theme::standard(), 1, 800).documentSize());
    const auto end = Clock::now();
    return {std::chrono::duration<double, std::milli>(middle - start).count(),
            std::chrono::duration<double, std::milli>(end - middle).count()};
}

void BM_PageWithFormulas(benchmark::State& state)
{
    const QString with = pageOfFormulas(true);
    const QString without = pageOfFormulas(false);
    double extraRender = 0;
    double extraPaint = 0;
    double plain = 0;
    for (auto _ : state) {
        const auto [renderWith, paintWith] = renderMilliseconds(with);
        const auto [renderWithout, paintWithout] = renderMilliseconds(without);
        extraRender += renderWith - renderWithout;
        extraPaint += paintWith - paintWithout;
        plain += renderWithout + paintWithout;
    }
    const double n = double(state.iterations());
    state.counters["extra_ms"] = (extraRender + extraPaint) / n;
    state.counters["extra_render_ms"] = extraRender / n;
    state.counters["extra_layout_ms"] = extraPaint / n;
    state.counters["plain_ms"] = plain / n;
    state.counters["target_ratio"] = (extraRender + extraPaint) / n / 50;
}
BENCHMARK(BM_PageWithFormulas)->Unit(benchmark::kMillisecond);

}  // namespace
