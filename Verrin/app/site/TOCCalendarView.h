#pragma once

// A month of a dated collection: the month's title between the buttons to
// the previous and next months that have pages, the weekdays, and the days,
// those with a page as buttons, the page's own day on a tinted circle.

#include "Verrin/site/TOCCalendar.h"

#include <QWidget>

class QGridLayout;
class QToolButton;

namespace verrin {

class TOCCalendarView : public QWidget {
    Q_OBJECT
public:
    TOCCalendarView(TOCCalendar calendar, QWidget* parent = nullptr);

    const TOCCalendar::Month& shown() const { return m_shown; }
    void showMonth(const TOCCalendar::Month& month);
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    // The month's title: a button when the month has a page of its own.
    QWidget* title() const { return m_title; }
    // The button of a day with a page, or none.
    QWidget* dayButton(int day) const;

Q_SIGNALS:
    void open(const URL& address);

private:
    void rebuild();

    TOCCalendar m_calendar;
    TOCCalendar::Month m_shown;
    QToolButton* m_previous;
    QToolButton* m_next;
    QWidget* m_title = nullptr;
    QWidget* m_days = nullptr;
    QGridLayout* m_grid = nullptr;
};

}  // namespace verrin
