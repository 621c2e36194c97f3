// A keystroke in the rich editor on a 100 KB page, on the GUI thread: the key
// event into the edited block's text view, the block read back into
// Markdown, the page's blocks joined and the author's wording merged, the
// binding written, and the events the keystroke leaves (the toolbar's state,
// layout). Beside it, the same key typed into a plain QTextEdit holding the
// page's text: "ratio" is the rich editor's time over the plain view's, both
// measured in this run. Two pages: the everyday page, whose pictures cut it
// into many blocks, and the same page without pictures, one block of 100 KB.

#include "BenchPages.h"
#include "Percentiles.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/RichTextView.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace verrin;
using bench::median;
using bench::percentile99;

namespace {

constexpr qsizetype pageCharacters = 100 * 1024;
constexpr int keystrokes = 200;

using Clock = std::chrono::steady_clock;

// One letter typed into the widget, and the events it leaves handled.
double keystroke(QWidget* widget)
{
    const auto start = Clock::now();
    QTest::keyClick(widget, Qt::Key_X);
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The caret after a word in the middle of the text.
void placeCaret(QTextEdit* edit)
{
    const QString text = edit->document()->toPlainText();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(int(text.indexOf(QStringLiteral(" ordinary"), text.size() / 2)));
    edit->setTextCursor(cursor);
}

std::vector<double> plainTimes(const QString& page)
{
    QTextEdit edit;
    edit.setPlainText(page);
    edit.resize(800, 600);
    edit.show();
    edit.setFocus();
    placeCaret(&edit);
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < keystrokes; ++i)
        times.push_back(keystroke(&edit));
    return times;
}

void typeInRichEditor(benchmark::State& state, const QString& page)
{
    MarkdownEditorConfiguration configuration;
    configuration.enabledFeatures = MarkdownFeatureSets::standard();
    configuration.showsSourceToggle = false;
    MarkdownEditor editor(page, configuration);
    editor.resize(800, 600);
    editor.show();
    QApplication::processEvents();
    // The largest text block, as the user sees it.
    RichTextView* edited = editor.textViews().front();
    for (RichTextView* view : editor.textViews())
        if (view->textView()->storage()->length() > edited->textView()->storage()->length())
            edited = view;
    DecoratingTextView* view = edited->textView();
    view->setFocus();
    const QString shown = view->storage()->text().string();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(int(std::max<qsizetype>(0, shown.indexOf(QStringLiteral(" ordinary"), shown.size() / 2))));
    view->setTextCursor(cursor);
    QApplication::processEvents();

    std::vector<double> times;
    for (auto _ : state) {
        const double elapsed = keystroke(view);
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    const std::vector<double> plain = plainTimes(page);
    state.counters["median_ms"] = median(times);
    state.counters["p99_ms"] = percentile99(times);
    state.counters["plain_median_ms"] = median(plain);
    state.counters["plain_p99_ms"] = percentile99(plain);
    state.counters["ratio"] = median(times) / std::max(median(plain), 1e-6);
    state.counters["blocks"] = double(editor.textViews().size());
}

void BM_RichKeystrokeOnEverydayPage(benchmark::State& state)
{
    typeInRichEditor(state, bench::pageOfSize(pageCharacters));
}
BENCHMARK(BM_RichKeystrokeOnEverydayPage)->UseManualTime()->Iterations(keystrokes)->Unit(benchmark::kMillisecond);

void BM_RichKeystrokeInOneLargeBlock(benchmark::State& state)
{
    QString page = bench::pageOfSize(pageCharacters);
    page.remove(QStringLiteral("![A red barn](barn.png)\n\n"));
    typeInRichEditor(state, page);
}
BENCHMARK(BM_RichKeystrokeInOneLargeBlock)->UseManualTime()->Iterations(keystrokes)->Unit(benchmark::kMillisecond);

}  // namespace
