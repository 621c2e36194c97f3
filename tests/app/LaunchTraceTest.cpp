/*
 * Checks the text of trace lines and when they are written. The clock and the output are functions
 * given by the test, so times are exact and lines land in a list.
 */
#include "Verrin/app/LaunchTrace.h"

#include <QList>

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(LaunchTrace, LinesRightAlignTheMillisecondsInSevenCharacters)
{
    EXPECT_EQ(traceLine("LAUNCH", 1234.56, u"App.init"_qs), QByteArray("LAUNCH  1234.6 ms  App.init\n"));
    EXPECT_EQ(traceLine("TIME", 3.04, u"render on the main thread"_qs),
        QByteArray("TIME     3.0 ms  render on the main thread\n"));
    EXPECT_EQ(traceLine("LAUNCH", 12345678.9, u"page shown"_qs), QByteArray("LAUNCH 12345678.9 ms  page shown\n"));
    // The literal is split because the "be" after \x9C would otherwise be read as more hexadecimal
    // digits.
    EXPECT_EQ(traceLine("LAUNCH", 1, u"Überschrift"_qs), QByteArray("LAUNCH     1.0 ms  \xC3\x9C" "berschrift\n"));
}

TEST(LaunchTrace, WritesEachLabelOnceAndNothingWhenOff)
{
    QList<QByteArray> lines;
    double now = 10;
    LaunchTrace trace(true, [&] { return now; }, [&](const QByteArray& line) { lines.append(line); });
    trace.mark(u"page fetched"_qs);
    now = 20;
    trace.mark(u"page fetched"_qs);
    trace.mark(u"page shown"_qs);
    EXPECT_EQ(lines, (QList<QByteArray>{"LAUNCH    10.0 ms  page fetched\n", "LAUNCH    20.0 ms  page shown\n"}));

    bool asked = false;
    LaunchTrace off(false, [&] { asked = true; return 0.0; }, [&](const QByteArray& line) { lines.append(line); });
    off.mark(u"App.init"_qs);
    // A trace that is off does not even ask for the time.
    EXPECT_FALSE(asked);
    EXPECT_EQ(lines.size(), 2);
}

}  // namespace
}  // namespace verrin
