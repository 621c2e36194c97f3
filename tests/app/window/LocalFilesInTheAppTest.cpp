/*
 * Checks what the application does with files on disk: it shows where a file lies, notices when it
 * becomes active again, and then loads a changed local page anew. The tests emit the application's
 * state signal by hand; AppActivation turns it into appBecameActive, which the last test connects
 * to the registry's check of local files. There the order matters: the page must be loaded before
 * its file is rewritten, and the application must have been inactive before it becomes active.
 */
#include "Verrin/app/application/AppActivation.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/desktop/FileLocation.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/browser/BrowserModel.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(FileLocation, ShowsTheFileInTheFileManager)
{
    QStringList shown;
    const URL file = *URL::parse(u"file:///home/ada/My%20Themes/Dusk.md"_qs);
    // The callback takes the place of a file manager and records each path it is given. The path
    // must arrive decoded, with "%20" turned into a space.
    FileLocation row(file, nullptr, [&](const QString& path) { shown.append(path); });
    EXPECT_EQ(FileLocation::label(), u"Location"_qs);
    EXPECT_EQ(row.button()->text(), u"Show in File Manager"_qs);
    QTest::mouseClick(row.button(), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{u"/home/ada/My Themes/Dusk.md"_qs});

    // Nothing on the web can be shown there: the button says so by being off.
    row.setURL(*URL::parse(u"https://a.test/Dusk.md"_qs));
    EXPECT_FALSE(row.button()->isEnabled());
    QTest::mouseClick(row.button(), Qt::LeftButton);
    EXPECT_EQ(shown.size(), 1);
}

TEST(AppActivation, TellsEachTimeTheApplicationBecomesActive)
{
    AppActivation activation(*qApp);
    QSignalSpy became(&activation, &AppActivation::appBecameActive);
    // Starting from inactive makes the result independent of the state the application was really
    // in. The first active counts, the repeated one does not, and the one after hidden counts
    // again: two in all.
    for (const Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationActive,
             Qt::ApplicationHidden, Qt::ApplicationActive})
        Q_EMIT qApp->applicationStateChanged(state);
    EXPECT_EQ(became.size(), 2);
}

TEST(AppActivation, LocalPagesLookAtTheirFilesWhenTheApplicationBecomesActive)
{
    test::BrowserRig rig;
    rig.home.setRoutes({{"GET", "/start.md", std::nullopt, test::textAnswer("# Start\n"), {}}});
    rig.settings->setValue(u"homePage"_qs, u"http://home.test/start.md"_qs);
    BrowserServices services = rig.services();
    services.clock = &Clock::steady();
    WindowRegistry registry(std::nullopt, services);
    AppActivation activation(*qApp);
    QObject::connect(&activation, &AppActivation::appBecameActive, &registry, &WindowRegistry::checkLocalFiles);

    const QString path = rig.folder.write(u"notes.md"_qs, "# Before\n");
    const URL address = *urlFromQUrl(QUrl::fromLocalFile(path));
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address});
    // Without this wait the first load could read the rewritten file, and the new title would
    // prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().document().title() == u"Before"_qs; }));

    // Needed because becoming active is told only on a change: a second active in a row would
    // start no check.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    rig.folder.write(u"notes.md"_qs, "# After the other program\n");
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(test::waitUntil([&] { return tab->model().document().title() == u"After the other program"_qs; }));
}

}  // namespace
}  // namespace verrin
