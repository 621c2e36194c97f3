/*
 * Checks the calendar worked out from a collection's dated entries: the months and pages it
 * offers, the month it opens on and the figures for laying out a month. A calendar is built from a
 * place, which holds a collection and two optional entry indexes, and from an optional date. The
 * first two cases build one from entries made by hand. The last calls static functions, which need
 * neither entries nor a date.
 */
#include "Verrin/site/TOCCalendar.h"

#include "tests/site/SiteRig.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;
using Entry = TOCCollection::Entry;
using Month = TOCCalendar::Month;

Entry day(const char* url, int year, int month, int dayNumber)
{
    return {address(url), {}, year, month, dayNumber};
}

TOCPlace placeIn(std::vector<Entry> entries, std::optional<int> index = std::nullopt, std::optional<int> near = {})
{
    return {std::make_shared<const TOCCollection>(u"Blog"_qs, std::move(entries), u"https://h/blog/"_qs), index, near};
}

TEST(TOCCalendar, MonthsAndPagesFromTheEntries)
{
    const TOCCalendar calendar(placeIn({
        {address("https://h/blog/about.md"), {}, std::nullopt, std::nullopt, std::nullopt},
        day("https://h/blog/march-3.md", 2024, 3, 3),
        day("https://h/blog/march-3-again.md", 2024, 3, 3),
        {address("https://h/blog/2024/05/"), {}, 2024, 5, std::nullopt},
        day("https://h/blog/may-20.md", 2024, 5, 20),
        {address("https://h/blog/2023/"), {}, 2023, std::nullopt, std::nullopt},
        {address("https://h/blog/bad.md"), {}, 2024, 13, 1},
    }),
        QDateTime(QDate(2024, 4, 10), QTime(9, 0), QTimeZone::utc()));
    // One page is enough to list a month, and two on the same date list it once. The 2023 entry
    // has a year alone and the bad one a month 13, so neither adds a month.
    EXPECT_EQ(calendar.months(), (QList<Month>{{2024, 3}, {2024, 5}}));
    // The first page of a date wins; a month page only where one is listed.
    EXPECT_EQ(calendar.dayPage({2024, 3}, 3), address("https://h/blog/march-3.md"));
    EXPECT_FALSE(calendar.dayPage({2024, 3}, 4));
    EXPECT_FALSE(calendar.monthPage({2024, 3}));
    EXPECT_EQ(calendar.monthPage({2024, 5}), address("https://h/blog/2024/05/"));
    // Not an entry: the page's own date decides, in a month without pages.
    EXPECT_EQ(calendar.firstShown(), (Month{2024, 4}));
    EXPECT_EQ(calendar.own(), (TOCCalendar::Day{{2024, 4}, 10}));
    // Steps lead from one listed month to the next, so April finds its neighbours without being
    // listed itself. Past either end there is nothing.
    EXPECT_EQ(calendar.previousMonth({2024, 4}), (Month{2024, 3}));
    EXPECT_EQ(calendar.nextMonth({2024, 4}), (Month{2024, 5}));
    EXPECT_FALSE(calendar.nextMonth({2024, 5}));
    EXPECT_FALSE(calendar.previousMonth({2024, 3}));
}

TEST(TOCCalendar, TheMonthShownFirst)
{
    const std::vector<Entry> entries{
        day("https://h/blog/feb-2.md", 2024, 2, 2),
        {address("https://h/blog/2024/06/"), {}, 2024, 6, std::nullopt},
        day("https://h/blog/jan-5.md", 2024, 1, 5),
    };
    // The page's entry, its folder's entry, its date, else the last month.
    EXPECT_EQ(TOCCalendar(placeIn(entries, 0), std::nullopt).own(), (TOCCalendar::Day{{2024, 2}, 2}));
    // Entry 1 is a month page, so it picks June but names no day to mark as the page's own.
    const TOCCalendar nearMonthPage(placeIn(entries, std::nullopt, 1), std::nullopt);
    EXPECT_EQ(nearMonthPage.firstShown(), (Month{2024, 6}));
    EXPECT_FALSE(nearMonthPage.own());
    // 01:00 two hours east of GMT is still the day before in GMT.
    const QDateTime early(QDate(2024, 3, 1), QTime(1, 0), QTimeZone(2 * 3600));
    EXPECT_EQ(TOCCalendar(placeIn(entries), early).own(), (TOCCalendar::Day{{2024, 2}, 29}));
    // The last month is the latest by date: June wins although the January page ends the list.
    // With no entries at all, January 2000 stands in.
    EXPECT_EQ(TOCCalendar(placeIn(entries), std::nullopt).firstShown(), (Month{2024, 6}));
    EXPECT_EQ(TOCCalendar(placeIn({}), std::nullopt).firstShown(), (Month{2000, 1}));
}

TEST(TOCCalendar, MonthArithmetic)
{
    // September 2024 begins on a Sunday.
    EXPECT_EQ(TOCCalendar::leadingBlanks({2024, 9}, Qt::Monday), 6);
    EXPECT_EQ(TOCCalendar::leadingBlanks({2024, 9}, Qt::Sunday), 0);
    EXPECT_EQ(TOCCalendar::leadingBlanks({2024, 4}, Qt::Monday), 0);
    EXPECT_EQ(TOCCalendar::daysInMonth({2024, 2}), 29);
    EXPECT_EQ(TOCCalendar::daysInMonth({2023, 2}), 28);
    // A month that does not exist gets 31 days here and a plain numeric title below, rather than a
    // failure.
    EXPECT_EQ(TOCCalendar::daysInMonth({2024, 13}), 31);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(TOCCalendar::weekdaySymbols(english, Qt::Monday).join(u""), u"MTWTFSS"_qs);
    EXPECT_EQ(TOCCalendar::weekdaySymbols(english, Qt::Sunday).join(u""), u"SMTWTFS"_qs);
    EXPECT_EQ(TOCCalendar::monthTitle({2024, 4}, english), u"April 2024"_qs);
    EXPECT_EQ(TOCCalendar::monthTitle({2024, 4}, QLocale(QLocale::French, QLocale::France)), u"avril 2024"_qs);
    EXPECT_EQ(TOCCalendar::monthTitle({2024, 13}, english), u"2024-13"_qs);
}

}  // namespace
}  // namespace verrin
