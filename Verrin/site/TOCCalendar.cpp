/*
 * Turns the dated entries of a table of contents into what a month calendar needs. The constructor
 * files the entries under month pages and day pages, lists the months that have either in
 * ascending order, and picks the month shown first and the page's own day. The page lookups and
 * the steps to a neighbouring month only read these tables. The static functions work from a month
 * or a locale alone and give the grid's shape and labels.
 */
#include "Verrin/site/TOCCalendar.h"

#include "Verrin/loading/pages/PageMetadata.h"

#include <QDate>
#include <QTimeZone>

#include <algorithm>

namespace verrin {

TOCCalendar::TOCCalendar(const TOCPlace& place, const std::optional<QDateTime>& pageDate)
{
    const std::vector<TOCCollection::Entry>& entries = place.collection->entries();
    for (const TOCCollection::Entry& entry : entries) {
        if (!entry.year || !entry.month || *entry.month < 1 || *entry.month > 12)
            continue;
        const Month month{*entry.year, *entry.month};
        if (!entry.day) {
            // The first entry for a month wins, as does the first for a day below.
            if (!m_monthPages.contains(month))
                m_monthPages.insert(month, entry.url);
        } else if (*entry.day >= 1 && *entry.day <= 31 && !m_days[month].contains(*entry.day)) {
            m_days[month].insert(*entry.day, entry.url);
        }
    }
    for (const Month& month : m_monthPages.keys())
        m_months.append(month);
    // Adds the months known only from day pages, so that a month with both kinds is listed once.
    for (auto days = m_days.cbegin(); days != m_days.cend(); ++days) {
        if (!days->isEmpty() && !m_monthPages.contains(days.key()))
            m_months.append(days.key());
    }
    // previousMonth() and nextMonth() search by halving and rely on this order.
    std::sort(m_months.begin(), m_months.end());

    // A page without an entry of its own borrows the date of the entry near it.
    const std::optional<int> entryIndex = place.index ? place.index : place.near;
    const TOCCollection::Entry* entry
        = entryIndex && *entryIndex >= 0 && *entryIndex < int(entries.size()) ? &entries[*entryIndex] : nullptr;
    if (entry && entry->year && entry->month) {
        m_firstShown = {*entry->year, *entry->month};
        // An entry for a whole month sets the month shown but no day of its own.
        if (entry->day)
            m_own = Day{m_firstShown, *entry->day};
    } else if (pageDate && pageDate->isValid()) {
        // The page's date as the day it names in GMT.
        const QDate date = pageDate->toTimeZone(QTimeZone::utc()).date();
        m_firstShown = {date.year(), date.month()};
        m_own = Day{m_firstShown, date.day()};
    } else if (!m_months.isEmpty()) {
        // Without any date for the page, the latest listed month is shown.
        m_firstShown = m_months.last();
    }
}

std::optional<URL> TOCCalendar::monthPage(const Month& month) const
{
    const auto found = m_monthPages.constFind(month);
    return found == m_monthPages.cend() ? std::nullopt : std::optional<URL>(*found);
}

std::optional<URL> TOCCalendar::dayPage(const Month& month, int day) const
{
    const auto days = m_days.constFind(month);
    if (days == m_days.cend())
        return std::nullopt;
    const auto found = days->constFind(day);
    return found == days->cend() ? std::nullopt : std::optional<URL>(*found);
}

std::optional<TOCCalendar::Month> TOCCalendar::previousMonth(const Month& shown) const
{
    // The shown month need not be listed: with March and June listed, May leads back to March and
    // on to June.
    const auto after = std::lower_bound(m_months.cbegin(), m_months.cend(), shown);
    return after == m_months.cbegin() ? std::nullopt : std::optional<Month>(*(after - 1));
}

std::optional<TOCCalendar::Month> TOCCalendar::nextMonth(const Month& shown) const
{
    const auto after = std::upper_bound(m_months.cbegin(), m_months.cend(), shown);
    return after == m_months.cend() ? std::nullopt : std::optional<Month>(*after);
}

int TOCCalendar::leadingBlanks(const Month& month, Qt::DayOfWeek firstWeekday)
{
    const QDate first(month.year, month.month, 1);
    if (!first.isValid())
        return 0;
    // Adding 7 keeps the remainder from going negative. A month that starts on Wednesday (3) in
    // weeks that start on Sunday (7) gets (3 - 7 + 7) % 7 = 3 blanks.
    return (first.dayOfWeek() - int(firstWeekday) + 7) % 7;
}

int TOCCalendar::daysInMonth(const Month& month)
{
    const QDate first(month.year, month.month, 1);
    // A month that QDate refuses, such as one in year 0, still gets a grid of 31 days.
    return first.isValid() ? first.daysInMonth() : 31;
}

QStringList TOCCalendar::weekdaySymbols(const QLocale& locale, Qt::DayOfWeek firstWeekday)
{
    QStringList symbols;
    // Qt counts Monday as 1 and Sunday as 7, so a week starting on Sunday runs 7, 1, 2 and on to
    // 6.
    for (int offset = 0; offset < 7; ++offset)
        symbols.append(locale.standaloneDayName((int(firstWeekday) - 1 + offset) % 7 + 1, QLocale::NarrowFormat));
    return symbols;
}

QString TOCCalendar::monthTitle(const Month& month, const QLocale& locale)
{
    const QDate first(month.year, month.month, 1);
    if (!first.isValid())
        return QString::number(month.year) + u'-' + QString::number(month.month);
    // Noon in GMT names the same day in every zone the title is written in.
    const QDateTime noon(first, QTime(12, 0), QTimeZone::utc());
    DateDisplay display{locale.name().toLatin1(), u"GMT"_qs, {}};
    return formatDateSkeleton(noon, u"yMMMM", display);
}

}  // namespace verrin
