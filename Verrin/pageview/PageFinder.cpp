/*
 * Runs each search on a worker thread and brings its result back to the GUI thread through the
 * watcher. A new query or a new page leads to search(), which stops the search before it and takes
 * a new number; finish() accepts only the result with the latest number and picks the current
 * match. Stepping and finishing both end in showCurrent(), which scrolls, paints and signals. The
 * worker gets copies and shared constant data, not the finder's own members.
 */
#include "Verrin/pageview/PageFinder.h"

#include "Verrin/pageview/FindStep.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/rendering/PageLayout.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace verrin {

PageFinder::PageFinder(LinkTextView& view, PageHighlights& highlights)
    : TextFinder(&view), m_view(view), m_highlights(highlights)
{
    // The watcher follows only the latest search; earlier ones are stopped.
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        // A future that ended without a result has nothing for result() to return.
        if (m_watcher.future().resultCount() > 0)
            finish(m_watcher.result());
    });
    connect(&highlights, &PageHighlights::pageChanged, this, [this] {
        // Folded text and matches hold offsets into the old page, so they go before the search
        // starts again.
        m_folded.reset();
        m_matches.clear();
        m_current.reset();
        if (!m_query.isEmpty())
            search();
    });
}

PageFinder::~PageFinder()
{
    stopSearch();
}

void PageFinder::stopSearch()
{
    m_stop.request_stop();
    m_watcher.waitForFinished();
}

void PageFinder::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    search();
}

void PageFinder::search()
{
    m_stop.request_stop();
    // A stop source stays stopped once asked, so each search needs a fresh one.
    m_stop = std::stop_source();
    // Counted up for an empty query too, so that a result still on its way is dropped.
    ++m_generation;
    if (m_query.isEmpty() || !m_view.document()) {
        m_searching = false;
        m_matches.clear();
        m_current.reset();
        m_highlights.setRanges(PageHighlights::Layer::match, {});
        m_highlights.setRanges(PageHighlights::Layer::currentMatch, {});
        Q_EMIT resultsChanged();
        return;
    }
    // The worker gets the folded text, or a copy of the text to fold; the
    // document itself belongs to the GUI thread.
    const QString text = m_folded ? QString() : m_view.document()->toPlainText();
    m_searching = true;
    // The matches of the query before stay in place until finish() replaces them; isSearching()
    // tells the two states apart.
    Q_EMIT resultsChanged();
    m_watcher.setFuture(QtConcurrent::run(
        [folded = m_folded, text, query = m_query, stop = m_stop.get_token(), generation = m_generation]() -> Result {
            Result result{generation, folded ? folded : std::make_shared<const FoldedText>(text, stop), {}};
            result.matches = result.folded->findAll(query, maximumMatches, stop);
            return result;
        }));
}

void PageFinder::finish(const Result& result)
{
    // If search 2 has begun when the result of search 1 comes in, 1 is not 2 and the result is
    // dropped.
    if (result.generation != m_generation)
        return;
    // A text stopped halfway is empty and not kept.
    if (!result.folded->text().isEmpty())
        m_folded = result.folded;
    m_searching = false;
    m_matches = result.matches;
    m_highlights.setRanges(PageHighlights::Layer::match, m_matches);
    m_current.reset();
    if (!m_matches.empty()) {
        // The first match at or below the top of what is shown.
        const int top = m_view.textOffset(m_view.visibleRect().top()).value_or(0);
        const auto below = std::lower_bound(m_matches.begin(), m_matches.end(), top,
                                            [](const PageHighlights::Range& range, int at) { return range.first < at; });
        // With matches starting at 10, 50 and 90, a top of 60 gives index 2; a top of 95 has none
        // below and wraps to index 0.
        m_current = below == m_matches.end() ? 0 : int(below - m_matches.begin());
    }
    showCurrent();
}

void PageFinder::findNext()
{
    step(1);
}

void PageFinder::findPrevious()
{
    step(-1);
}

void PageFinder::step(int direction)
{
    if (m_matches.empty())
        return;
    m_current = steppedMatch(m_current, int(m_matches.size()), direction);
    showCurrent();
}

void PageFinder::showCurrent()
{
    if (!m_current) {
        m_highlights.setRanges(PageHighlights::Layer::currentMatch, {});
        Q_EMIT resultsChanged();
        return;
    }
    const PageHighlights::Range match = m_matches[size_t(*m_current)];
    if (PageLayout* layout = m_view.pageLayout()) {
        // The line's position is read next, so the layout has to reach the match first.
        layout->ensureLayout(match.first);
        const QTextBlock block = m_view.document()->findBlock(match.first);
        const QTextLine line = block.layout()->lineForTextPosition(match.first - block.position());
        if (line.isValid()) {
            const double top = block.layout()->position().y() + line.y();
            const QRectF visible = m_view.visibleRect();
            // A match out of sight comes to stand a third of the way down.
            if (top < visible.top() || top + line.height() > visible.bottom()) {
                QScrollBar* bar = m_view.verticalScrollBar();
                // For a line at 2000 in a view 600 high the bar goes to 1800; the bar itself
                // limits values outside its range.
                bar->setValue(int(std::round(top - visible.height() / 3)));
            }
        }
    }
    // Set after scrolling, so the highlights are chosen for the area now visible.
    m_highlights.setRanges(PageHighlights::Layer::currentMatch, {match});
    Q_EMIT resultsChanged();
}

}  // namespace verrin
