#pragma once

// The headings outline beside the page: one row for each heading of the
// page's outline, indented by its level, the row of the section being read
// marked and scrolled into view as the reader moves through the page.
// Clicking a row (or pressing Enter on it) asks to go to its heading, the
// current one too. Rows are list items drawn by hand and laid out a batch
// at a time while the sidebar shows, so that a page of a hundred thousand
// headings costs no widget for each and never holds the window up.

#include "Verrin/browser/OutlineItem.h"

#include <QHash>
#include <QListView>

#include <optional>

namespace verrin {

class OutlineSidebar : public QListView {
    Q_OBJECT
public:
    // The width it starts with and the range the reader may drag it within.
    static constexpr double defaultWidth = 230;
    static constexpr double minimumWidth = 150;
    static constexpr double maximumWidth = 480;
    // Each level below the first moves its row this far in.
    static constexpr int levelIndent = 12;

    explicit OutlineSidebar(QWidget* parent = nullptr);

    void setItems(const QList<OutlineItem>& items);
    // The slug of the section being read; a change to a slug brings its row into view.
    void setCurrent(const std::optional<QString>& slug);
    const std::optional<QString>& current() const { return m_current; }

    // The row of `slug`, invalid where the outline has none.
    QModelIndex rowIndex(const QString& slug) const;
    int rowCount() const;

Q_SIGNALS:
    void go(const QString& slug);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    class Rows;
    class RowPainter;
    Rows* m_rows;
    QHash<QString, int> m_rowOfSlug;
    std::optional<QString> m_current;
    // The current row is not laid out yet: it is brought into view once it is.
    bool m_currentAwaitsLayout = false;

    void goTo(const QModelIndex& index);
    // The row of the section being read, invalid where it has none.
    QModelIndex rowRead() const;
    void showCurrent();
};

}  // namespace verrin
