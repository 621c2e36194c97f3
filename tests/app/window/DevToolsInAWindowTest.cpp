// The developer tools as a user meets them: Ctrl+Shift+I, the View menu and
// the status bar's button in a window on a loopback page show, under the
// page, what the server answered and what was asked of it.

#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/common/FileSizeText.h"
#include "Verrin/app/window/DevToolsPanel.h"
#include "Verrin/app/window/StatusBar.h"

#include "tests/app/editor/EditingRig.h"

#include <QLabel>
#include <QMenuBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::EditingRig;

// Goes from the tab to its window's menu bar and asks the command object there for the toggle. The
// result of findChild is used unchecked, so this needs a window whose menu bar already has its
// MenuBarCommands child.
QAction* menuAction(BrowserTab& tab)
{
    return tab.browserWindow()->menuBar()->findChild<MenuBarCommands*>()->action(Command::toggleDevTools);
}

// The button is looked up by its object name, so renaming it breaks this lookup at run time, not
// when compiling. A failed lookup gives null, which the caller has to check before clicking.
QToolButton* statusBarButton(BrowserTab& tab)
{
    return tab.statusBar()->findChild<QToolButton*>(u"developerTools"_qs);
}

// A tab without a panel counts as not showing one, so waiting for false succeeds both when the
// panel is hidden and when there is none. Waiting for true also proves that devTools() may be
// dereferenced afterwards.
bool waitForPanel(BrowserTab& tab, bool shown)
{
    return test::waitUntil([&] { return (tab.devTools() && tab.devTools()->isVisible()) == shown; });
}

// Returns a copy, which stays as it was when the panel moves on to another page. An unknown title
// gives an empty section, so the polling lambdas can ask for a row before the panel has any
// sections.
DevToolsSection shownSection(const DevToolsPanel& panel, const QString& title)
{
    for (const DevToolsSection& section : panel.shownSections())
        if (section.title == title)
            return section;
    return {};
}

TEST(DevToolsInAWindow, TheKeysShowWhatTheLoopbackServerAnswered)
{
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    // No panel exists until the tools are first asked for; the pointer is fetched again after the
    // keys are pressed.
    EXPECT_EQ(tab->devTools(), nullptr);
    EXPECT_TRUE(menuAction(*tab)->isEnabled());
    EXPECT_EQ(menuAction(*tab)->text(), u"Show Developer Tools"_qs);

    QTest::keyClick(tab->browserWindow(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitForPanel(*tab, true));
    DevToolsPanel& panel = *tab->devTools();
    EXPECT_GE(panel.height(), DevToolsPanel::minimumPanelHeight);
    // The menu text is polled because it need not have changed by the time the panel is visible.
    EXPECT_TRUE(test::waitUntil([&] { return menuAction(*tab)->text() == u"Hide Developer Tools"_qs; }));
    // This row depends on the first screen and may come after the others. Waiting for it here lets
    // the checks below read the sections once, without polling.
    ASSERT_TRUE(test::waitUntil([&] { return shownSection(panel, u"Page"_qs).value(u"Loaded in"_qs).has_value(); }))
        << "the load time comes with the first screen";

    const DevToolsSection response = shownSection(panel, u"Response"_qs);
    EXPECT_EQ(response.value(u"Status"_qs), u"200 OK"_qs);
    EXPECT_EQ(response.value(u"Content-Type"_qs), u"text/markdown"_qs);
    EXPECT_EQ(response.value(u"Size"_qs), fileSizeText(rig.site.text.size()));
    EXPECT_EQ(response.value(u"ETag"_qs), u"\"v1\""_qs);
    EXPECT_EQ(response.value(u"Allow"_qs), u"GET, HEAD, PUT"_qs);
    // The expected values come from what the server received, so the test holds for whatever
    // language and user agent the machine sends. It relies on the page's own fetch being the last
    // request to this server.
    const test::HttpRequest sent = rig.browser.plainA.requests().last();
    const DevToolsSection request = shownSection(panel, u"Request"_qs);
    EXPECT_EQ(request.value(u"URL"_qs), u"http://a.test/notes.md"_qs);
    EXPECT_EQ(request.value(u"Accept-Language"_qs), QString::fromLatin1(*sent.header("Accept-Language")));
    EXPECT_EQ(request.value(u"User-Agent"_qs), QString::fromLatin1(*sent.header("User-Agent")));
    const DevToolsSection page = shownSection(panel, u"Page"_qs);
    EXPECT_TRUE(page.value(u"Parsed in"_qs)->endsWith(u" ms"));
    EXPECT_TRUE(page.value(u"Loaded in"_qs)->endsWith(u" ms"));
    EXPECT_EQ(page.value(u"Headings"_qs), u"1"_qs);
    // The count is formatted with the default locale, as the panel in a real window shows it, not
    // with a fixed one.
    EXPECT_EQ(page.value(u"Words"_qs), QLocale().toString(5));
    EXPECT_EQ(page.value(u"Editing"_qs), u"allowed"_qs);
    const DevToolsSection headers = shownSection(panel, u"Response Headers"_qs);
    EXPECT_EQ(headers.value(u"ETag"_qs), u"\"v1\""_qs);
    // The header row keeps the plain number of bytes, whereas the Size row above shows the same
    // length as formatted text.
    EXPECT_EQ(headers.value(u"Content-Length"_qs), QString::number(rig.site.text.size()));

    // The panel follows the page: one without a tag has no tag row.
    tab->model().open(test::address(u"http://home.test/start.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    // Opening a page is asynchronous, so the new URL must be seen first. Without this wait the
    // missing ETag could be checked against the sections of the page before.
    ASSERT_TRUE(test::waitUntil(
        [&] { return shownSection(panel, u"Request"_qs).value(u"URL"_qs) == u"http://home.test/start.md"_qs; }));
    EXPECT_EQ(shownSection(panel, u"Response"_qs).value(u"ETag"_qs), std::nullopt);
    panel.closeButton()->click();
    // The model's flag is cleared within the click itself, while the panel's disappearance is
    // waited for.
    EXPECT_FALSE(tab->model().showsDevTools());
    EXPECT_TRUE(waitForPanel(*tab, false));
}

TEST(DevToolsInAWindow, TheStatusBarButtonAndTheMenuToggleThePanel)
{
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QToolButton* button = statusBarButton(*tab);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    // Button and menu act on the same state: the button opens and closes the panel, then the menu
    // does so from where the button left it. Each step waits for the panel, since a second toggle
    // sent too early would not test the first.
    button->click();
    ASSERT_TRUE(waitForPanel(*tab, true));
    EXPECT_EQ(shownSection(*tab->devTools(), u"Response"_qs).value(u"ETag"_qs), u"\"v1\""_qs);
    button->click();
    ASSERT_TRUE(waitForPanel(*tab, false));
    menuAction(*tab)->trigger();
    ASSERT_TRUE(waitForPanel(*tab, true));
    menuAction(*tab)->trigger();
    EXPECT_TRUE(waitForPanel(*tab, false));
}

TEST(DevToolsInAWindow, SectionsStandSideBySideWhenTheyFitAndStackedOtherwise)
{
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    tab->model().setShowsDevTools(true);
    ASSERT_TRUE(waitForPanel(*tab, true));
    DevToolsPanel& panel = *tab->devTools();
    // The widths are tried only once the panel has a report, so that the layout is judged with its
    // contents in place.
    ASSERT_TRUE(test::waitUntil([&] { return panel.report().has_value(); }));
    BrowserWindow& window = *tab->browserWindow();
    // The height stays the same, so the width alone decides. Going wide, narrow and wide again
    // shows that the layout changes in both directions and does not stick after the first change.
    window.resize(1800, 760);
    EXPECT_TRUE(test::waitUntil([&] { return panel.showsSectionsSideBySide(); }));
    window.resize(700, 760);
    EXPECT_TRUE(test::waitUntil([&] { return !panel.showsSectionsSideBySide(); }));
    window.resize(1800, 760);
    EXPECT_TRUE(test::waitUntil([&] { return panel.showsSectionsSideBySide(); }));
}

}  // namespace
}  // namespace verrin
