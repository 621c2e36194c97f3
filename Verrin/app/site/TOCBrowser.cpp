/*
 * Shows a collection's pages in one of two forms, chosen once in the TOCBrowser constructor: a
 * calendar view for a dated collection, else a title above a TOCList. The list's rows keep the
 * address and the full text in data roles, because the visible text is a shortened copy made again
 * at each resize. A choice in either form leaves as the same `open` signal.
 */
#include "Verrin/app/site/TOCBrowser.h"

#include "Verrin/app/common/Icons.h"
#include "Verrin/app/site/TOCCalendarView.h"

#include <QLabel>
#include <QListWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int listMargin = 8;
constexpr int maxLines = 2;
constexpr int urlRole = Qt::UserRole;
constexpr int fullTextRole = Qt::UserRole + 1;

// `text` in at most two lines of `width`, the second cut at its end.
QString twoLines(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QStringList lines;
    layout.beginLayout();
    for (int index = 0; index < maxLines; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what lays the line out, so it has to come before its start and
        // length are read.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        // The elided text is cut from all that is left, not from the wrapped second line, so it
        // fills the width. If a text of 50 characters breaks at 18 and the second line ends at 36,
        // everything from 18 on is passed and shortened.
        if (index == maxLines - 1 && line.textStart() + line.textLength() < text.size())
            lines.last() = metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines.join(u'\n');
}

// The collection's pages in document order, the page's own row checked, in
// the primary style and centred when first shown.
class TOCList : public QListWidget {
public:
    TOCList(const TOCPlace& place, QWidget* parent) : QListWidget(parent), m_index(place.index)
    {
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setIconSize(QSize(14, 14));
        setCursor(Qt::PointingHandCursor);
        const QIcon check = themedIcon(Icon::checkmark, palette());
        // A transparent icon of the same size keeps the texts of the other rows in line with that
        // of the checked row.
        QPixmap clear(iconSize());
        clear.fill(Qt::transparent);
        const std::vector<TOCCollection::Entry>& entries = place.collection->entries();
        for (int index = 0; index < int(entries.size()); ++index) {
            // The list as parent appends the item and owns it. Row numbers thus equal entry
            // indexes, which the later scroll to m_index relies on.
            auto* item = new QListWidgetItem(this);
            const bool own = place.index == index;
            item->setIcon(own ? check : QIcon(clear));
            item->setData(urlRole, QVariant::fromValue(entries[index].url));
            item->setData(fullTextRole, entries[index].text);
            item->setToolTip(entries[index].text);
            item->setForeground(palette().color(own ? QPalette::WindowText : QPalette::PlaceholderText));
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        // What is left beside the icon and three margins: a viewport 270 wide gives 270 - 14 - 24
        // = 232.
        const int textWidth = viewport()->width() - iconSize().width() - 3 * listMargin;
        for (int row = 0; row < count(); ++row)
            item(row)->setText(twoLines(item(row)->data(fullTextRole).toString(), font(), textWidth));
        // The exchange sets the flag and returns its old value, so the own row is centred once and
        // later resizes leave the scroll position to the user. The zero timer puts the scroll off
        // until this event is done.
        if (m_index && !std::exchange(m_centred, true))
            QTimer::singleShot(0, this, [this] { scrollToItem(item(*m_index), PositionAtCenter); });
    }

private:
    std::optional<int> m_index;
    bool m_centred = false;
};

}  // namespace

TOCBrowser::TOCBrowser(const TOCPlace& place, const std::optional<QDateTime>& pageDate, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setFixedWidth(shownWidth);
    // The calendar form returns early, so m_list stays null and the height is left to the layout;
    // the list form also gets a fixed height.
    if (place.collection->isCalendar()) {
        m_calendar = new TOCCalendarView(TOCCalendar(place, pageDate), this);
        connect(m_calendar, &TOCCalendarView::open, this, &TOCBrowser::open);
        column->addWidget(m_calendar);
        return;
    }
    auto* title = new QLabel(place.collection->title(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setContentsMargins(listMargin + 4, listMargin, listMargin, listMargin / 2);
    column->addWidget(title);
    m_list = new TOCList(place, this);
    connect(m_list, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { Q_EMIT open(item->data(urlRole).value<URL>()); });
    column->addWidget(m_list, 1);
    setFixedHeight(listHeight);
}

}  // namespace verrin
