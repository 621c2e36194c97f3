/*
 * Builds menu bars on a shared CommandRouter and records what happens to the commands they send. A
 * command goes to the target of the last active registered window, to the settings, or, when there
 * is no target, to the application's handler. State flows back the same way, so enabled actions
 * and titles follow the target and the settings. The Bookmarks menu is different: it is filled
 * from the store when it is about to open.
 */
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/history/BookmarkStore.h"
#include "base/Settings.h"
#include "tests/history/TreeText.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace verrin {
namespace {

// Stands in for a browser window's model. It records commands and addresses and carries nothing
// out, so a test can compare exactly what arrived.
class FakeTarget : public CommandTarget {
public:
    BrowserState state;
    std::vector<Command> performed;

    BrowserState commandState() const override { return state; }
    void perform(Command command) override { performed.push_back(command); }
    void openAddress(const URL& address) override { opened.push_back(address); }
    std::vector<URL> opened;
    // The state is stored before the signal goes out, because listeners answer by asking for
    // commandState(). Assigning state directly would leave the menus as they were.
    void change(BrowserState next)
    {
        state = std::move(next);
        Q_EMIT commandStateChanged();
    }
};

// A browser window: its own menu bar, built from the shared router.
struct Window {
    // Held by pointer so that a test can destroy the window while its target lives on.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    FakeTarget target;
    MenuBarCommands* commands = nullptr;

    explicit Window(CommandRouter& router, BookmarkStore* bookmarks = nullptr)
    {
        commands = new MenuBarCommands(window->menuBar(), router, bookmarks);
        router.add(window.get(), &target);
        window->resize(400, 300);
        window->show();
    }
    void activate()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

class MenuBarCommandsTest : public testing::Test {
protected:
    test::TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.json"))};
    std::vector<Command> appCommands;
    // The handler writes to appCommands, which is therefore declared before the router.
    CommandRouter router{settings, [this](Command command) { appCommands.push_back(command); }};
};

TEST_F(MenuBarCommandsTest, AShortcutReachesTheActiveWindowsTarget)
{
    Window first(router);
    Window second(router);

    second.activate();
    QTest::keyClick(second.window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(first.target.performed.empty());
    EXPECT_EQ(second.target.performed, std::vector<Command>{Command::reload});

    first.activate();
    QTest::keyClick(first.window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(first.target.performed, std::vector<Command>{Command::openLocation});
    // The list still holds just the first reload, so the second key press did not reach both
    // windows.
    EXPECT_EQ(second.target.performed, std::vector<Command>{Command::reload});
}

TEST_F(MenuBarCommandsTest, EnabledStatesFollowTheTarget)
{
    Window window(router);
    window.activate();
    QAction* back = window.commands->action(Command::back);
    EXPECT_FALSE(back->isEnabled());
    // With nothing to go back to, the action is disabled and its shortcut must do nothing.
    QTest::keyClick(window.window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(window.target.performed.empty());

    BrowserState state;
    state.backStack.push_back({*URL::parse(u"https://a.test/"), QStringLiteral("A"), 0, {}});
    state.access = {BrowserState::Access::Kind::granted, QStringLiteral("ada & co")};
    window.target.change(state);
    EXPECT_TRUE(back->isEnabled());
    QTest::keyClick(window.window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window.target.performed, std::vector<Command>{Command::back});

    QAction* signOut = window.commands->action(Command::signOut);
    EXPECT_TRUE(signOut->isVisible());
    // Qt reads a single & in menu text as the mark of a mnemonic, so the one in the name is
    // doubled to be shown as it is.
    EXPECT_EQ(signOut->text(), QStringLiteral("Sign Out (ada && co)"));
    EXPECT_FALSE(window.commands->action(Command::signIn)->isVisible());
}

TEST_F(MenuBarCommandsTest, SettingsCommandsChangeTheSettings)
{
    Window window(router);
    window.activate();
    QAction* actualSize = window.commands->action(Command::actualSize);
    // Actual Size has nothing to do at the normal zoom. It turns on at 1.1 and off again at 1.0.
    EXPECT_FALSE(actualSize->isEnabled());
    QTest::keyClick(window.window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(settings.value(QStringLiteral("textZoom")).toDouble(), 1.1);
    EXPECT_TRUE(actualSize->isEnabled());
    // Zooming is a matter of the settings, so the command never reaches the window's target.
    EXPECT_TRUE(window.target.performed.empty());

    QTest::keyClick(window.window.get(), Qt::Key_Minus, Qt::ControlModifier);
    // One step out has to undo one step in. The comparison allows for the rounding of
    // floating-point arithmetic.
    EXPECT_DOUBLE_EQ(settings.value(QStringLiteral("textZoom")).toDouble(), 1.0);
    EXPECT_FALSE(actualSize->isEnabled());

    // Titles follow the settings.
    QAction* outline = window.commands->action(Command::toggleOutline);
    EXPECT_EQ(outline->text(), QStringLiteral("Show Outline"));
    settings.setValue(QStringLiteral("outline.visible"), true);
    EXPECT_EQ(outline->text(), QStringLiteral("Hide Outline"));
}

TEST_F(MenuBarCommandsTest, WithoutATargetWindowCommandsGoToTheApplication)
{
    auto menuBar = std::make_unique<QMenuBar>();
    MenuBarCommands commands(menuBar.get(), router);
    commands.action(Command::newTab)->trigger();
    commands.action(Command::reload)->trigger();
    // New Tab makes sense without a window and is passed to the application. Reload needs a page,
    // so it is dropped and does not show up here.
    EXPECT_EQ(appCommands, std::vector<Command>{Command::newTab});
    EXPECT_FALSE(commands.action(Command::print)->isEnabled());
}

TEST_F(MenuBarCommandsTest, TheLastActiveWindowStaysTheTarget)
{
    Window browser(router);
    browser.activate();
    // This window is never added to the router. Activating it must not take the target away from
    // the browser window.
    QMainWindow other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(router.activeTarget(), &browser.target);
    browser.window.reset();
    // Lets pending events run before the router is asked. The target object itself still exists,
    // so it is the end of its window that makes the router let go of it.
    QCoreApplication::processEvents();
    EXPECT_EQ(router.activeTarget(), nullptr);
}

// Compares the raw text, so the title has to be given with its mnemonic mark, as in "&Bookmarks".
QMenu* menuTitled(QMenuBar& bar, const QString& title)
{
    for (QAction* action : bar.actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

QStringList itemTitles(const QList<QAction*>& items)
{
    QStringList titles;
    // Marks submenus with " >", so a folder and a link of the same name can be told apart in a
    // comparison.
    for (QAction* item : items)
        titles.append(item->menu() ? item->text() + u" >"_qs : item->text());
    return titles;
}

TEST_F(MenuBarCommandsTest, TheBookmarksMenuListsTheTreeWhenItOpens)
{
    BookmarkStore bookmarks(folder.file(u"bookmarks.opml"_qs));
    // The text describes three top-level items: the favorites folder with A, the folder Docs with
    // Inner and B inside it, and the link C&D.
    bookmarks.setItems(test::tree(u"*F[A=http://a.test/] Docs[Inner[B=http://b.test/]] C&D=http://c.test/"_qs));
    Window window(router, &bookmarks);
    window.activate();
    QMenu* menu = menuTitled(*window.window->menuBar(), u"&Bookmarks"_qs);
    ASSERT_TRUE(menu);
    // Sends the signal by hand, which fills the menu without opening it on screen.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(itemTitles(window.commands->bookmarkItems()),
        (QStringList{u"Favorites >"_qs, u"Docs >"_qs, u"C&&D"_qs}));
    // The tree sits between the bookmark items and the file items.
    const QList<QAction*> items = menu->actions();
    const qsizetype first = items.indexOf(window.commands->bookmarkItems().first());
    // Exactly one action lies between Add to Favorites and the first bookmark.
    EXPECT_EQ(items.indexOf(window.commands->action(Command::addToFavorites)), first - 2);
    // The three top-level bookmarks take the places first to first + 2, so this leaves at least
    // one action between them and the file items.
    EXPECT_GT(items.indexOf(window.commands->action(Command::importBookmarks)), first + 3);

    // Folders fill when they open; a link opens in the active window.
    QMenu* docs = window.commands->bookmarkItems()[1]->menu();
    Q_EMIT docs->aboutToShow();
    QMenu* inner = docs->actions().value(0)->menu();
    ASSERT_TRUE(inner);
    Q_EMIT inner->aboutToShow();
    ASSERT_EQ(inner->actions().size(), 1);
    inner->actions()[0]->trigger();
    EXPECT_EQ(window.target.opened, std::vector<URL>{*URL::parse(u"http://b.test/")});

    // A change shows the next time the menu opens.
    bookmarks.add(u"E"_qs, *URL::parse(u"http://e.test/"));
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(itemTitles(window.commands->bookmarkItems()).last(), u"E"_qs);
}

TEST(MenuItemText, ShowsTextAsItIs)
{
    // Besides doubling the &, the tab and the newline become spaces. Qt would otherwise treat the
    // text after a tab as the shortcut column.
    EXPECT_EQ(menuItemText(QStringLiteral("Tom & Jerry\tpart\n2")), QStringLiteral("Tom && Jerry part 2"));
}

}  // namespace
}  // namespace verrin
