/*
 * Runs menu commands from a key press to a real browser model, with a single router shared by the
 * windows. A window registers its target with the router, which sends commands to the target of
 * the active window and has the menu bars show that target's state. The tests therefore activate a
 * window before they press a key or read an action.
 */
#include "Verrin/app/commands/BrowserModelTarget.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "base/Settings.h"
#include "tests/browser/SettingsOnlyServices.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace verrin {
namespace {

// A browser window as far as the commands go: its model, its target and
// its menu bar.
struct ModelWindow {
    // The model is declared before the target, which refers to it. The router knows a window only
    // after add(), so this comes before the window is shown and activated.
    ModelWindow(CommandRouter& router, BrowserServices services)
        : model(*URL::parse(u"https://notes.test/page.md"), BrowserModel::Defer::everything, services)
        , target(model, nullptr, {})
    {
        commands = new MenuBarCommands(window.menuBar(), router);
        router.add(&window, &target);
        window.show();
    }
    void activate()
    {
        // Activation is asynchronous. A key sent before it has finished could still go to the
        // other window's target.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QMainWindow window;
    BrowserModel model;
    BrowserModelTarget target;
    MenuBarCommands* commands = nullptr;
};

class BrowserWindowCommandsTest : public testing::Test {
protected:
    BrowserServices services() { return test::settingsOnlyServices(settings); }

    test::TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.json"))};
    CommandRouter router{settings, {}};
};

TEST_F(BrowserWindowCommandsTest, AShortcutReachesTheActiveWindowsModel)
{
    ModelWindow first(router, services());
    ModelWindow second(router, services());

    second.activate();
    QTest::keyClick(&second.window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(second.model.focusAddressRequest(), 1);
    EXPECT_EQ(first.model.focusAddressRequest(), 0);

    first.activate();
    QTest::keyClick(&first.window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(first.model.focusAddressRequest(), 1);
    // The counters add up and are never reset, so the 1 from the first key press shows that the
    // second press did not reach this model.
    EXPECT_EQ(second.model.focusAddressRequest(), 1);

    // Each window's menu bar shows the active window's model.
    first.model.setBackStack({{*URL::parse(u"https://notes.test/"), QStringLiteral("Notes"), 0, std::nullopt}});
    EXPECT_TRUE(first.commands->action(Command::back)->isEnabled());
    EXPECT_TRUE(second.commands->action(Command::back)->isEnabled());
    // The second model has nothing behind it, so switching windows turns Back off in both menu
    // bars, even in that of the window that could go back.
    second.activate();
    EXPECT_FALSE(first.commands->action(Command::back)->isEnabled());
    EXPECT_FALSE(second.commands->action(Command::back)->isEnabled());
}

TEST_F(BrowserWindowCommandsTest, BackIsEnabledOnceTheModelHasAPageBehind)
{
    ModelWindow window(router, services());
    window.activate();
    QAction* back = window.commands->action(Command::back);
    EXPECT_FALSE(back->isEnabled());
    window.model.setBackStack({{*URL::parse(u"https://notes.test/"), QStringLiteral("Notes"), 0, std::nullopt}});
    // No waiting here: the action is up to date as soon as setBackStack returns.
    EXPECT_TRUE(back->isEnabled());
}

}  // namespace
}  // namespace verrin
