#pragma once

// Finding words in the page a text view shows, as the user types: matches
// ignore case and diacritics, are found on a copy of the text off the GUI
// thread (a new query stops the search before it), and are painted through
// the view's highlights. The first match at or below the reading position
// becomes the current one; Find Next and Find Previous step through them,
// round the end, scrolling the current match into view. A new page in the
// view is searched again for the same words.

#include "Verrin/pageview/PageHighlights.h"
#include "Verrin/pageview/TextFinder.h"
#include "base/FoldedText.h"

#include <QFutureWatcher>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace verrin {

class LinkTextView;

class PageFinder : public TextFinder {
    Q_OBJECT
public:
    // A one-letter query on a large page would otherwise keep millions of ranges.
    static constexpr std::size_t maximumMatches = 100000;

    PageFinder(LinkTextView& view, PageHighlights& highlights);
    ~PageFinder() override;

    void setQuery(const QString& query) override;
    const QString& query() const override { return m_query; }
    void findNext() override;
    void findPrevious() override;

    bool isSearching() const override { return m_searching; }
    int matchCount() const override { return int(m_matches.size()); }
    std::optional<int> current() const override { return m_current; }
    const std::vector<PageHighlights::Range>& matches() const { return m_matches; }

private:
    struct Result {
        int generation = 0;
        std::shared_ptr<const FoldedText> folded;
        std::vector<PageHighlights::Range> matches;
    };
    void search();
    void finish(const Result& result);
    void step(int direction);
    void showCurrent();
    void stopSearch();

    LinkTextView& m_view;
    PageHighlights& m_highlights;
    QString m_query;
    // The shown text folded once, for every query on it.
    std::shared_ptr<const FoldedText> m_folded;
    std::vector<PageHighlights::Range> m_matches;
    std::optional<int> m_current;
    bool m_searching = false;
    // The number of the latest search; results of earlier ones are dropped.
    int m_generation = 0;
    std::stop_source m_stop;
    QFutureWatcher<Result> m_watcher;
};

}  // namespace verrin
