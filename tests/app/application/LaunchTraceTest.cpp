#include "Verrin/app/application/BrowserApplication.h"
#include "Verrin/app/application/LaunchTrace.h"
#include "Verrin/app/window/BrowserTab.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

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
    // Timed steps, every time they run.
    const auto start = std::chrono::steady_clock::now();
    trace.time(start, u"render on the main thread"_qs);
    trace.time(start, u"render on the main thread"_qs);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].startsWith("TIME ") && lines[2].endsWith("ms  render on the main thread\n"));
    lines = lines.mid(0, 2);

    bool asked = false;
    LaunchTrace off(false, [&] { asked = true; return 0.0; }, [&](const QByteArray& line) { lines.append(line); });
    off.mark(u"App.init"_qs);
    EXPECT_FALSE(asked);
    EXPECT_EQ(lines.size(), 2);
}

TEST(LaunchTrace, AStartWithAPageWritesEveryLabelOnceInOrder)
{
    test::BrowserRig rig;
    rig.plainA.setRoutes({{"GET", "/page.md", std::nullopt, test::textAnswer("# Traced\n\nThe first page."), {}}});
    rig.settings->setValue(u"StartURL"_qs, u"http://a.test/page.md"_qs);
    QList<QByteArray> lines;
    LaunchTrace trace(true, [] { return 1.0; }, [&](const QByteArray& line) { lines.append(line); });
    BrowserServices services = rig.services();
    services.clock = &Clock::steady();
    services.launch = &trace;
    SingleInstance instance(rig.folder.file(u"instance"_qs));
    {
        BrowserApplication application(std::nullopt, instance, services);
        application.start({});
        const QByteArray last = "LAUNCH     1.0 ms  first screen loaded\n";
        EXPECT_TRUE(test::waitUntil([&] { return lines.contains(last); }));
        // A second page marks nothing again.
        BrowserTab* tab = application.registry().frontmostTab();
        ASSERT_TRUE(tab);
        tab->model().open(test::address(u"http://a.test/page.md#again"_qs), std::nullopt, BrowserModel::Arrival::chosen);
        tab->model().reload();
        EXPECT_TRUE(test::waitForLoad(tab->model()));
    }
    QList<QByteArray> labels;
    for (const QByteArray& line : lines) {
        if (line.startsWith("LAUNCH"))
            labels.append(line.mid(line.indexOf("ms  ") + 4).chopped(1));
    }
    const QList<QByteArray> expected{"App.init", "willFinishLaunching", "didFinishLaunching", "BrowserWindow.init",
        "window onAppear", "fetch start", "page fetched", "page parsed", "page rendered", "page shown", "page drawn",
        "first screen loaded"};
    EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace verrin
