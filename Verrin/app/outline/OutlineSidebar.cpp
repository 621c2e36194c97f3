#include "Verrin/app/outline/OutlineSidebar.h"

#include "Verrin/app/outline/WrappedLines.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace verrin {

namespace {

// Room around the rows, and around a row's title, and the most lines it takes.
constexpr int sidebarPadding = 6;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr int maximumLines = 2;
constexpr double cornerRadius = 6;
// The current row's background: the highlight colour this opaque.
constexpr double currentOpacity = 0.14;
// Rows laid out at a time, between which the window goes on with its work.
constexpr int rowsPerBatch = 200;

enum Role { levelRole = Qt::UserRole, currentRole };

}  // namespace

// The outline's items, one row each, with the current one marked.
class OutlineSidebar::Rows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<OutlineItem>& items, int current)
    {
        beginResetModel();
        m_items = items;
        m_current = current;
        endResetModel();
    }
    const QList<OutlineItem>& items() const { return m_items; }

    void setCurrent(int row)
    {
        const int former = std::exchange(m_current, row);
        for (const int changed : {former, row})
            if (changed >= 0)
                Q_EMIT dataChanged(index(changed), index(changed));
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const OutlineItem& item = m_items[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return item.title;
        case Qt::AccessibleDescriptionRole:
            // A screen reader hears which row is the section being read.
            return index.row() == m_current ? tr("Current section") : QString();
        case levelRole:
            return item.level;
        case currentRole:
            return index.row() == m_current;
        default:
            return {};
        }
    }

private:
    QList<OutlineItem> m_items;
    int m_current = -1;
};

// Draws a row: its title in up to two lines, indented by its level, the
// current row on a rounded background.
class OutlineSidebar::RowPainter : public QStyledItemDelegate {
public:
    explicit RowPainter(QListView& view) : QStyledItemDelegate(&view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Each row takes the sidebar's whole width.
        const int width = m_view.viewport()->width();
        const QFont font = rowFont(option.font, index);
        const int lines = int(wrappedLines(title(index), font, textWidth(width, index), maximumLines).size());
        return {width, std::max(lines, 1) * QFontMetrics(font).lineSpacing() + 2 * verticalPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = option.palette;
        QColor text = level(index) <= 2 ? colors.color(QPalette::WindowText) : colors.color(QPalette::PlaceholderText);
        if (index.data(currentRole).toBool()) {
            QColor background = colors.color(QPalette::Highlight);
            background.setAlphaF(currentOpacity);
            QPainterPath path;
            path.addRoundedRect(QRectF(option.rect), cornerRadius, cornerRadius);
            painter->fillPath(path, background);
            text = colors.color(QPalette::Highlight);
        }
        const QFont font = rowFont(option.font, index);
        const QFontMetrics metrics(font);
        painter->setPen(text);
        painter->setFont(font);
        const int left = option.rect.left() + horizontalPadding + indent(index);
        int y = option.rect.top() + verticalPadding + metrics.ascent();
        for (const QString& line : wrappedLines(title(index), font, textWidth(option.rect.width(), index), maximumLines)) {
            painter->drawText(left, y, line);
            y += metrics.lineSpacing();
        }
        painter->restore();
    }

private:
    QListView& m_view;

    static QString title(const QModelIndex& index) { return index.data(Qt::DisplayRole).toString(); }
    static int level(const QModelIndex& index) { return index.data(levelRole).toInt(); }
    static int indent(const QModelIndex& index) { return levelIndent * std::max(level(index) - 1, 0); }
    static int textWidth(int width, const QModelIndex& index)
    {
        return std::max(width - 2 * horizontalPadding - indent(index), 10);
    }
    static QFont rowFont(QFont font, const QModelIndex& index)
    {
        if (level(index) <= 2)
            font.setWeight(QFont::DemiBold);
        return font;
    }
};

OutlineSidebar::OutlineSidebar(QWidget* parent) : QListView(parent), m_rows(new Rows(this))
{
    setModel(m_rows);
    setItemDelegate(new RowPainter(*this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The current row is marked by the outline, not chosen by the reader.
    setSelectionMode(QAbstractItemView::NoSelection);
    setLayoutMode(QListView::Batched);
    setBatchSize(rowsPerBatch);
    // A row's height follows its lines at the sidebar's width.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setViewportMargins(sidebarPadding, sidebarPadding, sidebarPadding, sidebarPadding);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Outline"));
    connect(this, &QAbstractItemView::clicked, this, &OutlineSidebar::goTo);
}

void OutlineSidebar::setItems(const QList<OutlineItem>& items)
{
    if (items == m_rows->items())
        return;
    m_rowOfSlug.clear();
    m_rowOfSlug.reserve(items.size());
    for (qsizetype row = 0; row < items.size(); ++row)
        m_rowOfSlug.insert(items[row].slug, int(row));
    m_rows->setItems(items, m_current ? int(m_rowOfSlug.value(*m_current, -1)) : -1);
}

void OutlineSidebar::setCurrent(const std::optional<QString>& slug)
{
    if (slug == m_current)
        return;
    m_current = slug;
    m_rows->setCurrent(rowRead().row());
    m_currentAwaitsLayout = false;
    showCurrent();
}

QModelIndex OutlineSidebar::rowRead() const
{
    return m_current ? rowIndex(*m_current) : QModelIndex();
}

void OutlineSidebar::showCurrent()
{
    const QModelIndex row = rowRead();
    if (!row.isValid())
        return;
    // Rows are laid out a batch at a time: one further down has no place yet.
    if (visualRect(row).isValid())
        scrollTo(row, QAbstractItemView::EnsureVisible);
    else
        m_currentAwaitsLayout = true;
}

void OutlineSidebar::updateGeometries()
{
    QListView::updateGeometries();
    if (std::exchange(m_currentAwaitsLayout, false))
        showCurrent();
}

QModelIndex OutlineSidebar::rowIndex(const QString& slug) const
{
    const auto row = m_rowOfSlug.constFind(slug);
    return row == m_rowOfSlug.cend() ? QModelIndex() : m_rows->index(*row);
}

int OutlineSidebar::rowCount() const
{
    return m_rows->rowCount();
}

void OutlineSidebar::keyPressEvent(QKeyEvent* event)
{
    // Enter or the space bar on the row the keyboard reached goes there, as a click does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && currentIndex().isValid()) {
        goTo(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void OutlineSidebar::goTo(const QModelIndex& index)
{
    if (index.isValid())
        Q_EMIT go(m_rows->items()[index.row()].slug);
}

}  // namespace verrin
