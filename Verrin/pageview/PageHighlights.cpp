/*
 * Keeps the full list of ranges for each layer and hands the view only the part near its visible
 * area. Scrolling, a new page and setRanges() all end in refresh(), which builds the selections
 * anew and replaces the ones before, so nothing has to be removed singly.
 */
#include "Verrin/pageview/PageHighlights.h"

#include "Verrin/pageview/LinkTextView.h"

#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace verrin {

namespace {

// Ranges this far beyond the visible area are handed over too, so that a
// short scroll shows them before the next refresh.
constexpr double overscan = 400;

}  // namespace

PageHighlights::PageHighlights(LinkTextView& view) : QObject(&view), m_view(view)
{
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &PageHighlights::refresh);
    connect(&view, &LinkTextView::pageShown, this, [this] {
        // The layers are emptied before the signal goes out, so ranges that a listener sets in
        // answer to it are kept.
        for (auto& ranges : m_ranges)
            ranges.clear();
        refresh();
        Q_EMIT pageChanged();
    });
}

void PageHighlights::setRanges(Layer layer, std::vector<Range> ranges)
{
    m_ranges[size_t(layer)] = std::move(ranges);
    refresh();
}

QTextCharFormat PageHighlights::format(Layer layer)
{
    QTextCharFormat format;
    format.setForeground(Qt::black);
    switch (layer) {
    case Layer::mark: format.setBackground(QColor(150, 205, 255)); break;
    case Layer::match: format.setBackground(QColor(255, 228, 92)); break;
    case Layer::currentMatch: format.setBackground(QColor(255, 150, 40)); break;
    }
    return format;
}

void PageHighlights::refresh()
{
    QTextDocument* document = m_view.document();
    QList<QTextEdit::ExtraSelection> selections;
    // The count includes the final paragraph separator, so an empty document counts 1 and has
    // length 0. The empty list is still handed over below and clears old selections.
    const int length = document ? document->characterCount() - 1 : 0;
    if (length > 0) {
        const QRectF visible = m_view.visibleRect();
        const int from = m_view.textOffset(std::max(visible.top() - overscan, 0.0)).value_or(0);
        const std::optional<int> last = m_view.textOffset(visible.bottom() + overscan);
        const QTextBlock lastBlock = last ? document->findBlock(*last) : QTextBlock();
        // Reaches to the end of the last block: one at 100 with length 20 gives 120.
        const int to = lastBlock.isValid() ? lastBlock.position() + lastBlock.length() : length;
        for (size_t layer = 0; layer < m_ranges.size(); ++layer) {
            const std::vector<Range>& ranges = m_ranges[layer];
            const QTextCharFormat format = PageHighlights::format(Layer(layer));
            // Searches by range ends, which ascend because the ranges ascend without overlapping.
            // From 50, [10, 20) is skipped and [45, 55), which reaches into view, comes first.
            auto it = std::lower_bound(ranges.begin(), ranges.end(), from,
                                       [](const Range& range, int position) { return range.second <= position; });
            for (; it != ranges.end() && it->first < to; ++it) {
                QTextCursor cursor(document);
                // QTextCursor refuses positions outside the document, so both ends are kept within
                // it.
                cursor.setPosition(std::clamp(it->first, 0, length));
                cursor.setPosition(std::clamp(it->second, 0, length), QTextCursor::KeepAnchor);
                selections.append({cursor, format});
            }
        }
    }
    m_view.setExtraSelections(selections);
}

}  // namespace verrin
