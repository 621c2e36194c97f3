/*
 * Drives toolbar buttons, the access badge, the status bar and a file dialog directly, without
 * showing them. The toolbar and status bar tests hand a state to the widget through its setters,
 * then click a button or trigger a menu action and read the emitted signals from a QSignalSpy. A
 * spy has to exist before the click it is to record, and it keeps its records for the whole test,
 * so later checks count on top of earlier ones. The dialog test works on a temporary folder and
 * reads the choice from the dialog itself.
 */
#include "Verrin/app/toolbar/AccessBadge.h"
#include "Verrin/app/toolbar/FollowButton.h"
#include "Verrin/app/toolbar/HistoryButton.h"
#include "Verrin/app/window/FileOrFolderDialog.h"
#include "Verrin/app/window/StatusBar.h"
#include "tests/support/Addresses.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

TEST(HistoryButton, ClickGoesOneStepAndTheMenuFurther)
{
    HistoryButton button;
    QSignalSpy going(&button, &HistoryButton::go);
    QList<BrowserState::HistoryEntry> stack;
    // The newest entry comes last, so one step back leads to page 30.
    for (int number = 1; number <= 30; ++number)
        stack.push_back({address(QStringLiteral("https://a.test/%1").arg(number)), QStringLiteral("Page %1").arg(number), 0, {}});
    BrowserState state;
    state.backStack = stack;
    button.setItem(toolbarItemState(ToolbarItem::back, state));
    button.setSteps(historyMenuItems(stack));

    // Of the 30 entries the menu offers 20. A failed ASSERT leaves the test, so the indexing below
    // stays in range.
    ASSERT_EQ(button.menu()->actions().size(), 20);
    // The menu starts at the newest entry: index 0 is page 30, so index 2 is page 28, three steps
    // back. Its action therefore emits 3, and a plain click emits 1.
    EXPECT_EQ(button.menu()->actions()[2]->text(), QStringLiteral("Page 28\ta.test/28"));
    button.menu()->actions()[2]->trigger();
    button.click();
    ASSERT_EQ(going.size(), 2);
    EXPECT_EQ(going[0][0].toInt(), 3);
    EXPECT_EQ(going[1][0].toInt(), 1);

    // An empty history disables the button but leaves the menu object in place, without actions.
    button.setItem(toolbarItemState(ToolbarItem::back, BrowserState{}));
    button.setSteps({});
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.menu()->actions().isEmpty());
}

TEST(AccessBadge, SignInAndSignOut)
{
    using Kind = BrowserState::Access::Kind;
    AccessBadge badge;
    QSignalSpy signIn(&badge, &AccessBadge::signIn);
    QSignalSpy signOut(&badge, &AccessBadge::signOut);

    badge.setContent(accessBadgeContent({Kind::signInAvailable, {}}, QStringLiteral("notes.test"), false));
    EXPECT_EQ(badge.button()->text(), QStringLiteral("Sign In to Edit"));
    badge.button()->click();
    EXPECT_EQ(signIn.size(), 1);

    badge.setContent(accessBadgeContent({Kind::granted, QStringLiteral("ada")}, QStringLiteral("notes.test"), false));
    EXPECT_EQ(badge.button()->text(), QStringLiteral("Editable · ada"));
    ASSERT_NE(badge.button()->menu(), nullptr);
    ASSERT_EQ(badge.button()->menu()->actions().size(), 1);
    badge.button()->menu()->actions()[0]->trigger();
    EXPECT_EQ(signOut.size(), 1);

    // Access granted without a name still has a menu, but no sign-out action in it.
    badge.setContent(accessBadgeContent({Kind::granted, {}}, QStringLiteral("notes.test"), false));
    EXPECT_TRUE(badge.button()->menu()->actions().isEmpty());
}

TEST(FollowButton, OneFeedOrAMenu)
{
    FollowButton button;
    QSignalSpy following(&button, &FollowButton::follow);
    PageFeed notes{address(QStringLiteral("https://notes.test/feed.xml")), QStringLiteral("Notes"), {}};
    PageFeed elsewhere{address(QStringLiteral("https://feeds.test/all.xml")), QStringLiteral("All"), {}};
    const URL page = address(QStringLiteral("https://notes.test/"));

    // With a single feed the click itself emits follow, with no menu in between.
    button.setFeeds({notes}, page, QStringLiteral("Quillet"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Follow “Notes” in Quillet"));
    button.click();
    ASSERT_EQ(following.size(), 1);

    button.setFeeds({notes, elsewhere}, page, std::nullopt);
    ASSERT_NE(button.menu(), nullptr);
    // The header takes index 0, so the first feed is at 1 and the second at 2.
    const auto items = button.menu()->actions();
    ASSERT_EQ(items.size(), 3);  // the section header, then the feeds
    EXPECT_EQ(items[1]->text(), QStringLiteral("Notes"));
    // A feed on another host than the page shows that host after a tab; the one on notes.test, the
    // page's own host, shows its title alone.
    EXPECT_EQ(items[2]->text(), QStringLiteral("All\tfeeds.test"));
    items[2]->trigger();
    ASSERT_EQ(following.size(), 2);
    EXPECT_EQ(following[1][0].value<PageFeed>(), elsewhere);

    button.setChecking(true);
    EXPECT_FALSE(button.isEnabled());
}

TEST(StatusBar, ZoomLanguagesAndDeveloperTools)
{
    StatusBar bar;
    QSignalSpy resetZoom(&bar, &StatusBar::resetZoom);
    QSignalSpy opened(&bar, &StatusBar::openAddress);
    QSignalSpy devTools(&bar, &StatusBar::toggleDevTools);
    // The buttons are found by object name. A renamed one gives a null pointer, which the ASSERT
    // below catches before it is used.
    auto* zoom = bar.findChild<QToolButton*>(QStringLiteral("zoom"));
    auto* languages = bar.findChild<QToolButton*>(QStringLiteral("languages"));
    ASSERT_TRUE(zoom && languages);

    BrowserState state;
    state.url = address(QStringLiteral("https://a.test/page"));
    state.page = LoadedPage{};
    state.page->contentLanguage = QStringLiteral("en");
    state.page->languages = {{QStringLiteral("de"), address(QStringLiteral("https://a.test/de/page"))}};
    AppState app;
    bar.setState(state, app);
    // isHidden tells whether the button itself was hidden. isVisible would be false here in either
    // case, because the bar is not shown.
    EXPECT_TRUE(zoom->isHidden());

    app.zoom = 0.9;
    bar.setState(state, app);
    EXPECT_FALSE(zoom->isHidden());
    EXPECT_EQ(zoom->text(), QStringLiteral("90 %"));
    zoom->click();
    EXPECT_EQ(resetZoom.size(), 1);

    ASSERT_NE(languages->menu(), nullptr);
    // The page's own language, "en", gets no entry; the one action is the "de" variant.
    ASSERT_EQ(languages->menu()->actions().size(), 1);
    languages->menu()->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].value<URL>(), address(QStringLiteral("https://a.test/de/page")));

    auto* devToolsButton = bar.findChild<QToolButton*>(QStringLiteral("developerTools"));
    EXPECT_TRUE(devToolsButton->isEnabled());
    devToolsButton->click();
    EXPECT_EQ(devTools.size(), 1);
}

TEST(FileOrFolderDialog, TakesAFileOrAFolder)
{
    test::TempFolder folder;
    folder.write(QStringLiteral("notes.md"), "# Notes\n");
    QDir(folder.path()).mkdir(QStringLiteral("more"));

    FileOrFolderDialog fileDialog;
    fileDialog.setDirectory(folder.path());
    EXPECT_EQ(fileDialog.chosen(), std::nullopt);
    fileDialog.selectFile(folder.file(QStringLiteral("notes.md")));
    // QFileDialog declares accept protected, while QDialog has it public. The call is virtual, so
    // going through the base still runs the dialog's own accept.
    static_cast<QDialog&>(fileDialog).accept();
    EXPECT_EQ(fileDialog.chosen(), urlFromQUrl(QUrl::fromLocalFile(folder.file(QStringLiteral("notes.md")))));

    FileOrFolderDialog folderDialog;
    folderDialog.setDirectory(folder.path());
    // Nothing is selected here, so the folder taken is the one the dialog is in.
    folderDialog.chooseFolder();
    EXPECT_EQ(folderDialog.chosen(), urlFromQUrl(QUrl::fromLocalFile(QDir(folder.path()).absolutePath())));

    FileOrFolderDialog cancelled;
    cancelled.reject();
    EXPECT_EQ(cancelled.chosen(), std::nullopt);
}

}  // namespace
}  // namespace verrin
