/*
 * Runs windows, tabs and the application against loopback sites and checks where addresses land,
 * what a session keeps and which tab a key reaches. A test first makes Sites, then a
 * WindowRegistry or BrowserApplication with its services, so the sites outlive the tabs that load
 * from them. Pages load through the event loop, so results are awaited with waitUntil or
 * waitForLoad before they are compared. Several tests end by waiting for the remaining loads, so
 * that these finish before the windows and sites are destroyed.
 */
#include "Verrin/app/application/BrowserApplication.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/HistoryButton.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/StatusBar.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageViewHost.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;
using Addresses = std::vector<std::string>;

// Loopback sites a.test and b.test with a few Markdown pages, and services
// that reach them; real time, so that loads finish by themselves.
struct Sites {
    // Holds the servers, settings, folder and clock that the tests reach through it, so it must
    // live as long as a registry made with its services.
    test::BrowserRig rig;

    Sites()
    {
        // The heading is made from the path: "/1.md" without its slash gives "# Page 1.md", and
        // the tests expect "Page 1.md" as the title.
        QList<test::Route> routes;
        for (const char* page : {"/1.md", "/2.md", "/3.md", "/x.md"})
            routes.append({"GET", page, std::nullopt,
                test::textAnswer("# Page " + QByteArray(page).mid(1) + "\n\nSome text on it.\n"), {}});
        rig.plainA.setRoutes(routes);
        rig.plainB.setRoutes(routes);
        rig.secureA.setRoutes(routes);
        rig.home.setRoutes({{"GET", "/start.md", std::nullopt, test::textAnswer("# Start\n"), {}}});
        // A home page of the user's own: the maker's one races a deadline
        // that would outlast the test.
        rig.settings->setValue(u"homePage"_qs, QString::fromUtf16(homePage));
    }

    // Shared with the tests, which compare it with the start page's entry in a tab's back list.
    static constexpr char16_t homePage[] = u"http://home.test/start.md";

    BrowserServices services()
    {
        BrowserServices services = rig.services();
        // Replaces the rig's own clock, which moves only when a test advances it. A test that
        // wants time to stand still takes rig.services() directly.
        services.clock = &Clock::steady();
        return services;
    }
};

// The addresses come in tab order, as strings, so a failed comparison prints them in readable
// form.
Addresses addressesOf(const BrowserWindow& window)
{
    Addresses addresses;
    for (const BrowserTab* tab : window.tabs())
        addresses.push_back(tab->url().toString().toStdString());
    return addresses;
}

// Compares the whole list, so number, order and addresses must all be right at the same moment.
// The result is false if that does not happen within the waiting time.
bool waitForAddresses(const BrowserWindow& window, const Addresses& expected)
{
    return test::waitUntil([&] { return addressesOf(window) == expected; });
}

TEST(BrowserWindows, AddressesHandedAtStartOpenAsOneWindowWithTabsInOrder)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    // Addresses that come before the first window wait for it.
    registry.openIncoming({u"http://a.test/1.md"_qs, u"mailto:me@a.test"_qs, u"http://b.test/2.md"_qs,
        u"verrin://a.test/3.md"_qs});
    EXPECT_TRUE(registry.windows().isEmpty());
    registry.openBrowser(std::nullopt);

    ASSERT_EQ(registry.windows().size(), 1);
    const BrowserWindow& window = *registry.windows().front();
    // Four strings give three tabs: mailto is dropped and the verrin address becomes https. The
    // first address takes over the tab that would have shown the start page.
    EXPECT_TRUE(waitForAddresses(window, {"http://a.test/1.md", "http://b.test/2.md", "https://a.test/3.md"}));
    EXPECT_TRUE(window.tabBar()->isVisible());
    EXPECT_TRUE(test::waitForLoad(window.tabAt(0)->model()));
    EXPECT_EQ(window.tabAt(0)->title(), u"Page 1.md"_qs);

    // The window no longer shows its start page: new addresses become tabs
    // after the ones opened before.
    registry.openIncoming({u"mailto:me@a.test"_qs, u"http://a.test/x.md"_qs});
    // New tabs carry their address at once, so no wait is needed. The mailto is dropped again,
    // which makes four tabs and not five.
    EXPECT_EQ(addressesOf(window).size(), 4u);
    EXPECT_EQ(addressesOf(window).back(), "http://a.test/x.md");
    EXPECT_EQ(registry.windows().size(), 1);
}

TEST(BrowserWindows, AWindowOpenedWithAnAddressPutsTheFocusOnThePage)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    // As when the program starts with an address: it waits for the first window.
    registry.openIncoming({u"http://a.test/1.md"_qs});
    registry.openBrowser(std::nullopt);
    ASSERT_EQ(registry.windows().size(), 1);
    BrowserWindow& window = *registry.windows().front();
    ASSERT_TRUE(waitForAddresses(window, {"http://a.test/1.md"}));
    BrowserTab* tab = window.currentTab();
    // A widget has the keyboard focus only while its window is active, so the check below would
    // find none without this.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    // The focus may move after the load has finished, hence the wait. If it fails, the message
    // names the class of the widget that has the focus instead.
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == &tab->pageView()->textView(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

TEST(BrowserWindows, TabsOpenAfterTheirHostInFrontOrBehind)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    BrowserTab* first = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/1.md"_qs)});
    BrowserWindow& window = *first->browserWindow();
    // True opens the tab behind the current one, false in front.
    registry.openInNewTab(first, address(u"http://a.test/2.md"_qs), true);
    EXPECT_EQ(window.currentTab(), first);
    registry.openInNewTab(first, address(u"http://a.test/3.md"_qs), false);
    EXPECT_EQ(window.currentTab()->url(), address(u"http://a.test/3.md"_qs));
    // The tab opened later stands after the earlier one from the same host, not directly after the
    // host.
    EXPECT_EQ(addressesOf(window), (Addresses{"http://a.test/1.md", "http://a.test/2.md", "http://a.test/3.md"}));

    registry.openInNewWindow(address(u"http://b.test/1.md"_qs));
    EXPECT_EQ(registry.windows().size(), 2);
    // The page opened in a new window must not add a tab to this one.
    EXPECT_EQ(window.count(), 3);
    test::waitUntil([&] { return !first->model().isLoadPending(); });
}

TEST(BrowserWindows, AClosedTabReopensWhereItStood)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    BrowserTab* home = registry.openBrowser(TabRequest{});
    BrowserWindow& window = *home->browserWindow();
    registry.openInNewTab(home, address(u"http://a.test/1.md"_qs), true);
    registry.openInNewTab(home, address(u"http://b.test/1.md"_qs), true);
    // The tabs are start page, a.test and b.test, so index 1 is a.test. The start page stays
    // current, as both others were opened behind it.
    window.closeTab(window.tabAt(1));
    EXPECT_EQ(registry.closedTabs().addresses(), std::deque<URL>{address(u"http://a.test/1.md"_qs)});
    registry.reopenClosedTab(window.currentTab());
    // The tab returns to index 1, between the two that stayed, and comes to the front. Placing it
    // at the end would give another order.
    EXPECT_EQ(addressesOf(window), (Addresses{"http://home.test/start.md", "http://a.test/1.md", "http://b.test/1.md"}));
    EXPECT_EQ(window.currentTab()->url(), address(u"http://a.test/1.md"_qs));
    EXPECT_TRUE(registry.closedTabs().addresses().empty());

    // A tab closed in another window comes back in the host's, after the host.
    registry.openInNewWindow(address(u"http://a.test/2.md"_qs));
    // The window opened last stands first in the list. The check below stops the test if that is
    // not so, since closing tabs in the wrong window would spoil the rest.
    BrowserWindow& other = *registry.windows().front();
    ASSERT_NE(&other, &window);
    // The second tab keeps this window open when its first one is closed.
    registry.openInNewTab(other.currentTab(), address(u"http://a.test/3.md"_qs), true);
    other.closeTab(other.tabAt(0));
    window.setCurrentTab(home);
    registry.reopenClosedTab(home);
    // The closed 2.md stood at index 0 of the other window, but that place means nothing here. It
    // goes directly after the host, to index 1, and pushes 1.md on to index 2.
    EXPECT_EQ(addressesOf(window), (Addresses{"http://home.test/start.md", "http://a.test/2.md", "http://a.test/1.md",
                                       "http://b.test/1.md"}));
    EXPECT_EQ(addressesOf(other), (Addresses{"http://a.test/3.md"}));
    for (BrowserTab* tab : registry.tabs())
        test::waitForLoad(tab->model());
}

TEST(BrowserWindows, CtrlAndADigitChooseATabOfTheWindow)
{
    Sites sites;
    SingleInstance instance{QString()};
    BrowserApplication application(std::nullopt, instance, sites.services());
    WindowRegistry& registry = application.registry();
    BrowserTab* first = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/1.md"_qs)});
    BrowserWindow& window = *first->browserWindow();
    for (const char* page : {"http://a.test/2.md", "http://a.test/3.md"})
        registry.openInNewTab(first, address(QString::fromUtf8(page)), true);

    // The cases build on each other, as the selected tab carries over. Ctrl+9 goes to the last of
    // three tabs and Ctrl+2 to index 1. The next four must change nothing, and the closing Ctrl+1
    // shows that the digit works once the extra modifier is gone.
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
        // The key goes to the address field of the tab that is current in this round, so the
        // shortcut must work from inside a text field too.
        QTest::keyClick(window.currentTab()->addressBar()->field(), key, modifiers);
        EXPECT_EQ(window.indexOf(window.currentTab()), selected) << key << " " << modifiers;
    }

    // Ctrl and "°" set the zoom back, with Shift held as well.
    sites.rig.settings->setValue(u"textZoom"_qs, 1.5);
    QTest::keyClick(window.currentTab()->addressBar()->field(), Qt::Key_degree, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sites.rig.settings->value(u"textZoom"_qs).toDouble(), 1.0);
    for (BrowserTab* tab : registry.tabs())
        test::waitForLoad(tab->model());
}

// The "loaded in" text of the tab's status line, once it shows one.
QString loadedInText(const BrowserTab& tab)
{
    for (const QLabel* label : tab.statusBar()->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(u"loaded in"))
            return label->text();
    return {};
}

TEST(BrowserWindows, ATabLoadedBehindAnotherCountsOnlyItsLoad)
{
    Sites sites;
    // Time moves only when the test says so: a load takes none of it.
    WindowRegistry registry(std::nullopt, sites.rig.services());
    BrowserTab* first = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/1.md"_qs)});
    BrowserWindow& window = *first->browserWindow();
    // The window is on screen and its first page loaded before the second tab is opened, so that
    // tab really loads out of sight.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitForLoad(first->model()));
    registry.openInNewTab(first, address(u"http://b.test/1.md"_qs), true);
    BrowserTab* behind = window.tabAt(1);
    ASSERT_EQ(window.currentTab(), first);
    ASSERT_TRUE(test::waitForLoad(behind->model()));
    // The load time must be fixed before the clock is moved below, or the five seconds could be
    // counted as part of the load.
    ASSERT_TRUE(test::waitUntil([&] { return behind->model().loadTime().has_value(); }));

    // The reader chooses the tab long after.
    sites.rig.clock.advance(std::chrono::seconds(5));
    // Selects the tab through the tab bar, and with that its status line becomes visible and can
    // be read.
    window.tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(test::waitUntil([&] { return !loadedInText(*behind).isEmpty(); }));
    // The load itself took no time on this clock; the five seconds behind do not count.
    EXPECT_EQ(loadedInText(*behind), u"loaded in "_qs + QLocale().toString(0.0, 'f', 2) + u" ms"_qs);
}

TEST(BrowserWindows, SavedWindowsComeBackWithTheirPagesAndLists)
{
    Sites sites;
    const SessionFile file(sites.rig.folder.file(u"session.json"_qs));
    Session saved;
    {
        WindowRegistry registry(file, sites.services());
        BrowserTab* first = registry.openBrowser(std::nullopt);
        // The first address takes the tab of the start page, the second gets its own, so this
        // window has two tabs.
        registry.openIncoming({u"http://a.test/1.md"_qs, u"http://b.test/2.md"_qs});
        registry.openInNewWindow(address(u"http://b.test/3.md"_qs));
        ASSERT_TRUE(test::waitForLoad(first->model()));
        // After this the back list holds the start page and 1.md. Going back one step returns to
        // 1.md, which leaves the start page behind it and x.md ahead.
        first->open(address(u"http://a.test/x.md"_qs));
        ASSERT_TRUE(test::waitUntil([&] { return first->url() == address(u"http://a.test/x.md"_qs); }));
        ASSERT_TRUE(test::waitForLoad(first->model()));
        first->model().goBack(1);
        ASSERT_TRUE(test::waitForLoad(first->model()));
        EXPECT_EQ(first->model().forwardStack().size(), 1);
        saved = registry.session();
        // The session is written before the registry goes at the end of the block. The restored
        // registry then has only the file to read from, while the copy in memory serves for
        // comparison.
        registry.saveSession();
    }
    ASSERT_EQ(saved.windows.size(), 2u);
    // Index 1 is the window opened first, as the newest stands at the front.
    ASSERT_EQ(saved.windows[1].tabs.size(), 2u);

    WindowRegistry restored(file, sites.services());
    restored.restoreSaved();
    ASSERT_EQ(restored.windows().size(), 2);
    const BrowserWindow& window = *restored.windows()[1];
    EXPECT_TRUE(waitForAddresses(window, {"http://a.test/1.md", "http://b.test/2.md"}));
    const BrowserModel& model = window.tabAt(0)->model();
    // The sizes are checked with ASSERT because the lines after them read the first entry.
    ASSERT_EQ(model.backStack().size(), 1);
    EXPECT_EQ(model.backStack()[0].url, address(QString::fromUtf16(Sites::homePage)));
    ASSERT_EQ(model.forwardStack().size(), 1);
    EXPECT_EQ(model.forwardStack()[0].url, address(u"http://a.test/x.md"_qs));
    // The restored tab loads 1.md and not x.md, so this title must have come from the session
    // file.
    EXPECT_EQ(model.forwardStack()[0].title, u"Page x.md"_qs);
    // The restored tabs reach the saved state only as their pages load. The result of the wait is
    // not needed, since the comparison below fails with both sessions printed.
    test::waitUntil([&] { return restored.session() == saved; });
    EXPECT_EQ(restored.session(), saved);
    for (BrowserTab* tab : restored.tabs())
        test::waitForLoad(tab->model());
}

// The question that a tab with unpublished changes asks, answered with `button`.
void answerLeaveQuestion(const BrowserWindow& window, const QString& button)
{
    QMessageBox* question = nullptr;
    // The question appears without blocking the caller, so it is looked for until it shows. Boxes
    // that are no longer visible are ignored, as one answered earlier may still be a child of the
    // window.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            if (box->isVisible())
                question = box;
        return question != nullptr;
    }));
    EXPECT_EQ(question->text(), u"Your changes will be lost if you don't publish them."_qs);
    for (QAbstractButton* choice : question->buttons())
        if (choice->text() == button) {
            // The function returns straight after the click, so no button is touched once the box
            // has been answered.
            choice->click();
            return;
        }
    ADD_FAILURE() << "no button " << button.toStdString();
}

TEST(BrowserWindows, AWindowWithUnpublishedChangesAsksBeforeItCloses)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/1.md"_qs)});
    // A QPointer becomes null when its object is deleted, so the checks below can tell a window
    // that is gone from one that is merely hidden.
    QPointer<BrowserWindow> window = tab->browserWindow();
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    // The editor's text differs from the text it started from, and that is what counts as
    // unpublished changes.
    tab->model().setEditor(test::testEditor(tab->url(), u"# Page 1.md"_qs, u"# Page 1.md, changed"_qs));
    ASSERT_TRUE(tab->hasUnpublishedChanges());

    // The answer is false at once, while the question is still open, so a caller must not take it
    // as the user's choice.
    EXPECT_FALSE(registry.confirmQuit());
    answerLeaveQuestion(*window, QMessageBox::tr("Cancel"));
    // Lets the event loop run, so that a close wrongly started by Cancel would show before the
    // window is checked.
    QTest::qWait(50);
    ASSERT_TRUE(window);

    window->close();
    // The first close is refused and the window stays up behind its question. Only the answer
    // decides whether it goes.
    EXPECT_TRUE(window->isVisible());
    answerLeaveQuestion(*window, QMessageBox::tr("Cancel"));
    QTest::qWait(50);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());

    window->close();
    answerLeaveQuestion(*window, u"Don't Publish"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
    // Deletion put off with deleteLater() waits for an event. Sending it here makes the window go
    // now, so that the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    // Closing a window remembers its tab just as closing the tab would.
    EXPECT_EQ(registry.closedTabs().addresses(), std::deque<URL>{address(u"http://a.test/1.md"_qs)});
}

TEST(BrowserWindows, ADroppedWebAddressOrFileOpensInTheTab)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/1.md"_qs)});
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    // The data lives only for the length of the call, so openDropped has to take the address out
    // of it before it returns.
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        return tab->openDropped(data);
    };
    // A drop without an address the tab can open is reported as not taken. In the next one the
    // same mailto is passed over and the address after it is used.
    EXPECT_FALSE(drop({QUrl(u"mailto:me@a.test"_qs)}));
    EXPECT_TRUE(drop({QUrl(u"mailto:me@a.test"_qs), QUrl(u"http://b.test/2.md"_qs)}));
    EXPECT_TRUE(test::waitUntil([&] { return tab->url() == address(u"http://b.test/2.md"_qs); }));
    test::waitForLoad(tab->model());
}

TEST(BrowserWindows, LinksOpenInNewTabsOrWindowsByTheirTarget)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/1.md"_qs)});
    BrowserWindow& window = *tab->browserWindow();
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    // Links are opened through the host that the page's own text view holds, not by calling the
    // registry.
    PageViewHost& actions = *tab->pageView()->textView().host();

    // True opens the link behind, so the current tab stays; false brings the new tab to the front.
    actions.openLink(address(u"http://a.test/2.md"_qs), LinkTarget::newTab(true));
    EXPECT_EQ(window.currentTab(), tab);
    actions.openLink(address(u"http://a.test/3.md"_qs), LinkTarget::newTab(false));
    EXPECT_EQ(window.currentTab()->url(), address(u"http://a.test/3.md"_qs));
    EXPECT_EQ(addressesOf(window), (Addresses{"http://a.test/1.md", "http://a.test/2.md", "http://a.test/3.md"}));
    // The mailto link must open no tab and the next link goes to a window of its own, so the count
    // below stays at three.
    actions.openLink(address(u"mailto:me@a.test"_qs), LinkTarget::newTab(false));
    actions.openLink(address(u"http://b.test/1.md"_qs), LinkTarget::newWindow());
    EXPECT_EQ(window.count(), 3);
    EXPECT_EQ(registry.windows().size(), 2);

    // A web page never opens the user's files, in no tab, whatever the
    // letter case of the scheme.
    for (const QString& link : {u"file:///etc/hostname"_qs, u"FILE:///etc/hostname"_qs}) {
        // Clears the alert of the round before, so that each spelling of the scheme has to raise
        // its own.
        tab->model().setAlert(std::nullopt);
        actions.openLink(address(link), LinkTarget::newTab(false));
        EXPECT_EQ(window.count(), 3) << link.toStdString();
        EXPECT_TRUE(tab->model().alert()) << link.toStdString();
    }
    for (BrowserTab* each : registry.tabs())
        test::waitForLoad(each->model());
}

// Opens `page` in `tab` and waits until it has loaded.
bool openAndLoad(BrowserTab& tab, const char* page)
{
    tab.open(address(QString::fromUtf8(page)));
    return test::waitUntil([&] { return tab.url() == address(QString::fromUtf8(page)); })
        && test::waitForLoad(tab.model());
}

TEST(BrowserWindows, KeysAndTheToolbarReachTheCurrentTabOnly)
{
    Sites sites;
    WindowRegistry registry(std::nullopt, sites.services());
    BrowserTab* first = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/1.md"_qs)});
    BrowserWindow& window = *first->browserWindow();
    ASSERT_TRUE(test::waitForLoad(first->model()));
    // The first tab now has a page to go back to. It stays at 2.md for the whole test, so a key
    // that reached the wrong tab would show there.
    ASSERT_TRUE(openAndLoad(*first, "http://a.test/2.md"));
    registry.openInNewTab(first, address(u"http://b.test/1.md"_qs), false);
    BrowserTab* second = window.currentTab();
    ASSERT_NE(second, first);
    ASSERT_TRUE(test::waitForLoad(second->model()));
    ASSERT_TRUE(openAndLoad(*second, "http://b.test/2.md"));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Moves the focus out of the address field, so that the keys below start from the page.
    second->focusPage();

    // Each tab's buttons follow its own lists.
    EXPECT_TRUE(test::waitUntil([&] {
        // The second tab has visited two pages and stands on the last, so it can go back but not
        // forward.
        return second->toolbar()->backButton()->isEnabled() && !second->toolbar()->forwardButton()->isEnabled();
    }));

    // Alt+Left and Alt+Right, and Ctrl+[ and Ctrl+] as other Linux browsers take them.
    const std::pair<QKeyCombination, QKeyCombination> backAndForward[] = {
        {Qt::AltModifier | Qt::Key_Left, Qt::AltModifier | Qt::Key_Right},
        {Qt::ControlModifier | Qt::Key_BracketLeft, Qt::ControlModifier | Qt::Key_BracketRight},
    };
    // A round goes back to 1.md and forward to 2.md again, so the next pair of keys starts from
    // the same place.
    for (const auto& [back, forward] : backAndForward) {
        SCOPED_TRACE(QKeySequence(back).toString().toStdString());
        QTest::keyClick(&window, back.key(), back.keyboardModifiers());
        ASSERT_TRUE(test::waitUntil([&] { return second->url() == address(u"http://b.test/1.md"_qs); }));
        EXPECT_TRUE(test::waitForLoad(second->model()));
        EXPECT_EQ(first->url(), address(u"http://a.test/2.md"_qs));
        // The buttons follow the lists a little later than the address, hence a wait of their own.
        // Now the tab can go forward but not back.
        EXPECT_TRUE(test::waitUntil([&] {
            return !second->toolbar()->backButton()->isEnabled() && second->toolbar()->forwardButton()->isEnabled();
        }));
        // The first tab has gone nowhere, so its back button must still be enabled.
        EXPECT_TRUE(first->toolbar()->backButton()->isEnabled());

        QTest::keyClick(&window, forward.key(), forward.keyboardModifiers());
        ASSERT_TRUE(test::waitUntil([&] { return second->url() == address(u"http://b.test/2.md"_qs); }));
        EXPECT_TRUE(test::waitForLoad(second->model()));
        EXPECT_EQ(first->url(), address(u"http://a.test/2.md"_qs));
    }

    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return second->addressBar()->field()->hasFocus(); }));
    second->focusPage();

    // The zoom keys step the shared zoom and set it back.
    const std::pair<QKeyCombination, double> zoomCases[] = {
        {Qt::ControlModifier | Qt::Key_Equal, 1.1},
        {Qt::ControlModifier | Qt::Key_Plus, 1.21},
        {Qt::ControlModifier | Qt::Key_Minus, 1.1},
        {Qt::ControlModifier | Qt::Key_0, 1.0},
    };
    for (const auto& [keys, zoom] : zoomCases) {
        QTest::keyClick(&window, keys.key(), keys.keyboardModifiers());
        // The product 1.1 × 1.1 is not exactly 1.21 in floating point, so the comparison has to
        // allow for rounding.
        EXPECT_DOUBLE_EQ(sites.rig.settings->value(u"textZoom"_qs).toDouble(1.0), zoom) << keys.key();
    }

    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(window.count(), 3);
    for (BrowserTab* tab : registry.tabs())
        test::waitForLoad(tab->model());
    window.setCurrentTab(second);
    window.grab().save(u"/tmp/verrin-window-commands.png"_qs);
}

TEST(BrowserApplication, ALaterStartsAddressesArriveInTheRunningProgram)
{
    Sites sites;
    // The socket lies in the folder of this test, so a program already running on the machine is
    // not reached.
    SingleInstance instance(sites.rig.folder.file(u"verrin.socket"_qs));
    ASSERT_TRUE(instance.listen());
    BrowserApplication application(std::nullopt, instance, sites.services());
    application.start({});
    WindowRegistry& registry = application.registry();
    ASSERT_EQ(registry.windows().size(), 1);
    const BrowserWindow& window = *registry.windows().front();
    // A blank start page is what lets the first handed address take this tab instead of opening
    // another.
    EXPECT_TRUE(window.currentTab()->isBlankHome());

    // A second SingleInstance on the same path plays the later start, and its addresses arrive
    // through the event loop. The first replaces the start page and the second opens beside it as
    // https, so two tabs are expected.
    ASSERT_TRUE(SingleInstance(sites.rig.folder.file(u"verrin.socket"_qs))
                    .handOver({u"http://a.test/1.md"_qs, u"verrin://a.test/x.md"_qs}));
    EXPECT_TRUE(waitForAddresses(window, {"http://a.test/1.md", "https://a.test/x.md"}));
    for (BrowserTab* tab : registry.tabs())
        test::waitForLoad(tab->model());
}

// The first window of a start shows the start page unless the program was
// started with an address: that page then takes the window's tab without
// the start page being fetched first, and Back leads to the start page.
TEST(BrowserApplication, TheStartPageWaitsForTheAddressesOfTheStart)
{
    struct Case {
        const char* name;
        bool withFile;
    };
    for (const Case& start : {Case{"nothing handed", false}, Case{"a file handed", true}}) {
        SCOPED_TRACE(start.name);
        Sites sites;
        const URL home = *URL::parse(QString::fromUtf16(Sites::homePage));
        // The file is really written, because the tab is going to load it from disk.
        const QString file = sites.rig.folder.write(u"notes.md"_qs, "# Notes\n\nWritten here.\n");
        const URL fileAddress = *urlFromQUrl(QUrl::fromLocalFile(file));
        SingleInstance instance(sites.rig.folder.file(u"verrin.socket"_qs));
        BrowserApplication application(std::nullopt, instance, sites.services());
        application.start(start.withFile ? QStringList{fileAddress.toString()} : QStringList{});
        ASSERT_EQ(application.registry().tabs().size(), 1);
        BrowserTab& tab = *application.registry().tabs().front();
        BrowserModel& model = tab.model();
        // Both conditions are needed: before the first load begins nothing is pending either, but
        // there is no page yet.
        ASSERT_TRUE(test::waitUntil([&] { return model.page().has_value() && !model.isLoadPending(); }));
        if (!start.withFile) {
            EXPECT_EQ(model.url(), home);
            EXPECT_EQ(model.document().title(), u"Start"_qs);
            // With nothing handed over the start page is the whole result; the checks below belong
            // to the start with a file.
            continue;
        }
        EXPECT_EQ(model.url(), fileAddress);
        EXPECT_EQ(model.navigations(), 1) << "the start page was not started";
        // The home site has seen no request, so the start page was not fetched even though it
        // stands in the back list.
        EXPECT_TRUE(sites.rig.home.requests().isEmpty());
        ASSERT_EQ(model.backStack().size(), 1);
        EXPECT_EQ(model.backStack().front().url, home);
        // Only now is the start page fetched, which shows that its entry in the back list can be
        // opened although the page had not been loaded before.
        model.goBack(1);
        ASSERT_TRUE(test::waitUntil([&] { return model.document().title() == u"Start"_qs; }));
        EXPECT_EQ(model.url(), home);
    }
}

}  // namespace
}  // namespace verrin
