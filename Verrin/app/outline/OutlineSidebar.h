#pragma once

// The headings outline beside the page: one row for each heading of the
// page's outline, indented by its level, the row of the section being read
// marked and scrolled into view as the reader moves through the page.
// Clicking a row asks to go to its heading, the current one too.

#include "Verrin/browser/OutlineItem.h"

#include <QScrollArea>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace verrin {

class OutlineSidebar : public QScrollArea {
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

    // The row of `slug`, for tests and the screen reader's order.
    QAbstractButton* row(const QString& slug) const;
    int rowCount() const;

Q_SIGNALS:
    void go(const QString& slug);

private:
    class Row;
    QList<OutlineItem> m_items;
    std::optional<QString> m_current;
    QWidget* m_rows;
    QVBoxLayout* m_layout;
};

}  // namespace verrin
