/*
 * Follows addresses from the registry into windows and tabs, and from there into the saved session
 * and back. The registries get no services here, so the checks compare tab addresses and order,
 * not loaded pages. Tabs are opened through WindowRegistry, and the window is then reached through
 * the returned tab or the registry's list. The last test sends addresses through a socket, so it
 * has to wait for them, while the others can look at once.
 */
#include "Verrin/app/AddressBar.h"
#include "Verrin/app/BrowserApplication.h"
#include "Verrin/app/BrowserTab.h"
#include "Verrin/app/BrowserWindow.h"
#include "Verrin/app/WindowRegistry.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// The text must be an address that URL::parse accepts, because the result is used without a check.
URL url(const char* text)
{
    return *URL::parse(QString::fromUtf8(text));
}

using Addresses = std::vector<std::string>;

// Plain strings make a failed comparison print the addresses in readable form.
Addresses addressesOf(const BrowserWindow& window)
{
    Addresses addresses;
    for (const BrowserTab* tab : window.tabs())
        addresses.push_back(tab->url().toString().toStdString());
    return addresses;
}

TEST(WindowRegistry, AddressesHandedAtStartOpenAsOneWindowWithTabsInOrder)
{
    WindowRegistry registry;
    // Addresses that come before the first window wait for it.
    registry.openIncoming({u"https://a.test/1.md"_qs, u"mailto:me@a.test"_qs, u"https://b.test/2.md"_qs,
        u"verrin://c.test/3.md"_qs});
    EXPECT_TRUE(registry.windows().isEmpty());
    registry.openBrowser(std::nullopt);

    ASSERT_EQ(registry.windows().size(), 1);
    const BrowserWindow& window = *registry.windows().front();
    EXPECT_EQ(addressesOf(window),
        (Addresses{"https://a.test/1.md", "https://b.test/2.md", "https://c.test/3.md"}));
    EXPECT_TRUE(window.tabBar()->isVisible());

    // The window no longer shows its start page: new addresses become tabs
    // after the ones opened before.
    registry.openIncoming({u"mailto:me@a.test"_qs, u"file:///tmp/d.md"_qs});
    // Of the two new strings only the file address counts, so three tabs become four.
    EXPECT_EQ(addressesOf(window).size(), 4);
    EXPECT_EQ(addressesOf(window).back(), "file:///tmp/d.md");
    EXPECT_EQ(registry.windows().size(), 1);
}

TEST(WindowRegistry, TabsOpenAfterTheirHostInFrontOrBehind)
{
    WindowRegistry registry;
    BrowserTab* first = registry.openBrowser(TabRequest{QUuid::createUuid(), url("https://a.test/")});
    BrowserWindow& window = *first->browserWindow();
    // With true the new tab opens behind and the current tab stays; with false it comes to the
    // front.
    registry.openInNewTab(first, url("https://a.test/x"), true);
    EXPECT_EQ(window.currentTab(), first);
    registry.openInNewTab(first, url("https://a.test/y"), false);
    EXPECT_EQ(window.currentTab()->url(), url("https://a.test/y"));
    // Both tabs were opened from the first one, at index 0, yet y lands at index 2: a later tab
    // goes after those opened earlier from the same host.
    EXPECT_EQ(addressesOf(window), (Addresses{"https://a.test/", "https://a.test/x", "https://a.test/y"}));

    registry.openInNewWindow(url("https://b.test/"));
    EXPECT_EQ(registry.windows().size(), 2);
    EXPECT_EQ(window.count(), 3);
}

TEST(WindowRegistry, ClosedTabsReopenAfterTheCurrentTab)
{
    WindowRegistry registry;
    BrowserTab* home = registry.openBrowser(std::nullopt);
    BrowserWindow& window = *home->browserWindow();
    registry.openInNewTab(home, url("https://a.test/"), true);
    registry.openInNewTab(home, url("https://b.test/"), true);
    // Index 1 is a.test, since the tabs stand as start page, a.test, b.test. Closing the start
    // page afterwards leaves b.test as the current tab.
    window.closeTab(window.tabAt(1));
    // The start page is not remembered.
    window.closeTab(home);
    EXPECT_EQ(registry.closedTabs().addresses(), std::deque<URL>{url("https://a.test/")});
    registry.reopenClosedTab(window.currentTab());
    // Reopening puts a.test after the current b.test, not back at its old index, and takes it off
    // the closed list.
    EXPECT_EQ(addressesOf(window), (Addresses{"https://b.test/", "https://a.test/"}));
    EXPECT_TRUE(registry.closedTabs().addresses().empty());
}

TEST(WindowRegistry, CtrlAndADigitChooseATabOfTheWindow)
{
    SingleInstance instance{QString()};
    BrowserApplication application(std::nullopt, instance);
    WindowRegistry& registry = application.registry();
    BrowserTab* first = registry.openBrowser(TabRequest{QUuid::createUuid(), url("https://a.test/")});
    BrowserWindow& window = *first->browserWindow();
    for (const char* address : {"https://b.test/", "https://c.test/"})
        registry.openInNewTab(first, url(address), true);

    // The cases build on each other, as the selected tab carries over. Ctrl+9 goes to the last
    // tab, index 2 of three, and Ctrl+2 to index 1. The next four must leave it there, and the
    // plain Ctrl+1 at the end shows that the key does work without a further modifier.
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, int> cases[] = {
        {Qt::Key_9, Qt::ControlModifier, 2},
        {Qt::Key_2, Qt::ControlModifier, 1},
        {Qt::Key_5, Qt::ControlModifier, 1},  // no fifth tab: nothing
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, 1},
        {Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, 1},
        {Qt::Key_1, Qt::ControlModifier, 0},
    };
    for (const auto& [key, modifiers, selected] : cases) {
        QTest::keyClick(window.currentTab()->addressBar()->field(), key, modifiers);
        EXPECT_EQ(window.indexOf(window.currentTab()), selected) << key << " " << modifiers;
    }
}

TEST(WindowRegistry, SavedWindowsComeBackWithTheirTabsAndPages)
{
    test::TempFolder folder;
    const SessionFile file(folder.file(u"session.json"_qs));
    Session saved;
    {
        // This registry is gone at the end of the block, so the restored one has the session file
        // alone to work from.
        WindowRegistry registry(file);
        BrowserTab* first = registry.openBrowser(std::nullopt);
        // The first address takes the tab of the start page and the second gets a new one. With
        // c.test opened behind, this window ends with three tabs and index 0 selected.
        registry.openIncoming({u"https://a.test/1.md"_qs, u"file:///tmp/2.md"_qs});
        registry.openInNewWindow(url("https://b.test/"));
        registry.openInNewTab(first, url("https://c.test/?page=2"), true);
        saved = registry.session();
        registry.saveSession();
    }
    // The window opened last stands first, so index 1 is the window that was opened first.
    ASSERT_EQ(saved.windows.size(), 2u);
    EXPECT_EQ(saved.windows[1].tabs.size(), 3u);
    EXPECT_EQ(saved.windows[1].selectedTab, 0);

    WindowRegistry restored(file);
    restored.restoreSaved();
    EXPECT_EQ(restored.session(), saved);
    ASSERT_EQ(restored.windows().size(), 2);
    EXPECT_EQ(addressesOf(*restored.windows()[1]),
        (Addresses{"https://a.test/1.md", "file:///tmp/2.md", "https://c.test/?page=2"}));
}

TEST(BrowserApplication, ALaterStartsAddressesArriveInTheRunningProgram)
{
    test::TempFolder folder;
    SingleInstance instance(folder.file(u"verrin.socket"_qs));
    ASSERT_TRUE(instance.listen());
    BrowserApplication application(std::nullopt, instance);
    application.start({});
    WindowRegistry& registry = application.registry();
    ASSERT_EQ(registry.windows().size(), 1);
    EXPECT_TRUE(registry.windows().front()->currentTab()->isBlankHome());

    // A second SingleInstance on the same socket path plays the later start. The addresses arrive
    // through the event loop, hence the wait. The first one replaces the blank start page, so two
    // addresses make two tabs and not three.
    ASSERT_TRUE(SingleInstance(folder.file(u"verrin.socket"_qs))
                    .handOver({u"https://a.test/"_qs, u"verrin://b.test/x.md"_qs}));
    ASSERT_TRUE(test::waitUntil([&] { return registry.tabs().size() == 2; }));
    EXPECT_EQ(addressesOf(*registry.windows().front()), (Addresses{"https://a.test/", "https://b.test/x.md"}));
}

}  // namespace
}  // namespace verrin
