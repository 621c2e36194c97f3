/*
 * Runs the address field's suggestions end to end, in real windows against loopback servers, after
 * a first test that checks the panel's rectangle by arithmetic alone. EarlierRun visits four pages
 * and leaves them in a history file; LaterRun opens that file in a second registry and completes
 * from it. Typed text goes through the field to the tab's AddressCompleter, whose results and
 * selected index the panel draws. An EarlierRun must outlive the LaterRun built on it, because the
 * later window uses the same rig, settings and file.
 */
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/toolbar/SuggestionPanel.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/StoredHistory.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// The panel is as wide as the tab up to 672, centred on the anchor, kept inside the tab, and 4
// below the anchor's bottom edge. For the bar near the right edge the centre is 1000 + 100 = 1100,
// so the left would be 1100 - 336 = 764; the tab leaves room only up to 1200 - 672 = 528. Without
// an anchor it is centred in the tab at the top, and a height of 0 becomes 1.
TEST(SuggestionPanel, ItsFrameUnderTheAddressBar)
{
    struct Case {
        const char* name;
        int tabWidth;
        std::optional<QRect> anchor;
        int height;
        QRect frame;
    };
    const std::vector<Case> cases{
        {"a narrow tab: flush with its left edge", 500, QRect(100, 4, 300, 30), 200, QRect(0, 38, 500, 200)},
        {"a wide tab: centred under the bar", 1200, QRect(300, 4, 600, 30), 200, QRect(264, 38, 672, 200)},
        {"a bar near the left edge", 1200, QRect(0, 4, 200, 30), 200, QRect(0, 38, 672, 200)},
        {"a bar near the right edge", 1200, QRect(1000, 4, 200, 30), 200, QRect(528, 38, 672, 200)},
        {"no bar: the top of the tab", 1000, std::nullopt, 200, QRect(164, 0, 672, 200)},
        {"not yet measured", 800, QRect(100, 4, 600, 30), 0, QRect(64, 38, 672, 1)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(suggestionPanelFrame(test.tabWidth, test.anchor, test.height), test.frame);
    }
}

// Loopback pages about kestrels, visited in an earlier run of the program
// whose history is in `history`.
struct EarlierRun {
    // Declared before `history`, whose initializer asks the rig's folder for the file path.
    // LaterRun uses the same rig, so its pages come from the same servers.
    test::BrowserRig rig;
    QString history = rig.folder.file(u"history.sqlite"_qs);

    EarlierRun()
    {
        QList<test::Route> routes;
        for (const char* name : {"kestrels", "hovering", "hunting"})
            routes.append({"GET", "/" + QByteArray(name) + ".md", std::nullopt,
                test::textAnswer("# Kestrel " + QByteArray(name) + "\n\nKestrels " + name + " over the fields.\n"), {}});
        // The no-store page is visited like the others but its text is not kept, which gives the
        // suggestions one row without a snippet.
        test::Answer unkept = test::textAnswer("# Kestrel notes\n\nKept nowhere.\n");
        unkept.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
        routes.append({"GET", "/notes.md", std::nullopt, unkept, {}});
        rig.plainA.setRoutes(routes);
        rig.home.setRoutes({{"GET", "/start.md", std::nullopt, test::textAnswer("# Start\n"), {}}});
        rig.settings->setValue(u"homePage"_qs, u"http://home.test/start.md"_qs);

        // These locals are destroyed in reverse order: the registry with its tab goes first, then
        // the visits, then the store. Each is pointed to or referred to by the one after it, so
        // moving a declaration would leave something using a dead object.
        HistoryStore store(history);
        StoredHistory visits(store, *rig.settings);
        BrowserServices services = withClock(rig.services());
        services.history = &visits;
        WindowRegistry registry(std::nullopt, services);
        BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/kestrels.md"_qs)});
        EXPECT_TRUE(test::waitUntil([&] { return tab->model().page().has_value(); }));
        // Each load is waited for before the next page is opened, so that one navigation does not
        // replace another that is still running.
        for (const char* page : {"hovering", "hunting", "notes"}) {
            tab->open(address(u"http://a.test/"_qs + QString::fromUtf8(page) + u".md"_qs));
            EXPECT_TRUE(test::waitForLoad(tab->model()));
        }
        EXPECT_TRUE(test::waitUntil([&] { return tab->model().page()->url.path == u"/notes.md"; }));
        // The visits are written before the store closes.
    }

    // Takes the services by value, so setting the clock leaves the caller's copy as it was.
    static BrowserServices withClock(BrowserServices services)
    {
        services.clock = &Clock::steady();
        return services;
    }
};

// A window of a later run, with the address field focused.
struct LaterRun {
    // Members are initialized in this order and destroyed in reverse: the store needs `earlier`,
    // the visits need the store, and the registry holds pointers to both through its services.
    // Keep the registry after them.
    EarlierRun& earlier;
    HistoryStore store{earlier.history};
    StoredHistory visits{store, *earlier.rig.settings};
    std::unique_ptr<WindowRegistry> registry;
    BrowserTab* tab = nullptr;

    explicit LaterRun(EarlierRun& run)
        : earlier(run)
    {
        BrowserServices services = EarlierRun::withClock(run.rig.services());
        services.history = &visits;
        // Lets the completer search the earlier run's store; `history` above only names where this
        // run's visits go.
        services.completion.history = &store;
        registry = std::make_unique<WindowRegistry>(std::nullopt, services);
        tab = registry->openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/hunting.md"_qs)});
        tab->browserWindow()->activateWindow();
        // Qt gives keyboard focus only to widgets of the active window, so the focus checks in the
        // tests depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(tab->browserWindow()));
        EXPECT_TRUE(test::waitUntil([&] { return tab->model().page().has_value(); }));
        tab->focusAddressField();
    }

    // This body runs before any member is destroyed, so a load started by a key or a click is
    // waited for while the registry, visits and store still exist.
    ~LaterRun() { test::waitForLoad(tab->model()); }

    QLineEdit* field() const { return tab->addressBar()->field(); }
    SuggestionPanel* panel() const { return tab->findChild<SuggestionPanel*>(); }
    AddressCompleter& completer() const { return tab->model().completer(); }

    // Types `text` and waits for the suggestions to come.
    bool type(const QString& text)
    {
        // Searching runs asynchronously after the keys. Waiting for the search to end as well as
        // for the panel keeps a test from reading results that belong to only part of the text.
        QTest::keyClicks(field(), text);
        return test::waitUntil([&] { return !completer().isSearching() && panel()->isVisible(); });
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(field(), key, modifiers);
    }

    // The paths in the order of the completer's results, so an index here is also a row of the
    // panel and a value of selectedIndex().
    std::vector<std::string> shown() const
    {
        std::vector<std::string> paths;
        for (const AddressCompleter::Suggestion& entry : completer().results())
            paths.push_back(entry.url.path.toStdString());
        return paths;
    }
};

// All four titles contain "kestrel", but only one has a word starting with "hov", so a suggestion
// must match both words and a single row is left. It is selected without an arrow key, and Return
// therefore opens it instead of submitting the typed words.
TEST(SuggestionPanel, PagesOfAnEarlierRunAreSuggestedAndChosenByKeys)
{
    EarlierRun earlier;
    LaterRun window(earlier);
    ASSERT_TRUE(window.type(u"kestrel hov"_qs));
    EXPECT_EQ(window.shown(), std::vector<std::string>{"/hovering.md"});
    EXPECT_EQ(window.completer().selectedIndex(), 0) << "every word is in the title";
    window.key(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return window.tab->url() == address(u"http://a.test/hovering.md"_qs); }));
    EXPECT_FALSE(window.panel()->isVisible());
}

TEST(SuggestionPanel, TheKeysMoveTheSelectionAndEscapeLeaves)
{
    EarlierRun earlier;
    LaterRun window(earlier);
    ASSERT_TRUE(window.type(u"kestrel"_qs));
    ASSERT_EQ(window.shown().size(), 4u);
    EXPECT_EQ(window.completer().selectedIndex(), 0);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<int> selection;
    };
    // The selection starts at 0 and each step continues from the last: 1, 2, 3, then none when
    // Down passes the last of the four rows, and back to 3 with Up. Tab and Backtab move like Down
    // and Up, and the keypad modifier does not stop an arrow key from working.
    const std::vector<Step> steps{
        {Qt::Key_Down, Qt::NoModifier, 1},
        {Qt::Key_Tab, Qt::NoModifier, 2},
        {Qt::Key_Down, Qt::KeypadModifier, 3},
        {Qt::Key_Down, Qt::NoModifier, std::nullopt},
        {Qt::Key_Up, Qt::NoModifier, 3},
        {Qt::Key_Backtab, Qt::ShiftModifier, 2},
    };
    for (const Step& step : steps) {
        window.key(step.key, step.modifiers);
        EXPECT_EQ(window.completer().selectedIndex(), step.selection) << step.key;
        EXPECT_EQ(QApplication::focusWidget(), window.field()) << "the keys stay in the field";
    }

    // While an input method composes, Escape is the input method's.
    QInputMethodEvent composing(u"ke"_qs, {});
    QApplication::sendEvent(window.field(), &composing);
    window.key(Qt::Key_Escape);
    EXPECT_TRUE(window.panel()->isVisible());
    // An event with neither preedit nor commit text ends the composition and inserts nothing, so
    // the next Escape is the panel's again.
    QInputMethodEvent committed;
    QApplication::sendEvent(window.field(), &committed);

    window.key(Qt::Key_Escape);
    EXPECT_FALSE(window.panel()->isVisible());
    EXPECT_TRUE(window.completer().results().isEmpty());
    // Leaving drops the typed "kestrel" and puts the shown page's address back, without
    // navigating.
    EXPECT_EQ(window.field()->text(), u"http://a.test/hunting.md"_qs);
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == &window.tab->pageView()->textView(); }));
    EXPECT_EQ(window.tab->url(), address(u"http://a.test/hunting.md"_qs));
}

TEST(SuggestionPanel, OnlyTheSelectedRowIsTintedAndSnippetsTakeALine)
{
    EarlierRun earlier;
    LaterRun window(earlier);
    ASSERT_TRUE(window.type(u"kestrel"_qs));
    SuggestionPanel& panel = *window.panel();
    // A point of each row's padding, where no text is drawn.
    const auto background = [&](int row) {
        const QRect frame = panel.rowRect(row);
        return panel.grab().toImage().pixelColor(frame.left() + 4, frame.center().y());
    };
    // Each row is compared with one that should be unselected: row 1 when row 0 is selected,
    // otherwise row 0. With row 2 selected, rows 0, 1 and 3 match row 0 and only row 2 differs. No
    // palette colour is assumed, but at least two rows are needed.
    const auto tinted = [&](int selected) {
        std::vector<bool> rows;
        for (int row = 0; row < int(window.shown().size()); ++row)
            rows.push_back(background(row) != background(selected == 0 ? 1 : 0));
        return rows;
    };
    EXPECT_EQ(tinted(0), (std::vector<bool>{true, false, false, false}));
    window.key(Qt::Key_Down);
    window.key(Qt::Key_Down);
    EXPECT_EQ(tinted(2), (std::vector<bool>{false, false, true, false}));

    const std::vector<std::string> shown = window.shown();
    // The order of the results is not fixed here, so the row is looked up. A missing page would
    // give the list's size, 4, and stop at the assertion before rowRect() gets a bad row.
    const auto notes = std::find(shown.begin(), shown.end(), "/notes.md") - shown.begin();
    ASSERT_LT(notes, 4);
    EXPECT_LT(panel.rowRect(int(notes)).height(), panel.rowRect(notes == 0 ? 1 : 0).height())
        << "a page kept without its text has no snippet line";
}

TEST(SuggestionPanel, AClickOpensTheEntryAndThePanelFollowsTheWindow)
{
    EarlierRun earlier;
    LaterRun window(earlier);
    ASSERT_TRUE(window.type(u"kestrel hun"_qs));
    SuggestionPanel& panel = *window.panel();
    const AddressBar& bar = *window.tab->addressBar();
    // Measures the bar anew on every call, since a resize moves it, and maps it into the tab's
    // coordinates, which suggestionPanelFrame() works in. The panel's own height is passed in, so
    // only its position and width are really tested.
    const auto underTheBar = [&] {
        const QRect barFrame(bar.mapTo(window.tab, QPoint(0, 0)), bar.size());
        return panel.geometry() == suggestionPanelFrame(window.tab->width(), barFrame, panel.height());
    };
    EXPECT_TRUE(underTheBar());
    window.tab->browserWindow()->resize(700, 600);
    EXPECT_TRUE(test::waitUntil([&] { return window.tab->width() <= 700; }));
    EXPECT_TRUE(underTheBar());
    // A tab 700 wide still gets a panel of the full 672; only a tab narrower than that makes the
    // panel shrink with it.
    EXPECT_EQ(panel.width(), std::min(window.tab->width(), SuggestionPanel::maxWidth));

    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.rowRect(0).center());
    EXPECT_TRUE(test::waitUntil([&] { return window.tab->url() == address(u"http://a.test/hunting.md"_qs); }));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(window.completer().results().isEmpty());
}

}  // namespace
}  // namespace verrin
