/*
 * Hands BrowserState values to a toolbar in a shown window and checks its items and the signals it
 * sends, with no model behind it. The toolbar learns of a change only through setState, so the
 * tests edit the state, pass it in again and then look at buttons, click them or send keys.
 */
#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/app/toolbar/AccessBadge.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/HistoryButton.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using Kind = BrowserState::Access::Kind;

class BrowserToolbarTest : public testing::Test {
protected:
    void SetUp() override
    {
        toolbar = new BrowserToolbar(&window);
        // The window becomes the toolbar's parent and deletes it, so the plain pointer must not be
        // deleted here.
        window.addToolBar(toolbar);
        window.show();
        window.activateWindow();
        // Qt delivers shortcuts to the active window, so the key test would fail without this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        state.url = *URL::parse(u"https://notes.test/page.md");
        state.page = LoadedPage{};
        state.page->url = state.url;
        state.access = {Kind::granted, QStringLiteral("ada")};
    }

    QMainWindow window;
    BrowserToolbar* toolbar = nullptr;
    BrowserState state;
};

TEST_F(BrowserToolbarTest, EditingSwapsThePageItemsForTheEditorsItems)
{
    toolbar->setState(state);
    EXPECT_TRUE(toolbar->action(ToolbarItem::edit)->isVisible());
    // Enabled once the editor exists.
    EXPECT_EQ(toolbar->action(ToolbarItem::edit)->isEnabled(), commandBuilt(Command::edit));
    EXPECT_FALSE(toolbar->action(ToolbarItem::publish)->isVisible());
    EXPECT_EQ(toolbar->accessBadge()->button()->text(), QStringLiteral("Editable · ada"));

    state.editor = BrowserState::Editor{};
    toolbar->setState(state);
    EXPECT_FALSE(toolbar->action(ToolbarItem::edit)->isVisible());
    EXPECT_TRUE(toolbar->action(ToolbarItem::publish)->isVisible());
    // The editor is open but its text is unchanged, so publishing is shown and not yet allowed.
    EXPECT_FALSE(toolbar->action(ToolbarItem::publish)->isEnabled());
}

TEST_F(BrowserToolbarTest, PublishKeyWorksOnlyOnceTheTextChanged)
{
    QSignalSpy publish(toolbar, &BrowserToolbar::publish);
    state.editor = BrowserState::Editor{};
    toolbar->setState(state);
    // The key goes to the window, not to the toolbar; the action's shortcut has to pick it up.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(publish.size(), 0);

    state.editor->isChanged = true;
    toolbar->setState(state);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(publish.size(), 1);
}

TEST_F(BrowserToolbarTest, BackAndForwardFollowTheLists)
{
    QSignalSpy back(toolbar, &BrowserToolbar::goBack);
    toolbar->setState(state);
    EXPECT_FALSE(toolbar->backButton()->isEnabled());
    EXPECT_FALSE(toolbar->forwardButton()->isEnabled());

    state.backStack = {{*URL::parse(u"https://notes.test/a"), QStringLiteral("A"), 0, {}},
        {*URL::parse(u"https://notes.test/b"), QStringLiteral("B"), 0, {}}};
    toolbar->setState(state);
    EXPECT_TRUE(toolbar->backButton()->isEnabled());
    toolbar->backButton()->click();
    // The signal carries the number of steps. The button itself goes back 1, and the second menu
    // entry, index 1, goes back 2.
    toolbar->backButton()->menu()->actions().at(1)->trigger();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0][0].toInt(), 1);
    EXPECT_EQ(back[1][0].toInt(), 2);
}

}  // namespace
}  // namespace verrin
