// The path bar and the sequence and trail controls: what they show for a
// window's model, their forms when narrow, the site's contents in the
// sequence control's popup, and a window on a loopback site whose contents
// Alt+PgDown walks. Grabs of the bar and of the contents are saved to the
// test's working folder ("PathBar.png", "ContentsList.png",
// "ContentsCalendar.png") for a person to look at.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/site/PathBar.h"
#include "Verrin/app/site/SequenceControls.h"
#include "Verrin/app/site/TOCBrowser.h"
#include "Verrin/app/site/TOCCalendarView.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/AddressFieldText.h"
#include "Verrin/browser/BrowserModel.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/browser/SettingsOnlyServices.h"
#include "tests/support/AsyncTest.h"

#include <QAbstractButton>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;
using Model = BrowserModel;

// Checks the plain functions behind the bar, which need neither a window nor a model: the name of
// a page in the path, the icon at its root, the ways the path may fold, and the text of the
// title's link.
TEST(PathBarContent, LabelsSymbolsAndForms)
{
    const URL home = *urlFromQUrl(QUrl::fromLocalFile(QDir::homePath() + u"/"_qs));
    // The label of a web page is its host in lower case, with a port kept when the address names
    // one and an xn-- name decoded. The label of a file address is its last folder, so /usr/share/
    // gives "share", with two exceptions: the home folder is "~" and the root stays "/".
    const std::pair<URL, QString> labels[] = {
        {address(u"https://Example.ORG/a/b.md"_qs), u"example.org"_qs},
        {address(u"http://example.org:8080/"_qs), u"example.org:8080"_qs},
        {address(u"https://xn--bcher-kva.example/"_qs), u"b\u00FCcher.example"_qs},
        {home, u"~"_qs},
        {address(u"file:///"_qs), u"/"_qs},
        {address(u"file:///usr/share/"_qs), u"share"_qs},
    };
    for (const auto& [page, label] : labels)
        EXPECT_EQ(pathLabel(page), label) << page.toString().toStdString();

    // Web pages get the globe. File pages are judged by the pages that enclose them, so a page
    // below the home folder gets the home icon and one under /srv gets the drive.
    EXPECT_EQ(rootIcon(address(u"https://h.test/a.md"_qs), {}), Icon::globe);
    const URL notes = *urlFromQUrl(QUrl::fromLocalFile(QDir::homePath() + u"/notes/a.md"_qs));
    EXPECT_EQ(rootIcon(notes, enclosingPages(notes)), Icon::home);
    EXPECT_EQ(rootIcon(address(u"file:///srv/a.md"_qs), enclosingPages(address(u"file:///srv/a.md"_qs))), Icon::drive);

    using Form = std::optional<std::pair<int, int>>;
    // The forms run from widest to narrowest. The first folds nothing; the others give the range
    // of items to fold, with its end left out. Of 5 items, (1, 4) folds items 1 to 3 and keeps the
    // first and the last, while (1, 5) keeps the first alone. A single item has nothing to fold,
    // and with 2 the two narrow forms would be the same, so there is one.
    EXPECT_EQ(pathForms(1), std::vector<Form>{std::nullopt});
    EXPECT_EQ(pathForms(2), (std::vector<Form>{std::nullopt, std::pair(1, 2)}));
    EXPECT_EQ(pathForms(5), (std::vector<Form>{std::nullopt, std::pair(1, 4), std::pair(1, 5)}));
    EXPECT_EQ(titleLinkText(address(u"https://www.example.org/x"_qs)), u"Open Link to www.example.org"_qs);
}

// Gives each test a model that defers its work, with settings kept in a temporary folder. Tests
// hold the model in a local declared before the PathBar built on it, so that the bar is destroyed
// first.
class PathBarTest : public testing::Test {
protected:
    std::unique_ptr<Model> model(const char* first)
    {
        return std::make_unique<Model>(address(QString::fromUtf8(first)), Model::Defer::everything,
            test::settingsOnlyServices(settings));
    }

    test::TempFolder folder;
    // Must stay below the folder: members are initialised in the order they are declared, and the
    // path of the settings file is taken from the folder.
    Settings settings{folder.file(u"settings.json"_qs)};
};

TEST_F(PathBarTest, WhenTheBarShows)
{
    struct Case {
        const char* address;
        bool shown;
    };
    // Of these addresses only the https page and the file show the bar; the about: pages and the
    // ftp address do not.
    for (const Case& test : {Case{"about:home", false}, Case{"about:blank", false},
             Case{"https://h.test/a.md", true}, Case{"file:///srv/a.md", true}, Case{"ftp://h.test/a", false}}) {
        SCOPED_TRACE(test.address);
        const auto window = model(test.address);
        EXPECT_EQ(pathBarContent(*window).shown, test.shown);
    }
    const auto editing = model("https://h.test/a.md");
    // The address is the one that shows the bar in the table above, so it is the editor alone that
    // hides it here.
    editing->setEditor(test::testEditor());
    EXPECT_FALSE(pathBarContent(*editing).shown);

    // Nothing encloses the root of a site. The bar is still shown, but it builds no row for
    // enclosing pages and returns null for it.
    const auto root = model("https://h.test/");
    EXPECT_TRUE(pathBarContent(*root).enclosing.isEmpty());
    PathBar bar(*root);
    EXPECT_FALSE(bar.enclosingRow());
}

TEST_F(PathBarTest, EnclosingPagesFoldWhenNarrow)
{
    // Six folders above the file, from "/".
    const auto window = model("file:///srv/books/novels/classic/english/page.md");
    PathBar bar(*window);
    ASSERT_EQ(bar.content().enclosing.size(), 6);
    // Reads the texts of the buttons now in the row. The row is asked for at each call, so the
    // answer holds after a resize even if the bar has built it anew. The order is that of the
    // row's children, which the expectations below take to be left to right.
    const auto shown = [&] {
        QStringList items;
        for (QObject* child : bar.enclosingRow()->children()) {
            if (auto* button = qobject_cast<QAbstractButton*>(child))
                items.append(button->text());
        }
        return items;
    };
    bar.resize(1000, PathBar::barHeight);
    // Qt holds back the resize event of a hidden widget until it is shown. From here on, each
    // resize reaches the bar at once, so the row can be read directly after it.
    bar.show();
    EXPECT_EQ(shown(), (QStringList{u"/"_qs, u"srv"_qs, u"books"_qs, u"novels"_qs, u"classic"_qs, u"english"_qs}));
    // The second form for six items, (1, 5): items 1 to 4, from "srv" to "classic", give way to
    // the ellipsis, and the nearest folder stays.
    bar.resize(280, PathBar::barHeight);
    EXPECT_EQ(shown(), (QStringList{u"/"_qs, u"\u2026"_qs, u"english"_qs}));
    // The narrowest form, (1, 6): "english" is folded as well, and only the root is left beside
    // the ellipsis.
    bar.resize(120, PathBar::barHeight);
    EXPECT_EQ(shown(), (QStringList{u"/"_qs, u"\u2026"_qs}));
    auto* fold = bar.enclosingRow()->findChild<QToolButton*>();
    ASSERT_TRUE(fold && fold->menu());
    // Items 1 to 5 of the path, "srv" to "english", have moved into the menu of the ellipsis
    // button.
    EXPECT_EQ(fold->menu()->actions().size(), 5);
    EXPECT_EQ(fold->accessibleName(), u"Enclosing Pages"_qs);
}

TEST_F(PathBarTest, TrailControlAtItsEnds)
{
    const auto window = model("https://h.test/one.md");
    const QList<URL> three{address(u"https://h.test/one.md"_qs), address(u"https://h.test/two.md"_qs),
        address(u"https://h.test/three.md"_qs)};
    struct Case {
        QList<URL> links;
        int index;
        bool back;
        bool forward;
        const char* counter;
    };
    // The first link, the last link, and a trail of one link, which is at both ends at once and so
    // has neither button enabled. The counter starts at one: index 2 of three links reads "3 / 3".
    for (const Case& test : {Case{three, 0, false, true, "1 / 3"}, Case{three, 2, true, false, "3 / 3"},
             Case{three.mid(0, 1), 0, false, false, "1 / 1"}}) {
        SCOPED_TRACE(test.counter);
        const Trail trail{address(u"https://h.test/"_qs), u"Essays"_qs, test.links, std::nullopt, test.index};
        window->setTrail(trail);
        // A new bar for each case, made after the trail is set, so its control is the trail's from
        // the start.
        PathBar bar(*window);
        auto* control = qobject_cast<TrailControl*>(bar.control());
        ASSERT_TRUE(control);
        EXPECT_EQ(control->backButton()->isEnabled(), test.back);
        EXPECT_EQ(control->forwardButton()->isEnabled(), test.forward);
        EXPECT_EQ(control->counter()->text(), QString::fromUtf8(test.counter));
        EXPECT_EQ(control->backButton()->toolTip(), u"Previous link of \u201CEssays\u201D (Alt+PgUp)"_qs);
        QMenu* menu = control->listButton()->menu();
        ASSERT_TRUE(menu);
        QStringList checked;
        for (QAction* action : menu->actions())
            if (action->isChecked())
                checked.append(action->text());
        // Exactly one action is checked, that of the current link. Its text is the link's path
        // without the leading slash: index 2 gives "three.md".
        EXPECT_EQ(checked, QStringList{test.links[test.index].path.mid(1)});
    }
}

TEST(PathBarCalendar, AMonthOfADatedCollection)
{
    using Entry = TOCCollection::Entry;
    // An entry with no day is the page of its month, as "April" is here; the others are pages of
    // single days. March and May have a day page each and no month page.
    const std::vector<Entry> entries{
        {address(u"https://h.test/blog/march.md"_qs), u"March"_qs, 2024, 3, 12},
        {address(u"https://h.test/blog/2024/04/"_qs), u"April"_qs, 2024, 4, std::nullopt},
        {address(u"https://h.test/blog/april-3.md"_qs), u"Third"_qs, 2024, 4, 3},
        {address(u"https://h.test/blog/april-17.md"_qs), u"Seventeenth"_qs, 2024, 4, 17},
        {address(u"https://h.test/blog/may.md"_qs), u"May"_qs, 2024, 5, 9},
    };
    // The place is entry 3 counted from zero, the page of 17 April, which is why the calendar
    // opens on April 2024.
    const TOCPlace place{std::make_shared<const TOCCollection>(u"Blog"_qs, entries, u"https://h.test/blog/"_qs), 3,
        std::nullopt};
    // A collection of dated entries is shown as a calendar, and then there is no list.
    TOCBrowser browser(place, std::nullopt);
    ASSERT_TRUE(browser.calendar());
    EXPECT_FALSE(browser.list());
    browser.show();
    TOCCalendarView& calendar = *browser.calendar();
    EXPECT_EQ(calendar.shown(), (TOCCalendar::Month{2024, 4}));
    // A month page makes the title a button to it.
    EXPECT_TRUE(qobject_cast<QToolButton*>(calendar.title()));
    ASSERT_TRUE(calendar.dayButton(17));
    EXPECT_TRUE(calendar.dayButton(3));
    // A day without a page has no button, so the call returns null. The month's own page gives no
    // button to a day either.
    EXPECT_FALSE(calendar.dayButton(4));
    EXPECT_TRUE(browser.grab().save(QDir::current().filePath(u"ContentsCalendar.png"_qs)));

    std::optional<URL> opened;
    QObject::connect(&browser, &TOCBrowser::open, [&](const URL& page) { opened = page; });
    QTest::mouseClick(calendar.dayButton(17), Qt::LeftButton);
    EXPECT_EQ(opened, address(u"https://h.test/blog/april-17.md"_qs));
    // May is the last month with an entry, so there is no further step forward from it.
    calendar.nextButton()->click();
    EXPECT_EQ(calendar.shown(), (TOCCalendar::Month{2024, 5}));
    EXPECT_FALSE(calendar.nextButton()->isEnabled());
    // A month with only day pages has a plain title.
    EXPECT_TRUE(qobject_cast<QLabel*>(calendar.title()));
    // Two steps back from May pass April and reach March, the first month with an entry, where the
    // back button is disabled.
    calendar.previousButton()->click();
    calendar.previousButton()->click();
    EXPECT_EQ(calendar.shown(), (TOCCalendar::Month{2024, 3}));
    EXPECT_FALSE(calendar.previousButton()->isEnabled());
}

constexpr char contents[] = R"(<?xml version="1.0"?>
<opml version="2.0"><head><title>The Handbook</title></head><body>
  <outline text="Getting Started" url="/start.md"/>
  <outline text="Reading Pages and Following Links Through a Long Site" url="/middle.md"/>
  <outline text="Where to Go From Here" url="/end.md"/>
</body></opml>
)";

// Builds the route that serves a body at a path. The type defaults to Markdown, so the contents
// files have to name theirs.
test::Route page(QByteArray path, QByteArray body, QByteArray type = "text/markdown; charset=utf-8")
{
    return test::route(std::move(path), test::textAnswer(std::move(body), std::move(type)));
}

TEST(PathBarWindow, AWindowWalksItsSitesContents)
{
    test::BrowserRig rig;
    test::RigSiteFiles siteFiles(rig);
    rig.secureA.setRoutes({
        page("/.well-known/toc.opml", contents, "text/x-opml"),
        page("/start.md", "---\nauthor: Ada Lovelace\ndate: 2024-04-10\n---\n# Getting Started\n\nWelcome."),
        page("/middle.md", "# Reading Pages\n\nOn."),
        page("/end.md", "# Where to Go\n\nThe end."),
    });
    BrowserServices services = rig.services();
    services.clock = &Clock::steady();
    WindowRegistry registry(std::nullopt, services);
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"https://a.test/start.md"_qs)});
    BrowserWindow& window = *tab->browserWindow();
    Model& model = tab->model();
    ASSERT_TRUE(test::waitForLoad(model));
    // A finished load does not yet mean that the site's contents are known, so the control that
    // depends on them is waited for separately.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<SequenceControl*>(tab->pathBar()->control()); }));
    PathBar& bar = *tab->pathBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.height(), PathBar::barHeight);
    // Only the site's root stands above /start.md. The author and the date further down come from
    // the front matter of the page.
    EXPECT_EQ(bar.content().enclosing, QList<URL>{address(u"https://a.test/"_qs)});
    EXPECT_EQ(bar.content().title, u"Getting Started"_qs);
    EXPECT_EQ(bar.content().author, u"Ada Lovelace"_qs);
    EXPECT_TRUE(bar.content().date);
    // The bar builds its control again when the model moves on.
    QPointer<SequenceControl> control = qobject_cast<SequenceControl*>(bar.control());
    EXPECT_EQ(control->width(), PathBar::controlWidth);
    // The page is the first of the three in the contents, so there is nowhere to go back to.
    EXPECT_FALSE(control->backButton()->isEnabled());
    EXPECT_TRUE(control->forwardButton()->isEnabled());
    EXPECT_EQ(control->forwardButton()->toolTip(), u"Next in \u201CThe Handbook\u201D (Alt+PgDown)"_qs);
    QTest::qWait(100);
    EXPECT_TRUE(bar.grab().save(QDir::current().filePath(u"PathBar.png"_qs)));

    // The name shows the site's contents, the page checked; choosing one
    // closes the popup and opens it.
    control->showContents();
    ASSERT_TRUE(control->contents());
    // These contents carry no dates, so the popup holds a list where a dated collection has a
    // calendar.
    QListWidget* list = control->contents()->list();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(control->contents()->width(), TOCBrowser::shownWidth);
    QTest::qWait(100);
    EXPECT_TRUE(control->contentsPopup()->grab().save(QDir::current().filePath(u"ContentsList.png"_qs)));
    // The row of /end.md, the third one. The rectangle is in the coordinates of the list's
    // viewport, which is why the mouse events are sent to the viewport and not to the list.
    const QRect last = list->visualItemRect(list->item(2));
    // A press and a release: a click at once would be taken for a double click.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, last.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, last.center());
    // Opening the page may replace the control along with its popup. The pointer is therefore
    // tested first: once the control is gone it is null and must not be followed.
    EXPECT_TRUE(test::waitUntil([&] { return !control || !control->contentsPopup(); }));
    ASSERT_TRUE(test::waitUntil([&] { return model.url() == address(u"https://a.test/end.md"_qs); }));
    ASSERT_TRUE(test::waitForLoad(model));

    // Alt+PgUp and Alt+PgDown walk the sequence.
    window.activateWindow();
    // The keys below are sent to the window as a whole, so it has to be active before they are
    // pressed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_PageUp, Qt::AltModifier);
    ASSERT_TRUE(test::waitUntil([&] { return model.url() == address(u"https://a.test/middle.md"_qs); }));
    ASSERT_TRUE(test::waitForLoad(model));
    // The page's place in the sequence may be known only after its load ends. The middle page has
    // one before it, so being able to go back shows that the place is set and that Alt+PgDown has
    // something to walk from.
    ASSERT_TRUE(test::waitUntil([&] { return model.canGoPreviousInTrail(); }));
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::AltModifier);
    ASSERT_TRUE(test::waitUntil([&] { return model.url() == address(u"https://a.test/end.md"_qs); }));
}

}  // namespace
}  // namespace verrin

namespace verrin {
namespace {

// A site whose contents include a blog's calendar of its own.
constexpr char contentsWithBlog[] = R"(<?xml version="1.0"?>
<opml version="2.0"><head><title>The Handbook</title></head><body>
  <outline text="Getting Started" url="/start.md"/>
  <outline type="include" text="The Blog" url="/blog/toc.opml"/>
  <outline text="Where to Go From Here" url="/end.md"/>
</body></opml>
)";

// The blog's own contents, nested by year, month and day. April 2024 has posts on the 10th and the
// 12th and none between them.
constexpr char blogCalendar[] = R"(<?xml version="1.0"?>
<opml version="2.0"><head><title>Blog</title></head><body>
  <outline type="calendarYear" name="2024">
    <outline type="calendarMonth" name="4">
      <outline type="calendarDay" name="10" text="Spring" url="/blog/2024/04/10.md"/>
      <outline type="calendarDay" name="12" text="Rain" url="/blog/2024/04/12.md"/>
    </outline>
  </outline>
</body></opml>
)";

// Starts on a post that the site's contents do not list themselves; it is reached only through the
// calendar file they include. The popup must then show the blog's month and not the list of the
// site.
TEST(PathBarWindow, AnIncludedBlogCalendarShowsItsMonthFromAPostOfIt)
{
    test::BrowserRig rig;
    test::RigSiteFiles siteFiles(rig);
    // The included calendar is a file of its own at /blog/toc.opml, so it needs a route beside
    // that of the site's contents.
    rig.secureA.setRoutes({
        page("/.well-known/toc.opml", contentsWithBlog, "text/x-opml"),
        page("/blog/toc.opml", blogCalendar, "text/x-opml"),
        page("/start.md", "# Getting Started\n\nWelcome."),
        page("/end.md", "# Where to Go\n\nThe end."),
        page("/blog/2024/04/10.md", "# Spring\n\nBuds."),
        page("/blog/2024/04/12.md", "# Rain\n\nWet."),
    });
    BrowserServices services = rig.services();
    services.clock = &Clock::steady();
    WindowRegistry registry(std::nullopt, services);
    BrowserTab* tab
        = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"https://a.test/blog/2024/04/10.md"_qs)});
    Model& model = tab->model();
    ASSERT_TRUE(test::waitForLoad(model));
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<SequenceControl*>(tab->pathBar()->control()); }));
    QPointer<SequenceControl> control = qobject_cast<SequenceControl*>(tab->pathBar()->control());
    // The post of the 10th is the first in the calendar but not the end of the sequence: the post
    // of the 12th comes after it.
    EXPECT_TRUE(control->forwardButton()->isEnabled());

    control->showContents();
    ASSERT_TRUE(control->contents());
    TOCCalendarView* calendar = control->contents()->calendar();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->shown(), (TOCCalendar::Month{2024, 4}));
    EXPECT_TRUE(calendar->dayButton(10));
    EXPECT_TRUE(calendar->dayButton(12));
    // The 11th lies between the two posts and has no page, so it has no button.
    EXPECT_FALSE(calendar->dayButton(11));
    // The settings files of the blog's folder and of the site, asked for
    // once the page had its place, come before the settings go.
    EXPECT_TRUE(test::waitUntil([&] { return siteFiles.settings.cachedFolderCount() >= 2; }));
}

}  // namespace
}  // namespace verrin
