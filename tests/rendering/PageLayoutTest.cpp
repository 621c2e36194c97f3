/*
 * Checks where PageLayout puts the lines of a rendered page and what is painted there. Many tests
 * go through paint(), which keeps the document, its layout and its image together: a line's
 * rectangle says where to look, and the pixels there are compared with the page's background.
 * Others put a PageLayout on a document themselves and drive it by hand, through layoutAll(), a
 * clipped draw() or the event loop, with pictures that arrive when the test calls their callback.
 * Column widths, table windows and the blur under glowing text are also checked directly, by
 * numbers.
 */
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageImage.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/PictureSource.h"
#include "Verrin/rendering/TableColumns.h"
#include "Verrin/rendering/TextAttributes.h"
#include "Verrin/rendering/TextGlow.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/AsyncTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace verrin;

namespace {

constexpr int layoutWidth = 800;

std::shared_ptr<QTextDocument> renderedText(const QString& page, double zoom = 1, const Theme& theme = Theme::standard())
{
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    return DocumentRenderer::render(document.blocks, document.frontMatter, URL::parse(u"https://example.com/page"),
                                    theme, zoom)
        .text;
}

// A page and its picture in the same coordinates: a point of the document is the pixel at that
// place in the image. It holds on to the document because the blocks taken from it are only
// handles into it.
struct Painted {
    std::shared_ptr<QTextDocument> document;
    QImage image;
    // The cast is not checked. It relies on paintPageImage having put a PageLayout on the
    // document, so it must not be used on one that was only rendered.
    PageLayout& layout() const { return *static_cast<PageLayout*>(document->documentLayout()); }
    // The block with this text.
    QTextBlock block(const QString& text) const
    {
        // Takes the first block that contains the text anywhere, so the text must be one that no
        // earlier block has. Without a match the block is invalid.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            if (block.text().contains(text))
                return block;
        return {};
    }
    QRectF lineRect(const QTextBlock& block, int line) const
    {
        // A line's rectangle is relative to its block's layout; moved by the layout's position it
        // is in page coordinates, and so in the image's.
        return block.layout()->lineAt(line).rect().translated(block.layout()->position());
    }
};

Painted paint(const QString& page, double zoom = 1, const Theme& theme = Theme::standard())
{
    // The image starts out null because painting needs the document, which the first member
    // already holds.
    Painted painted{renderedText(page, zoom, theme), {}};
    painted.image = paintPageImage(*painted.document, theme, zoom, layoutWidth);
    return painted;
}

bool isBackground(const QImage& image, int x, int y)
{
    // The corner pixel stands for the background, so nothing may be drawn there. The match is
    // exact: a pixel only faintly tinted by a smoothed edge counts as marked.
    return image.pixelColor(x, y) == image.pixelColor(0, 0);
}

// The rows of column x from `from` to `to` that are not background.
int markedRows(const QImage& image, int x, int from, int to)
{
    // The row at `to` itself is not counted, so neighbouring ranges can share a bound, and an
    // empty range gives 0.
    int rows = 0;
    for (int y = from; y < to; ++y)
        rows += isBackground(image, x, y) ? 0 : 1;
    return rows;
}

// Pictures that arrive when the test says so.
struct Pictures : PictureSource {
    // The one answer given for every picture of the page. A test changes it before it calls
    // `finished`, so that a layout asking again sees the new state.
    PictureState picture;
    // The callback of the latest load only: a second load replaces the first. It stays empty until
    // something is loaded, so tests assert it before calling it.
    std::function<void()> finished;
    PictureState state(const RemoteImageAttachment&) override { return picture; }
    void load(const std::shared_ptr<const RemoteImageAttachment>&, std::function<void()> done) override
    {
        finished = std::move(done);
    }
};

}  // namespace

TEST(PageLayout, ARuleIsOnePixelHighAtEveryZoom)
{
    for (double zoom : {1.0, 2.0}) {
        const Painted painted = paint(QStringLiteral("Above\n\n---\n\nBelow\n"), zoom);
        const QTextBlock above = painted.block(QStringLiteral("Above"));
        const QTextBlock below = painted.block(QStringLiteral("Below"));
        // From the first whole row under the upper line to the top of the lower one, at the middle
        // of the page, there is nothing to find but the rule. If its height grew with the zoom,
        // two rows would be marked at 2.
        const int from = int(painted.lineRect(above, 0).bottom()) + 1;
        const int to = int(painted.lineRect(below, 0).top());
        EXPECT_EQ(markedRows(painted.image, layoutWidth / 2, from, to), 1) << "zoom " << zoom;
    }
}

TEST(PageLayout, QuoteBarsJoinAcrossParagraphs)
{
    for (double zoom : {1.0, 1.25}) {
        const Painted painted =
            paint(QStringLiteral("> One paragraph\n>\n> Another paragraph\n>\n> A third\n\nAfter\n"), zoom,
                  Theme::builtIn().at(Theme::ID::paper));
        const QTextBlock first = painted.block(QStringLiteral("One"));
        const QTextBlock last = painted.block(QStringLiteral("third"));
        const BlockDecoration& decoration = *blockDecoration(first);
        ASSERT_EQ(decoration.bars.size(), 1u);
        // The bar's offset counts from the text column's edge. One more zoomed point lands inside
        // the bar and not on its edge, where a smoothed pixel could differ.
        const int x = int(painted.layout().horizontalInset() + decoration.bars[0] + decoration.zoom);
        const int top = int(painted.lineRect(first, 0).center().y());
        const int bottom = int(painted.lineRect(last, 0).center().y());
        // One colour all the way: no seam where the paragraphs meet.
        const QColor bar = painted.image.pixelColor(x, top);
        EXPECT_FALSE(isBackground(painted.image, x, top));
        for (int y = top; y < bottom; ++y)
            ASSERT_EQ(painted.image.pixelColor(x, y), bar) << "zoom " << zoom << " y " << y;
        // Nothing of the bar below the quote.
        const QTextBlock after = painted.block(QStringLiteral("After"));
        // The last row before the following paragraph's line, still in the bar's column.
        EXPECT_TRUE(isBackground(painted.image, x, int(painted.lineRect(after, 0).top()) - 1));
    }
}

TEST(PageLayout, CodeBackgroundsCoverTheirLines)
{
    const Painted painted = paint(QStringLiteral("Text\n\n```\nfirst\nsecond\nthird\n```\n\nMore\n"));
    const QTextBlock code = painted.block(QStringLiteral("first"));
    ASSERT_EQ(code.layout()->lineCount(), 3);
    // Four pixels inside the column's right edge, far to the right of these short words, so that
    // only the block's background can mark the pixel.
    const int x = layoutWidth - int(painted.layout().horizontalInset()) - 4;
    for (int line = 0; line < 3; ++line) {
        const QRectF rect = painted.lineRect(code, line);
        // The first and the last row of each line are both looked at, so a background that leaves
        // a gap between two lines is caught.
        EXPECT_FALSE(isBackground(painted.image, x, int(rect.top()))) << line;
        EXPECT_FALSE(isBackground(painted.image, x, int(rect.bottom()) - 1)) << line;
    }
    const QTextBlock text = painted.block(QStringLiteral("Text"));
    EXPECT_TRUE(isBackground(painted.image, x, int(painted.lineRect(text, 0).center().y())));
}

TEST(PageLayout, EachTableRowDrawsItsPieceOfOneFrame)
{
    // At a zoom that puts the rows' edges between pixels too.
    for (double zoom : {1.0, 1.3}) {
        const Painted painted = paint(QStringLiteral("| Name | Count |\n|---|---:|\n| one | 1 |\n| two | 2 |\n"
                                                     "| three | 3 |\n| four | 4 |\n"),
                                      zoom);
        // The middle row of the line that holds the text, which is well away from the edges of its
        // table row.
        const auto middle = [&](const QString& text) {
            return int(painted.lineRect(painted.block(text), 0).center().y());
        };
        const int header = middle(QStringLiteral("Name")), last = middle(QStringLiteral("four"));
        const int inside = int(painted.lineRect(painted.block(QStringLiteral("Name")), 0).center().x());
        int side = 0;
        // Walks right from the page's edge to the first marked pixel, which is the frame's left
        // side. It stops at the header's text, so a table without a frame fails the assertion
        // below instead of running on.
        while (side < inside && isBackground(painted.image, side, middle(QStringLiteral("two"))))
            ++side;
        ASSERT_LT(side, inside) << "zoom " << zoom;
        // Down its side the frame is at least as dark across the rows'
        // edges as within the rows: no gap where two rows' pieces meet.
        int palest = 0;
        // Keeps the lightest value found at the middle of any row. A gap in the frame would let
        // the background through and be lighter than this; the 2 allowed below covers rounding.
        for (const char* row : {"Name", "one", "two", "three", "four"})
            palest = std::max(palest, painted.image.pixelColor(side, middle(QString::fromLatin1(row))).lightness());
        for (int y = header; y <= last; ++y)
            ASSERT_LE(painted.image.pixelColor(side, y).lightness(), palest + 2) << "zoom " << zoom << " y " << y;
        // Its corners are rounded: the side ends short of the top and bottom edges.
        const auto topmost = [&](int x) {
            // Looks down from the page's top for the first marked pixel of a column. As y grows
            // downwards, a rounded corner makes the side start at a larger y than the top edge
            // above the header's text.
            int y = 0;
            while (y < header && isBackground(painted.image, x, y))
                ++y;
            return y;
        };
        const auto bottommost = [&](int x) {
            // The same from the page's bottom upwards, where the side has to end at a smaller y
            // than the bottom edge.
            int y = painted.image.height() - 1;
            while (y > last && isBackground(painted.image, x, y))
                --y;
            return y;
        };
        EXPECT_GT(topmost(side), topmost(inside) + 1) << "zoom " << zoom;
        EXPECT_LT(bottommost(side), bottommost(inside) - 1) << "zoom " << zoom;
    }
}

TEST(PageLayout, AnOpenTaskBoxIsAnOutlineAroundAnEmptyMiddle)
{
    const Painted painted = paint(QStringLiteral("- [ ] an open task\n"));
    const QTextLine line = painted.block(QStringLiteral("an open task")).layout()->lineAt(0);
    // Through the box's middle, 5 points above the baseline, from the left:
    // its outline, its empty middle, its outline again.
    const int y = int(painted.lineRect(painted.block(QStringLiteral("an open task")), 0).top() + line.ascent() - 5);
    // Goes right as long as the pixels are of the kind asked for and returns the first x that is
    // not, or the page's width if none follows.
    const auto runFrom = [&](int x, bool background) {
        while (x < layoutWidth && isBackground(painted.image, x, y) == background)
            ++x;
        return x;
    };
    // Each value is where one run ends and the next starts: the outline runs from `outline` to
    // `middle`, the empty part from `middle` to `outlineAgain`.
    const int outline = runFrom(0, true);
    const int middle = runFrom(outline, false);
    const int outlineAgain = runFrom(middle, true);
    // Without a second outline, the empty run would go on to the task's words or the page's edge;
    // the edge is ruled out here and a wide run of letters by the last check.
    ASSERT_LT(outlineAgain, layoutWidth);
    EXPECT_GE(outlineAgain - middle, 8) << "the box's middle is empty";
    EXPECT_LE(middle - outline, 3) << "its outline is a thin line";
    EXPECT_LE(runFrom(outlineAgain, false) - outlineAgain, 3);
}

TEST(PageLayout, TableCellsStandSideBySideInTheirColumns)
{
    const Painted painted = paint(QStringLiteral("| Name | Count |\n|:--|--:|\n| Apples | 3 |\n| Pears | 12 |\n"));
    const QTextBlock row = painted.block(QStringLiteral("Apples"));
    // A table row is one block, and each of its cells is one line of that block's layout, here set
    // side by side.
    ASSERT_EQ(row.layout()->lineCount(), 2);
    const QRectF name = painted.lineRect(row, 0);
    const QRectF count = painted.lineRect(row, 1);
    EXPECT_EQ(name.top(), count.top());
    EXPECT_LT(name.right(), count.left());
    // The right-aligned column's text ends 12 points before its right edge.
    const TableRow& tableRow = *verrin::tableRow(row);
    const double left = painted.layout().horizontalInset();
    // The same widths the layout worked with: the room is the page's width less the inset on both
    // sides.
    const TableColumns columns = columnLayout(*tableRow.geometry, layoutWidth - 2 * left);
    EXPECT_NEAR(count.right(), left + columns.x[1] + columns.width[1] - 12, 1);
    // A press on the second cell finds a position in it.
    const int position = painted.layout().hitTest(count.center(), Qt::FuzzyHit);
    // Cell starts count from the start of the row's block while a hit is a position in the
    // document, so the block's position comes off first.
    EXPECT_GE(position - row.position(), tableRow.cellStarts[1]);
}

TEST(PageLayout, EveryTableCellFitsTheWidthItWasMeasuredAt)
{
    // Italic letters that lean past their advance, runs of several fonts,
    // code, and the same text twice (the second from the measure's cache).
    const Painted painted = paint(QStringLiteral(
        "| Left | Centre | Right |\n|:--|:-:|--:|\n| *staff* | **bold** and plain | *if* |\n"
        "| `code` words | *f* | **Wolf** *of* |\n| *staff* | x | 12 |\n"));
    // Counted so that the test cannot pass by finding no rows: a header and three rows make 4.
    int rows = 0;
    for (QTextBlock block = painted.document->begin(); block.isValid(); block = block.next()) {
        // Null for a block that is not a table row.
        const TableRow* row = tableRow(block);
        if (!row)
            continue;
        ++rows;
        const QTextLayout& layout = *block.layout();
        ASSERT_EQ(layout.lineCount(), int(row->cellStarts.size())) << block.text().toStdString();
        // The cell's measured width must be no less than what its line takes up, or its last word
        // would not fit and would need another line.
        for (int i = 0; i < layout.lineCount(); ++i)
            EXPECT_LE(layout.lineAt(i).naturalTextWidth(), row->cellNatural[size_t(i)]) << block.text().toStdString();
    }
    EXPECT_EQ(rows, 4);
}

TEST(PageLayout, ColumnLayoutSharesWhatDoesNotFit)
{
    // Natural widths of 100 and 300, minimum widths of 50 and 100; the results below show 25 added
    // to each.
    const TableGeometry geometry({Qt::AlignLeft, Qt::AlignLeft}, {100, 300}, {50, 100}, 1, 2, true);
    // With room to spare both columns get their natural widths, 125 and 325. With 2 more beside
    // the columns the table is 452 wide, which leaves 274 on its left when centred.
    const TableColumns fits = columnLayout(geometry, 1000);
    EXPECT_EQ(fits.width, (std::vector<double>{125, 325}));
    EXPECT_EQ(fits.left, std::round((1000 - 452) * 0.5));
    // Of the 302, 300 are for the columns. The minimums take 200 and the natural widths would take
    // 450, so 100 of the 250 between them can be had, which is 0.4: 75 + 0.4 * 50 is 95 and 125 +
    // 0.4 * 200 is 205.
    const TableColumns between = columnLayout(geometry, 302);
    // Minimum 75 and 125, natural 125 and 325: each gets 0.4 of its range.
    EXPECT_EQ(between.width, (std::vector<double>{95, 205}));
    // Below the minimum widths the columns keep them: words are not broken
    // letter by letter, the table is wider than its room instead.
    const TableColumns tooWide = columnLayout(geometry, 102);
    EXPECT_EQ(tooWide.width, (std::vector<double>{75, 125}));
    EXPECT_EQ(tooWide.total, 202);
    EXPECT_EQ(tooWide.left, 0);
}

TEST(PageLayout, ATableTooWideTakesTheRoomBesideTheColumnThenScrolls)
{
    TableColumns columns;
    columns.total = 300;
    struct Case {
        const char* name;
        double total;
        bool centered;
        double beside;
        double offset;
        TableWindow expected;
    };
    // The room is 200 in each case. A total of 260 is 60 too wide, 30 on each side when centred. A
    // total of 400 gets 200 + 2 * 50 = 300 and scrolls over the other 100: an offset of 40 moves
    // the shift from -50 to -90, one of 500 is held at 100 and gives -150. A negative room beside
    // counts as none, which leaves 200 to show and 200 to scroll.
    const Case cases[] = {
        {"fits in its room", 180, true, 50, 0, {columns.left, 180, 0, 0}},
        {"centred in the room beside", 260, true, 50, 0, {-30, 260, -30, 0}},
        {"beside on the right only", 260, false, 100, 0, {0, 260, 0, 0}},
        {"scrolls once the room is used", 400, true, 50, 0, {-50, 300, -50, 100}},
        {"scrolled", 400, true, 50, 40, {-50, 300, -90, 100}},
        {"scrolled no further than its end", 400, true, 50, 500, {-50, 300, -150, 100}},
        {"no room beside", 400, false, -10, 0, {0, 200, 0, 200}},
    };
    for (const Case& each : cases) {
        columns.total = each.total;
        const TableWindow window = tableWindow(columns, each.centered, 200, each.beside, each.offset);
        EXPECT_EQ(window.left, each.expected.left) << each.name;
        EXPECT_EQ(window.width, each.expected.width) << each.name;
        EXPECT_EQ(window.shift, each.expected.shift) << each.name;
        EXPECT_EQ(window.scrollRange, each.expected.scrollRange) << each.name;
    }
}

TEST(PageLayout, FloatedPictureTextRunsBesideItThenBelow)
{
    // Enough words to fill the space beside the picture and go on beneath it.
    const QString words = QStringLiteral("word ").repeated(200);
    const Painted painted = paint(QStringLiteral("![p](https://example.com/p.png) ") + words + u'\n');
    const QTextBlock block = painted.document->begin();
    ASSERT_NE(floatPicture(block), nullptr);
    const QRectF picture = painted.lineRect(block, 0);
    const QRectF firstText = painted.lineRect(block, 1);
    EXPECT_EQ(firstText.top(), picture.top());
    EXPECT_LT(firstText.right(), picture.left());
    // Under the picture the lines use the full width again, so the last one has to reach past the
    // picture's left edge. With a few words more or less the last line could be short and fail
    // this.
    const QRectF lastText = painted.lineRect(block, block.layout()->lineCount() - 1);
    EXPECT_GT(lastText.top(), picture.bottom());
    EXPECT_GT(lastText.right(), picture.left());
}

TEST(PageLayout, LaysOutLongPagesInSlices)
{
    QString page;
    for (int i = 0; i < 3000; ++i)
        page += QStringLiteral("Paragraph %1 with a few words so it takes a line or two of the page.\n\n").arg(i);
    const auto document = renderedText(page);
    // The document takes the layout over in setDocumentLayout and frees it, so it is never deleted
    // here.
    auto* layout = new PageLayout(document.get());
    document->setDocumentMargin(0);
    document->setTextWidth(layoutWidth);
    document->setDocumentLayout(layout);
    EXPECT_FALSE(layout->isComplete());
    // Read before the layout is complete, so it rests partly on an estimate of what is still to
    // come. It may be a fifth off, close enough that a scroll bar does not jump far.
    const double guessed = layout->documentSize().height();
    QElapsedTimer timer;
    timer.start();
    // The rest of the page is laid out from the event loop, so nothing would progress without
    // handling events here. The time limit turns a layout that never completes into a failed
    // assertion.
    while (!layout->isComplete() && timer.elapsed() < test::taskTimeout.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(layout->isComplete());
    const double exact = layout->documentSize().height();
    EXPECT_NEAR(guessed, exact, exact * 0.2);
    // Every paragraph now has its place, one after another.
    const QRectF last = layout->blockBoundingRect(document->lastBlock());
    // The end of the last paragraph is the end of the page, which holds only if every paragraph
    // before it was moved to its exact place.
    EXPECT_NEAR(last.bottom(), exact, 1);
}

TEST(PageImage, APageLongerThanTheImageIsLaidOutOnlyAsFarAsTheImageHolds)
{
    const QString paragraph = QStringLiteral("Paragraph %1 with a few words so it takes a line or two of the page.\n\n");
    // The short page shows that nothing is cut without need, the long one that painting stops at
    // the greatest height an image may have.
    const struct {
        const char* name;
        int paragraphs;
        bool cut;
    } pages[] = {{"short", 20, false}, {"longer than the image", 3000, true}};
    for (const auto& page : pages) {
        QString text;
        for (int i = 0; i < page.paragraphs; ++i)
            text += paragraph.arg(i);
        const Painted painted = paint(text);
        const PageLayout& layout = painted.layout();
        EXPECT_EQ(layout.isComplete(), !page.cut) << page.name;
        EXPECT_EQ(painted.image.height() == maxPageImageHeight, page.cut) << page.name;
        if (!page.cut) {
            // Rounded up, so that a last row only partly covered is still in the image.
            EXPECT_EQ(painted.image.height(), int(std::ceil(layout.documentSize().height()))) << page.name;
        }
        // A cut page's last paragraph has no lines made for it.
        const QTextBlock last = painted.block(QStringLiteral("Paragraph %1 ").arg(page.paragraphs - 1));
        EXPECT_EQ(last.layout()->lineCount() > 0, !page.cut) << page.name;
    }
}

TEST(PageLayout, NothingIsLaidOutBeforeTheWidthNorNarrowerThanAFewCharacters)
{
    // Sixty quotes deep, the indent passes the column.
    const auto document = renderedText(QStringLiteral("> ").repeated(60) + QStringLiteral("word ").repeated(50) + u'\n');
    auto* layout = new PageLayout(document.get());
    document->setDocumentLayout(layout);
    // A column is set but the document has no text width yet. Drawing, asking for the size and
    // asking for the last position would each call for lines; none of them may make any while the
    // width is unknown.
    layout->setColumn(720);
    QImage image(layoutWidth, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, layoutWidth, 600);
    layout->draw(&painter, context);
    layout->documentSize();
    layout->ensureLayout(document->characterCount() - 1);
    const QTextBlock block = document->lastBlock();
    EXPECT_EQ(block.layout()->lineCount(), 0);
    EXPECT_EQ(layout->paragraphLayouts(), 0);

    // Only now can lines be made. The count starting from 0 shows that each paragraph is then laid
    // out once, with none left over from the calls above.
    document->setTextWidth(layoutWidth);
    layout->layoutAll();
    ASSERT_GT(block.layout()->lineCount(), 0);
    // The indent alone would leave no width at all, and without a lower bound each line would hold
    // a letter or nothing.
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        EXPECT_GE(block.layout()->lineAt(i).width(), 40) << i;
    EXPECT_EQ(layout->paragraphLayouts(), document->blockCount());
}

TEST(PageLayout, AParagraphTooLongForOnePaintGoesOnInTheNextSlices)
{
    // Each page opens with one huge block, and each goes another way through the layout: wrapped
    // words, code lines, one table row of 8000 cells, and lines that run beside a picture before
    // they take the full width.
    const std::pair<const char*, QString> cases[] = {
        {"prose", QStringLiteral("Many words in one paragraph, ").repeated(4000) + u'\n'},
        {"code", QStringLiteral("```\n") + QStringLiteral("let line = 1 + 2;\n").repeated(5000) + QStringLiteral("```\n")},
        {"table row", QStringLiteral("|") + QStringLiteral(" cell |").repeated(8000) + QStringLiteral("\n|")
             + QStringLiteral("---|").repeated(8000) + u'\n'},
        {"beside a picture", QStringLiteral("![p](https://example.com/p.png) ") + QStringLiteral("word ").repeated(20000)
             + u'\n'},
    };
    for (const auto& [name, page] : cases) {
        const auto sliced = renderedText(page);
        auto* layout = new PageLayout(sliced.get());
        sliced->setDocumentLayout(layout);
        sliced->setTextWidth(layoutWidth);
        QImage image(layoutWidth, 600, QImage::Format_ARGB32_Premultiplied);
        {
            // In a scope of its own, so the painter is done with the image before the event loop
            // runs the slices that follow.
            QPainter painter(&image);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, 0, layoutWidth, 600);
            layout->draw(&painter, context);
        }
        const QTextBlock first = sliced->firstBlock();
        // Kept as a number, because the block's layout goes on growing while the events below are
        // handled.
        const int shownLines = first.layout()->lineCount();
        EXPECT_GT(shownLines, 0) << name;
        QElapsedTimer timer;
        timer.start();
        while (!layout->isComplete() && timer.elapsed() < test::taskTimeout.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(layout->isComplete()) << name;
        // A paragraph that was broken off and taken up again counts once: continuing it must not
        // start it over.
        EXPECT_EQ(layout->paragraphLayouts(), sliced->blockCount()) << name;

        // The same lines as when laid out in one go.
        const auto whole = renderedText(page);
        auto* wholeLayout = new PageLayout(whole.get());
        whole->setDocumentLayout(wholeLayout);
        whole->setTextWidth(layoutWidth);
        wholeLayout->layoutAll();
        // Both are references to the blocks' own layouts, read after each page is complete.
        const QTextLayout& expected = *whole->firstBlock().layout();
        const QTextLayout& made = *first.layout();
        // Shows that the first paint really stopped partway; otherwise the comparison below would
        // say nothing about continuing.
        EXPECT_LT(shownLines, expected.lineCount()) << name;
        ASSERT_EQ(made.lineCount(), expected.lineCount()) << name;
        for (int i = 0; i < made.lineCount(); ++i) {
            // Equal starts mean the text was broken at the same places, equal rectangles that no
            // line moved where one slice ended and the next began.
            ASSERT_EQ(made.lineAt(i).textStart(), expected.lineAt(i).textStart()) << name << " line " << i;
            ASSERT_EQ(made.lineAt(i).rect(), expected.lineAt(i).rect()) << name << " line " << i;
        }
        EXPECT_EQ(layout->blockBoundingRect(sliced->lastBlock()), wholeLayout->blockBoundingRect(whole->lastBlock()))
            << name;
    }
}

namespace {

// A page of a picture from `pictures` and a paragraph after it, laid out whole.
PageLayout* laidOutWithPicture(QTextDocument& document, Pictures& pictures)
{
    // The source is set before the page is laid out, since laying it out is what asks for the
    // picture and so fills `finished`. The document owns the returned layout, and the layout is
    // given a bare pointer to `pictures`, which has to live as long as it is used.
    auto* layout = new PageLayout(&document);
    document.setTextWidth(layoutWidth);
    document.setDocumentLayout(layout);
    layout->setPictureSource(&pictures);
    layout->layoutAll();
    return layout;
}

// The picture stands alone in the first block and the text in the last, which is how the tests
// find them.
const QString pictureThenText = QStringLiteral("![](https://example.com/a.png)\n\nAfter\n");

}  // namespace

TEST(PageLayout, APictureThatArrivesMakesRoomForItself)
{
    Pictures pictures;
    const auto document = renderedText(pictureThenText);
    PageLayout* layout = laidOutWithPicture(*document, pictures);
    // Calling an empty function would throw, so a page that never asked for its picture fails here
    // first.
    ASSERT_TRUE(pictures.finished);
    const QTextBlock after = document->lastBlock();
    const double before = layout->blockBoundingRect(after).top();
    // The new state has to be in place before the callback, which only says that something changed
    // and carries no picture.
    pictures.picture.image = QImage(100, 400, QImage::Format_ARGB32_Premultiplied);
    pictures.finished();
    layout->layoutAll();
    // The placeholder was 160 high and the picture is 400, so the text after it moves down by 240.
    EXPECT_NEAR(layout->blockBoundingRect(after).top() - before, 400 - 160, 1);
    layout->setPictureSource(nullptr);
}

TEST(PageLayout, WhatAPaintLaysOutElsewhereIsDrawnAgain)
{
    // A picture fails while its placeholder's spinner is repainted: that
    // paint lays the page out again, and the text after the picture moves
    // up, outside the placeholder, where the paint draws nothing.
    Pictures pictures;
    const auto document = renderedText(pictureThenText);
    PageLayout* layout = laidOutWithPicture(*document, pictures);
    ASSERT_TRUE(pictures.finished);
    const QRectF placeholder = layout->blockBoundingRect(document->firstBlock());
    const QRectF textBefore = layout->blockBoundingRect(document->lastBlock());
    // There is no layoutAll() after this: the page is left waiting to be laid out, so that the
    // draw below is what does it.
    pictures.picture.failed = true;
    pictures.finished();
    QRegion updated;
    // Collects each area the layout asks to have repainted, rounded outwards to whole pixels.
    QObject::connect(layout, &QAbstractTextDocumentLayout::update,
                     [&](const QRectF& rect) { updated += rect.toAlignedRect(); });
    QImage image(int(layoutWidth), int(textBefore.bottom()) + 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    // Only the placeholder is to be painted, as when its spinner turns. The text below is outside
    // the clip both before and after it moves.
    context.clip = placeholder;
    layout->draw(&painter, context);
    const QRectF textAfter = layout->blockBoundingRect(document->lastBlock());
    ASSERT_LT(textAfter.top(), textBefore.top());
    // Drawn by this paint or by the next: the text where it was and where it is.
    const QRegion drawn = updated + placeholder.toRect();
    EXPECT_TRUE(drawn.contains(textBefore.toAlignedRect()));
    EXPECT_TRUE(drawn.contains(textAfter.toAlignedRect()));
    layout->setPictureSource(nullptr);
}

TEST(PageLayout, APictureThatArrivesAfterItsPageWentReachesNoLayout)
{
    // A page let go retires its layout, which may then be freed with it on
    // another thread while the pictures it asked for still load.
    Pictures pictures;
    auto document = renderedText(pictureThenText);
    PageLayout* layout = laidOutWithPicture(*document, pictures);
    ASSERT_TRUE(pictures.finished);
    // Must come before the picture's callback: from here on the layout is not to react to it.
    layout->retire();
    pictures.picture.image = QImage(100, 400, QImage::Format_ARGB32_Premultiplied);
    pictures.finished();
    // The layout heard nothing: nothing is to be laid out again.
    EXPECT_TRUE(layout->isComplete());
    // Freed, the layout is not reached either (the sanitizers would say so).
    document.reset();
    pictures.finished();
}

TEST(PageLayout, OnPaperNoLineCrossesAPagesBottom)
{
    QString page;
    for (int i = 0; i < 40; ++i)
        page += QStringLiteral("Paragraph %1 with words enough to wrap onto a second line of a narrow paper page.\n\n").arg(i);
    const auto document = renderedText(page);
    auto* layout = new PageLayout(document.get());
    document->setTextWidth(400);
    document->setDocumentLayout(layout);
    constexpr double paper = 300;
    // Set before the page is laid out, because the lines are moved clear of page ends while they
    // are placed.
    layout->setPaperHeight(paper);
    layout->layoutAll();
    // With only one sheet there would be no page end for a line to cross.
    EXPECT_GT(layout->pageCount(), 3);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QRectF line = block.layout()->lineAt(i).rect().translated(block.layout()->position());
            // Both ends of a line must fall on the same sheet. The 0.01 lets a line end exactly on
            // the edge: a bottom at 300 counts as 299.99, on sheet 0, where 300 itself would count
            // as sheet 1.
            EXPECT_EQ(std::floor(line.top() / paper), std::floor((line.bottom() - 0.01) / paper))
                << block.text().toStdString() << " line " << i;
        }
}

TEST(PageLayout, TableColumnsAreMeasuredAgainWhenAPictureArrives)
{
    Pictures pictures;
    const auto document = renderedText(QStringLiteral("| Picture | Name |\n|---|---|\n| ![](https://example.com/a.png) | a |\n"));
    auto* layout = new PageLayout(document.get());
    // Wide enough for the placeholder's column to have its full width, so the change seen below is
    // not squeezed.
    document->setTextWidth(1200);
    document->setDocumentLayout(layout);
    layout->setPictureSource(&pictures);
    layout->layoutAll();
    ASSERT_TRUE(pictures.finished);
    const QTextBlock row = document->lastBlock();
    // From the picture's cell to the name's: the picture's column.
    const auto nameLeft = [&] { return row.layout()->lineAt(1).rect().left() - row.layout()->lineAt(0).rect().left(); };
    const double before = nameLeft();
    pictures.picture.image = QImage(100, 50, QImage::Format_ARGB32_Premultiplied);
    pictures.finished();
    layout->layoutAll();
    // The placeholder was 480 wide; the picture is 100.
    EXPECT_NEAR(before - nameLeft(), 380, 1);
    layout->setPictureSource(nullptr);
}

TEST(PageLayout, AGlowingThemeHalosItsTextAndAPlainOneDoesNot)
{
    Theme plain = Theme::builtIn().at(Theme::ID::amber);
    ASSERT_TRUE(plain.glow);
    // The same theme without its glow serves as the comparison, so that the colours and fonts are
    // equal and only the halo can make the difference.
    plain.glow = false;
    for (const Theme& theme : {Theme::builtIn().at(Theme::ID::amber), plain}) {
        for (double zoom : {1.0, 2.0}) {
            const Painted painted = paint(QStringLiteral("Glowing words\n\nMore text well below\n"), zoom, theme);
            const QTextBlock block = painted.block(QStringLiteral("Glowing"));
            const QTextLine line = block.layout()->lineAt(0);
            // The part of the line its words take up, not the whole width of the line's box.
            const QRectF ink = line.naturalTextRect().translated(block.layout()->position());
            // The rows just above the line's box hold no glyphs, only the halo.
            int marked = 0;
            for (int x = int(ink.left()); x < int(ink.right()); ++x)
                marked += markedRows(painted.image, x, int(ink.top()) - 3, int(ink.top()));
            // Up to three pixels are counted in each column of the text, so a quarter of the width
            // asks for a halo along the words and not just a stray pixel.
            if (theme.glow)
                EXPECT_GT(marked, int(ink.width() / 4)) << "zoom " << zoom;
            else
                EXPECT_EQ(marked, 0) << "zoom " << zoom;
            // Far from any text the page is untouched.
            EXPECT_TRUE(isBackground(painted.image, int(ink.right()) + 40 * int(zoom), int(ink.center().y())));
        }
    }
}

TEST(TextGlow, BlurSpreadsAPixelAndKeepsItsColour)
{
    QImage image(21, 21, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A solid square of three by three pixels around the centre at (10, 10); everything else is
    // clear.
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 11; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 0));
    blurImage(image, 2);
    // Four pixels from the centre the blur is fainter but present, also along the diagonal.
    EXPECT_GT(qAlpha(image.pixel(10, 10)), qAlpha(image.pixel(14, 10)));
    EXPECT_GT(qAlpha(image.pixel(14, 14)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // three passes of radius 2 reach 7 pixels from the centre
    // Read back without its alpha: the blur has to spread colour and alpha together, or the edge
    // would turn darker or take on another colour.
    const QColor spread = image.pixelColor(12, 10);
    EXPECT_EQ(spread.green(), 0);
    EXPECT_EQ(spread.blue(), 0);
    EXPECT_GT(spread.red(), 200);  // un-premultiplied it is still red
}

TEST(TextGlow, AGlowLandsOnTheSamePixelsAboveTheDevicesTopAsBelowIt)
{
    // A page painted in strips has glows that begin above a strip's top;
    // each must land where it lands in the whole page, at every fraction
    // of a pixel its line may stand at.
    const Painted painted = paint(QStringLiteral("Glowing words\n"), 1, Theme::builtIn().at(Theme::ID::phosphor));
    const QTextBlock block = painted.block(QStringLiteral("Glowing"));
    const auto look = TextGlow::lookOf(block);
    ASSERT_TRUE(look);
    constexpr int height = 160;
    constexpr int top = 70;  // below the glow's top edge, above its text
    TextGlow glow;
    for (int step = 0; step < 64; ++step) {
        // Moves only the line's y, from 60 to just under 61 in steps of 1/64. The same TextGlow
        // paints every step, so anything it keeps from one step has to suit the next.
        block.layout()->setPosition(QPointF(block.layout()->position().x(), 60 + step / 64.0));
        QImage whole(layoutWidth, height, QImage::Format_ARGB32_Premultiplied);
        QImage strip(layoutWidth, height - top, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        strip.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            glow.paint(painter, block, *look, QRectF());
        }
        {
            QPainter painter(&strip);
            // Row 70 of the page becomes the strip's row 0, so the glow starts at a negative y in
            // the strip.
            painter.translate(0, -top);
            glow.paint(painter, block, *look, QRectF());
        }
        const auto glowsAt = [&whole](int y) {
            for (int x = 0; x < layoutWidth; ++x)
                if (qAlpha(whole.pixel(x, y)) > 0)
                    return true;
            return false;
        };
        // If the glow did not reach both sides of the strip's top, the images would match without
        // testing anything.
        ASSERT_TRUE(glowsAt(top - 1) && glowsAt(top)) << "the glow crosses the strip's top";
        EXPECT_EQ(strip, whole.copy(0, top, layoutWidth, height - top)) << "at " << step << "/64 of a pixel";
    }
}

TEST(PageLayout, AStrikeLineTakesItsOwnFainterColour)
{
    const Painted painted = paint(QStringLiteral("~~struck   through~~\n"));
    const QTextBlock block = painted.block(QStringLiteral("struck"));
    const QTextLine line = block.layout()->lineAt(0);
    const QPointF origin = block.layout()->position();
    // Between the words only the strike line marks the column.
    const int x = int(origin.x() + (line.cursorToX(7) + line.cursorToX(9)) / 2);
    const QRectF rect = line.rect().translated(origin);
    // Starts at the lightest colour there is, so any marked pixel of the column replaces it, and
    // the strongest one on the line is kept.
    QColor darkest = Qt::white;
    for (int y = int(rect.top()); y < int(rect.bottom()); ++y)
        if (painted.image.pixelColor(x, y).lightness() < darkest.lightness())
            darkest = painted.image.pixelColor(x, y);
    const QColor text = block.begin().fragment().charFormat().foreground().color();
    const QColor strike = block.begin().fragment().charFormat().colorProperty(TextProperty::strikeColor);
    ASSERT_LT(strike.alphaF(), 1);
    EXPECT_GT(markedRows(painted.image, x, int(rect.top()), int(rect.bottom())), 0);
    // The strike colour is partly transparent and blends with the page, so its pixels are clearly
    // lighter than the text. A line drawn in the text's own colour would fail here.
    EXPECT_GT(darkest.lightness(), text.lightness() + 40) << darkest.name().toStdString();
}

TEST(PageLayout, AParagraphRunsInTheDirectionOfItsFirstStrongCharacter)
{
    const Painted painted = paint(QStringLiteral(
        "## שלום עולם\n\n"
        "هذه فقرة باللغة العربية.\n\n"
        "2024: שנה טובה, good year.\n\n"
        "Good year: שנה טובה.\n\n"
        "- עניין ראשון\n\n"
        "> اقتباس قصير\n"));
    const double left = painted.layout().horizontalInset();
    const double right = layoutWidth - left;
    struct Case {
        const char* text;
        bool rightToLeft;
    };
    // Digits and punctuation have no strong direction, so the paragraph that starts with 2024
    // takes its direction from the Hebrew after them, though it ends in English. The one that
    // starts with English stays left to right in spite of its Hebrew.
    const Case cases[] = {
        {"שלום עולם", true}, {"هذه فقرة", true}, {"2024: ", true}, {"Good year", false}, {"עניין", true},
        {"اقتباس", true},
    };
    for (const Case& each : cases) {
        const QTextBlock block = painted.block(QString::fromUtf8(each.text));
        ASSERT_TRUE(block.isValid()) << each.text;
        const QRectF text = block.layout()->lineAt(0).naturalTextRect().translated(block.layout()->position());
        // The first line's indent: a list item's marker hangs into the item's indent.
        const double indent = block.blockFormat().leftMargin() + block.blockFormat().textIndent();
        if (each.rightToLeft) {
            EXPECT_NEAR(text.right(), right - indent, 1) << each.text << ": starts at the right, after its indent";
            // The short text must leave space on its left; if it filled the line, its right end
            // would prove nothing.
            EXPECT_GT(text.left(), left + indent + 50) << each.text;
        } else {
            EXPECT_NEAR(text.left(), left, 1) << each.text;
        }
    }

    // The list marker stands right of its item, in the indent, where a
    // left-to-right item has it on the left.
    const QTextBlock item = painted.block(QStringLiteral("עניין"));
    const QTextLine line = item.layout()->lineAt(0);
    const double x = item.layout()->position().x();
    // The item's text is a tab, the marker, a tab and then the words, so the marker lies between
    // positions 1 and 2 and the words start at 3.
    const double markerStart = x + line.cursorToX(1);
    const double markerEnd = x + line.cursorToX(2);
    const double content = item.blockFormat().leftMargin();
    // In right-to-left text the x falls as the position rises, so the smaller and the larger value
    // are taken without relying on their order.
    EXPECT_GT(std::min(markerStart, markerEnd), right - content);
    EXPECT_LE(std::max(markerStart, markerEnd), right);
    EXPECT_NEAR(x + line.cursorToX(3), right - content, 1) << "the item's text starts at its indent";

    // The quote's bar stands on the right.
    const QTextBlock quote = painted.block(QStringLiteral("اقتباس"));
    const BlockDecoration& decoration = *blockDecoration(quote);
    ASSERT_EQ(decoration.bars.size(), 1u);
    // The mirror image of where a left-to-right quote has its bar; the same distance from the left
    // edge has to be empty.
    const int barX = int(right - decoration.bars[0] - decoration.zoom);
    const int y = int(painted.lineRect(quote, 0).center().y());
    EXPECT_FALSE(isBackground(painted.image, barX, y));
    EXPECT_TRUE(isBackground(painted.image, int(left + decoration.bars[0] + decoration.zoom), y));
}

TEST(PageLayout, FormulasAreDrawnOnTheirLinesAtEveryZoomAndInEveryTheme)
{
    // Widths by zoom. Each theme writes the same two keys, so the values left at the end are those
    // of the last theme.
    std::map<double, double> widths;
    for (const Theme& theme : {Theme::standard(), Theme::builtIn().at(Theme::ID::amber)}) {
        for (double zoom : {1.0, 2.0}) {
            const Painted painted = paint(QStringLiteral("Energy $\\frac{E}{m}=c^2$ at rest\n"), zoom, theme);
            const QTextBlock block = painted.block(QStringLiteral("Energy"));
            // The formula takes the place of a single character in the text, so its box reaches
            // from the cursor's x at that character to its x at the next.
            const int at = int(block.text().indexOf(QChar::ObjectReplacementCharacter));
            ASSERT_GE(at, 0);
            const QTextLine line = block.layout()->lineForTextPosition(at);
            const QPointF origin = block.layout()->position();
            const double left = origin.x() + line.cursorToX(at);
            const double right = origin.x() + line.cursorToX(at + 1);
            widths[zoom] = right - left;
            // The formula is inked inside its box, and the text beside it is where it was.
            int inked = 0;
            // The outermost columns are left out, so a neighbouring letter that touches the box
            // does not count as the formula.
            for (int x = int(left) + 1; x < int(right) - 1; ++x)
                inked += markedRows(painted.image, x, int(origin.y() + line.y()), int(origin.y() + line.y() + line.height()));
            // On average more than two marked pixels in each column of the box, which a single
            // thin line such as the fraction's bar would not give.
            EXPECT_GT(inked, int(widths[zoom] * 2)) << "zoom " << zoom;
        }
    }
    EXPECT_NEAR(widths[2], 2 * widths[1], 2);
}

TEST(PageLayout, AStretchWithoutBreakOpportunitiesIsBrokenAnywhereAndTheWordsAroundItStayWhole)
{
    const QString before = QStringLiteral("Some words before it ");
    const QString after = QStringLiteral(" and words after it that go on for a while").repeated(30);
    // The mixed stretch turns direction every few letters. In the last one, each letter carries
    // ten marks that belong with it.
    const std::pair<const char*, QString> stretches[] = {
        {"letters", QString(6000, u'a')},
        {"bidi letters and digits", QString::fromUtf8("abc\u05d0\u05d1\u05d2123\u05d3").repeated(600)},
        {"marks on letters", (u'e' + QString(10, QChar(0x0301))).repeated(600)},
    };
    for (const auto& [name, stretch] : stretches) {
        const Painted painted = paint(before + stretch + after + u'\n');
        const QTextBlock block = painted.block(QStringLiteral("Some words"));
        ASSERT_TRUE(block.isValid()) << name;
        const QString text = block.text();
        const int start = int(text.indexOf(stretch));
        const int end = start + int(stretch.size());
        const QTextLayout& layout = *block.layout();
        int linesInStretch = 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            EXPECT_LE(line.naturalTextWidth(), line.width() + 1) << name << " line " << i;
            const int lineStart = line.textStart();
            // Inside the stretch a line may start anywhere. Every other line has to follow a
            // space, including the first line of the stretch itself and those after it.
            if (lineStart > start && lineStart < end) {
                ++linesInStretch;
            } else if (lineStart > 0) {
                EXPECT_EQ(text[lineStart - 1], u' ') << name << ": line " << i << " starts inside a word";
            }
        }
        EXPECT_GT(linesInStretch, 5) << name;
        // The first line holds just the words before the stretch, with their last space: 21
        // characters.
        EXPECT_EQ(layout.lineAt(0).textLength(), before.size()) << name << ": the stretch starts a line of its own";
    }
}

TEST(PageLayout, ALongCodeBlockIsOneBoxOverItsParagraphs)
{
    for (double zoom : {1.0, 1.25}) {
        const Painted painted = paint(QStringLiteral("> ```cpp\n") + QStringLiteral("> value = 1;\n").repeated(600)
                                          + QStringLiteral("> ```\n\nAfter\n"),
                                      zoom);
        // The code block is split over several blocks of the document; these are its parts in
        // order.
        std::vector<QTextBlock> pieces;
        for (QTextBlock block = painted.document->begin(); block.isValid(); block = block.next())
            if (block.text().contains(QStringLiteral("value")))
                pieces.push_back(block);
        ASSERT_EQ(pieces.size(), 3u) << "zoom " << zoom;
        // A negative index counts from the end of the part: -1 is its last line.
        const auto line = [&](size_t piece, int index) {
            const QTextBlock& block = pieces[piece];
            return painted.lineRect(block, index < 0 ? block.layout()->lineCount() + index : index);
        };
        // Lines follow each other at one pitch across the paragraphs.
        const double pitch = line(0, 1).top() - line(0, 0).top();
        // From the last line of one part to the first of the next there must be the same step as
        // within a part, so neither margins nor padding may come between them.
        for (size_t i = 1; i < pieces.size(); ++i)
            EXPECT_NEAR(line(i, 0).top() - line(i - 1, -1).top(), pitch, 1e-6) << "zoom " << zoom;
        // One background and one quote bar all the way down, without a seam.
        const BlockDecoration& decoration = *blockDecoration(pieces[0]);
        const int inset = int(painted.layout().horizontalInset());
        const int top = int(line(0, 0).center().y());
        const int bottom = int(line(2, -1).center().y());
        // Two columns to follow: the quote bar, and the code's background just inside its indent
        // and before its text.
        for (const int x : {inset + int(decoration.bars[0] + decoration.zoom), inset + int(decoration.indent) + 4}) {
            const QColor colour = painted.image.pixelColor(x, top);
            EXPECT_FALSE(isBackground(painted.image, x, top)) << "zoom " << zoom << " x " << x;
            for (int y = top; y < bottom; ++y)
                ASSERT_EQ(painted.image.pixelColor(x, y), colour) << "zoom " << zoom << " x " << x << " y " << y;
        }
        // The bands below are cut at whole pixels, so they are compared only at zoom 1.
        if (zoom != 1)
            continue;
        // Each line of the block is drawn alike, those beside a paragraph's
        // edge too: nothing of the next paragraph covers them.
        const auto band = [&](const QRectF& rect) {
            // The full width of the page from the line's top down, one line step high.
            return painted.image.copy(0, int(rect.top()), painted.image.width(), int(pitch));
        };
        // A line far from either end of its part serves as the pattern for those at the edges.
        const QImage middle = band(line(0, 100));
        for (size_t i = 1; i < pieces.size(); ++i) {
            EXPECT_EQ(band(line(i - 1, -1)), middle) << "last line of " << i - 1;
            EXPECT_EQ(band(line(i, 0)), middle) << "first line of " << i;
        }
    }
}

namespace {

// A layout as the page view makes it (a centred column) or as the printer
// does (laid out whole for paper pages, across the whole width).
enum class Medium { screen, paper };

PageLayout& laidOutFor(Medium medium, QTextDocument& document, int width, PictureSource& pictures)
{
    // The page view's own way: layOutPage makes the layout, sets it up and lays the page out in
    // one call.
    if (medium == Medium::screen)
        return layOutPage(document, Theme::standard(), 1, width, &pictures);
    constexpr double paperHeight = 500;
    auto* layout = new PageLayout(&document);
    // Printing, sheet height and picture source are all set before the width is given and the page
    // laid out, so the lines are made for paper from the start. The document owns this layout too.
    layout->setPrinting(true);
    layout->setPaperHeight(paperHeight);
    layout->setPictureSource(&pictures);
    document.setDocumentMargin(0);
    document.setDocumentLayout(layout);
    document.setTextWidth(width);
    layout->layoutAll();
    return *layout;
}

// The columns of the laid-out page that anything is drawn in, painted on
// white with room beside the page's width, where nothing may be drawn.
std::pair<int, int> inkedColumns(QTextDocument& document, PageLayout& layout)
{
    // Extra columns to the right of the page: in an image just as wide as the page, anything drawn
    // too far right would be cut off and go unnoticed.
    constexpr int room = 200;
    QImage image(int(document.textWidth()) + room, int(std::ceil(layout.documentSize().height())),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = image.rect();
    layout.draw(&painter, context);
    painter.end();
    // Start values that any marked pixel replaces. On an empty page they stay, with the left
    // beyond the right.
    int left = image.width();
    int right = -1;
    // Opaque white has the same value with and without premultiplied alpha, so the rows can be
    // compared with it directly.
    const QRgb white = QColor(Qt::white).rgba();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != white) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    return {left, right};
}

}  // namespace

// Nested blocks are laid out in the width their indent leaves: no line of
// them, the first line of a nested list item (its marker hanging in the
// indent) included, is drawn past the text column, on screen or on paper,
// in a wide column or a narrow one.
TEST(PageLayout, EveryLineOfNestedBlocksStaysInsideTheColumn)
{
    const QString words = QStringLiteral("every word of this item must be shown whole inside the column ").repeated(6);
    const QString hebrew = QStringLiteral("כל מילה של הפריט הזה נראית בתוך העמודה ").repeated(8);
    const QString picture = QStringLiteral("![wide](https://example.com/wide.png)");
    const QString code = QStringLiteral("\tindented\tby\ttabs ").repeated(12);
    const QString cells = QStringLiteral("short words in a cell ").repeated(4);
    const struct {
        const char* name;
        QString page;
    } cases[] = {
        {"bullets two deep", u"- top\n  - "_qs + words + u"\n"_qs},
        {"bullets four deep", u"- one\n  - two\n    - three\n      - "_qs + words + u"\n"_qs},
        {"numbers in numbers", u"1. top\n   10. "_qs + words + u"\n"_qs},
        {"tasks in bullets", u"- top\n  - [ ] "_qs + words + u"\n  - [x] "_qs + words + u"\n"_qs},
        {"bullets in numbers in tasks", u"- [ ] top\n  1. middle\n     - "_qs + words + u"\n"_qs},
        {"a second paragraph of a nested item", u"- top\n  - first\n\n    "_qs + words + u"\n"_qs},
        {"a quote in a nested item", u"- top\n  - item\n\n    > "_qs + words + u"\n"_qs},
        {"a nested list in a quote", u"> - top\n>   - "_qs + words + u"\n"_qs},
        {"a nested list in a quote in a list", u"- top\n\n  > - quoted\n  >   - "_qs + words + u"\n"_qs},
        {"code with tabs in a nested item", u"- top\n  - item\n\n    ```\n    "_qs + code + u"\n    ```\n"_qs},
        {"code with tabs at the top", u"```\n"_qs + code + u"\n```\n"_qs},
        {"a table in a nested item",
         u"- top\n  - item\n\n    | one | two |\n    |---|---|\n    | "_qs + cells + u" | "_qs + cells + u" |\n"_qs},
        {"a picture beside words in a nested item", u"- top\n  - "_qs + picture + u" "_qs + words + u"\n"_qs},
        {"a picture alone in a nested item", u"- top\n  - item\n\n    "_qs + picture + u"\n"_qs},
        {"a nested item right to left", u"- עליון\n  - "_qs + hebrew + u"\n"_qs},
    };
    // The content is long enough to reach the column's right edge.
    constexpr double reachesEdge = 100;
    Pictures pictures;
    // Wider than any column tried here, so it has to be scaled down or cut, and red, so it counts
    // as drawn.
    pictures.picture.image = QImage(2000, 100, QImage::Format_ARGB32_Premultiplied);
    pictures.picture.image.fill(Qt::red);
    for (const Medium medium : {Medium::screen, Medium::paper})
        for (const int width : {layoutWidth, 330})
            for (const auto& each : cases) {
                SCOPED_TRACE(testing::Message() << each.name << (medium == Medium::screen ? ", screen " : ", paper ")
                                                << width);
                // A new document for each run, since a layout stays on the document it was made
                // for.
                const auto document = renderedText(each.page);
                PageLayout& layout = laidOutFor(medium, *document, width, pictures);
                const double left = layout.horizontalInset();
                const double right = width - layout.horizontalInset();
                for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                    const QTextLayout& lines = *block.layout();
                    for (int i = 0; i < lines.lineCount(); ++i) {
                        const QRectF line = lines.lineAt(i).rect().translated(lines.position());
                        EXPECT_GE(line.left(), left) << block.text().toStdString() << " line " << i;
                        EXPECT_LE(line.right(), right) << block.text().toStdString() << " line " << i;
                    }
                    // An item's text starts at its indent, its marker (between
                    // two tabs) hanging before it.
                    const QTextBlockFormat format = block.blockFormat();
                    // Only an item with a marker in its indent has a negative text indent; other
                    // paragraphs have no tabs to look for.
                    if (format.textIndent() < 0 && lines.lineCount() > 0) {
                        // The search starts at 1 to skip the tab before the marker: with a
                        // one-character marker the second tab is at 2 and the words start at 3,
                        // with a longer one such as a number they start further on.
                        const int text = int(block.text().indexOf(u'\t', 1)) + 1;
                        const double start = lines.position().x() + lines.lineAt(0).cursorToX(text);
                        const double indent = format.leftMargin();
                        EXPECT_NEAR(start, block.text().isRightToLeft() ? right - indent : left + indent, 1)
                            << block.text().toStdString();
                    }
                }
                const auto [inkLeft, inkRight] = inkedColumns(*document, layout);
                // The smoothed edge of a letter may spill over by a pixel on either side.
                EXPECT_GE(inkLeft, left - 1);
                EXPECT_LE(inkRight, right + 1);
                // Makes sure the content was long enough to test the edge at all: a page that
                // stays far from it would pass the check above for nothing.
                EXPECT_GT(inkRight, right - reachesEdge);
                layout.setPictureSource(nullptr);
            }
}
