#include "Verrin/app/outline/OutlineSidebar.h"

#include "Verrin/app/outline/WrappedLines.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace verrin {

namespace {

// Room around a row's title, and the most lines it takes.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr int maximumLines = 2;
constexpr double cornerRadius = 6;
// The current row's background: the highlight colour this opaque.
constexpr double currentOpacity = 0.14;

}  // namespace

// One heading's row: its title in up to two lines, painted by hand so that
// the marked row's rounded background and the indent follow the outline.
class OutlineSidebar::Row : public QAbstractButton {
public:
    Row(const OutlineItem& item, QWidget* parent) : QAbstractButton(parent), m_item(item)
    {
        setText(item.title);
        setToolTip(item.title);
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        QFont font = this->font();
        if (item.level <= 2)
            font.setWeight(QFont::DemiBold);
        setFont(font);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    void setCurrent(bool current)
    {
        if (current == m_current)
            return;
        m_current = current;
        // A screen reader hears which row is the section being read.
        setAccessibleDescription(current ? tr("Current section") : QString());
        update();
    }
    bool isCurrent() const { return m_current; }
    const OutlineItem& item() const { return m_item; }

    int indent() const { return levelIndent * std::max(m_item.level - 1, 0); }
    QSize sizeHint() const override { return {120, heightForWidth(200)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int lines = int(wrappedLines(m_item.title, font(), textWidth(width), maximumLines).size());
        return std::max(lines, 1) * fontMetrics().lineSpacing() + 2 * verticalPadding;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = palette();
        QColor text = m_item.level <= 2 ? colors.color(QPalette::WindowText) : colors.color(QPalette::PlaceholderText);
        if (m_current) {
            QColor background = colors.color(QPalette::Highlight);
            background.setAlphaF(currentOpacity);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
            painter.fillPath(path, background);
            text = colors.color(QPalette::Highlight);
        }
        painter.setPen(text);
        painter.setFont(font());
        const int left = horizontalPadding + indent();
        int y = verticalPadding + fontMetrics().ascent();
        for (const QString& line : wrappedLines(m_item.title, font(), textWidth(width()), maximumLines)) {
            painter.drawText(left, y, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    int textWidth(int width) const { return std::max(width - 2 * horizontalPadding - indent(), 10); }

    OutlineItem m_item;
    bool m_current = false;
};

OutlineSidebar::OutlineSidebar(QWidget* parent) : QScrollArea(parent), m_rows(new QWidget), m_layout(new QVBoxLayout(m_rows))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->setContentsMargins(6, 6, 6, 6);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_rows);
    setAccessibleName(tr("Outline"));
}

void OutlineSidebar::setItems(const QList<OutlineItem>& items)
{
    if (items == m_items)
        return;
    m_items = items;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const OutlineItem& item : items) {
        auto* row = new Row(item, m_rows);
        row->setCurrent(m_current == item.slug);
        connect(row, &QAbstractButton::clicked, this, [this, slug = item.slug] { Q_EMIT go(slug); });
        m_layout->addWidget(row);
    }
    m_layout->addStretch(1);
}

void OutlineSidebar::setCurrent(const std::optional<QString>& slug)
{
    if (slug == m_current)
        return;
    m_current = slug;
    for (Row* row : m_rows->findChildren<Row*>(QString(), Qt::FindDirectChildrenOnly)) {
        row->setCurrent(slug == row->item().slug);
        if (row->isCurrent())
            ensureWidgetVisible(row, 0, 0);
    }
}

QAbstractButton* OutlineSidebar::row(const QString& slug) const
{
    for (Row* row : m_rows->findChildren<Row*>(QString(), Qt::FindDirectChildrenOnly))
        if (row->item().slug == slug)
            return row;
    return nullptr;
}

int OutlineSidebar::rowCount() const
{
    return int(m_rows->findChildren<Row*>(QString(), Qt::FindDirectChildrenOnly).size());
}

}  // namespace verrin
