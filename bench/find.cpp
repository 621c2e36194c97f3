// Finding a word with 10,000 matches in a page of about 1 MiB shown in the
// page view, as the find bar does when the word is typed: the time until
// the first match is shown (`first_match_ms`, its highlight painted), until
// every match is counted (`count_ms`), and the longest time the GUI thread
// is kept from its event loop meanwhile (`longest_block_ms`). Each search
// starts on a text not folded before. The anchor, measured in the same run,
// is Qt's own search of the same document for the same word on the GUI
// thread (`anchor_ms`, QTextDocument::find from match to match); the
// ratios divide each figure by it.

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageFinder.h"
#include "Verrin/pageview/PageHighlights.h"
#include "Verrin/rendering/PageLayout.h"
#include "markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace verrin;

namespace {

constexpr int wantedMatches = 10'000;

// About 1 MiB of paragraphs with the word in every one of 10,000 of them.
QString pageWithMatches()
{
    QString page;
    const QString filler = QStringLiteral("Words of filler text that say nothing much at all, ");
    for (int i = 0; i < wantedMatches; ++i) {
        page += QStringLiteral("Paragraph %1: ").arg(i);
        while (page.size() < qsizetype(i + 1) * (1 << 20) / wantedMatches - 12)
            page += filler;
        page += QStringLiteral("the needle.\n\n");
    }
    return page;
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

void BM_FindInPage(benchmark::State& state)
{
    MarkdownView view;
    view.resize(1100, 760);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        throw std::runtime_error("the view is not shown");
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(pageWithMatches(), MarkdownParser::Macros::keep);
    inputs.baseURL = URL::parse(u"https://example.com/page");
    inputs.documentID = 1;
    view.update(inputs);
    LinkTextView& text = view.textView();
    QElapsedTimer settle;
    settle.start();
    while (!(view.showsWholePage() && text.pageLayout() && text.pageLayout()->isComplete()) && settle.elapsed() < 120'000)
        QCoreApplication::processEvents();

    // Qt's own search, once from match to match.
    QElapsedTimer anchorTimer;
    anchorTimer.start();
    int anchorCount = 0;
    for (QTextCursor at = text.document()->find(u"needle"_qs); !at.isNull(); at = text.document()->find(u"needle"_qs, at))
        ++anchorCount;
    const double anchor = milliseconds(anchorTimer.nsecsElapsed());

    double firstMatch = 0, count = 0, longest = 0;
    int matches = 0;
    for (auto _ : state) {
        PageHighlights highlights(text);
        PageFinder finder(text, highlights);
        QElapsedTimer total, sinceTick;
        double gap = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, milliseconds(sinceTick.nsecsElapsed()));
            sinceTick.restart();
        });
        std::optional<double> shown;
        QObject::connect(&finder, &PageFinder::resultsChanged, [&] {
            if (!shown && finder.current()) {
                text.viewport()->repaint();
                shown = milliseconds(total.nsecsElapsed());
            }
        });
        tick.start(0);
        total.start();
        sinceTick.start();
        finder.setQuery(u"needle"_qs);
        while (finder.isSearching() && total.elapsed() < 60'000)
            QCoreApplication::processEvents();
        count += milliseconds(total.nsecsElapsed());
        firstMatch += shown.value_or(0);
        tick.stop();
        longest = std::max(longest, gap);
        matches = finder.matchCount();
    }
    const double runs = double(state.iterations());
    state.counters["matches"] = matches;
    state.counters["anchor_matches"] = anchorCount;
    state.counters["anchor_ms"] = anchor;
    state.counters["first_match_ms"] = firstMatch / runs;
    state.counters["count_ms"] = count / runs;
    state.counters["longest_block_ms"] = longest;
    state.counters["first_match_per_anchor"] = firstMatch / runs / anchor;
    state.counters["count_per_anchor"] = count / runs / anchor;
}
BENCHMARK(BM_FindInPage)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
