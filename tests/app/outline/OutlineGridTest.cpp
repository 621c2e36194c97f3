// The grid an OPML outline page is shown as: how items become runs of cards
// and sections, what a card shows, the column's width, cards and section
// titles that open, hover and offer new tabs through the page's host,
// anchors that bring a section to the top, and an outline page from a
// loopback site in a browser window, grabbed for looking at.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/outline/OutlineBlock.h"
#include "Verrin/app/outline/OutlineCardFace.h"
#include "Verrin/app/outline/OutlineCards.h"
#include "Verrin/app/outline/OutlineGrid.h"
#include "Verrin/app/outline/OutlineSidebar.h"
#include "Verrin/app/outline/ReadingAids.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageViewHost.h"

#include "tests/app/outline/OutlineClicks.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

OPML::Outline item(Attributes attributes, std::vector<OPML::Outline> children = {})
{
    OPML::Outline outline;
    for (const auto& [key, value] : attributes)
        outline.attributes.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    outline.children = std::move(children);
    return outline;
}

OPML::Outline link(const char* text, const char* url)
{
    return item({{"text", text}, {"url", url}});
}

OPML::Outline comment(const char* text)
{
    return item({{"text", text}, {"isComment", "true"}});
}

// Each block as its kind, number and the texts of its items: "cards 1: a b".
std::vector<std::string> blockNames(const std::vector<OPML::Outline>& items)
{
    std::vector<std::string> names;
    for (const OutlineBlock& block : OutlineBlock::of(items)) {
        std::string name = block.kind == OutlineBlock::Kind::cards ? "cards " : "section ";
        name += std::to_string(block.number) + ":";
        for (const OPML::Outline* each : block.items)
            name += " " + each->attributes.value(u"text"_qs).toStdString();
        names.push_back(name);
    }
    return names;
}

const URL listPage = *URL::parse(u"https://a.test/list.opml"_qs);

TEST(OutlineGridBlocks, RunsOfItemsWithoutChildrenBecomeCardsAndTheOthersSections)
{
    using Names = std::vector<std::string>;
    const OPML::Outline a = link("a", "/a"), b = link("b", "/b"), d = link("d", "/d");
    const OPML::Outline c = item({{"text", "C"}}, {link("c1", "/c1")});
    EXPECT_EQ(blockNames({a, b, c, d}), (Names{"cards 1: a b", "section 2: C", "cards 4: d"}));
    // Comments go with their children; the run goes on across them.
    EXPECT_EQ(blockNames({a, comment("x"), b, item({{"text", "X"}, {"isComment", "true"}}, {a}), c}),
        (Names{"cards 3: a b", "section 4: C"}));
    EXPECT_EQ(blockNames({comment("x"), comment("y")}), Names{});
    EXPECT_EQ(blockNames({c, c}), (Names{"section 0: C", "section 1: C"}));
    // A section whose children are all comments is a section still.
    EXPECT_EQ(blockNames({item({{"text", "C"}}, {comment("x")})}), (Names{"section 0: C"}));
}

TEST(OutlineGridBlocks, SectionTitlesShrinkWithDepthDownToTheThirdLevel)
{
    const std::vector<double> sizes{25, 20, 17, 15, 15, 15};
    for (int depth = 0; depth < int(sizes.size()); ++depth)
        EXPECT_EQ(OutlineBlock::titleSize(depth), sizes[size_t(depth)]) << depth;
}

TEST(OutlineCardFace, TakesTheIconAndTitleFromTheLabel)
{
    const struct {
        OPML::Outline item;
        std::optional<QString> emoji;
        QString title;
        bool hasURL;
    } cases[] = {
        {link("\U0001F680   Launch  <b>pad</b>", "https://b.test/"), u"\U0001F680"_qs, u"Launch pad"_qs, true},
        // Only an emoji: the title is the link.
        {link("\u2764\uFE0F", " https://b.test/love "), u"\u2764\uFE0F"_qs, u"https://b.test/love"_qs, true},
        {link("1 Thing", "/one"), std::nullopt, u"1 Thing"_qs, true},
        {link("\u00A9 Rights", "/rights"), std::nullopt, u"\u00A9 Rights"_qs, true},
        {link("", "/empty"), std::nullopt, u"/empty"_qs, true},
        {item({{"title", "Only a title"}}), std::nullopt, u"Only a title"_qs, false},
        // A blank "url" decides: the "htmlUrl" after it is not looked at.
        {item({{"text", "Blank"}, {"url", "  "}, {"htmlUrl", "https://b.test/"}}), std::nullopt, u"Blank"_qs, false},
        {item({{"text", "Bad"}, {"url", "http://[nope"}}), std::nullopt, u"Bad"_qs, false},
    };
    for (const auto& c : cases) {
        const OutlineCardFace face = OutlineCardFace::of(c.item, listPage);
        EXPECT_EQ(face.emoji, c.emoji) << qPrintable(c.title);
        EXPECT_EQ(face.title, c.title);
        EXPECT_EQ(face.url.has_value(), c.hasURL) << qPrintable(c.title);
    }
}

TEST(OutlineCardFace, TileLetterColourAndHostLine)
{
    const struct {
        const char* title;
        const char* letter;
    } letters[] = {{"The Verge", "V"}, {"Theory", "T"}, {"The ", "?"}, {"", "?"}, {"the x", "T"}, {"\u00E9t\u00E9", "\u00C9"}};
    for (const auto& c : letters)
        EXPECT_EQ(OutlineCardFace::tileLetterOf(QString::fromUtf8(c.title)), QString::fromUtf8(c.letter)) << c.title;

    const OutlineCardFace first = OutlineCardFace::of(link("Alpha", "https://b.test/one"), listPage);
    const OutlineCardFace second = OutlineCardFace::of(link("Omega", "https://b.test/two"), listPage);
    EXPECT_EQ(first.tileColor, second.tileColor);
    EXPECT_EQ(first.tileColor, OutlineCardFace::tileColorOf(u"b.test"_qs));
    // "b.test" sums to 592: the third of the ten colours.
    EXPECT_EQ(OutlineCardFace::tileColorOf(u"b.test"_qs), OutlineCardFace::TileColor::purple);
    EXPECT_EQ(first.hostLine, u"b.test"_qs);
    EXPECT_EQ(OutlineCardFace::of(link("Here", "/here"), listPage).hostLine, std::nullopt);
    EXPECT_EQ(OutlineCardFace::of(link("Here", "https://a.test/there"), listPage).hostLine, std::nullopt);
    // With an emoji there is no tile.
    EXPECT_EQ(OutlineCardFace::of(link("\U0001F680 Go", "/go"), listPage).tileLetter, QString());
}

// Records what the grid tells the page's host.
struct OutlineGridHost : PageViewHost {
    std::vector<URL> opened;
    std::vector<std::pair<URL, LinkTarget>> openedIn;
    std::vector<std::optional<URL>> hovers;
    std::vector<int> firstScreens;
    void openURL(const URL& url) override { opened.push_back(url); }
    void openLink(const URL& url, LinkTarget target) override { openedIn.emplace_back(url, target); }
    void linkHovered(const std::optional<URL>& url) override { hovers.push_back(url); }
    void selectionChanged(bool, bool) override {}
    void sectionChanged(const std::optional<QString>&) override {}
    void firstScreenLoaded(int id) override { firstScreens.push_back(id); }
    void registerPageView(LinkTextView*) override {}
    bool refreshes() const override { return false; }
    void pageRefresh() override {}
    void pagePull(double) override {}
    bool isEditing() const override { return false; }
};

struct Grid {
    OutlineGridHost host;
    OutlineGrid grid;
    OutlineGrid::Inputs inputs;

    explicit Grid(std::vector<OPML::Outline> items, int width = 900)
    {
        inputs.title = u"Links"_qs;
        inputs.items = std::move(items);
        inputs.baseURL = listPage;
        inputs.documentID = 1;
        grid.setHost(&host);
        grid.setInputs(inputs);
        grid.resize(width, 700);
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    void set(std::function<void(OutlineGrid::Inputs&)> change)
    {
        change(inputs);
        grid.setInputs(inputs);
        QApplication::processEvents();
    }
    // A point inside a run's card, in the run.
    static QPoint inside(OutlineCards& run, int index) { return run.cardRect(index).center(); }
};

TEST(OutlineGridView, CardsOpenHoverAndOfferNewTabsThroughTheHost)
{
    Grid view({link("Remote", "https://b.test/r"), item({{"text", "Plain"}, {"description", "No address"}}),
        item({{"text", "Section"}, {"url", "/section"}}, {link("Inner", "/inner")})});
    EXPECT_EQ(view.host.firstScreens, std::vector<int>{1});
    ASSERT_TRUE(view.grid.titleLabel());
    EXPECT_EQ(view.grid.titleLabel()->text(), u"Links"_qs);
    const QList<OutlineCards*> runs = view.grid.cardRuns();
    ASSERT_EQ(runs.size(), 2);
    OutlineCards& top = *runs[0];
    ASSERT_EQ(top.count(), 2);

    // A click opens a card's address; a card without one does nothing.
    QTest::mouseClick(&top, Qt::LeftButton, {}, Grid::inside(top, 0));
    QTest::mouseClick(&top, Qt::LeftButton, {}, Grid::inside(top, 1));
    EXPECT_EQ(view.host.opened, std::vector<URL>{*URL::parse(u"https://b.test/r"_qs)});

    // Hovering tells the address and marks the card; leaving tells none.
    QTest::mouseMove(&top, Grid::inside(top, 0));
    ASSERT_TRUE(test::waitUntil([&] { return top.hovered() == 0; }));
    QTest::mouseMove(&top, Grid::inside(top, 1));
    ASSERT_TRUE(test::waitUntil([&] { return !top.hovered(); }));
    EXPECT_EQ(view.host.hovers, (std::vector<std::optional<URL>>{URL::parse(u"https://b.test/r"_qs), std::nullopt}));

    // The menu of a link card opens it in a new tab, in front, or a window.
    const std::unique_ptr<QMenu> menu = top.menu(0);
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), u"Open Link in New Tab"_qs);
    EXPECT_EQ(actions[1]->text(), u"Open Link in New Window"_qs);
    actions[0]->trigger();
    actions[1]->trigger();
    ASSERT_EQ(view.host.openedIn.size(), 2u);
    EXPECT_EQ(view.host.openedIn[0].second, LinkTarget::newTab(false));
    EXPECT_EQ(view.host.openedIn[1].second, LinkTarget::newWindow());
    EXPECT_EQ(view.host.openedIn[1].first, *URL::parse(u"https://b.test/r"_qs));
    EXPECT_FALSE(top.menu(1));

    // A section's title with an address is a link, resolved against the page.
    QLabel* title = view.grid.sectionTitle(u"section"_qs);
    ASSERT_TRUE(title);
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(4, title->height() / 2));
    EXPECT_EQ(view.host.opened.back(), *URL::parse(u"https://a.test/section"_qs));
}

TEST(OutlineGridView, TheColumnTakesTheThemesWidthAndTheCardsItsColumns)
{
    Grid view({link("a", "/a"), link("b", "/b"), link("c", "/c"), link("d", "/d")}, 1200);
    // The default sheet's 720 pixels, four cards of at least 200 in three columns.
    EXPECT_EQ(view.grid.columnWidth(), 720);
    OutlineCards& run = *view.grid.cardRuns().front();
    EXPECT_EQ(run.columnCount(), 3);
    EXPECT_EQ(run.cardRect(3).left(), 0);
    EXPECT_GT(run.cardRect(3).top(), run.cardRect(0).bottom());
    EXPECT_GE(run.cardRect(0).height(), 112);

    const struct {
        const char* sheet;
        double zoom;
        int width;
    } cases[] = {
        {"Page\n- max-width: 500px\n", 1, 500},
        {"Page\n- max-width: 400px\n", 1.5, 600},
        // A value that is no length is dropped from the sheet: the default sheet's counts.
        {"Page\n- max-width: #ff0000\n", 1, 720},
        {"Page\n- max-width: wide\n", 1, 720},
    };
    for (const auto& c : cases) {
        view.set([&](OutlineGrid::Inputs& inputs) {
            inputs.theme = Theme(u"test"_qs, parseThemeSheet(QString::fromUtf8(c.sheet)));
            inputs.zoom = c.zoom;
        });
        EXPECT_EQ(view.grid.columnWidth(), c.width) << c.sheet;
    }
    // At zoom 3 the cards need 600 pixels each: the width the window leaves holds one column.
    view.set([](OutlineGrid::Inputs& inputs) { inputs.zoom = 3; });
    EXPECT_LT(view.grid.columnWidth(), 1200 - 2 * OutlineGrid::sidePadding + 1);
    EXPECT_EQ(view.grid.cardRuns().front()->columnCount(), 1);
}

TEST(OutlineGridView, AnAnchorBringsItsSectionToTheTopAndIsAlwaysConsumed)
{
    std::vector<OPML::Outline> sections;
    for (int i = 1; i <= 30; ++i) {
        const std::string name = "Part " + std::to_string(i);
        sections.push_back(item({{"text", name.c_str()}}, {link("a", "/a"), link("b", "/b")}));
    }
    sections.push_back(item({{"text", "\u00DCber uns"}}, {link("c", "/c")}));
    Grid view(std::move(sections));
    QSignalSpy handled(&view.grid, &OutlineGrid::scrollAnchorHandled);
    QScrollBar& bar = *view.grid.verticalScrollBar();
    const auto sectionTop = [&](const char* slug) {
        return view.grid.section(QString::fromUtf8(slug))->mapTo(view.grid.widget(), QPoint()).y();
    };

    view.set([](OutlineGrid::Inputs& inputs) { inputs.scrollAnchor = u"Part-20"_qs; });
    ASSERT_TRUE(test::waitUntil([&] { return handled.count() == 1; }));
    EXPECT_EQ(bar.value(), sectionTop("part-20"));
    EXPECT_GT(bar.value(), 0);

    // An address's fragment comes percent-encoded.
    view.set([](OutlineGrid::Inputs& inputs) { inputs.scrollAnchor = u"%C3%BCber-uns"_qs; });
    ASSERT_TRUE(test::waitUntil([&] { return handled.count() == 2; }));
    EXPECT_EQ(bar.value(), std::min(sectionTop("\u00FCber-uns"), bar.maximum()));
    view.set([](OutlineGrid::Inputs& inputs) { inputs.scrollAnchor = u"part-20"_qs; });
    ASSERT_TRUE(test::waitUntil([&] { return handled.count() == 3; }));

    // No such section: nothing moves, and the anchor is consumed all the same.
    view.set([](OutlineGrid::Inputs& inputs) { inputs.scrollAnchor = u"nowhere"_qs; });
    ASSERT_TRUE(test::waitUntil([&] { return handled.count() == 4; }));
    EXPECT_EQ(bar.value(), sectionTop("part-20"));

    // A new page starts at its top; an anchor that comes with it is only consumed.
    view.set([](OutlineGrid::Inputs& inputs) {
        inputs.documentID = 2;
        inputs.scrollAnchor = u"part-5"_qs;
    });
    ASSERT_TRUE(test::waitUntil([&] { return handled.count() == 5; }));
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(view.host.firstScreens, (std::vector<int>{1, 2}));
}

QByteArray outlinePage()
{
    return R"(<?xml version="1.0"?>
<opml version="2.0"><head><title>Reading List</title></head><body>
  <outline text="&#x1F4DA; Library" url="/guide.md" description="The guide on this site."/>
  <outline text="The Remote Journal" url="http://b.test/journal" description="Essays &amp; notes from another site, long enough to take more than one line in a card."/>
  <outline text="A note without an address" description="Only words."/>
  <outline text="Local file" url="file:///etc/hostname"/>
  <outline text="Tools" url="/tools" description="Things to work with.">
    <outline text="Hammer" url="http://b.test/hammer"/>
    <outline text="Saw" url="http://b.test/saw"/>
    <outline text="Nested">
      <outline text="Chisel" url="http://b.test/chisel"/>
    </outline>
  </outline>
</body></opml>)";
}

struct OutlineSite {
    test::BrowserRig rig;
    OutlineSite()
    {
        rig.plainA.setRoutes({{"GET", "/list.opml", std::nullopt, test::textAnswer(outlinePage(), "text/x-opml"), {}},
            {"GET", "/guide.md", std::nullopt, test::textAnswer("# Guide\n\nWords.\n"), {}}});
        rig.settings->setValue(u"outline.visible"_qs, true);
    }
};

// Waits for the tab's alert and closes it, as the user would.
bool dismissAlert(BrowserTab& tab)
{
    QMessageBox* box = nullptr;
    if (!test::waitUntil([&] { return tab.model().alert() && (box = tab.findChild<QMessageBox*>()); }))
        return false;
    box->accept();
    return test::waitUntil([&] { return !tab.model().alert(); });
}

TEST(OutlineGridInAWindow, AnOutlinePageShowsAsCardsWhoseLinksOpenAsThePagesDo)
{
    OutlineSite site;
    WindowRegistry registry(std::nullopt, site.rig.services());
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), test::address(u"http://a.test/list.opml"_qs)});
    tab->browserWindow()->resize(1100, 800);
    tab->browserWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab->browserWindow()));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    OutlineGrid& grid = *tab->outlineGrid();
    ASSERT_TRUE(test::waitUntil([&] { return grid.isVisible() && !grid.cardRuns().isEmpty(); }));
    EXPECT_FALSE(tab->pageView()->isVisible());
    ASSERT_TRUE(grid.titleLabel());
    EXPECT_EQ(grid.titleLabel()->text(), u"Reading List"_qs);
    OutlineCards& top = *grid.cardRuns().front();
    ASSERT_EQ(top.count(), 4);
    EXPECT_EQ(top.face(0).emoji, u"\U0001F4DA"_qs);
    EXPECT_EQ(top.face(1).hostLine, u"b.test"_qs);

    // The outline beside the page goes to a section of the grid.
    OutlineSidebar& outline = *tab->findChild<ReadingAids*>()->outline();
    ASSERT_TRUE(test::clickOutlineRow(outline, u"tools"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().scrollAnchor(); }));
    EXPECT_EQ(grid.verticalScrollBar()->value(),
        std::min(grid.section(u"tools"_qs)->mapTo(grid.widget(), QPoint()).y(), grid.verticalScrollBar()->maximum()));
    EXPECT_GT(grid.verticalScrollBar()->value(), 0);
    grid.verticalScrollBar()->setValue(0);

    // Hovering a card shows its address in the status bar.
    QTest::mouseMove(&top, top.cardRect(1).center());
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().hoveredLink() == URL::parse(u"http://b.test/journal"_qs); }));
    QApplication::processEvents();
    const QImage grab = tab->browserWindow()->grab().toImage();
    EXPECT_TRUE(grab.save(site.rig.folder.file(u"outline-grid.png"_qs)));

    // A remote page may not open a file, from its menu as from a click.
    top.menu(3)->actions().front()->trigger();
    ASSERT_TRUE(dismissAlert(*tab));
    EXPECT_EQ(registry.tabs().size(), 1);
    QTest::mouseClick(&top, Qt::LeftButton, {}, top.cardRect(3).center());
    ASSERT_TRUE(dismissAlert(*tab));
    EXPECT_EQ(tab->model().url(), *URL::parse(u"http://a.test/list.opml"_qs));

    // A new tab from a card's menu, then a click that follows the card's link.
    top.menu(0)->actions().front()->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return registry.tabs().size() == 2; }));
    QTest::mouseClick(&top, Qt::LeftButton, {}, top.cardRect(0).center());
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().url() == *URL::parse(u"http://a.test/guide.md"_qs); }));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    // The new tab is in front; in this one the page view takes the grid's place.
    ASSERT_TRUE(test::waitUntil([&] { return tab->pageView()->isVisibleTo(tab); }));
    EXPECT_FALSE(grid.isVisibleTo(tab));
}

}  // namespace
}  // namespace verrin
