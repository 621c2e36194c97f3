// Bookmarks in a real window on loopback sites: Ctrl+D stars the page, the
// Bookmarks menu lists it, the favorites bar shows the favorites with their
// site icons, an imported file's links arrive, a page made for a web browser
// shows its card, and all of it is there again in the next run. The window
// with its favorites bar is grabbed to "BrowserWindowWithFavorites.png" in
// the test's working folder for a person to look at, and a window with a
// card to "WebPageCard.png".

#include "Verrin/app/application/SiteIconHistory.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/bookmarks/BookmarkFileCommands.h"
#include "Verrin/app/bookmarks/FavoriteButton.h"
#include "Verrin/app/bookmarks/FavoritesBarAccessory.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/toolbar/BookmarkButton.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/WebPageCard.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/Favicons.h"

#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/history/IconImages.h"
#include "tests/history/TreeText.h"
#include "tests/support/AsyncTest.h"

#include <QBuffer>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

test::Answer icon(QColor color)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return test::textAnswer(png, "image/png");
}

struct WindowRig {
    test::BrowserRig browser;
    test::TempFolder folder;
    HistoryService visits;
    std::unique_ptr<BookmarkStore> bookmarks;
    std::unique_ptr<Favicons> icons;
    std::unique_ptr<SiteIconHistory> history;
    std::unique_ptr<WindowRegistry> registry;

    WindowRig()
    {
        browser.plainA.setRoutes({
            {"GET", "/page.md", std::nullopt,
                test::textAnswer("# Field Notes\n\nA page about *birds*, with a [link](/other.md)."), {}},
            {"GET", "/other.md", std::nullopt, test::textAnswer("# Other"), {}},
            {"GET", "/favicon.ico", std::nullopt, icon(QColor(220, 30, 30)), {}},
            {"GET", "/web.html", std::nullopt,
                test::textAnswer("<html><head><title>A Web Shop</title></head><body>Buy</body></html>", "text/html"), {}},
        });
        browser.plainB.setRoutes({{"GET", "/favicon.ico", std::nullopt, icon(QColor(30, 120, 220)), {}}});
        browser.settings->setValue(u"homePage"_qs, u"http://a.test/other.md"_qs);
        startRun();
    }
    ~WindowRig()
    {
        registry.reset();
        icons.reset();
    }
    // The program starting again on the same files.
    void startRun()
    {
        registry.reset();
        history.reset();
        icons.reset();
        bookmarks = std::make_unique<BookmarkStore>(folder.file(u"bookmarks.opml"_qs));
        icons = std::make_unique<Favicons>(folder.file(u"Favicons"_qs), *browser.pages);
        history = std::make_unique<SiteIconHistory>(visits, *icons);
        BrowserServices services = browser.services();
        services.bookmarks = bookmarks.get();
        services.icons = icons.get();
        services.history = history.get();
        registry = std::make_unique<WindowRegistry>(std::nullopt, services);
    }
    BrowserTab* open(const char* address)
    {
        return test::openShownTab(*registry, test::address(QString::fromUtf8(address)));
    }
};

QStringList bookmarkMenuTitles(BrowserWindow& window)
{
    auto* commands = window.menuBar()->findChild<MenuBarCommands*>();
    for (QAction* action : window.menuBar()->actions())
        if (action->menu() && action->text() == u"&Bookmarks")
            Q_EMIT action->menu()->aboutToShow();
    QStringList titles;
    for (QAction* item : commands->bookmarkItems())
        titles.append(item->text());
    return titles;
}

// The share of pixels in `area` of the colour `color`, give or take.
double shareOf(const QImage& image, const QRect& area, QColor color)
{
    int matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 40 && std::abs(pixel.green() - color.green()) < 40
                && std::abs(pixel.blue() - color.blue()) < 40)
                ++matching;
        }
    return double(matching) / (area.width() * area.height());
}

TEST(BookmarksInAWindow, StarMenuBarImportAndTheNextRun)
{
    WindowRig rig;
    BrowserTab* tab = rig.open("http://a.test/page.md");
    BrowserWindow& window = *tab->browserWindow();
    const URL page = test::address(u"http://a.test/page.md"_qs);
    // No favorites yet: the bar waits for them.
    EXPECT_FALSE(tab->favoritesBar()->isVisible());

    // Ctrl+D stars the page, and the star and the menu follow.
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(rig.bookmarks->isBookmarked(page));
    ASSERT_TRUE(test::waitUntil([&] { return tab->toolbar()->bookmarkButton()->toolTip() == u"Remove from bookmarks (Ctrl+D)"; }));
    EXPECT_TRUE(bookmarkMenuTitles(window).contains(u"Field Notes"_qs));
    // The address field completes from the same tree.
    tab->model().completer().updateSuggestions(u"field notes"_qs, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().completer().results().isEmpty(); }));
    EXPECT_EQ(tab->model().completer().results().first().url, page);
    // The loaded page brought its site's icon.
    ASSERT_TRUE(test::waitUntil([&] { return !rig.icons->isFetching(); }));
    EXPECT_TRUE(rig.icons->image(page));

    // Favorites show on the bar with their icons, fetched as the bar asks.
    rig.bookmarks->addFavorite(u"Field Notes"_qs, page);
    rig.bookmarks->addFavorite(u"Birds of B"_qs, test::address(u"http://b.test/birds"_qs));
    rig.bookmarks->addFavorite(u"Local notes"_qs, test::address(u"file:///tmp/notes.md"_qs));
    // And a folder among them.
    BookmarkList items = rig.bookmarks->items();
    items.front().children.push_back(test::tree(u"Trips[Coast=http://b.test/coast]"_qs).front());
    rig.bookmarks->setItems(items);
    rig.bookmarks->saveBookmarks();
    ASSERT_TRUE(test::waitUntil([&] { return tab->favoritesBar()->bar()->shownButtons().size() == 4; }));
    EXPECT_TRUE(tab->favoritesBar()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return rig.icons->image(test::address(u"http://b.test/"_qs)).has_value(); }));

    // An imported file's links arrive at the end of the tree.
    const QString chosen = rig.folder.write(u"exported.opml"_qs,
        R"(<opml version="2.0"><body><outline text="Reading"><outline text="Swifts" url="http://b.test/swifts"/>)"
        R"x(<outline text="Script" url="javascript:void(0)"/></outline><outline text="Owls" url="https://b.test/owls"/></body></opml>)x");
    importBookmarkFile(chosen, *rig.bookmarks, &tab->model());
    EXPECT_EQ(tab->model().notice(), u"Imported 2 bookmarks; 1 link that is not a web or file address was left out."_qs);
    EXPECT_TRUE(bookmarkMenuTitles(window).contains(u"Owls"_qs));

    // The icons are drawn on the bar; the grab, for a person to look at.
    const QWidget& bar = *tab->favoritesBar();
    const qreal ratio = window.devicePixelRatio();
    const QRect barArea(bar.mapTo(&window, QPoint()) * ratio, bar.size() * ratio);
    QImage shot;
    EXPECT_TRUE(test::waitUntil([&] {
        shot = window.grab().toImage();
        return shareOf(shot, barArea, QColor(220, 30, 30)) > 0.002
            && shareOf(shot, barArea, QColor(30, 120, 220)) > 0.002;
    }));
    EXPECT_TRUE(shot.save(QDir::current().filePath(u"BrowserWindowWithFavorites.png"_qs)));

    // The next run finds it all again: the tree from the file, the icons from the cache.
    const QString tree = test::treeText(rig.bookmarks->items());
    const int iconRequests = int(rig.browser.plainA.requests().size() + rig.browser.plainB.requests().size());
    rig.startRun();
    EXPECT_EQ(test::treeText(rig.bookmarks->items()), tree);
    BrowserTab* again = rig.open("http://a.test/other.md");
    EXPECT_EQ(again->favoritesBar()->bar()->shownButtons().size(), 4);
    ASSERT_TRUE(test::waitUntil([&] { return rig.icons->image(test::address(u"http://b.test/"_qs)).has_value(); }));
    EXPECT_TRUE(rig.icons->image(page));
    int favicons = 0;
    for (const auto* server : {&rig.browser.plainA, &rig.browser.plainB})
        for (const test::HttpRequest& request : server->requests())
            favicons += request.path().endsWith("favicon.ico") ? 1 : 0;
    EXPECT_EQ(favicons, 2) << iconRequests;
}

TEST(BookmarksInAWindow, APageMadeForAWebBrowserShowsItsCard)
{
    WindowRig rig;
    BrowserTab* tab = rig.open("http://a.test/web.html");
    ASSERT_TRUE(tab->model().page());
    ASSERT_TRUE(tab->model().page()->webPageTitle);
    EXPECT_TRUE(tab->webPageCard()->isVisible());
    EXPECT_FALSE(tab->webPageCard()->openButton()->text().isEmpty());
    EXPECT_TRUE(tab->browserWindow()->grab().save(QDir::current().filePath(u"WebPageCard.png"_qs)));
    tab->model().open(test::address(u"http://a.test/page.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    EXPECT_TRUE(test::waitForLoad(tab->model()));
    EXPECT_FALSE(tab->webPageCard()->isVisible());
}

}  // namespace
}  // namespace verrin
