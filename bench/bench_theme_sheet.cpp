// Reading theme pages, ordinary and hostile: the time per byte must stay
// flat as the page grows.

#include "markdown/ThemeSheet.h"
#include "markdown/ThemeSheetEditing.h"

#include <benchmark/benchmark.h>

using namespace verrin;

// Ends in a blank line, so that repeated copies join without running one section's last list into
// the next one's prose.
static const QString ordinarySection = QStringLiteral(
    "A few words about this part of the theme.\n\n"
    "# Heading 2\n- font-weight: 600\n- color: #333 / #ddd\n- margin-top: 24px\n\n"
    "> Quote\n- border-left: 3px solid light-dark(#ccc, #444)\n- font-style: italic\n\n"
    "```\n// Code block\n```\n- syntax-colors: yes\n- keyword: rebeccapurple\n\n");

// The larger page is 64 times the smaller; equal rates for both mean the time grows with the
// length alone.
static void BM_ThemeSheetOrdinary(benchmark::State& state)
{
    const QString page = ordinarySection.repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseThemeSheet(page));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
BENCHMARK(BM_ThemeSheetOrdinary)->Arg(16)->Arg(1024);

// One long line of a shape that a backtracking reading would scan again
// from every position.
static void BM_ThemeSheetHostileLine(benchmark::State& state)
{
    // All four shapes are built before the timed loop and the first argument picks one, so it must
    // stay within 0 to 3. The second counts repetitions, not characters: at 1 << 18 the first line
    // has 524,288 characters, the last 2,883,598.
    const QString lines[] = {
        QStringLiteral("](").repeated(int(state.range(1))),
        QStringLiteral("# ") + QStringLiteral(" \t").repeated(int(state.range(1))) + u'x',
        QStringLiteral("> 1. ").repeated(int(state.range(1))),
        QStringLiteral("Page\n- color: ") + QStringLiteral("light-dark(").repeated(int(state.range(1))),
    };
    const QString& page = lines[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(parseThemeSheet(page));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
// Four shapes at three sizes make twelve runs; compare rates within one shape, each size being 16
// times the one before.
BENCHMARK(BM_ThemeSheetHostileLine)->ArgsProduct({{0, 1, 2, 3}, {1 << 10, 1 << 14, 1 << 18}});

// The page names no caption of its own, and each result is dropped, so every iteration edits the
// same unchanged text.
static void BM_ThemeSheetUpdatingSetting(benchmark::State& state)
{
    const QString page = ordinarySection.repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            updatingSetting(QStringLiteral("color"), ThemeSheet::Element::caption, QStringLiteral("gray"), page));
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
BENCHMARK(BM_ThemeSheetUpdatingSetting)->Arg(16)->Arg(1024);
