#pragma once

// The highlighted ranges of a page's text view: the marked passage, the
// matches of a find and the current match. The view's layout paints them as
// the view's extra selections, and only those near what the view shows are
// handed to it, so a page with many thousands of matches costs no more to
// scroll and paint than one with a few. A new page in the view drops them.

#include <QObject>
#include <QTextCharFormat>

#include <array>
#include <utility>
#include <vector>

namespace verrin {

class LinkTextView;

class PageHighlights : public QObject {
    Q_OBJECT
public:
    // Painted in this order, each over the one before.
    enum class Layer { mark, match, currentMatch };
    using Range = std::pair<int, int>;  // [from, to) in the view's text

    explicit PageHighlights(LinkTextView& view);

    // `ranges` ascending and not overlapping.
    void setRanges(Layer layer, std::vector<Range> ranges);
    const std::vector<Range>& ranges(Layer layer) const { return m_ranges[size_t(layer)]; }
    // How a layer is painted: dark text on a light colour, readable in
    // every theme, dark ones included.
    static QTextCharFormat format(Layer layer);

Q_SIGNALS:
    // The view shows another page; every layer is empty now.
    void pageChanged();

private:
    void refresh();

    LinkTextView& m_view;
    std::array<std::vector<Range>, 3> m_ranges;
};

}  // namespace verrin
