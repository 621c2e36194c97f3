/*
 * Sends real mouse, wheel and key events to a shown page and checks what comes out: calls on the
 * host, the clipboard, scroll bar values, block geometry and pixels. Most tests wrap a
 * MarkdownView in View, which lays the whole page out before returning; the picture tests put a
 * rendered document straight into a LinkTextView over a picture source they control. Layout,
 * paging and worker renderings otherwise go on in the event loop, so a test must finish the layout
 * or wait before it reads a position. A host is handed over after the view is built, so it records
 * only what the test itself causes.
 */
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageScrollView.h"
#include "Verrin/pageview/PageViewHost.h"
#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/PictureSource.h"
#include "Verrin/rendering/TextAttributes.h"
#include "markdown/MarkdownParser.h"
#include "tests/pageview/PageInputs.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/RecordedWarnings.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPromise>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using test::inputsFor;

// One block of several kinds in a fixed order: heading, paragraph, quote, rule, code, table,
// closing paragraph. The copy test spells out its text in full and the drag test takes the second
// block as its starting paragraph, so a change here must be followed there.
const QString decoratedPage = QStringLiteral(
    "# Title\n\nA paragraph with `code`.\n\n> Quoted words\n\n---\n\n```\nlet x = 1\n```\n\n"
    "| Name | Count |\n|---|--:|\n| Apples | 3 |\n\nThe end.\n");

// Each part makes two blocks, so the heading of part n is block 2n and its paragraph block 2n + 1.
// Tests count on this: block 300 is the heading of Part 150 and block 301 the paragraph under it.
QString longPage()
{
    QString page;
    for (int i = 0; i < 300; ++i)
        page += QStringLiteral("## Part %1\n\nParagraph %1 with enough words to fill a line or two of the column.\n\n").arg(i);
    return page;
}

// A shown markdown view with its page completely laid out. The helpers ask the view for its layout
// at each call instead of keeping a pointer, because an update can put another document in the
// view.
struct View {
    MarkdownView view;
    explicit View(const MarkdownView::Inputs& inputs)
    {
        view.resize(900, 600);
        view.show();
        view.update(inputs);
        // Without this the layout goes on in slices as the event loop turns, and block positions
        // and the scroll range read right after construction could still be unfinished.
        layout()->layoutAll();
    }
    LinkTextView& text() { return view.textView(); }
    PageLayout* layout() { return text().pageLayout(); }
    // The offset of the text at the top edge of what is visible. No text there gives -1, which no
    // block position equals, so a missing offset fails a comparison instead of passing for the
    // page's start.
    int topOffset() { return text().textOffset(text().visibleRect().top()).value_or(-1); }
};

// Keeps what the view reports, in order, so that tests can check how often something was reported
// as well as what. Tests declare it before the view, which makes it outlive the view that holds
// its address.
struct RecordingHost : PageViewHost {
    int reloads = 0;
    std::vector<double> pulls;
    std::vector<std::optional<URL>> hovers;
    std::vector<URL> opened;
    std::vector<std::pair<URL, LinkTarget>> openedElsewhere;
    void openURL(const URL& url) override { opened.push_back(url); }
    void openLink(const URL& url, LinkTarget target) override { openedElsewhere.emplace_back(url, target); }
    void linkHovered(const std::optional<URL>& url) override { hovers.push_back(url); }
    void selectionChanged(bool, bool) override {}
    void sectionChanged(const std::optional<QString>&) override {}
    void firstScreenLoaded(int) override {}
    void registerPageView(LinkTextView*) override {}
    // Answers refreshes(); a test sets it to false before handing the host over, to have a page
    // that cannot be pulled to reload.
    bool refreshes_ = true;
    bool refreshes() const override { return refreshes_; }
    void pageRefresh() override { ++reloads; }
    void pagePull(double progress) override { pulls.push_back(progress); }
    bool isEditing() const override { return false; }
};

// A touchpad-like event carrying both a pixel delta and an angle delta four times as large: a dy
// of 35 sends 35 pixels and an angle of 140. Positive values scroll towards the top, which on an
// unscrolled page is a pull. A dy of 0 with ScrollEnd is the release.
void wheel(QWidget& viewport, double dy, Qt::ScrollPhase phase)
{
    QWheelEvent event(QPointF(100, 100), viewport.mapToGlobal(QPointF(100, 100)), QPoint(0, int(dy)),
                      QPoint(0, int(dy * 4)), Qt::NoButton, Qt::NoModifier, phase, false);
    // Sent, not posted: the view has handled the event when this returns, so a test can check the
    // result on its next line.
    QApplication::sendEvent(&viewport, &event);
}

// A point just inside the character `index` of a paragraph's first line, in
// the view's coordinates (the page's top, unscrolled).
QPoint pointOnFirstLine(const QTextBlock& block, int index)
{
    const QTextLine line = block.layout()->lineAt(0);
    // cursorToX gives the boundary before the character, and two pixels to its right lie inside
    // the glyph, so the hit does not fall to the character before. Line coordinates are relative
    // to the block's layout, hence the added position.
    return (block.layout()->position() + QPointF(line.cursorToX(index) + 2, line.y() + line.height() / 2)).toPoint();
}

}  // namespace

// Copies through the clipboard and compares the entire text. Blocks are joined by one line break
// whatever the blank lines in the source, and the cells of a row by tabs: "| Apples | 3 |" comes
// out as "Apples", a tab and "3".
TEST(LinkTextView, CopiesTheReadersTextAcrossDecoratedBlocksAndTables)
{
    const struct {
        const char* name;
        QString page;
        QString copied;
    } cases[] = {
        {"decorated blocks and a table", decoratedPage,
            u"Title\nA paragraph with code.\nQuoted words\n---\nlet x = 1\nName\tCount\nApples\t3\nThe end."_qs},
        // Only the rule's own mark becomes "---"; the page's zero-width
        // spaces are its text, even one that is a paragraph by itself.
        {"zero-width spaces of the page's own", u"Zero\u200Bwidth here.\n\n\u200B\n\n---\n\nAfter."_qs,
            u"Zero\u200Bwidth here.\n\u200B\n---\nAfter."_qs},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        View page(inputsFor(test.page));
        page.text().selectAll();
        page.text().copy();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), test.copied.toStdString());
        // characterCount() includes the separator that ends the last block, so the last cursor
        // position is one less. A range reaching to the count itself lies outside the document and
        // gives an empty string, not a shortened text.
        EXPECT_EQ(page.text().plainText(0, page.text().document()->characterCount()), QString());
    }
}

TEST(LinkTextView, CopiedCodeKeepsItsColoursInItsRichText)
{
    View page(inputsFor(u"Before.\n\n```cpp\nint x = 0; // zero\n```\n\nAfter.\n"_qs));
    QTextDocument& document = *page.text().document();
    // The plain text has one character for each break between blocks, so an index into it serves
    // as a position in the document here.
    const QTextBlock code = document.findBlock(int(document.toPlainText().indexOf(u"int")));
    const QList<QTextLayout::FormatRange> colours = laidOverFormats(code);
    ASSERT_EQ(colours.size(), 3);  // "int", "0", the comment
    const QString keyword = colours[0].format.foreground().color().name();
    const QString comment = colours[2].format.foreground().color().name();
    // Selects from one position to the other and copies through the view's own copy(), then reads
    // back the HTML it put on the clipboard.
    const auto copiedHtml = [&](int from, int to) {
        QTextCursor selection(&document);
        selection.setPosition(from);
        selection.setPosition(to, QTextCursor::KeepAnchor);
        page.text().setTextCursor(selection);
        page.text().copy();
        return QApplication::clipboard()->mimeData()->html();
    };

    // From inside the keyword to the page's end: each token in its colour.
    const QString html = copiedHtml(code.position() + 1, document.characterCount() - 1);
    // The selection starts one character into the keyword, so its colour range begins before the
    // copied text and has to be cut to "nt". In the pattern, [^>]* stays within one tag, which
    // ties the colour to the text directly after that tag.
    EXPECT_TRUE(html.contains(QRegularExpression(u"color:"_qs + keyword + u";[^>]*>nt<"_qs))) << html.toStdString();
    EXPECT_TRUE(html.contains(QRegularExpression(u"color:"_qs + comment + u";[^>]*>// zero<"_qs))) << html.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), u"nt x = 0; // zero\nAfter."_qs);

    // Without code, the rich text is Qt's own.
    QTextCursor before(&document);
    // Positions 0 to 7 cover the seven characters of "Before.", which hold no code.
    before.setPosition(0);
    before.setPosition(7, QTextCursor::KeepAnchor);
    // Compared with the HTML Qt makes of the same selection, so that the handling of code adds
    // nothing to text without any.
    EXPECT_EQ(copiedHtml(0, 7), QTextDocumentFragment(before).toHtml());
}

TEST(LinkTextView, AMouseDragSelectsFromAParagraphIntoATable)
{
    View page(inputsFor(decoratedPage));
    QTextDocument& document = *page.text().document();
    // The first block is the title; the one after it is the paragraph where the drag starts.
    QTextBlock first = document.begin().next();
    QTextBlock row;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text().contains(QStringLiteral("Apples")))
            row = block;
    ASSERT_TRUE(row.isValid());
    const QPointF start = first.layout()->position() + first.layout()->lineAt(0).rect().topLeft() + QPointF(2, 5);
    const QPointF end = row.layout()->position() + row.layout()->lineAt(1).rect().center();
    QWidget* viewport = page.text().viewport();
    // The page is not scrolled, so positions in the layout serve directly as viewport coordinates.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start.toPoint());
    QTest::mouseMove(viewport, end.toPoint());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end.toPoint());
    const QTextCursor cursor = page.text().textCursor();
    // The press lands two pixels into the first character, which may put the selection's start
    // before or after it; both are accepted.
    EXPECT_LE(cursor.selectionStart(), first.position() + 1);
    EXPECT_GT(cursor.selectionEnd(), row.position());
    const QString selected = page.text().plainText(cursor.selectionStart(), cursor.selectionEnd());
    // The rule lies between the two ends of the drag and appears as "---", and the tab after
    // "Apples" shows that cells are still told apart in a selection that ends inside the table.
    EXPECT_TRUE(selected.contains(QStringLiteral("---\n"))) << selected.toStdString();
    EXPECT_TRUE(selected.contains(QStringLiteral("Apples\t"))) << selected.toStdString();
}

// Three moves, two of them within the first link, must give two reports. The pointer jumps from
// one link to the other without touching the text between, so no report of leaving a link is
// expected either.
TEST(LinkTextView, HoverReportsEachLinkOnce)
{
    RecordingHost host;
    View page(inputsFor(QStringLiteral("Go [there](https://example.com/there) now, or [elsewhere](/else).\n")));
    page.text().setHost(&host);
    const QTextBlock block = page.text().document()->begin();
    const int there = block.text().indexOf(QStringLiteral("there"));
    const auto pointAt = [&](int index) { return pointOnFirstLine(block, index); };
    QTest::mouseMove(page.text().viewport(), pointAt(there));
    QTest::mouseMove(page.text().viewport(), pointAt(there + 2));
    QTest::mouseMove(page.text().viewport(), pointAt(block.text().indexOf(QStringLiteral("else"))));
    ASSERT_EQ(host.hovers.size(), 2u);
    EXPECT_EQ(host.hovers[0], URL::parse(u"https://example.com/there"));
    // The page wrote "/else"; the host gets it resolved against the page's address.
    EXPECT_EQ(host.hovers[1], URL::parse(u"https://example.com/else"));
    EXPECT_EQ(page.text().viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(LinkTextView, ClickingOrPressingEnterOnALinkOpensIt)
{
    RecordingHost host;
    // Two links side by side keep their own addresses.
    View page(inputsFor(QStringLiteral("Go [one](/one)[two](/two) now.\n")));
    page.text().setHost(&host);
    const QTextBlock block = page.text().document()->begin();
    const auto pointAt = [&](const QString& word) { return pointOnFirstLine(block, int(block.text().indexOf(word))); };
    // Clicks the second of two links that touch, where a mix-up of neighbouring link ranges would
    // open "/one".
    QTest::mouseClick(page.text().viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("two")));
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], *URL::parse(u"https://example.com/two"));
    // With Ctrl the click goes to openLink with a target, and leaves the list of plainly opened
    // addresses as it was.
    QTest::mouseClick(page.text().viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(QStringLiteral("one")));
    ASSERT_EQ(host.openedElsewhere.size(), 1u);
    EXPECT_EQ(host.openedElsewhere[0], std::pair(*URL::parse(u"https://example.com/one"), LinkTarget::newTab(true)));

    // Selecting text up to a link opens nothing.
    QTest::mousePress(page.text().viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("Go")));
    QTest::mouseMove(page.text().viewport(), pointAt(QStringLiteral("two")));
    QTest::mouseRelease(page.text().viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("two")));
    // The release happened over a link, so the selection made by the drag is what tells this from
    // a click.
    EXPECT_TRUE(page.text().textCursor().hasSelection());
    EXPECT_EQ(host.opened.size(), 1u);
    // A fresh cursor at the start of the document drops the selection, which also sets where the
    // first Tab below starts looking from.
    page.text().setTextCursor(QTextCursor(page.text().document()));

    // Tab goes from link to link, Shift+Tab back, and Enter opens the one reached.
    page.text().setFocus();
    const auto selected = [&] { return page.text().textCursor().selectedText(); };
    QTest::keyClick(&page.text(), Qt::Key_Tab);
    EXPECT_EQ(selected(), QStringLiteral("one"));
    QTest::keyClick(&page.text(), Qt::Key_Tab);
    EXPECT_EQ(selected(), QStringLiteral("two"));
    // The text view repaints a selection where its layout says the text is:
    // the link's end is where it is drawn, in the centred column.
    EXPECT_NEAR(page.text().cursorRect().left(), pointAt(QStringLiteral(" now")).x() - 2, 3);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so pressing Key_Tab with Shift here
    // would not be the same event.
    QTest::keyClick(&page.text(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringLiteral("one"));
    QTest::keyClick(&page.text(), Qt::Key_Return);
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1], *URL::parse(u"https://example.com/one"));
    // Past the last link the selection goes, and Enter opens nothing.
    QTest::keyClick(&page.text(), Qt::Key_Tab);
    // The selection stood on "one": the first Tab moves to "two" and this one goes past the last
    // link, leaving nothing selected.
    QTest::keyClick(&page.text(), Qt::Key_Tab);
    EXPECT_EQ(selected(), QString());
    QTest::keyClick(&page.text(), Qt::Key_Return);
    EXPECT_EQ(host.opened.size(), 2u);
}

// The page's one link comes after 300 parts, far below the window, so reaching it with Tab has to
// scroll as well as select.
TEST(LinkTextView, TabBringsALinkFarDownThePageIntoView)
{
    RecordingHost host;
    View page(inputsFor(longPage() + QStringLiteral("The [last link](/last) of the page.\n")));
    page.text().setHost(&host);
    page.text().setFocus();
    QTest::keyClick(&page.text(), Qt::Key_Tab);
    EXPECT_EQ(page.text().textCursor().selectedText(), QStringLiteral("last link"));
    // cursorRect() is in viewport coordinates, so lying inside the viewport's rectangle means that
    // the end of the link is on screen.
    EXPECT_TRUE(page.text().viewport()->rect().contains(page.text().cursorRect()));
    // Key_Enter is the keypad's key, where the test above presses Key_Return; both open the link
    // that is selected.
    QTest::keyClick(&page.text(), Qt::Key_Enter);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], *URL::parse(u"https://example.com/last"));
}

TEST(PageColumn, CentresTheColumnWithAMinimumInset)
{
    // Half the room beside a column of 760, but at least 36. At 1000 that is 240 / 2 = 120; at 833
    // it is 36.5, given as 37; at 832 exactly 36; at 400 the column does not fit and the minimum
    // holds.
    const std::pair<double, double> cases[] = {{1000, 120}, {833, 37}, {832, 36}, {400, 36}};
    for (const auto& [width, inset] : cases)
        EXPECT_EQ(PageColumn::sideInset(width, 760), inset) << width;
    EXPECT_EQ(PageColumn::width(Theme::standard()), 720);
}

TEST(MarkdownView, KeepsTheParagraphAtTheTopAcrossThemeAndZoomChanges)
{
    MarkdownView::Inputs inputs = inputsFor(longPage());
    View page(inputs);
    // The paragraph of Part 150, about halfway down, so that a change of heights above it would
    // move it if the view kept the scroll value instead of the text.
    const QTextBlock middle = page.text().document()->findBlockByNumber(301);
    page.text().scrollToOffset(middle.position(), 0);
    const int before = page.topOffset();
    EXPECT_EQ(before, middle.position());
    // Building the view has already rendered, so the checks below count from this number.
    const int renders = page.view.renderCount();

    inputs.theme = Theme::builtIn().at(Theme::ID::paper);
    page.view.update(inputs);
    // One change of inputs costs one rendering, even though colours are all that is asked to
    // change here.
    EXPECT_EQ(page.view.renderCount(), renders + 1);
    EXPECT_EQ(page.topOffset(), before);

    inputs.zoom = 1.5;
    page.view.update(inputs);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.topOffset(), before);

    // The same inputs again render nothing.
    page.view.update(inputs);
    // The theme and the zoom account for one rendering each, and the repeated update for none.
    EXPECT_EQ(page.view.renderCount(), renders + 2);
}

TEST(MarkdownView, AShownPageIsLaidOutOnceAtTheViewsWidth)
{
    // Built by hand because View would lay everything out at once, while this test counts the
    // layouts that the event loop does by itself.
    MarkdownView view;
    view.resize(900, 600);
    view.show();
    // Exposed before the page is set, so that the view has its real size when layout begins.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    MarkdownView::Inputs inputs = inputsFor(longPage());
    view.update(inputs);
    // The browser model shows a page in several steps; the last gives it its number.
    inputs.documentID = 2;
    // Only the document number differs from the first update; the render count at the end shows
    // that this does not render the page again.
    view.update(inputs);
    PageLayout& layout = *view.textView().pageLayout();
    QElapsedTimer timer;
    timer.start();
    // Turns the event loop in steps of up to 50 milliseconds until the layout is complete, and
    // gives up at the time limit so that a layout which never ends fails the test instead of
    // hanging it.
    while (!layout.isComplete() && timer.elapsed() < test::taskTimeout.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(layout.isComplete());
    // As many paragraph layouts as blocks means one for each: a first pass at another width, or a
    // second after the new number, would push the count above it.
    EXPECT_EQ(layout.paragraphLayouts(), view.textView().document()->blockCount());
    EXPECT_EQ(view.renderCount(), 1);
}

// Showing a page once set its text cursor again, which had Qt lay out the
// whole paragraph holding it before the first paint: for a paragraph of
// many thousand links, most of a second. The paragraph here is about four
// screens long (1000 links, 2370 pixels in a 600-pixel view): the view lays
// out what it shows first at once, so a paragraph of one screen or less is
// laid out whole with or without the fault; from 300 links (744 pixels) on
// the fault shows.
TEST(MarkdownView, APageOfOneLongParagraphIsShownBeforeItIsLaidOutWhole)
{
    // A single line break does not end a Markdown paragraph, so the thousand lines become one
    // block; the assertion below makes sure of it.
    QString page;
    for (int i = 0; i < 1000; ++i)
        page += QStringLiteral("[link %1](https://example.com/%1)\n").arg(i);
    MarkdownView view;
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const MarkdownView::Inputs inputs = inputsFor(page);
    ASSERT_EQ(inputs.document.blocks.size(), 1);
    view.update(inputs);
    LinkTextView& text = view.textView();
    ASSERT_TRUE(text.pageLayout());
    // Checked before the event loop has turned, so this sees what update() itself did. Had it laid
    // out the entire paragraph, the layout would be complete already.
    EXPECT_FALSE(text.pageLayout()->isComplete());
    EXPECT_EQ(text.textCursor().position(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return text.pageLayout()->isComplete(); }));
}

TEST(MarkdownView, ALongPageShowsItsFirstScreenThenTheWholePageInPlace)
{
    // The page is replaced by its full version while the reader has already scrolled and selected.
    // The view must swap the document underneath without moving either, unless an anchor asks for
    // another place.
    QString page;
    for (int i = 0; i < 600; ++i)
        page += QStringLiteral("## Part %1\n\nParagraph %1 with enough words to fill a line or two of the column.\n\n").arg(i);
    // A page of one list, whose first screen is its first items.
    QString list;
    for (int i = 0; i < 3000; ++i)
        list += QStringLiteral("- [ ] task %1 of a long list\n").arg(i);
    // The page is held by reference; both strings are declared outside the loop and outlive the
    // cases.
    struct Case {
        const char* name;
        const QString& page;
        std::optional<QString> anchor;
    };
    for (const Case& each : {Case{"kept in place", page, std::nullopt}, Case{"an anchor further down", page, u"part-400"_qs},
                             Case{"one long list", list, std::nullopt}}) {
        MarkdownView::Inputs inputs = inputsFor(each.page);
        inputs.scrollAnchor = each.anchor;
        // The browser model's rendering: its first screen now, the whole page when the test says.
        const Blocks& blocks = inputs.document.blocks;
        DocumentRenderer::Output first = DocumentRenderer::render(DocumentRenderer::firstScreen(blocks).value(),
            inputs.document.frontMatter, inputs.baseURL, inputs.theme, inputs.zoom);
        // Marks the rendering as a part of the page, so that the view shows it and waits for the
        // rest through the future below.
        first.complete = false;
        // Left unstarted until the test has scrolled and selected, which keeps the view on its
        // first screen for as long as that takes.
        QPromise<DocumentRenderer::Output> whole;
        // The key names the document, address, zoom and theme that the rendering was made for. It
        // is filled from the same inputs, so the view can use the rendering instead of making its
        // own.
        inputs.prerendered = std::make_shared<const Prerendered>(
            Prerendered{{inputs.document, inputs.baseURL, inputs.zoom, inputs.theme}, first, whole.future()});
        MarkdownView view;
        view.resize(900, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.update(inputs);
        LinkTextView& text = view.textView();
        EXPECT_FALSE(view.showsWholePage()) << each.name;
        // The same pointer, not just equal text: the view shows the document that was rendered
        // ahead.
        EXPECT_EQ(text.document(), first.text.get()) << each.name;
        // The first screen is laid out in slices; under load one pass of the
        // event loop may not reach below the window yet.
        ASSERT_TRUE(test::waitUntil([&] { return text.verticalScrollBar()->maximum() >= 60; })) << each.name;
        text.verticalScrollBar()->setValue(60);
        const int scrolled = text.verticalScrollBar()->value();
        ASSERT_GT(scrolled, 0) << each.name;
        QTextCursor selection(text.document());
        selection.setPosition(30);
        selection.setPosition(50, QTextCursor::KeepAnchor);
        text.setTextCursor(selection);
        // The text at the top edge after scrolling, to be found there again when the full page has
        // taken over.
        const int top = text.textOffset(text.visibleRect().top()).value_or(-1);

        const DocumentRenderer::Output rendered =
            DocumentRenderer::render(blocks, inputs.document.frontMatter, inputs.baseURL, inputs.theme, inputs.zoom);
        // The full rendering becomes available here. The view picks it up as the event loop turns,
        // hence the wait that follows.
        whole.start();
        whole.addResult(rendered);
        whole.finish();
        ASSERT_TRUE(test::waitUntil([&] { return view.showsWholePage(); })) << each.name;
        EXPECT_EQ(text.document(), rendered.text.get()) << each.name;
        // Both documents came from outside, so the view has rendered nothing itself.
        EXPECT_EQ(view.renderCount(), 0) << each.name;
        if (each.anchor) {
            QCoreApplication::processEvents();
            const QTextBlock heading = text.document()->findBlock(rendered.anchors.value(*each.anchor));
            // Scrolling to an anchor leaves 12 pixels above the heading, so a point 13 pixels
            // below the top edge is just inside it. The anchor wins over the 60 pixels the test
            // had scrolled.
            EXPECT_EQ(text.textOffset(text.visibleRect().top() + 13).value_or(-1), heading.position()) << each.name;
        } else {
            EXPECT_EQ(text.verticalScrollBar()->value(), scrolled) << each.name;
            EXPECT_EQ(text.textOffset(text.visibleRect().top()).value_or(-1), top) << each.name;
            EXPECT_EQ(text.textCursor().selectionStart(), 30) << each.name;
            EXPECT_EQ(text.textCursor().selectionEnd(), 50) << each.name;
        }
    }

    // Without a rendering made ahead, the view renders the first screen
    // itself and the rest on a worker thread: one rendering. Its first
    // screen's text is freed when the whole page comes, and the selection
    // made in it carries over all the same, without a word from Qt.
    MarkdownView view;
    view.resize(900, 600);
    view.show();
    // Created before the update, so that anything Qt reports while the first screen is shown and
    // replaced is collected up to the check below.
    const test::RecordedWarnings warnings;
    view.update(inputsFor(page));
    EXPECT_FALSE(view.showsWholePage());
    QTextCursor selection(view.textView().document());
    selection.setPosition(30);
    selection.setPosition(50, QTextCursor::KeepAnchor);
    view.textView().setTextCursor(selection);
    ASSERT_TRUE(test::waitUntil([&] { return view.showsWholePage(); }));
    EXPECT_EQ(view.renderCount(), 1);
    EXPECT_EQ(view.textView().textCursor().selectionStart(), 30);
    EXPECT_EQ(view.textView().textCursor().selectionEnd(), 50);
    // A cursor still bound to the freed first document could make Qt complain while the selections
    // matched all the same, so silence is checked as well.
    EXPECT_EQ(warnings.texts().join(u'\n').toStdString(), "");
    EXPECT_TRUE(view.textView().document()->toPlainText().endsWith(u"Paragraph 599 with enough words to fill a line or two of the column."_qs));
}

// The text stays the same throughout; the new document number alone tells the view that this is
// another page and that the old scroll position no longer applies.
TEST(MarkdownView, ANewDocumentStartsAtItsTopOrItsSavedOffset)
{
    MarkdownView::Inputs inputs = inputsFor(longPage(), 1);
    View page(inputs);
    page.text().scrollToOffset(page.text().document()->findBlockByNumber(200).position(), 0);
    inputs.documentID = 2;
    page.view.update(inputs);
    EXPECT_EQ(page.text().verticalScrollBar()->value(), 0);

    // Three characters into the heading of Part 60. Restoring brings the line holding that
    // character to the top, so the offset read back is the line's start, three less.
    const int offset = page.text().document()->findBlockByNumber(120).position() + 3;
    inputs.documentID = 3;
    inputs.restoreOffset = offset;
    page.view.update(inputs);
    EXPECT_EQ(page.topOffset(), offset - 3);
}

TEST(MarkdownView, ScrollsToAnAnchorGivenInCapitals)
{
    MarkdownView::Inputs inputs = inputsFor(longPage());
    View page(inputs);
    bool handled = false;
    // Connected before the update that carries the anchor, so the signal is caught whether it
    // comes during the update or from the event loop.
    QObject::connect(&page.view, &MarkdownView::scrollAnchorHandled, [&] { handled = true; });
    inputs.scrollAnchor = QStringLiteral("Part-150");
    page.view.update(inputs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
    // The heading of Part 150 is block 2 * 150. It is expected 12 pixels below the top edge, and
    // found although the anchor has a capital that a heading's own anchor does not.
    const QTextBlock heading = page.text().document()->findBlockByNumber(300);
    EXPECT_EQ(page.text().verticalScrollBar()->value(),
              int(page.layout()->blockBoundingRect(heading).top() - 12));
}

TEST(MarkdownView, AnchorsFindHeadingsInAnyScript)
{
    struct Case {
        const char* heading;
        // As a link in a page writes it; the address carries it percent-encoded.
        const char* link;
    };
    const QList<Case> cases{
        {"Café", "#café"},
        {"Über uns", "#über-uns"},
        {"Über uns", "#%C3%BCber-uns"},
        {"Über uns", "#Über uns"},
        // Decomposed in the page, composed in the link.
        {"Cafe\u0301 au lait", "#caf%C3%A9-au-lait"},
        {"Привет, мир!", "#привет-мир"},
        {"Ελληνικά", "#ΕΛΛΗΝΙΚΆ"},
        {"日本語の見出し", "#日本語の見出し"},
        {"مرحبا بالعالم", "#مرحبا-بالعالم"},
        {"Q&A: 100% sure?", "#qa-100-sure"},
        {"Notes", "#notes"},
    };
    // Each case adds a heading and a "Text." block, so the heading of case n is block 2n. For the
    // fourth case, "Über uns" at index 3, the first heading of that name is at index 1, which is
    // block 2.
    QString page;
    for (const Case& test : cases)
        page += u"## "_qs + QString::fromUtf8(test.heading) + u"\n\nText.\n\n"_qs;
    // The long page at the end leaves enough text below the tested headings for each of them to be
    // scrolled up to its place.
    page += u"## Notes\n\nA twin: anchors go to the first.\n\n"_qs + longPage();
    MarkdownView::Inputs inputs = inputsFor(page);
    View view(inputs);
    for (int index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.link);
        const std::optional<URL> link = URL::parse(u"https://example.com/page"_qs + QString::fromUtf8(test.link));
        ASSERT_TRUE(link && link->fragment);
        inputs.scrollAnchor = link->fragment;
        view.view.update(inputs);
        QCoreApplication::processEvents();
        // Of twins, the first.
        int first = 0;
        // Needs no bound: at the latest the loop stops at the case being tested, whose heading
        // equals itself.
        while (qstrcmp(cases[first].heading, test.heading) != 0)
            ++first;
        const QTextBlock heading = view.text().document()->findBlockByNumber(2 * first);
        EXPECT_EQ(view.text().verticalScrollBar()->value(),
                  std::max(0, int(view.layout()->blockBoundingRect(heading).top() - 12)));
        // Back to the bottom, so that the next anchor has to move the page. Neighbouring cases
        // share a heading, and without this a link that did nothing would pass by finding the page
        // already there.
        view.text().verticalScrollBar()->setValue(view.text().verticalScrollBar()->maximum());
    }
}

TEST(PageScrollView, PullingPastTheTopArmsAndReleasingReloads)
{
    RecordingHost host;
    MarkdownView::Inputs inputs = inputsFor(QStringLiteral("Short page.\n"));
    View page(inputs);
    page.view.setHost(&host);
    // Shows the same inputs again now that the host is set.
    page.view.update(inputs);
    QWidget& viewport = *page.text().viewport();
    PageScrollView& scroll = page.view.scrollView();

    // The wheel arms at 70 pixels, so 35 is half of that: progress 0.5, with the wheel fully
    // visible but not yet turning.
    wheel(viewport, 35, Qt::ScrollBegin);
    EXPECT_DOUBLE_EQ(scroll.wheelOpacity(), 1);
    EXPECT_FALSE(scroll.isWheelSpinning());
    EXPECT_DOUBLE_EQ(host.pulls.back(), 0.5);
    // 35 + 34 = 69, one pixel short of arming; the single pixel after it makes the difference.
    wheel(viewport, 34, Qt::ScrollUpdate);
    EXPECT_FALSE(scroll.isArmed());
    wheel(viewport, 1, Qt::ScrollUpdate);
    EXPECT_TRUE(scroll.isArmed());
    EXPECT_TRUE(scroll.isWheelSpinning());
    // 140 pixels in all, twice the arming distance, yet the reported progress stops at 1.
    wheel(viewport, 70, Qt::ScrollUpdate);
    EXPECT_DOUBLE_EQ(host.pulls.back(), 1);
    // The reload comes with the release, not with the arming, and the pull goes back to 0 while
    // the refresh still runs.
    wheel(viewport, 0, Qt::ScrollEnd);
    EXPECT_EQ(host.reloads, 1);
    EXPECT_TRUE(scroll.isRefreshing());
    EXPECT_DOUBLE_EQ(host.pulls.back(), 0);
    // A new page ends the refresh.
    inputs.documentID = 2;
    page.view.update(inputs);
    EXPECT_FALSE(scroll.isRefreshing());

    // Released short of the arming distance: no reload, and the wheel fades out.
    wheel(viewport, 69, Qt::ScrollBegin);
    wheel(viewport, 0, Qt::ScrollEnd);
    EXPECT_EQ(host.reloads, 1);
    // Read right after the release as the value the fade starts from. The two waits then ask for
    // something lower and for nothing at all, which tells a gradual fade from a jump.
    const double released = scroll.wheelOpacity();
    EXPECT_GT(released, 0) << "fading, not gone at once";
    ASSERT_TRUE(test::waitUntil([&] { return scroll.wheelOpacity() < released; }));
    ASSERT_TRUE(test::waitUntil([&] { return scroll.wheelOpacity() == 0; }));
    EXPECT_FALSE(scroll.isWheelSpinning());

    // With Shift the wheel goes sideways, to tables: it pulls nothing.
    QWheelEvent sideways(QPointF(100, 100), viewport.mapToGlobal(QPointF(100, 100)), QPoint(0, 80), QPoint(0, 320),
                         Qt::NoButton, Qt::ShiftModifier, Qt::ScrollBegin, false);
    // 80 pixels at once would be more than enough to arm without Shift, so the modifier is what
    // makes the difference.
    QApplication::sendEvent(&viewport, &sideways);
    EXPECT_FALSE(scroll.isArmed());
    EXPECT_EQ(scroll.wheelOpacity(), 0);
}

// A plain mouse wheel sends no begin or end. Four events of 20 make 80 pixels, past the 70 that
// arm the pull; the reload then has to come from a pause, since no release will.
TEST(PageScrollView, AWheelWithoutPhasesEndsItsGestureWhenIdle)
{
    RecordingHost host;
    MarkdownView::Inputs inputs = inputsFor(QStringLiteral("Short page.\n"));
    View page(inputs);
    page.view.setHost(&host);
    page.view.update(inputs);
    for (int i = 0; i < 4; ++i)
        wheel(*page.text().viewport(), 20, Qt::NoScrollPhase);
    EXPECT_TRUE(page.view.scrollView().isArmed());
    // Armed but not reloaded: the gesture is still open until the wheel has been idle for a while.
    EXPECT_EQ(host.reloads, 0);
    ASSERT_TRUE(test::waitUntil([&] { return host.reloads > 0; }));
    EXPECT_EQ(host.reloads, 1);
}

TEST(PageScrollView, WithoutRefreshingThePullShowsNothing)
{
    RecordingHost host;
    host.refreshes_ = false;
    MarkdownView::Inputs inputs = inputsFor(QStringLiteral("Short page.\n"));
    View page(inputs);
    page.view.setHost(&host);
    page.view.update(inputs);
    // 80 pixels would arm a page that refreshes. Here not even the closing report of 0 may reach
    // the host.
    wheel(*page.text().viewport(), 80, Qt::ScrollBegin);
    wheel(*page.text().viewport(), 0, Qt::ScrollEnd);
    EXPECT_TRUE(host.pulls.empty());
    EXPECT_EQ(page.view.scrollView().wheelOpacity(), 0);
}

TEST(PageScrollView, SpacePagesByAlmostAScreen)
{
    // A tall view keeps 40 pixels of the old screen in sight: 800 - 40 = 760. For a short one the
    // overlap shrinks to an eighth: 200 - 25 = 175.
    EXPECT_EQ(PageScrollView::pageStep(800), 760);
    EXPECT_EQ(PageScrollView::pageStep(200), 175);
    View page(inputsFor(longPage()));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    // False means that the key was not taken: Space pages without modifiers, and with Ctrl it is
    // left to others.
    EXPECT_FALSE(PageScrollView::handleSpaceKey(control, page.text()));
    ASSERT_TRUE(PageScrollView::handleSpaceKey(space, page.text()));
    // Pressed while the first step is still moving. The second step must count from where the
    // first one will end, not from where the page happens to be, or the sum would fall short of
    // two steps.
    ASSERT_TRUE(PageScrollView::handleSpaceKey(space, page.text()));
    const int step = int(PageScrollView::pageStep(page.text().viewport()->height()));
    ASSERT_TRUE(test::waitUntil([&] { return !PageScrollView::isPaging(page.text()); }));
    EXPECT_NEAR(page.text().verticalScrollBar()->value(), 2 * step, 1);
}

TEST(MarkdownView, FollowsTheSystemAppearanceAtTheSamePlace)
{
    MarkdownView::Inputs inputs = inputsFor(longPage());
    View page(inputs);
    const QTextBlock middle = page.text().document()->findBlockByNumber(301);
    page.text().scrollToOffset(middle.position(), 0);
    const int before = page.topOffset();
    const int renders = page.view.renderCount();
    // Looks the paragraph up at each call, because a new rendering brings new text formats and may
    // bring a new document.
    const auto textColor = [&page] {
        return page.text().document()->findBlockByNumber(301).begin().fragment().charFormat().foreground().color();
    };
    const QColor light = textColor();

    // The palette belongs to the whole application. The dark results are put into variables and
    // the original is restored before the first expectation, so other tests get the palette they
    // expect.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    // The new rendering has to be laid out before the text at its top edge can be read.
    page.layout()->layoutAll();
    const int darkRenders = page.view.renderCount();
    const QColor darkText = textColor();
    const int darkTop = page.topOffset();
    QApplication::setPalette(original);
    QCoreApplication::processEvents();

    // One rendering for going dark and, in the last count, one more for coming back.
    EXPECT_EQ(darkRenders, renders + 1);
    EXPECT_NE(darkText, light);
    EXPECT_EQ(darkTop, before);
    EXPECT_EQ(page.view.renderCount(), renders + 2);
    EXPECT_EQ(textColor(), light);
}

namespace {

// Pictures that stay loading until the test lets them arrive.
struct HeldPictures : PictureSource {
    // One state shared by all pictures of the page: state() ignores which one is asked about, so
    // they load and arrive together.
    PictureState picture;
    std::vector<std::function<void()>> finished;
    PictureState state(const RemoteImageAttachment&) override { return picture; }
    void load(const std::shared_ptr<const RemoteImageAttachment>&, std::function<void()> done) override
    {
        // Keeps the callback instead of calling it, which leaves the picture loading for as long
        // as the test wants.
        finished.push_back(std::move(done));
    }
    void arrive()
    {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        // Set before the callbacks run, because a view told that its picture is there may ask for
        // the state at once and must find the image.
        picture = {image, false, nullptr, nullptr, std::nullopt, nullptr};
        for (const auto& done : finished)
            done();
    }
};

// A text view with a document rendered at zoom 1, without the MarkdownView around it, so that the
// test's own picture source can be passed in.
struct PictureView {
    HeldPictures pictures;
    LinkTextView view;
    explicit PictureView(const QString& page)
    {
        const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
        view.resize(900, 600);
        view.setPage(DocumentRenderer::render(document.blocks, document.frontMatter,
                                              URL::parse(u"https://example.com/page"), Theme::standard(), 1)
                         .text,
                     &pictures);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Laid out and painted before the constructor returns, so a test can ask straight away for
        // the places of the pictures and whether spinners turn.
        view.pageLayout()->layoutAll();
        view.viewport()->repaint();
    }
    // Runs before either member is destroyed, so the view has let go of the picture source by the
    // time that source goes.
    ~PictureView() { view.detachPictures(); }
    // The rectangle is larger than the pages used here, so this finds loading pictures anywhere on
    // the page, on screen or not.
    std::vector<QRectF> loading() const { return view.pageLayout()->loadingPictures(QRectF(0, 0, 1e6, 1e6)); }
};

}  // namespace

TEST(LinkTextView, SpinnersTurnOnlyWhileAPictureOnScreenLoads)
{
    PictureView page(QStringLiteral("Before\n\n![A cat](https://example.com/cat.png)\n\nAfter\n"));
    ASSERT_EQ(page.loading().size(), 1u);
    EXPECT_TRUE(page.view.isAnimatingPictures());

    // A turn repaints the spinner and nothing else.
    const QImage first = page.view.viewport()->grab().toImage();
    const QRect spinner = page.loading().front().toAlignedRect();
    QImage turned;
    EXPECT_TRUE(test::waitUntil([&] {
        turned = page.view.viewport()->grab().toImage();
        return first.copy(spinner) != turned.copy(spinner);
    }));
    // Compares the full width of the viewport above the spinner, the "Before" paragraph included,
    // pixel for pixel.
    EXPECT_EQ(first.copy(0, 0, first.width(), spinner.top()), turned.copy(0, 0, turned.width(), spinner.top()));

    page.pictures.arrive();
    // Lets the view act on the arrival, such as laying the picture's line out again, before it is
    // painted and asked about.
    QCoreApplication::processEvents();
    page.view.viewport()->repaint();
    EXPECT_TRUE(page.loading().empty());
    EXPECT_FALSE(page.view.isAnimatingPictures());
}

TEST(LinkTextView, SpinnersRestWhenNothingLoadsOrTheLoadingPictureIsOffScreen)
{
    PictureView plain(QStringLiteral("Only words here.\n"));
    EXPECT_FALSE(plain.view.isAnimatingPictures());

    // The picture is the first thing on the page, so it is in view at the start and far above it
    // once scrolled to the bottom. It is still loading then: being out of sight is what stops the
    // animation.
    PictureView below(QStringLiteral("![Far down](https://example.com/far.png)\n\n") + longPage());
    ASSERT_TRUE(below.view.isAnimatingPictures());
    below.view.verticalScrollBar()->setValue(below.view.verticalScrollBar()->maximum());
    below.view.viewport()->repaint();
    EXPECT_TRUE(test::waitUntil([&] { return !below.view.isAnimatingPictures(); }));
}

// The title wins over the alternative text; with neither there is no tip at all, which is told
// apart from an empty one. The pictures are never let arrive, so this also covers tips over a
// picture still loading.
TEST(LinkTextView, APictureShowsItsTitleElseItsAltAsItsToolTip)
{
    struct Case {
        QString page;
        std::optional<QString> tip;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("![A cat](https://example.com/cat.png \"Sleeping\")\n"), QStringLiteral("Sleeping")},
        {QStringLiteral("![A cat](https://example.com/cat.png)\n"), QStringLiteral("A cat")},
        {QStringLiteral("![](https://example.com/cat.png)\n"), std::nullopt},
    };
    for (const Case& each : cases) {
        PictureView page(each.page);
        ASSERT_EQ(page.loading().size(), 1u) << each.page.toStdString();
        const QPoint centre = page.loading().front().center().toPoint();
        EXPECT_EQ(page.view.pictureToolTip(centre), each.tip) << each.page.toStdString();
        // 400 pixels further down the point is off the picture, so its tip must not appear there.
        EXPECT_EQ(page.view.pictureToolTip(centre + QPoint(0, 400)), std::nullopt);
    }
}

namespace {

// What the viewport shows on screen: its window's backing store, not a
// fresh rendering of the widget.
QImage onScreen(QWidget& viewport)
{
    const QPoint origin = viewport.mapTo(viewport.window(), QPoint(0, 0));
    const QPixmap window = viewport.screen()->grabWindow(viewport.window()->winId());
    // The grabbed image is in device pixels while widget positions are logical. At a ratio of 2 a
    // viewport of 900 by 600 is an area of 1800 by 1200, so the origin and the size are both
    // scaled.
    return window.toImage().copy(QRect(origin * window.devicePixelRatio(), viewport.size() * window.devicePixelRatio()));
}

// An antialiased curve painted in two pieces (the strip exposed by a scroll
// and the part scrolled into view) can round a channel one or two levels
// apart from the same curve painted at once; anything drawn wrong is far
// further off.
constexpr int antialiasingSlack = 2;

// The largest difference of one colour channel between two images of one size.
int largestDifference(const QImage& one, const QImage& other)
{
    // 255 is the largest difference a channel can have, so images of unequal size fail whatever
    // tolerance the caller allows.
    if (one.size() != other.size())
        return 255;
    // Brings both images to 32 bits a pixel, so that their scan lines can be read as QRgb values
    // below.
    const QImage first = one.convertToFormat(QImage::Format_RGB32);
    const QImage second = other.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = reinterpret_cast<const QRgb*>(first.constScanLine(y))[x];
            const QRgb b = reinterpret_cast<const QRgb*>(second.constScanLine(y))[x];
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        }
    return largest;
}

// Acts as a mouse wheel: an angle delta with neither pixels nor phases, where 120 is one notch and
// negative goes down. The pixel-based wheel() above is for pulls.
void wheelStep(QWidget& viewport, int angle)
{
    QWheelEvent event(QPointF(100, 100), viewport.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewport, &event);
    // Layout slices and the repaints they ask for run meanwhile.
    QCoreApplication::processEvents();
}

// Tables whose first cells wrap, so that a row's lines go down and up
// again, between quotes and code, and pictures when asked for (from a
// picture source of the test's own: the addresses are never fetched).
enum class WithPictures { no, yes };
// Six rounds of a wrapping paragraph, a table of four rows, a quote and a code block, with a
// picture after each round if asked for. Blocks of different decoration follow one another
// closely, so a small scroll exposes edges of several kinds.
QString repaintPage(WithPictures pictures = WithPictures::no)
{
    QString page = u"# Repaints\n\n"_qs;
    for (int i = 0; i < 6; ++i) {
        page += QStringLiteral("Paragraph %1 with words enough to wrap over two lines of the column of text here.\n\n").arg(i);
        page += u"| Algorithm | Complexity | Notes |\n|---|:-:|--:|\n"_qs;
        for (int row = 0; row < 4; ++row)
            page += QStringLiteral("| Quicksort %1 in a cell long enough to wrap onto lines of its own | n log n "
                                   "| notes that take their share of the row as well |\n").arg(row);
        page += u"\n> A quote\n>\n> that goes on\n\n```\ncode line one\ncode line two\n```\n\n"_qs;
        if (pictures == WithPictures::yes)
            page += QStringLiteral("![Picture %1](https://example.com/%1.png)\n\n").arg(i);
    }
    return page;
}

}  // namespace

TEST(LinkTextView, ScrollingByWheelStepsDrawsWhatAFullRepaintDraws)
{
    PictureView page(repaintPage(WithPictures::yes));
    // The pictures arrive before any scrolling, so no spinner can turn between the two grabs being
    // compared.
    page.pictures.arrive();
    // The pictures' lines are laid out again, and repainted.
    ASSERT_TRUE(test::waitUntil([&] { return page.view.pageLayout()->isComplete(); }));
    QWidget& viewport = *page.view.viewport();
    // Down in steps of one and three lines, so that the exposed strips
    // start and end all over the rows, then back up part of the way.
    for (int step = 0; step < 40; ++step) {
        // Thirty steps down, 40 and 120 in turn, make 2400; ten steps up of 120 take back 1200.
        // The page therefore ends below its top, which the last check confirms, so the steps did
        // scroll.
        wheelStep(viewport, step < 30 ? (step % 2 ? -120 : -40) : 120);
        // Taken before the forced repaint: this is what scrolling left on screen, old pixels moved
        // along and newly exposed strips painted. The second grab shows the same place painted in
        // one go.
        const QImage scrolled = onScreen(viewport);
        viewport.repaint();
        ASSERT_LE(largestDifference(scrolled, onScreen(viewport)), antialiasingSlack)
            << "after wheel step " << step << " at " << page.view.verticalScrollBar()->value();
    }
    EXPECT_GT(page.view.verticalScrollBar()->value(), 0);
}

TEST(MarkdownView, AShortPageAfterALongOneLeavesNothingOfTheLongOne)
{
    MarkdownView::Inputs inputs = inputsFor(repaintPage());
    View page(inputs);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.view));
    QWidget& viewport = *page.text().viewport();
    // The long page is left at several depths, since what could remain of it depends on how far it
    // was scrolled when the short page came.
    for (const int scrolled : {0, 100, 300, 700}) {
        // A number one higher for each page shown, so that the view treats each as a new document.
        inputs = inputsFor(repaintPage(), inputs.documentID + 1);
        page.view.update(inputs);
        page.layout()->layoutAll();
        page.text().verticalScrollBar()->setValue(scrolled);
        // Gives the long page time to get onto the screen; something never painted could leave no
        // traces to look for.
        QTest::qWait(30);
        inputs = inputsFor(u"# Short\n\nA page of one line.\n"_qs, inputs.documentID + 1);
        page.view.update(inputs);
        // The short page laid out, then its repaint request delivered: what
        // is on screen now is what the view painted for it, however slow.
        ASSERT_TRUE(test::waitUntil([&] { return page.layout() && page.layout()->isComplete(); }));
        QApplication::processEvents();
        const QImage shown = onScreen(viewport);
        viewport.repaint();
        EXPECT_LE(largestDifference(shown, onScreen(viewport)), antialiasingSlack) << "scrolled to " << scrolled;
    }
}

TEST(LinkTextView, AWideTableKeepsItsWordsWholeAndScrollsSideways)
{
    // Thirteen columns of single words, together too wide for the 900-pixel view, so the table has
    // to overflow instead of wrapping.
    PictureView page(u"Text before the table.\n\n"
                     u"| Algorithm | Complexity | Stability | Memory | Parallel | Adaptive | Online | Recursive "
                     u"| Comparison | Inplace | Notes | Origin | Year |\n|"_qs
                     + u"---|"_qs.repeated(13)
                     + u"\n| Quicksort | Logarithmic | Unstable | Constant | Sometimes | Never | Offline | Usually "
                       u"| Exchange | Mostly | Fast | Hoare | 1959 |\n"_qs);
    QTextDocument& document = *page.view.document();
    const QTextBlock text = document.begin();
    const QTextBlock header = text.next();
    const QTextBlock row = header.next();
    ASSERT_NE(verrin::tableRow(row), nullptr);
    // One line per cell: no word is broken.
    EXPECT_EQ(header.layout()->lineCount(), 13);
    EXPECT_EQ(row.layout()->lineCount(), 13);
    // The left edge of a line in the page. For a row the line number is the column number, and the
    // value changes as the table is moved sideways.
    const auto lineLeft = [](const QTextBlock& block, int line) {
        return block.layout()->position().x() + block.layout()->lineAt(line).x();
    };
    // The table takes the room left of the text column too.
    const double first = lineLeft(row, 0);
    EXPECT_LT(first, lineLeft(text, 0));

    // Sideways over the table, its cells move, to its end and no further.
    QWidget& viewport = *page.view.viewport();
    // Layout positions are in the page and events in the viewport, so the vertical scroll is taken
    // off. The point is worked out once, before the cells start to move.
    const QPoint overRow = (row.layout()->position() + row.layout()->lineAt(0).rect().center()).toPoint()
        - QPoint(0, page.view.verticalScrollBar()->value());
    // Far more steps than the table overflows by, so the last of them push against its end.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent sideways(overRow, viewport.mapToGlobal(overRow), QPoint(), QPoint(-120, 0), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport, &sideways);
    }
    const double scrolled = first - lineLeft(row, 0);
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(lineLeft(header, 0), lineLeft(row, 0)) << "the rows move together";
    EXPECT_EQ(lineLeft(text, 0), lineLeft(document.begin(), 0));
    const double lastRight = row.layout()->position().x() + row.layout()->lineAt(12).naturalTextRect().right();
    EXPECT_LE(lastRight, viewport.width()) << "the last cell comes into view";
    EXPECT_GT(lastRight, viewport.width() - 80) << "and the table stops at its end";
    // Back with Shift and the wheel.
    QWheelEvent back(overRow, viewport.mapToGlobal(overRow), QPoint(), QPoint(0, 120 * 40), Qt::NoButton,
                     Qt::ShiftModifier, Qt::NoScrollPhase, false);
    // One event worth forty notches, more than the way back. The table must stop exactly where it
    // began, and the vertical scroll bar checked below must not take the event.
    QApplication::sendEvent(&viewport, &back);
    EXPECT_EQ(lineLeft(row, 0), first);
    EXPECT_EQ(page.view.verticalScrollBar()->value(), 0);
}

namespace {

// Every paragraph's decoration and lines as laid out, one line of text each.
std::string layoutDump(LinkTextView& view)
{
    // Lines that are not laid out yet would be missing from the dump.
    view.pageLayout()->layoutAll();
    std::string dump;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const BlockDecoration* decoration = blockDecoration(block);
        dump += (decoration && !decoration->isTrivial() ? "decorated" : "plain");
        dump += verrin::tableRow(block) ? " row" : "";
        const QTextLayout& layout = *block.layout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QRectF line = layout.lineAt(i).rect().translated(layout.position());
            dump += QStringLiteral(" (%1,%2 %3x%4)")
                        .arg(line.x(), 0, 'f', 1)
                        .arg(line.y(), 0, 'f', 1)
                        .arg(line.width(), 0, 'f', 1)
                        .arg(line.height(), 0, 'f', 1)
                        .toStdString();
        }
        dump += '\n';
    }
    return dump;
}

// The browser model's rendering made ahead, at the zoom of its page.
std::shared_ptr<const Prerendered> prerendered(const MarkdownView::Inputs& inputs)
{
    // The key repeats the inputs that the rendering is made from, zoom included, so it fits a view
    // at that zoom and no other.
    Prerendered::Key key{inputs.document, inputs.baseURL, inputs.zoom, inputs.theme};
    return std::make_shared<const Prerendered>(Prerendered{
        key, DocumentRenderer::render(inputs.document.blocks, inputs.document.frontMatter, inputs.baseURL,
                                      inputs.theme, inputs.zoom)});
}

}  // namespace

// One view goes through the zooms in turn while a new one is built at each. Any size or margin
// carried over from the step before, or scaled twice, makes the two dumps differ.
TEST(MarkdownView, EveryZoomStepLaysOutAsAFreshLoadAtThatZoom)
{
    MarkdownView::Inputs inputs = inputsFor(decoratedPage);
    // Made at the zoom of the first page and kept in the inputs, so each return to 1.0 can go back
    // to this rendering while the other zooms cannot use it.
    inputs.prerendered = prerendered(inputs);
    View stepped(inputs);
    for (const double zoom : {1.1, 1.0, 0.9, 1.0, 1.25, 1.0}) {
        inputs.zoom = zoom;
        stepped.view.update(inputs);
        MarkdownView::Inputs fresh = inputs;
        // At 1.0 the fresh view gets a rendering of its own. A view shows the prerendered document
        // itself, so sharing it would compare one document with itself.
        if (zoom == 1.0)
            fresh.prerendered = prerendered(fresh);
        View loaded(fresh);
        EXPECT_EQ(layoutDump(stepped.text()), layoutDump(loaded.text())) << "zoom " << zoom;
    }
}

TEST(LinkTextView, KeysScrollAReadOnlyPageWhereverTheClickWas)
{
    View page(inputsFor(repaintPage() + repaintPage()));
    // Key handling and focus depend on the window being active, so this is waited for before any
    // key is pressed.
    page.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.view));
    LinkTextView& text = page.text();
    QScrollBar& bar = *text.verticalScrollBar();
    // Presses a key, waits until paging has come to rest, and returns where the page then stands.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&text, key, modifiers);
        // Paging is animated; going to the top or the bottom is not.
        EXPECT_TRUE(test::waitUntil([&] { return !PageScrollView::isPaging(text); }));
        return bar.value();
    };
    const int step = int(PageScrollView::pageStep(text.viewport()->height()));

    // A click in a table cell two screens down puts the (unseen) caret there.
    QTextBlock row = text.document()->begin();
    // Looks for the first table row at least two screens down. There is no check for the end of
    // the document, so the page must be long enough to have one, which is why it is built from two
    // copies.
    while (!verrin::tableRow(row) || page.layout()->blockBoundingRect(row).top() < 2 * text.viewport()->height())
        row = row.next();
    text.scrollToOffset(row.position(), 0);
    QCoreApplication::processEvents();
    // From the page's coordinates to the viewport's, now that the page is scrolled.
    const QPoint inCell = (row.layout()->position() + row.layout()->lineAt(0).rect().center()).toPoint()
        - QPoint(0, bar.value());
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, inCell);
    // Read after the click, as the place the first PageDown is measured from.
    const int atCell = bar.value();
    ASSERT_TRUE(text.hasFocus());

    // The page shows no caret: with the focus it looks as it does without.
    const QImage focused = text.viewport()->grab().toImage();
    text.clearFocus();
    EXPECT_EQ(text.viewport()->grab().toImage(), focused);
    text.setFocus();

    // Paging counts from where the page is scrolled to, and going up again returns to the same
    // place.
    EXPECT_NEAR(press(Qt::Key_PageDown), atCell + step, 1);
    EXPECT_NEAR(press(Qt::Key_PageUp), atCell, 1);
    // The lowest scroll value: the page's height, rounded up to whole pixels, less one screen.
    // Rounding down could leave the last line cut off.
    const int bottom = int(std::ceil(page.layout()->documentSize().height())) - text.viewport()->height();
    EXPECT_EQ(press(Qt::Key_End), bottom);
    EXPECT_EQ(press(Qt::Key_Home), 0);
    EXPECT_EQ(press(Qt::Key_End, Qt::ControlModifier), bottom);
    EXPECT_EQ(press(Qt::Key_Home, Qt::ControlModifier), 0);
    EXPECT_NEAR(press(Qt::Key_PageDown), step, 1);

    // Selecting all and copying still work from the keyboard.
    QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
    // The separator that ends the last block counts as a character but cannot be selected, so
    // selecting all covers one less than the count.
    EXPECT_EQ(text.textCursor().selectionEnd() - text.textCursor().selectionStart(),
              text.document()->characterCount() - 1);

}

// The lines of an item nested in a window-sized view, its first one with
// the marker hanging in the indent too, end inside the text column: each
// line's last word is drawn whole, not cut off at the view's right edge.
TEST(MarkdownView, EachLineOfANestedItemEndsInsideTheView)
{
    MarkdownView view;
    view.resize(640, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QString words = QStringLiteral("a long nested item whose words run on ").repeated(8);
    // Three levels deep, with the long text in the innermost item, where the indent takes the most
    // from the width of the line.
    view.update(inputsFor(u"- one\n  - two\n    - "_qs + words + u"to its last word\n"_qs));
    LinkTextView& text = view.textView();
    text.pageLayout()->layoutAll();
    QTextBlock item = text.document()->begin();
    // The two outer items hold one word each, so the long text identifies the block to measure.
    while (item.isValid() && !item.text().contains(words))
        item = item.next();
    ASSERT_TRUE(item.isValid());
    const QImage shown = text.viewport()->grab().toImage();
    // The top left corner lies in the margin and gives the colour that counts as empty below.
    const QRgb background = shown.pixel(0, 0);
    const int right = int(text.document()->textWidth() - text.pageLayout()->horizontalInset());
    // The column must end inside the image, or text running past its edge could not be seen in the
    // grab.
    ASSERT_LT(right, shown.width());
    // A full line ends within a word of the column's edge.
    constexpr int wordWidth = 100;
    // More than two lines are needed so that the marker's line and at least one full line after it
    // are both measured.
    const QTextLayout& lines = *item.layout();
    ASSERT_GT(lines.lineCount(), 2);
    for (int i = 0; i < lines.lineCount(); ++i) {
        const QRect band = lines.lineAt(i).rect().translated(lines.position()).toAlignedRect();
        int inked = -1;
        // Finds the rightmost pixel that is not background. Each row is searched from the right
        // edge inwards and no further than the best place found so far; -1 remains if the band is
        // empty. The band is cut to the image, so no pixel outside it is read.
        for (int y = std::max(band.top(), 0); y <= std::min(band.bottom(), shown.height() - 1); ++y)
            for (int x = shown.width() - 1; x > inked; --x)
                if (shown.pixel(x, y) != background)
                    inked = x;
        // One pixel is allowed past the column's edge for the rounding of positions and the soft
        // edges of glyphs.
        EXPECT_LE(inked, right + 1) << "line " << i;
        // The last line may be short, so it is left out of this check. For the others it makes
        // sure that the room up to the edge is used, since lines broken far too early would pass
        // the check above.
        if (i + 1 < lines.lineCount()) {
            EXPECT_GT(inked, right - wordWidth) << "line " << i;
        }
    }
}
