#pragma once

// The month calendar of a dated collection: which months have pages, the
// page of each month and day, the month shown first and the page's own day,
// and the arithmetic of a month in the Gregorian calendar (leading blank
// days, its length, weekday symbols, its title) for a locale. Model code:
// the contents browser draws it.

#include "Verrin/site/TOCPlace.h"

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QStringList>

#include <compare>
#include <optional>

namespace verrin {

class TOCCalendar {
public:
    struct Month {
        int year = 2000;
        int month = 1;
        friend auto operator<=>(const Month&, const Month&) = default;
    };
    struct Day {
        Month month;
        int day = 1;
        friend bool operator==(const Day&, const Day&) = default;
    };

    // `pageDate`: the shown page's date, used when its place names no dated entry.
    TOCCalendar(const TOCPlace& place, const std::optional<QDateTime>& pageDate);

    // Every month with a month page or a day page, ascending.
    const QList<Month>& months() const { return m_months; }
    // The first entry in document order wins a month or a day.
    std::optional<URL> monthPage(const Month& month) const;
    std::optional<URL> dayPage(const Month& month, int day) const;
    const Month& firstShown() const { return m_firstShown; }
    // The page's own day, marked in the calendar.
    const std::optional<Day>& own() const { return m_own; }

    // The nearest month with pages before, or after, `shown`.
    std::optional<Month> previousMonth(const Month& shown) const;
    std::optional<Month> nextMonth(const Month& shown) const;

    // Empty cells before day 1 when weeks start on `firstWeekday`.
    static int leadingBlanks(const Month& month, Qt::DayOfWeek firstWeekday);
    static int daysInMonth(const Month& month);
    // The seven very short weekday names, starting with `firstWeekday`.
    static QStringList weekdaySymbols(const QLocale& locale, Qt::DayOfWeek firstWeekday);
    // The month's wide name and its year as the locale writes them ("April 2024").
    static QString monthTitle(const Month& month, const QLocale& locale);

private:
    QList<Month> m_months;
    QMap<Month, URL> m_monthPages;
    QMap<Month, QMap<int, URL>> m_days;
    Month m_firstShown;
    std::optional<Day> m_own;
};

}  // namespace verrin
