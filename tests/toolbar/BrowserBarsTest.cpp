/*
 * Connects a real browser model and real settings to the toolbar and the status bar through
 * BrowserBars, then checks both directions. Changes to the model reach the bars after a delay, so
 * the tests wait for them, while a changed setting shows at once. Clicks go the other way and
 * change the model or the settings directly.
 */
#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/app/window/BrowserBars.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/HistoryButton.h"
#include "Verrin/app/window/StatusBar.h"
#include "base/Settings.h"
#include "tests/browser/SettingsOnlyServices.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

class BrowserBarsTest : public testing::Test {
protected:
    BrowserServices services() { return test::settingsOnlyServices(settings); }

    test::TempFolder folder;
    // The order of the members matters: the settings need the folder, the model needs services
    // made from the settings, and the bars refer to everything above them.
    Settings settings{folder.file(QStringLiteral("settings.json"))};
    BrowserModel model{*URL::parse(u"https://notes.test/page.md"), BrowserModel::Defer::everything, services()};
    BrowserToolbar toolbar;
    StatusBar statusBar;
    BrowserBars bars{model, toolbar, statusBar, settings};
};

TEST_F(BrowserBarsTest, BarsFollowTheModelAndTheSettings)
{
    EXPECT_FALSE(toolbar.backButton()->isEnabled());
    model.setBackStack({{*URL::parse(u"https://notes.test/"), QStringLiteral("Notes"), 0, std::nullopt}});
    EXPECT_TRUE(test::waitUntil([&] { return toolbar.backButton()->isEnabled(); }));

    auto* zoom = statusBar.findChild<QToolButton*>(QStringLiteral("zoom"));
    EXPECT_TRUE(zoom->isHidden());
    // A factor of 1.21 shows as "121 %". The button is there only while the zoom differs from 1,
    // so the click that resets it also hides it.
    settings.setValue(QStringLiteral("textZoom"), 1.21);
    EXPECT_FALSE(zoom->isHidden());
    EXPECT_EQ(zoom->text(), QStringLiteral("121 %"));
    zoom->click();
    EXPECT_EQ(settings.value(QStringLiteral("textZoom")).toDouble(), 1.0);
    EXPECT_TRUE(zoom->isHidden());
}

TEST_F(BrowserBarsTest, ClicksReachTheModelAndTheSettings)
{
    // The developer tools button turns the panel on and off.
    auto* devTools = statusBar.findChild<QToolButton*>(QStringLiteral("developerTools"));
    EXPECT_TRUE(devTools->isEnabled());
    devTools->click();
    EXPECT_TRUE(model.showsDevTools());
    devTools->click();
    EXPECT_FALSE(model.showsDevTools());

    model.setAccess({BrowserModel::EditAccess::Kind::granted, std::nullopt});
    // Waits until the new access has reached the toolbar. Otherwise that late update could undo
    // the setEnabled(true) below.
    ASSERT_TRUE(test::waitUntil(
        [&] { return toolbar.action(ToolbarItem::newPage)->isEnabled() == commandBuilt(Command::newPageOnSite); }));
    // The new-page sheet comes with the editor; the click reaches the model already.
    toolbar.action(ToolbarItem::newPage)->setEnabled(true);
    toolbar.action(ToolbarItem::newPage)->trigger();
    EXPECT_TRUE(model.isCreatingPage());

    // A disabled action ignores trigger(), so it is enabled by hand first.
    toolbar.action(ToolbarItem::outline)->setEnabled(true);
    toolbar.action(ToolbarItem::outline)->trigger();
    EXPECT_TRUE(settings.value(QStringLiteral("outline.visible")).toBool());
}

}  // namespace
}  // namespace verrin
