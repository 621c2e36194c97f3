// The rich editor opened on a long page the way a tab's editor view opens
// it, to the first paint of its text (`open_ms`), beside the page view's
// first screen of the same page measured in the same run (`view_ms`, the
// page parsed, handed to a page view and painted; `open_ratio` is the one
// over the other). Then keystrokes into it, at the start, in the middle and
// at the end of its longest text block, each until the event loop is idle
// again: the median (`median_ms`) and the 99th percentile (`p99_ms`). Three
// pages: an everyday page of 100 KB and of 1 MiB, and a to-do list of
// 200,000 task items.

#include "Verrin/app/editor/EditorRich.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/editing/EditorState.h"
#include "base/Settings.h"
#include "bench/EditorPages.h"
#include "bench/FirstPaint.h"
#include "bench/Percentiles.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/RichTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <vector>

using namespace verrin;

namespace {

constexpr int keystrokesPerPlace = 20;
constexpr int taskItems = 200'000;
bool isTextViewport(QObject* object)
{
    return object->parent() && qobject_cast<DecoratingTextView*>(object->parent());
}

DecoratingTextView* longestTextView(MarkdownEditor& editor)
{
    DecoratingTextView* longest = nullptr;
    for (RichTextView* view : editor.textViews())
        if (!longest || view->textView()->storage()->length() > longest->storage()->length())
            longest = view->textView();
    return longest;
}

// Keystrokes at `position` of `view`'s text, each until the events it
// leaves are handled.
void typeAt(DecoratingTextView* view, qsizetype position, std::vector<double>& times)
{
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(int(std::clamp<qsizetype>(position, 0, view->storage()->length())));
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    QApplication::processEvents();
    QElapsedTimer timer;
    for (int i = 0; i < keystrokesPerPlace; ++i) {
        timer.start();
        QTest::keyClick(view, char('a' + i % 26));
        QApplication::processEvents();
        times.push_back(bench::milliseconds(timer));
    }
}

void openInRichEditor(benchmark::State& state, const QString& page)
{
    QTemporaryDir folder;
    Settings settings(folder.filePath(u"settings.json"_qs));
    double open = 0, shown = 0;
    std::vector<double> times;
    for (auto _ : state) {
        EditorState session(*URL::parse(u"https://example.com/page.md"_qs), page, std::nullopt, false, settings);
        session.setRich(true);
        QElapsedTimer timer;
        timer.start();
        bench::FirstPaint painted(isTextViewport);
        EditorView view(session);
        view.resize(1200, 800);
        view.show();
        view.focusEditor();
        painted.wait();
        open += bench::milliseconds(timer);
        shown += bench::pageViewMilliseconds(page);

        DecoratingTextView* edited = longestTextView(*view.rich()->component());
        edited->setFocus();
        const qsizetype length = edited->storage()->length();
        typeAt(edited, 0, times);
        typeAt(edited, length / 2, times);
        typeAt(edited, edited->storage()->length(), times);
    }
    const double runs = double(state.iterations());
    bench::countOpening(state, open / runs, shown / runs);
    state.counters["median_ms"] = bench::median(times);
    state.counters["p99_ms"] = bench::percentile99(times);
}

void BM_RichOpenEverydayPage(benchmark::State& state)
{
    openInRichEditor(state, bench::ordinaryPage(state.range(0)));
}
BENCHMARK(BM_RichOpenEverydayPage)->Arg(100 * 1024)->Arg(1 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RichOpenTaskList(benchmark::State& state)
{
    openInRichEditor(state, bench::taskPage(taskItems));
}
BENCHMARK(BM_RichOpenTaskList)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
