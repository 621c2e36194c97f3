// A page shown in the page view the way the browser shows it, watched from
// the GUI thread: the longest time the thread is kept from its event loop
// (`longest_block_ms`, at most 16 ms for a frame; `longest_work_ms` counts
// the thread's own time alone), from handing the page to
// the view until the whole page is in place and laid out (`until_whole_ms`),
// and the time to let the page go again for the next (`release_ms`). The
// process has painted a page before, as the browser has by the time it
// shows a second one.

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageLayout.h"
#include "bench/BenchPages.h"
#include "bench/ThreadTime.h"
#include "markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace verrin;
using bench::threadMilliseconds;

namespace {

// The pages' folder on this computer, holding the picture they show, so the
// benchmark reaches no other machine.
const URL& pageAddress()
{
    static QTemporaryDir folder;
    static const URL address = [] {
        QImage barn(320, 200, QImage::Format_RGB32);
        barn.fill(QColor(160, 40, 30));
        if (!folder.isValid() || !barn.save(folder.filePath(u"barn.png"_qs)))
            throw std::runtime_error("the pages' picture cannot be written");
        return *URL::parse(QUrl::fromLocalFile(folder.filePath(u"page.md"_qs)).toString());
    }();
    return address;
}

MarkdownView::Inputs inputsFor(const QString& page, int documentID)
{
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(page, MarkdownParser::Macros::expand);
    inputs.baseURL = pageAddress();
    inputs.documentID = documentID;
    return inputs;
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Shows one section of the page once, untimed: the process's first paint
// loads the fonts and styles that every later page finds ready, which is
// the start of the program (bench/first_page), not a page's display.
void warmUp(const MarkdownView::Inputs& section)
{
    MarkdownView view;
    view.resize(1100, 760);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        throw std::runtime_error("the view is not shown");
    view.update(section);
    const PageLayout* layout = nullptr;
    while (!((layout = view.textView().pageLayout()) && layout->isComplete()))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_PageDisplay(benchmark::State& state)
{
    const MarkdownView::Inputs page = inputsFor(bench::pageOfSize(state.range(0)), 1);
    const MarkdownView::Inputs next = inputsFor(QStringLiteral("# Next\n\nA short page.\n"), 2);
    const int blocks = DocumentRenderer::render(page.document.blocks, page.document.frontMatter, page.baseURL,
                                                page.theme, page.zoom).text->blockCount();
    double longest = 0, longestWork = 0, untilWhole = 0, release = 0;
    warmUp(inputsFor(bench::pageSection(), 3));
    for (auto _ : state) {
        MarkdownView view;
        view.resize(1100, 760);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            throw std::runtime_error("the view is not shown");
        // A timer of no interval fires once per turn of the event loop: the
        // gaps between its firings are the times the loop was kept busy.
        QElapsedTimer sinceTick, total;
        double gap = 0, cpuGap = 0, cpuTick = threadMilliseconds();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, milliseconds(sinceTick.nsecsElapsed()));
            cpuGap = std::max(cpuGap, threadMilliseconds() - cpuTick);
            cpuTick = threadMilliseconds();
            sinceTick.restart();
        });
        tick.start(0);
        total.start();
        sinceTick.start();
        view.update(page);
        const auto whole = [&] {
            const PageLayout* layout = view.textView().pageLayout();
            return view.textView().document()->blockCount() == blocks && layout && layout->isComplete();
        };
        while (!whole() && total.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        untilWhole += milliseconds(total.nsecsElapsed());
        tick.stop();
        longest = std::max(longest, gap);
        longestWork = std::max(longestWork, cpuGap);
        QElapsedTimer released;
        released.start();
        view.update(next);
        release += milliseconds(released.nsecsElapsed());
    }
    const double runs = double(state.iterations());
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_work_ms"] = longestWork;
    state.counters["until_whole_ms"] = untilWhole / runs;
    state.counters["release_ms"] = release / runs;
}
BENCHMARK(BM_PageDisplay)->Arg(100'000)->Arg(1 << 20)->Arg(4 << 20)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
