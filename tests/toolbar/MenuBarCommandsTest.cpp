#include "Verrin/app/CommandRouter.h"
#include "Verrin/app/MenuBarCommands.h"
#include "base/Settings.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace verrin {
namespace {

class FakeTarget : public CommandTarget {
public:
    BrowserState state;
    std::vector<Command> performed;

    BrowserState commandState() const override { return state; }
    void perform(Command command) override { performed.push_back(command); }
    void change(BrowserState next)
    {
        state = std::move(next);
        Q_EMIT commandStateChanged();
    }
};

// A browser window: its own menu bar, built from the shared router.
struct Window {
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    FakeTarget target;
    MenuBarCommands* commands = nullptr;

    Window(CommandRouter& router)
    {
        commands = new MenuBarCommands(window->menuBar(), router);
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
    EXPECT_EQ(second.target.performed, std::vector<Command>{Command::reload});
}

TEST_F(MenuBarCommandsTest, EnabledStatesFollowTheTarget)
{
    Window window(router);
    window.activate();
    QAction* back = window.commands->action(Command::back);
    EXPECT_FALSE(back->isEnabled());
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
    EXPECT_EQ(signOut->text(), QStringLiteral("Sign Out (ada && co)"));
    EXPECT_FALSE(window.commands->action(Command::signIn)->isVisible());
}

TEST_F(MenuBarCommandsTest, SettingsCommandsChangeTheSettings)
{
    Window window(router);
    window.activate();
    QAction* actualSize = window.commands->action(Command::actualSize);
    EXPECT_FALSE(actualSize->isEnabled());
    QTest::keyClick(window.window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(settings.value(QStringLiteral("textZoom")).toDouble(), 1.1);
    EXPECT_TRUE(actualSize->isEnabled());
    EXPECT_TRUE(window.target.performed.empty());

    QTest::keyClick(window.window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(settings.value(QStringLiteral("textZoom")).toDouble(), 1.0);
    EXPECT_FALSE(actualSize->isEnabled());

    // Titles follow the settings, also of a command that waits for its feature.
    QAction* outline = window.commands->action(Command::toggleOutline);
    EXPECT_FALSE(outline->isEnabled());
    settings.setValue(QStringLiteral("outline.visible"), true);
    EXPECT_EQ(outline->text(), QStringLiteral("Hide Outline"));
}

TEST_F(MenuBarCommandsTest, WithoutATargetWindowCommandsGoToTheApplication)
{
    auto menuBar = std::make_unique<QMenuBar>();
    MenuBarCommands commands(menuBar.get(), router);
    commands.action(Command::newTab)->trigger();
    commands.action(Command::reload)->trigger();
    EXPECT_EQ(appCommands, std::vector<Command>{Command::newTab});
    EXPECT_FALSE(commands.action(Command::print)->isEnabled());
}

TEST_F(MenuBarCommandsTest, TheLastActiveWindowStaysTheTarget)
{
    Window browser(router);
    browser.activate();
    QMainWindow other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(router.activeTarget(), &browser.target);
    browser.window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(router.activeTarget(), nullptr);
}

TEST(MenuItemText, ShowsTextAsItIs)
{
    EXPECT_EQ(menuItemText(QStringLiteral("Tom & Jerry\tpart\n2")), QStringLiteral("Tom && Jerry part 2"));
}

}  // namespace
}  // namespace verrin
