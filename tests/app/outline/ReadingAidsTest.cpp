// The reading aids of a browser window on real pages from a loopback site:
// the outline that follows the reading position and goes to a section,
// Ctrl+F finding words, and a passage marked, painted and kept across a
// reload. A grab of a page with the outline and a find in progress is saved
// for looking at.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/editor/EditorRich.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/app/outline/OutlineSidebar.h"
#include "Verrin/app/outline/ReadingAids.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/pageview/FindBar.h"
#include "Verrin/pageview/FindIndicator.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageFinder.h"
#include "Verrin/pageview/PageHighlights.h"
#include "Verrin/pageview/SidebarEdge.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "tests/app/outline/OutlineClicks.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QAbstractButton>
#include <QAction>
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
    ASSERT_TRUE(test::clickOutlineRow(outline, u"section-25"_qs));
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
    EXPECT_TRUE(window.tab->browserWindow()->grab().save(site.rig.folder.file(u"reading-aids.png"_qs)));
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

// A local page, which may be edited, in a window of its own.
struct LocalWindow {
    WindowRegistry registry;
    BrowserTab* tab;
    LocalWindow(Site& site, const QString& name, const QByteArray& text)
        : registry(std::nullopt, site.rig.services())
        , tab(registry.openBrowser(
              TabRequest{QUuid::createUuid(), *urlFromQUrl(QUrl::fromLocalFile(site.rig.folder.write(name, text)))}))
    {
        tab->browserWindow()->resize(1100, 800);
        tab->browserWindow()->activateWindow();
    }
    bool loaded() { return QTest::qWaitForWindowActive(tab->browserWindow()) && test::waitForLoad(tab->model()); }
    ReadingAids& aids() { return *tab->findChild<ReadingAids*>(); }
    bool outlineShown() { return aids().outline()->isVisible() && aids().edge()->isVisible(); }
    bool toggleEnabled() { return tab->toolbar()->action(ToolbarItem::outline)->isEnabled(); }
};

QByteArray headings(int count)
{
    QByteArray page;
    for (int i = 1; i <= count; ++i)
        page += "# Heading " + QByteArray::number(i) + "\n\nWords under it.\n\n";
    return page;
}

TEST(ReadingAidsInAWindow, TheOutlineShowsBesideAPageOfTwoHeadingsOrMoreAndNotBesideTheEditor)
{
    struct Case {
        const char* name;
        bool setting;
        int headings;
        bool shown;
    };
    const Case cases[] = {
        {"thirty headings", true, 30, true},
        {"two headings", true, 2, true},
        {"one heading", true, 1, false},
        {"no heading", true, 0, false},
        {"setting off", false, 30, false},
    };
    Site site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.rig.settings->setValue(u"outline.visible"_qs, c.setting);
        LocalWindow window(site, QString::fromUtf8(c.name) + u".md"_qs, headings(c.headings));
        ASSERT_TRUE(window.loaded());
        EXPECT_TRUE(test::waitUntil([&] { return window.toggleEnabled() == (c.headings >= 2); }));
        EXPECT_EQ(window.outlineShown(), c.shown);

        // Beside the editor, never; once it closes, as before.
        window.tab->model().edit();
        ASSERT_TRUE(window.tab->editorView());
        EXPECT_FALSE(window.outlineShown());
        EXPECT_TRUE(test::waitUntil([&] { return !window.toggleEnabled(); }));
        window.tab->model().cancelEdit();
        ASSERT_FALSE(window.tab->editorView());
        EXPECT_EQ(window.outlineShown(), c.shown);
    }
}

// A page of many headings once made a widget for each row of its outline:
// 100,000 of them held the window up for seconds before its first paint.
TEST(ReadingAidsInAWindow, AnOutlineOfThousandsOfHeadingsIsRowsOfOneListThatGoToTheirSections)
{
    constexpr int count = 5000;
    Site site;
    LocalWindow window(site, u"many.md"_qs, headings(count));
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(test::waitUntil([&] { return window.outlineShown(); }));
    OutlineSidebar& outline = *window.aids().outline();
    EXPECT_EQ(outline.rowCount(), count);
    EXPECT_LT(outline.findChildren<QWidget*>().size(), 10);

    // Reading the end of the page at once brings the last row into view,
    // once the rows down to it are laid out.
    BrowserModel& model = window.tab->model();
    LinkTextView& text = window.tab->pageView()->textView();
    // The whole page follows its first screen.
    ASSERT_TRUE(test::waitUntil([&] {
        return text.document()->blockCount() >= 2 * count && text.pageLayout() && text.pageLayout()->isComplete();
    }));
    text.scrollToOffset(text.document()->characterCount() - 1, 0);
    const auto read = [&] { return outline.rowIndex(model.currentSection().value_or(QString())); };
    ASSERT_TRUE(test::waitUntil([&] { return read().row() > count - 30; }));
    EXPECT_TRUE(test::waitUntil([&] { return outline.viewport()->rect().intersects(outline.visualRect(read())); }));

    // A row far up, scrolled to and clicked, goes to its heading.
    ASSERT_TRUE(test::clickOutlineRow(outline, u"heading-40"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return model.currentSection() == u"heading-40"_qs; }));
    EXPECT_EQ(outline.current(), u"heading-40"_qs);

    // From the keyboard: the first row, one down, Enter.
    outline.setFocus();
    QTest::keyClick(&outline, Qt::Key_Home);
    QTest::keyClick(&outline, Qt::Key_Down);
    QTest::keyClick(&outline, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return model.currentSection() == u"heading-2"_qs; }));
    // The row of the section read is brought into view.
    EXPECT_TRUE(outline.viewport()->rect().intersects(outline.visualRect(outline.rowIndex(u"heading-2"_qs))));
}

TEST(ReadingAidsInAWindow, ATextFragmentLinkSelectsItsPassageAndFlashesIt)
{
    Site site;
    QByteArray page = sectionsPage();
    page += "## Coffee\n\nA naïve café, at last.\n";
    site.rig.plainA.setRoutes({{"GET", "/guide.md", std::nullopt, test::textAnswer(page), {}}});
    Window window(site);
    ASSERT_TRUE(window.loaded());
    const auto words = [&](const QString& found, int skip = 0) {
        const int from = window.at(found) + skip;
        return std::pair(from, int(from + found.size() - skip));
    };
    struct Case {
        const char* fragment;
        std::pair<int, int> range;
    };
    const Case cases[] = {
        // Accents and case fold away.
        {":~:text=NAIVE%20cafe", words(u"naïve café"_qs)},
        // A start and an end name everything from the one to the other.
        {":~:text=Section%2012,section%2013", {window.at(u"Section 12"_qs), words(u"Section 13"_qs).second}},
        // A prefix and a suffix choose among the same words.
        {":~:text=section%2020%20with-,a%20needle,-%2C%20in", words(u"section 20 with a needle"_qs, 16)},
    };
    LinkTextView& text = window.text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        // Followed as a link in the page is, to a passage of the same page.
        text.setTextCursor(QTextCursor(text.document()));
        URL link = address(u"http://a.test/guide.md"_qs);
        link.fragment = QString::fromUtf8(c.fragment);
        window.tab->model().openLink(link);
        ASSERT_TRUE(test::waitUntil([&] { return text.textCursor().hasSelection(); }));
        EXPECT_EQ(std::pair(text.textCursor().selectionStart(), text.textCursor().selectionEnd()), c.range);
        // The passage is brought into view, and the indicator flashes over it.
        FindIndicator* indicator = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (indicator = text.viewport()->findChild<FindIndicator*>()) != nullptr; }));
        ASSERT_FALSE(indicator->rects().empty());
        EXPECT_TRUE(text.visibleRect().contains(indicator->rects().front()));
        // It fades away by itself.
        const QPointer<FindIndicator> flashing(indicator);
        EXPECT_TRUE(test::waitUntil([&] { return !flashing; }));
    }
}

// Words in the Markdown source and in the rich editor's blocks, as Ctrl+F
// finds them while the editor is shown.
TEST(ReadingAidsInAWindow, FindSearchesTheEditorsTextWhileItIsShown)
{
    Site site;
    site.rig.settings->setValue(QString(EditorState::richSetting), false);
    LocalWindow window(site, u"notes.md"_qs,
        "# Notes\n\nA needle in the first block.\n\n- a Needle in a list\n- and none\n\nThe last needle.\n");
    ASSERT_TRUE(window.loaded());
    CommandRouter& router = window.registry.commandRouter();
    router.perform(Command::edit);
    ASSERT_TRUE(window.tab->editorView());
    EditorSource& source = *window.tab->editorView()->source();

    router.perform(Command::find);
    FindBar& bar = *window.aids().findBar();
    ASSERT_TRUE(bar.isVisible());
    QTest::keyClicks(bar.field(), u"needle"_qs);
    EXPECT_EQ(bar.countLabel()->text(), u"1 of 3");
    // Every match is marked in the source, the current one selected there.
    EXPECT_EQ(source.extraSelections().size(), 3);
    EXPECT_EQ(source.textCursor().selectedText(), u"needle");
    router.perform(Command::findNext);
    EXPECT_EQ(bar.countLabel()->text(), u"2 of 3");
    EXPECT_EQ(source.textCursor().selectedText(), u"Needle");
    // An edit is searched again.
    source.moveCursor(QTextCursor::End);
    QTest::keyClicks(&source, u"One more needle."_qs);
    EXPECT_TRUE(test::waitUntil([&] { return bar.countLabel()->text() == u"2 of 4"; }));

    // In the rich editor, the same words in its blocks.
    window.tab->model().editor()->setRich(true);
    EditorRich& rich = *window.tab->editorView()->rich();
    ASSERT_TRUE(test::waitUntil([&] { return rich.component() && !rich.component()->textViews().isEmpty(); }));
    EXPECT_TRUE(test::waitUntil([&] { return bar.countLabel()->text() == u"1 of 4"; }));
    const TextEditFinder& texts = *window.aids().textFinder();
    ASSERT_EQ(texts.matches().size(), 4u);
    router.perform(Command::findNext);
    router.perform(Command::findNext);
    EXPECT_EQ(bar.countLabel()->text(), u"3 of 4");
    auto* block = qobject_cast<DecoratingTextView*>(texts.matches()[2].text);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->textCursor().selectedText(), u"needle");
    EXPECT_EQ(block->textCursor().selectionStart(), block->toPlainText().indexOf(u"The last needle"_qs) + 9);
    // Done: the editor has the keys again, with the match still selected.
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(qobject_cast<DecoratingTextView*>(QApplication::focusWidget()));
}

}  // namespace
}  // namespace verrin
