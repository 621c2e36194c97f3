// Keystrokes into the source editor of a 100 KB page with its live preview
// on, the way the editor view takes them: the time the GUI thread spends on
// each keystroke until its event loop is free again (the key handled, the
// session's text, links and preview document updated, the line repainted),
// as the median (`median_ms`, target 5 ms) and the 99th percentile
// (`p99_ms`, target 16 ms), each beside the same keystroke into a bare
// QPlainTextEdit holding the same text (`bare_median_ms`, `bare_p99_ms`) and
// as a ratio to it. After the last keystroke, the time until the preview
// shows the new text (`preview_delay_ms`), beside the preview's own quiet
// time plus one rendering of the page measured in the same run
// (`render_anchor_ms`).

#include "Verrin/app/editor/EditorPreview.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/pageview/MarkdownView.h"
#include "base/Settings.h"
#include "bench/BenchPages.h"
#include "bench/Percentiles.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <vector>

using namespace verrin;

namespace {

constexpr qsizetype pageBytes = 100 * 1024;
constexpr int keystrokes = 200;

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Types `keystrokes` letters in the middle of `editor`'s text, one at a time,
// each followed by the event loop's work until it is idle; the time of each.
// The source editor is a QTextEdit, the bare anchor a QPlainTextEdit.
template <class Editor> std::vector<double> type(Editor& editor)
{
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(int(editor.document()->characterCount() / 2));
    editor.setTextCursor(cursor);
    std::vector<double> times;
    times.reserve(keystrokes);
    QElapsedTimer timer;
    for (int index = 0; index < keystrokes; ++index) {
        const char letter = char('a' + index % 26);
        timer.start();
        QTest::keyClick(editor.viewport(), letter);
        QCoreApplication::processEvents();
        times.push_back(milliseconds(timer.nsecsElapsed()));
    }
    return times;
}

void show(QWidget& widget)
{
    widget.resize(1200, 800);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        throw std::runtime_error("the editor is not shown");
    QCoreApplication::processEvents();
}

void BM_EditorTyping(benchmark::State& state)
{
    const QString page = bench::pageOfSize(pageBytes);
    QTemporaryDir folder;
    Settings settings(folder.filePath(u"settings.json"_qs));
    std::vector<double> times, bare;
    double delay = 0, anchor = 0;
    for (auto _ : state) {
        EditorState session(*URL::parse(u"https://example.com/page.md"_qs), page, std::nullopt, false, settings);
        session.setRich(false);
        EditorView view(session);
        show(view);
        QSignalSpy rendered(view.preview(), &EditorPreview::rendered);
        const std::vector<double> typed = type(*view.source());
        times.insert(times.end(), typed.begin(), typed.end());

        QElapsedTimer sinceLast;
        sinceLast.start();
        if (!rendered.wait(5000))
            throw std::runtime_error("the preview never showed the typed text");
        delay += milliseconds(sinceLast.nsecsElapsed());

        // The anchor: one rendering of the same document, in a view of its own.
        MarkdownView plain;
        show(plain);
        MarkdownView::Inputs inputs;
        inputs.document = session.preview();
        inputs.baseURL = session.url();
        QElapsedTimer render;
        render.start();
        plain.update(inputs);
        anchor += milliseconds(render.nsecsElapsed()) + double(EditorPreview::settleTime.count());

        QPlainTextEdit editor;
        editor.setPlainText(page);
        show(editor);
        const std::vector<double> plainTimes = type(editor);
        bare.insert(bare.end(), plainTimes.begin(), plainTimes.end());
    }
    const double runs = double(state.iterations());
    const double median = bench::median(times), p99 = bench::percentile99(times);
    const double bareMedian = bench::median(bare), bareP99 = bench::percentile99(bare);
    state.counters["median_ms"] = median;
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["median_ratio"] = median / bareMedian;
    state.counters["p99_ms"] = p99;
    state.counters["bare_p99_ms"] = bareP99;
    state.counters["p99_ratio"] = p99 / bareP99;
    state.counters["preview_delay_ms"] = delay / runs;
    state.counters["render_anchor_ms"] = anchor / runs;
    state.counters["delay_ratio"] = delay / anchor;
}

}  // namespace

BENCHMARK(BM_EditorTyping)->Unit(benchmark::kMillisecond)->Iterations(3);
