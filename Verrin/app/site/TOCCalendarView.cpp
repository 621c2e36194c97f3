/*
 * Lays out one month of a dated collection as a grid of days below a title and two month buttons.
 * The constructor makes the lasting parts: the header row, the buttons and an empty grid.
 * showMonth() stores the month and calls rebuild(), which makes the title, weekday names and day
 * widgets anew. TOCCalendar answers which months and days have pages, and a click on a title or
 * day that has one leaves as `open` with its address.
 */
#include "Verrin/app/site/TOCCalendarView.h"

#include "Verrin/app/common/Icons.h"
#include "Verrin/loading/addresses/AddressDisplay.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int padding = 12;
constexpr int partSpacing = 10;
constexpr int columnSpacing = 2;
constexpr int rowSpacing = 4;
constexpr int dayHeight = 28;
constexpr int minimumColumnWidth = 10;
// The own day's circle: the tint at a quarter of its strength.
constexpr double ownDayAlpha = 0.25;

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// A day with a page: its number in the tint, the own day on a tinted circle.
class DayButton : public QAbstractButton {
public:
    DayButton(int day, bool own, QWidget* parent) : QAbstractButton(parent), m_own(own)
    {
        setText(QString::number(day));
        setFont(weighted(font(), QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text());
        if (own)
            setAccessibleDescription(tr("Selected"));
    }
    // A wide number in a large font may ask for more than the minimum width; the height is the
    // same for each day, so the rows stay even.
    QSize sizeHint() const override { return {std::max(minimumColumnWidth, fontMetrics().horizontalAdvance(text())), dayHeight}; }
    bool isOwn() const { return m_own; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = palette().color(QPalette::Highlight);
        if (m_own) {
            QColor fill = tint;
            fill.setAlphaF(ownDayAlpha);
            // The shorter side less 2 keeps the circle round and inside the button: a button of 40
            // by 28 gives a side of 26, placed at x = 7 and y = 1.
            const qreal side = std::min(width(), height()) - 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
        }
        // The circle was drawn without a pen, so the pen has to be set again before the text.
        painter.setPen(tint);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_own;
};

QLabel* plainDay(int day, QWidget* parent)
{
    auto* label = new QLabel(QString::number(day), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(dayHeight);
    label->setForegroundRole(QPalette::PlaceholderText);
    // The label paints its text with the PlaceholderText role, so changing that one colour in its
    // own palette is enough and leaves its parent alone.
    QPalette palette = label->palette();
    // The tertiary style: fainter than the secondary text.
    QColor faint = palette.color(QPalette::PlaceholderText);
    faint.setAlphaF(0.6f);
    palette.setColor(QPalette::PlaceholderText, faint);
    label->setPalette(palette);
    return label;
}

QToolButton* monthButton(Icon icon, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(themedIcon(icon, parent->palette()));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

}  // namespace

// Members are initialised in the order the class declares them. m_shown is read from m_calendar,
// so m_calendar must stay declared before it.
TOCCalendarView::TOCCalendarView(TOCCalendar calendar, QWidget* parent)
    : QWidget(parent)
    , m_calendar(std::move(calendar))
    , m_shown(m_calendar.firstShown())
    , m_previous(monthButton(Icon::back, tr("Previous Month"), this))
    , m_next(monthButton(Icon::forward, tr("Next Month"), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(partSpacing);
    // rebuild() finds this row as item 0 of the column, so it has to be added to the column first.
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(m_previous);
    // The two stretches leave index 2 for the title, which rebuild() inserts: back, stretch,
    // title, stretch, forward. Equal stretches on both sides keep it in the middle.
    header->addStretch();
    header->addStretch();
    header->addWidget(m_next);
    column->addLayout(header);
    m_days = new QWidget(this);
    m_grid = new QGridLayout(m_days);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(columnSpacing);
    m_grid->setVerticalSpacing(rowSpacing);
    column->addWidget(m_days);
    connect(m_previous, &QToolButton::clicked, this, [this] {
        // The target is worked out from the month shown at the click, so the same connection
        // serves after each rebuild.
        if (const auto month = m_calendar.previousMonth(m_shown))
            showMonth(*month);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (const auto month = m_calendar.nextMonth(m_shown))
            showMonth(*month);
    });
    // Comes last, because it fills the header, the grid and the button states set up above.
    rebuild();
}

void TOCCalendarView::showMonth(const TOCCalendar::Month& month)
{
    m_shown = month;
    rebuild();
}

QWidget* TOCCalendarView::dayButton(int day) const
{
    // The search uses the base class because DayButton has no Q_OBJECT of its own to be found by.
    // Days without a page are labels, so they are not found and the result is null.
    for (QAbstractButton* button : m_days->findChildren<QAbstractButton*>()) {
        if (button->text() == QString::number(day))
            return button;
    }
    return nullptr;
}

void TOCCalendarView::rebuild()
{
    // The month buttons are only updated, not made anew: a click on one of them leads here, and
    // deleting it would destroy the sender during its own signal.
    m_previous->setEnabled(m_calendar.previousMonth(m_shown).has_value());
    m_next->setEnabled(m_calendar.nextMonth(m_shown).has_value());

    const QLocale locale;
    auto* header = static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout());
    // Deleting the old title also takes it out of the header layout, so index 2 is free again. On
    // the first run m_title is null and the delete does nothing.
    delete m_title;
    const QString title = TOCCalendar::monthTitle(m_shown, locale);
    if (const std::optional<URL> page = m_calendar.monthPage(m_shown)) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(title);
        button->setToolTip(displayURL(*page));
        button->setCursor(Qt::PointingHandCursor);
        // The address is copied into the lambda, since `page` ends with this block and the click
        // comes later.
        connect(button, &QToolButton::clicked, this, [this, page = *page] { Q_EMIT open(page); });
        m_title = button;
    } else {
        m_title = new QLabel(title, this);
    }
    m_title->setFont(weighted(font(), QFont::Bold));
    header->insertWidget(2, m_title);

    // takeAt() hands over the layout item but does not delete its widget. Both are deleted here,
    // the widget first, as it is reached through the item; otherwise the old month's days would
    // stay on screen.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Qt::DayOfWeek firstWeekday = locale.firstDayOfWeek();
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.8);
    const QStringList symbols = TOCCalendar::weekdaySymbols(locale, firstWeekday);
    for (int column = 0; column < 7; ++column) {
        auto* symbol = new QLabel(symbols[column], m_days);
        symbol->setFont(caption);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setForegroundRole(QPalette::PlaceholderText);
        m_grid->addWidget(symbol, 0, column);
        m_grid->setColumnMinimumWidth(column, minimumColumnWidth);
        m_grid->setColumnStretch(column, 1);
    }
    const int blanks = TOCCalendar::leadingBlanks(m_shown, firstWeekday);
    const std::optional<TOCCalendar::Day>& own = m_calendar.own();
    for (int day = 1; day <= TOCCalendar::daysInMonth(m_shown); ++day) {
        // The cell counts from 0 and includes the blanks; grid row 0 belongs to the weekday names.
        // With 3 blanks, day 1 is cell 3, in row 1 and column 3, and day 5 is cell 7, which starts
        // row 2 at column 0.
        const int cell = blanks + day - 1;
        QWidget* widget = nullptr;
        if (const std::optional<URL> page = m_calendar.dayPage(m_shown, day)) {
            // An empty `own` compares unequal to any day, so no circle is drawn when the page has
            // no day.
            auto* button = new DayButton(day, own == TOCCalendar::Day{m_shown, day}, m_days);
            connect(button, &QAbstractButton::clicked, this, [this, page = *page] { Q_EMIT open(page); });
            widget = button;
        } else {
            widget = plainDay(day, m_days);
        }
        m_grid->addWidget(widget, 1 + cell / 7, cell % 7);
    }
}

}  // namespace verrin
