// The reading aids of a browser window on real pages from a loopback site:
// the outline that follows the reading position and goes to a section,
// Ctrl+F finding words, and a passage marked, painted and kept across a
// reload. A grab of a page with the outline and a find in progress is saved
// for looking at.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/outline/OutlineSidebar.h"
#include "Verrin/app/outline/ReadingAids.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/pageview/FindBar.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageFinder.h"
#include "Verrin/pageview/PageHighlights.h"
#include "Verrin/pageview/SidebarEdge.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

QByteArray sectionsPage()
{
    QByteArray page = "# Guide\n\nThe start.\n\n";
    for (int i = 1; i <= 30; ++i) {
        page += "## Section " + QByteArray::number(i) + "\n\n";
        for (int p = 0; p < 3; ++p)
            page += "Words of section " + QByteArray::number(i) + " with a needle, in a paragraph long enough to wrap.\n\n";
    }
    return page;
}

struct Site {
    test::BrowserRig rig;
    Site()
    {
        rig.plainA.setRoutes({{"GET", "/guide.md", std::nullopt, test::textAnswer(sectionsPage()), {}}});
        rig.settings->setValue(u"outline.visible"_qs, true);
    }
};

struct Window {
    WindowRegistry registry;
    BrowserTab* tab;
    explicit Window(Site& site)
        : registry(std::nullopt, site.rig.services())
        , tab(registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/guide.md"_qs)}))
    {
        tab->browserWindow()->resize(1100, 800);
    }
    bool loaded()
    {
        tab->browserWindow()->activateWindow();
        return QTest::qWaitForWindowActive(tab->browserWindow()) && test::waitForLoad(tab->model())
            && test::waitUntil([&] { return text().pageLayout() && text().pageLayout()->isComplete(); });
    }
    LinkTextView& text() { return tab->pageView()->textView(); }
    ReadingAids& aids() { return *tab->findChild<ReadingAids*>(); }
    // The document position where `words` first stand.
    int at(const QString& words) { return int(text().document()->toPlainText().indexOf(words)); }
};

TEST(ReadingAidsInAWindow, TheOutlineFollowsTheReadingPositionAndGoesToASection)
{
    Site site;
    Window window(site);
    ASSERT_TRUE(window.loaded());
    OutlineSidebar& outline = *window.aids().outline();
    EXPECT_TRUE(outline.isVisible());
    EXPECT_EQ(outline.width(), 230);
    EXPECT_EQ(outline.rowCount(), 31);

    // Reading further down marks the section read.
    LinkTextView& text = window.text();
    text.scrollToOffset(window.at(u"Section 12"_qs), 0);
    ASSERT_TRUE(test::waitUntil([&] { return outline.current() == u"section-12"_qs; }));

    // A click on a row brings its heading to the top.
    outline.row(u"section-25"_qs)->click();
    ASSERT_TRUE(test::waitUntil([&] { return outline.current() == u"section-25"_qs; }));
    const int top = text.textOffset(text.visibleRect().top() + 24).value_or(-1);
    EXPECT_EQ(text.document()->findBlock(top).text(), u"Section 25");

    // Ctrl+Alt+S's command hides it in every window and shows it again.
    CommandRouter& router = window.registry.commandRouter();
    ASSERT_TRUE(commandEnabled(Command::toggleOutline, router.context()));
    router.perform(Command::toggleOutline);
    EXPECT_FALSE(outline.isVisible());
    EXPECT_EQ(commandTitle(Command::toggleOutline, router.context()), u"Show Outline");
    router.perform(Command::toggleOutline);
    EXPECT_TRUE(outline.isVisible());

    // A width dragged on the edge is kept for the next window.
    SidebarEdge& edge = *window.aids().edge();
    edge.setSidebarWidth(300);
    Q_EMIT edge.dragFinished(300);
    EXPECT_EQ(site.rig.settings->value(u"outline.width"_qs).toDouble(), 300);
    Window next(site);
    ASSERT_TRUE(next.loaded());
    EXPECT_EQ(next.aids().outline()->width(), 300);
}

TEST(ReadingAidsInAWindow, CtrlFFindsWordsOnTheLongPage)
{
    Site site;
    Window window(site);
    ASSERT_TRUE(window.loaded());
    CommandRouter& router = window.registry.commandRouter();
    ASSERT_TRUE(commandEnabled(Command::find, router.context()));
    router.perform(Command::find);
    FindBar& bar = *window.aids().findBar();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.field()->hasFocus());
    QTest::keyClicks(bar.field(), u"NEEDLE"_qs);
    PageFinder& finder = window.aids().finder();
    ASSERT_TRUE(test::waitUntil([&] { return !finder.isSearching() && finder.matchCount() > 0; }));
    EXPECT_EQ(finder.matchCount(), 90);
    EXPECT_EQ(bar.countLabel()->text(), u"1 of 90");
    router.perform(Command::findNext);
    router.perform(Command::findNext);
    EXPECT_EQ(bar.countLabel()->text(), u"3 of 90");
    router.perform(Command::findPrevious);
    EXPECT_EQ(finder.current(), 1);

    // The page with its outline and the find in progress, to look at.
    window.text().scrollToOffset(window.at(u"Section 5"_qs), 0);
    QTest::qWait(50);
    window.tab->browserWindow()->grab().save(u"/tmp/verrin-reading-aids.png"_qs);
}

TEST(ReadingAidsInAWindow, AMarkedPassageIsPaintedAndKeptAcrossAReload)
{
    LinkMark::shared().setTarget(std::nullopt);
    Site site;
    Window window(site);
    ASSERT_TRUE(window.loaded());
    LinkTextView& text = window.text();
    const QString words = u"Words of section 2 with a needle"_qs;
    QTextCursor selection(text.document());
    selection.setPosition(window.at(words));
    selection.setPosition(window.at(words) + int(words.size()), QTextCursor::KeepAnchor);
    text.setTextCursor(selection);
    CommandRouter& router = window.registry.commandRouter();
    ASSERT_TRUE(commandEnabled(Command::markPage, router.context()));
    EXPECT_EQ(commandTitle(Command::markPage, router.context()), u"Mark Selection");
    router.perform(Command::markPage);

    ASSERT_TRUE(LinkMark::shared().target());
    EXPECT_EQ(LinkMark::shared().target()->passage, words);
    EXPECT_EQ(LinkMark::shared().target()->title, u"Guide");
    ASSERT_TRUE(window.tab->model().notice());
    EXPECT_TRUE(window.tab->model().notice()->startsWith(u"Marked a passage of \u201CGuide\u201D"_qs));
    ASSERT_TRUE(router.context().app.mark);
    EXPECT_EQ(router.context().app.mark->url.fragment, u":~:text=Words%20of%20section%202%20with%20a%20needle");

    // The passage is marked on the page, and painted in the mark's colour.
    const auto marked = [&] {
        const std::vector<PageHighlights::Range>& marks = window.aids().highlights().ranges(PageHighlights::Layer::mark);
        return marks.size() == 1 && marks.front().first == window.at(words);
    };
    const auto painted = [&] {
        const int from = window.at(words);
        text.setTextCursor(QTextCursor(text.document()));
        text.scrollToOffset(from, 40);
        QCoreApplication::processEvents();
        const QTextBlock block = text.document()->findBlock(from);
        const QTextLine line = block.layout()->lineForTextPosition(from - block.position());
        const QPointF inside =
            block.layout()->position() + QPointF(line.cursorToX(from - block.position()) + 1, line.y() + 2);
        const QImage grab = text.viewport()->grab().toImage();
        return grab.pixelColor((inside - text.visibleRect().topLeft()).toPoint())
            == PageHighlights::format(PageHighlights::Layer::mark).background().color();
    };
    ASSERT_TRUE(marked());
    EXPECT_TRUE(painted());
    window.tab->model().reload();
    ASSERT_TRUE(test::waitForLoad(window.tab->model()));
    ASSERT_TRUE(test::waitUntil(marked));
    EXPECT_TRUE(painted());
    LinkMark::shared().setTarget(std::nullopt);
}

}  // namespace
}  // namespace verrin
