#pragma once

// The list of a tab's address suggestions, hanging under the address bar
// over the page. It is an overlay widget of the tab, not a window of its
// own, and never takes the keyboard focus: typing stays in the address
// field, whose keys move the selection (AddressFieldKeys). Clicking an
// entry chooses it. The panel shows while the completer has results and
// follows the tab's size and the address bar's place; its colours are the
// tab's, which follow the page's theme.
//
// Each row shows an icon (a star for a bookmark, a clock for a page of the
// history, a magnifying glass for the site's search), the title, the short
// address and, for a history entry with a snippet, up to two lines of it
// with the matched words in bold. Only the selected row is tinted.

#include "Verrin/history/AddressCompleter.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QTextLayout;

namespace verrin {

class SuggestionPanel : public QWidget {
    Q_OBJECT
public:
    // The widest a panel grows: the list's 640 points and its side insets.
    static constexpr int maxWidth = 672;

    // A panel over `tab` (its parent) for `completer`'s results.
    SuggestionPanel(AddressCompleter& completer, QWidget* tab);

    // The widget the panel hangs under; none: the top of the tab.
    void setAnchor(QWidget* anchor);
    // Shows the completer's results, or hides the panel when there are none.
    void refresh();

    // Where the rows lie, in the panel's coordinates.
    QRect rowRect(int row) const;
    std::optional<int> rowAt(QPoint point) const;

Q_SIGNALS:
    // An entry was clicked.
    void chosen(const URL& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Row {
        QRect frame;
        // The snippet's lines laid out, none without a snippet.
        std::shared_ptr<QTextLayout> snippet;
        int snippetLines = 0;
    };

    void layOutRows();
    void place();
    QRect listRect() const;
    void paintRow(QPainter& painter, int index, const AddressCompleter::Suggestion& entry, const Row& row) const;

    AddressCompleter& m_completer;
    QPointer<QWidget> m_anchor;
    QList<Row> m_rows;
    int m_listHeight = 0;
    std::optional<int> m_pressedRow;
};

// The panel's frame in its tab: as wide as the tab allows up to maxWidth,
// centred under `anchor` and moved inwards near the tab's edges, hanging
// below it by the gap above it; without an anchor at the top of the tab,
// centred. At least one point high.
QRect suggestionPanelFrame(int tabWidth, const std::optional<QRect>& anchor, int height);

}  // namespace verrin
