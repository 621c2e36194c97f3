// The parts of a browser window around its page, through the window with
// its tab, model and real loads: the editor's banner above the page, the
// button under a missing page, and the tab bar that Show Tab Bar brings.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/editor/EditorBanner.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/app/site/PathBar.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/PageButtonOverlay.h"
#include "Verrin/app/window/StatusBar.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/pageview/MarkdownView.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

struct LocalSite {
    test::BrowserRig rig;
    WindowRegistry registry{std::nullopt, rig.services()};

    URL file(const QString& name) const { return *urlFromQUrl(QUrl::fromLocalFile(rig.folder.file(name))); }
    BrowserTab* open(const URL& address)
    {
        BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address});
        tab->browserWindow()->resize(1000, 700);
        tab->browserWindow()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(tab->browserWindow()));
        EXPECT_TRUE(test::waitForLoad(tab->model()));
        return tab;
    }
};

// Where `widget` stands in its tab, from the tab's top.
QRect inTab(const QWidget& widget, const BrowserTab& tab)
{
    return QRect(widget.mapTo(&tab, QPoint(0, 0)), widget.size());
}

TEST(WindowParts, TheEditorsBannerStandsAboveThePage)
{
    LocalSite site;
    site.rig.folder.write(u"notes.md"_qs, "# Notes\n\nWords.\n");
    BrowserTab* tab = site.open(site.file(u"notes.md"_qs));
    tab->model().edit();
    ASSERT_TRUE(tab->editorBanner() && tab->editorView());
    ASSERT_TRUE(test::waitUntil([&] { return tab->editorBanner()->isVisible() && tab->editorView()->height() > 0; }));
    const QRect banner = inTab(*tab->editorBanner(), *tab);
    const QRect editor = inTab(*tab->editorView(), *tab);
    const QRect status = inTab(*tab->statusBar(), *tab);
    EXPECT_GT(banner.top(), inTab(*tab->toolbar(), *tab).bottom());
    EXPECT_LE(banner.bottom(), editor.top());
    EXPECT_LE(editor.bottom(), status.top());
    EXPECT_EQ(status.bottom(), tab->height() - 1);
}

TEST(WindowParts, AMissingPageTheUserMayWriteOffersToCreateIt)
{
    LocalSite site;
    BrowserTab* tab = site.open(site.file(u"missing.md"_qs));
    ASSERT_EQ(tab->model().page()->status, 404);
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().access().kind == BrowserModel::EditAccess::Kind::granted; }));
    auto* button = tab->pageView()->findChild<PageButtonOverlay*>();
    ASSERT_TRUE(button);
    ASSERT_TRUE(test::waitUntil([&] { return button->isVisible(); }));
    EXPECT_EQ(button->text(), u"Create This Page");
    // At the bottom of the page, in the middle.
    const QWidget& page = *tab->pageView();
    EXPECT_NEAR(button->geometry().center().x(), page.width() / 2, 1);
    EXPECT_EQ(page.height() - button->geometry().bottom() - 1, 40);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(tab->model().editor());
    EXPECT_TRUE(tab->model().editor()->isNew());
    EXPECT_FALSE(button->isVisible());

    // A page that is there needs no button.
    tab->model().cancelEdit();
    site.rig.folder.write(u"there.md"_qs, "# There\n");
    tab->open(site.file(u"there.md"_qs));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    EXPECT_FALSE(button->isVisible());
}

TEST(WindowParts, ShowTabBarShowsTheBarOfASingleTabAndHidesItAgain)
{
    LocalSite site;
    site.rig.folder.write(u"one.md"_qs, "# One\n");
    BrowserTab* tab = site.open(site.file(u"one.md"_qs));
    BrowserWindow& window = *tab->browserWindow();
    QTabBar& bar = *window.tabBar();
    CommandRouter& router = site.registry.commandRouter();
    EXPECT_FALSE(bar.isVisible());
    ASSERT_TRUE(commandEnabled(Command::showTabBar, router.context()));
    router.perform(Command::showTabBar);
    EXPECT_TRUE(bar.isVisible());
    // The title says what the item does whichever way it goes.
    EXPECT_EQ(commandTitle(Command::showTabBar, router.context()), u"Show Tab Bar");

    // With two tabs it shows anyway; the command hides it, a new tab brings it back.
    site.registry.openInNewTab(tab, site.file(u"one.md"_qs), false);
    EXPECT_TRUE(bar.isVisible());
    router.perform(Command::showTabBar);
    EXPECT_FALSE(bar.isVisible());
    site.registry.openInNewTab(tab, site.file(u"one.md"_qs), false);
    EXPECT_TRUE(bar.isVisible());
    for (BrowserTab* each : site.registry.tabs())
        test::waitForLoad(each->model());
}

}  // namespace
}  // namespace verrin
