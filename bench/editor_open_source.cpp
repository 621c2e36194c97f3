// The Markdown mode of the editor on long pages, the way a window opens it:
// from the session made with the page's text to the source editor's first
// paint (`open_ms`, target 300 ms), beside the page view's own first screen
// of the same page measured in the same run (the text parsed, handed to the
// page view and painted: `view_ms`, and `open_ratio`). The source is coloured
// a slice at a time after that; once it is (`coloured_ms`, from the start),
// keystrokes at the start, in the middle and at the end of the text, each
// followed by the event loop's work until it is idle: their median
// (`median_ms`, target 2 ms) and 99th percentile (`p99_ms`, target 8 ms)
// over all three places.
// Pages: the everyday page of 100 KB and 1 MiB, and a to-do list of 200,000
// task items.
// The source window (View Source) on the everyday page of 1 MiB and of
// 10 MB, the to-do list and a page of one 10 MB line (which should open as
// fast as the 10 MB page of short lines): from the window opened with the page's
// text to its text's first paint (`open_ms`, target 300 ms), beside the page
// view's first screen of the same page in the same run (`view_ms`,
// `open_ratio`), and until its text is all in and coloured (`settled_ms`,
// from the start).

#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/app/editor/SourceWindow.h"
#include "Verrin/app/editor/SourceWindowTextView.h"
#include "Verrin/editing/EditorState.h"
#include "base/Settings.h"
#include "bench/EditorPages.h"
#include "bench/FirstPaint.h"
#include "bench/Percentiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <vector>

using namespace verrin;

namespace {

constexpr int keystrokesPerPlace = 60;
// Types `keystrokesPerPlace` letters at shown position `position` of the
// source editor, each followed by the event loop's work until it is idle.
void typeAt(EditorSource& source, int position, std::vector<double>& times)
{
    QTextCursor cursor = source.textCursor();
    cursor.setPosition(position);
    source.setTextCursor(cursor);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    for (int index = 0; index < keystrokesPerPlace; ++index) {
        timer.start();
        QTest::keyClick(source.viewport(), char('a' + index % 26));
        QCoreApplication::processEvents();
        times.push_back(bench::milliseconds(timer));
    }
}

void openAndType(benchmark::State& state, const QString& page)
{
    QTemporaryDir folder;
    Settings settings(folder.filePath(u"settings.json"_qs));
    settings.setValue(QString(EditorState::richSetting), false);
    std::vector<double> opens, coloured, views, times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            EditorState session(*URL::parse(u"https://example.com/page.md"_qs), page, std::nullopt, false, settings);
            EditorView editor(session);
            editor.setLook(1, Theme::standard());
            editor.focusEditor();
            bench::showUntilPainted(editor, *editor.source()->viewport());
            opens.push_back(bench::milliseconds(timer));
            EditorSource& source = *editor.source();
            while (source.isSettling())
                QCoreApplication::processEvents();
            coloured.push_back(bench::milliseconds(timer));

            const int end = source.document()->characterCount() - 1;
            for (const int position : {0, end / 2, end})
                typeAt(source, position, times);
        }
        views.push_back(bench::pageViewMilliseconds(page));
    }
    bench::countOpening(state, bench::median(opens), bench::median(views));
    state.counters["coloured_ms"] = bench::median(coloured);
    state.counters["median_ms"] = bench::median(times);
    state.counters["p99_ms"] = bench::percentile99(times);
}

void openSourceWindow(benchmark::State& state, const QString& page)
{
    SourceRequest request;
    request.url = *URL::parse(u"https://example.com/page.md"_qs);
    request.title = u"Page"_qs;
    request.source = page;
    request.contentType = u"text/markdown"_qs;
    request.byteCount = page.toUtf8().size();
    std::vector<double> opens, settled, views;
    for (auto _ : state) {
        request.id = QUuid::createUuid();
        QElapsedTimer timer;
        timer.start();
        SourceWindow* window = SourceWindow::open(request);
        bench::FirstPaint painted([viewport = window->text()->viewport()](QObject* object) { return object == viewport; });
        painted.wait();
        opens.push_back(bench::milliseconds(timer));
        while (window->text()->isSettling())
            QCoreApplication::processEvents();
        settled.push_back(bench::milliseconds(timer));
        delete window;
        views.push_back(bench::pageViewMilliseconds(page));
    }
    bench::countOpening(state, bench::median(opens), bench::median(views));
    state.counters["settled_ms"] = bench::median(settled);
}

void BM_SourceWindowEverydayPage(benchmark::State& state)
{
    openSourceWindow(state, bench::ordinaryPage(state.range(0)));
}

void BM_SourceWindowTaskPage(benchmark::State& state)
{
    openSourceWindow(state, bench::taskPage(int(state.range(0))));
}

void BM_SourceWindowLongLine(benchmark::State& state)
{
    openSourceWindow(state, bench::longLinePage(state.range(0)));
}

void BM_MarkdownEditorEverydayPage(benchmark::State& state)
{
    openAndType(state, bench::ordinaryPage(state.range(0)));
}

void BM_MarkdownEditorTaskPage(benchmark::State& state)
{
    openAndType(state, bench::taskPage(int(state.range(0))));
}

}  // namespace

BENCHMARK(BM_MarkdownEditorEverydayPage)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MarkdownEditorTaskPage)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SourceWindowEverydayPage)->Arg(1024 * 1024)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SourceWindowTaskPage)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SourceWindowLongLine)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
