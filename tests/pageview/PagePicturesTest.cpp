#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageViewHost.h"
#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/SharpRasters.h"
#include "markdown/MarkdownParser.h"
#include "tests/rendering/HeldDrawings.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/FineDetail.h"
#include "tests/support/TestPictures.h"
#include "tests/support/LoopbackServer.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>

using namespace verrin;
using namespace verrin::test;

namespace {

// Six pictures, two of them missing, arriving one after another.
QList<Route> pictureRoutes()
{
    QList<Route> routes;
    for (int i = 1; i <= 6; ++i) {
        Route route;
        route.path = "/p" + QByteArray::number(i) + ".png";
        route.answer = textAnswer(pngBytes(200 + 40 * i, 120 + 10 * i, QColor::fromHsv(i * 50, 200, 200)), "image/png");
        if (i == 2 || i == 5)
            route.answer.status = 404;
        route.answer.delay = std::chrono::milliseconds(30 * i);
        routes.append(route);
    }
    return routes;
}

QString picturePage(const LoopbackServer& server, const QString& heading)
{
    QString page = u"# "_qs + heading + u"\n\n"_qs;
    for (int i = 1; i <= 6; ++i) {
        page += QStringLiteral("Paragraph %1 before a picture, long enough to wrap in the column of the page.\n\n").arg(i);
        page += QStringLiteral("![Picture %1](%2)\n\n").arg(i).arg(server.url(QStringLiteral("/p%1.png").arg(i)).toString());
        page += QStringLiteral("| One | Two |\n|---|---|\n| %1 | cell |\n\n").arg(i);
    }
    return page;
}

MarkdownView::Inputs loopbackPageInputs(const QString& page, int documentID)
{
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    inputs.baseURL = URL::parse(u"http://127.0.0.1/page.md");
    inputs.documentID = documentID;
    return inputs;
}

// A window that only counts the first screens reported to it.
struct CountingHost : PageViewHost {
    int firstScreens = 0;
    void openURL(const URL&) override {}
    void openLink(const URL&, LinkTarget) override {}
    void linkHovered(const std::optional<URL>&) override {}
    void selectionChanged(bool, bool) override {}
    void sectionChanged(const std::optional<QString>&) override {}
    void firstScreenLoaded(int) override { ++firstScreens; }
    void registerPageView(LinkTextView*) override {}
    bool refreshes() const override { return false; }
    void pageRefresh() override {}
    void pagePull(double) override {}
    bool isEditing() const override { return false; }
};

void wheelDown(QWidget& viewport, int steps)
{
    for (int i = 0; i < steps; ++i) {
        QWheelEvent event(QPointF(100, 100), viewport.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport, &event);
        QTest::qWait(5);
    }
}

}  // namespace

TEST(PagePictures, APageOfPicturesSurvivesScrollingReplacingAndClosingWhileTheyLoad)
{
    LoopbackServer server(pictureRoutes());
    PageSession session{PageSession::Options{}};
    PageSession tokenSession{PageSession::Options{}};
    auto cache = std::make_unique<ImageCache>(session, tokenSession);
    CountingHost host;
    for (int round = 0; round < 3; ++round) {
        auto view = std::make_unique<MarkdownView>();
        view->setImageCache(*cache);
        view->setHost(&host);
        view->resize(900, 500);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->update(loopbackPageInputs(picturePage(server, u"First"_qs), 1));
        QTest::qWait(40);
        wheelDown(*view->textView().viewport(), 6);
        // Another page while the first one's pictures are still on their way.
        view->update(loopbackPageInputs(picturePage(server, u"Second"_qs), 2));
        wheelDown(*view->textView().viewport(), 3);
        QTest::qWait(50 * round);
        // Closed while they load.
        view.reset();
        QTest::qWait(60);
    }
    EXPECT_TRUE(runTask(cache->waitForLoads()));
    QTest::qWait(100);
}

namespace {

// The pixels of `image` within `tolerance` of `colour` in every channel.
int pixelsOf(const QImage& image, QColor colour, int tolerance = 8)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance && std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// A page view of its own window over an image cache of its own, shown.
struct PictureWindow {
    PageSession session{PageSession::Options{}};
    PageSession tokenSession{PageSession::Options{}};
    ImageCache cache{session, tokenSession};
    CountingHost host;
    MarkdownView view;

    PictureWindow()
    {
        view.setImageCache(cache);
        view.setHost(&host);
        view.resize(900, 600);
        view.show();
    }
};

}  // namespace

// An SVG picture written into the page is drawn in the window, at the size
// the layout gives it, and again at twice the size after zooming in.
TEST(PagePictures, SVGPicturesInAPageAreDrawnInTheWindowAtEveryZoom)
{
    PictureWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    ImageCache& cache = window.cache;
    MarkdownView& view = window.view;
    const QString page = QStringLiteral("A picture:\n\n```svg\n<svg xmlns='http://www.w3.org/2000/svg' width='120' "
                                        "height='60'><rect width='120' height='60' fill='#d02020'/>"
                                        "<circle cx='60' cy='30' r='20' fill='#2020d0'/></svg>\n```\n\nAfter it.\n");
    const QColor red(0xd0, 0x20, 0x20), blue(0x20, 0x20, 0xd0);
    int redAtZoom1 = 0;
    for (const double zoom : {1.0, 2.0}) {
        MarkdownView::Inputs inputs = loopbackPageInputs(page, int(zoom));
        inputs.zoom = zoom;
        view.update(inputs);
        // The picture is asked for as the page is laid out, which may take
        // more than one turn of the event loop on a busy machine.
        const auto drawn = [&] {
            view.textView().viewport()->repaint();
            return view.textView().viewport()->grab().toImage();
        };
        waitUntil([&] { return runTask(cache.waitForLoads()) && pixelsOf(drawn(), blue) > 0; });
        const QImage grab = drawn();
        const int reds = pixelsOf(grab, red);
        // The rectangle less the circle and the rounded corners of the picture box.
        EXPECT_NEAR(reds, zoom * zoom * (120 * 60 - 3.1416 * 400), zoom * zoom * 300) << zoom;
        EXPECT_NEAR(pixelsOf(grab, blue), zoom * zoom * 3.1416 * 400, zoom * zoom * 150) << zoom;
        if (zoom == 1)
            redAtZoom1 = reds;
    }
    EXPECT_GT(redAtZoom1, 0);
}

// A filtered SVG picture in a page is drawn through its filter in the
// window: a colour matrix that swaps red and blue turns the red rectangle blue.
TEST(PagePictures, SVGPicturesInAPageDrawTheirFilters)
{
    PictureWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    MarkdownView& view = window.view;
    const QString page = QStringLiteral(
        "A filtered picture:\n\n```svg\n<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60'>"
        "<filter id='swap'><feColorMatrix values='0 0 1 0 0  0 1 0 0 0  1 0 0 0 0  0 0 0 1 0'/></filter>"
        "<rect width='120' height='60' fill='#d02020' filter='url(#swap)'/></svg>\n```\n\nAfter it.\n");
    const QColor red(0xd0, 0x20, 0x20), blue(0x20, 0x20, 0xd0);
    view.update(loopbackPageInputs(page, 1));
    const auto drawn = [&] {
        view.textView().viewport()->repaint();
        return view.textView().viewport()->grab().toImage();
    };
    waitUntil([&] { return runTask(window.cache.waitForLoads()) && pixelsOf(drawn(), blue) > 0; });
    const QImage grab = drawn();
    EXPECT_NEAR(pixelsOf(grab, blue), 120 * 60, 300);
    EXPECT_EQ(pixelsOf(grab, red), 0);
}

namespace {

QString svgBlock(int width, int height, const QString& fill)
{
    return QStringLiteral("```svg\n<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect width='%1' height='%2' fill='%3'/></svg>\n```\n\n")
        .arg(width)
        .arg(height)
        .arg(fill);
}

}  // namespace

// The window never waits for a sharper drawing of an SVG picture: it shows
// the picture at once from the raster it has; zoomed again or scrolled away
// before the drawing is in, the drawing no longer wanted is stopped; and the
// drawing of the size shown appears by itself when it is in.
TEST(PagePictures, ASharperDrawingNeverHoldsThePaintAndOneNoLongerWantedIsStopped)
{
    PictureWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    ImageCache& cache = window.cache;
    MarkdownView& view = window.view;
    HeldDrawings drawings;
    cache.sharpRasters().setDraw(drawings.draw());
    QString page = u"A picture:\n\n"_qs + svgBlock(120, 60, u"#d02020"_qs);
    for (int i = 0; i < 40; ++i)
        page += QStringLiteral("Paragraph %1 after the picture.\n\n").arg(i);
    const QColor red(0xd0, 0x20, 0x20);
    const QColor marker = QColor::fromRgb(HeldDrawings::marker);
    QWidget& viewport = *view.textView().viewport();
    const auto shown = [&](const QColor& colour) { return pixelsOf(viewport.grab().toImage(), colour); };

    // Zoom 1 shows the picture at 120 by 60 from its raster of twice that.
    view.update(loopbackPageInputs(page, 1));
    ASSERT_TRUE(waitUntil([&] { return runTask(cache.waitForLoads()) && shown(red) > 0; }));
    ASSERT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(1, 0); }));
    // Zoomed to 3 before it is in: the drawing for zoom 1 stops.
    MarkdownView::Inputs zoomed = loopbackPageInputs(page, 1);
    zoomed.zoom = 3;
    view.update(zoomed);
    ASSERT_TRUE(waitUntil([&] { return shown(red) > 0 && drawings.askedAndStopped() == std::pair(2, 1); }));
    // Scrolled away and back: the drawing for zoom 3 stops, and another starts.
    QScrollBar& scroll = *view.textView().verticalScrollBar();
    scroll.setValue(scroll.maximum());
    viewport.repaint();
    ASSERT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(2, 2); }));
    scroll.setValue(0);
    viewport.repaint();
    ASSERT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(3, 2); }));
    EXPECT_EQ(shown(marker), 0);

    // Let go, the drawing shows in the picture's place with no one asking.
    // A paint may come before the drawing is in, so wait for the drawing.
    drawings.release();
    ASSERT_TRUE(waitUntil([&] { return shown(marker) > 0; }));
    // The picture's rectangle less the rounded corners of the picture box.
    EXPECT_NEAR(shown(marker), 360 * 180, 200);
    EXPECT_EQ(shown(red), 0);
    EXPECT_EQ(cache.sharpRasters().redraws(), 3);
}

// A page replaced by another before its picture's sharper drawing is in:
// the drawing stops, and the next page is shown without it.
TEST(PagePictures, ADrawingForAPageThatIsGoneIsStopped)
{
    PictureWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    HeldDrawings drawings;
    window.cache.sharpRasters().setDraw(drawings.draw());
    MarkdownView::Inputs zoomed = loopbackPageInputs(u"A picture:\n\n"_qs + svgBlock(120, 60, u"#d02020"_qs), 1);
    zoomed.zoom = 3;
    window.view.update(zoomed);
    ASSERT_TRUE(waitUntil([&] { return runTask(window.cache.waitForLoads()) && drawings.askedAndStopped().first == 1; }));
    window.view.update(loopbackPageInputs(u"Another page, without pictures.\n"_qs, 2));
    EXPECT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(1, 1); }));
    EXPECT_EQ(window.cache.sharpRasters().pending(), 0);
}

// Two pictures that each need more than half the sharp rasters kept off
// screen, scrolled through again and again and zoomed: each is drawn once
// at each size it is shown at.
TEST(PagePictures, LargePicturesScrolledAndZoomedAreDrawnOnceAtEachSize)
{
    PictureWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    ImageCache& cache = window.cache;
    MarkdownView& view = window.view;
    const QString page = u"# Two pictures\n\n"_qs + svgBlock(800, 16000, u"#d02020"_qs) + u"Between them.\n\n"_qs
        + svgBlock(800, 16000, u"#2020d0"_qs) + u"After them.\n"_qs;
    QWidget& viewport = *view.textView().viewport();
    QScrollBar& scroll = *view.textView().verticalScrollBar();
    const SharpRasters& rasters = cache.sharpRasters();
    const auto scrollTo = [&](int value) {
        scroll.setValue(value);
        viewport.repaint();
    };
    const auto scrollThrough = [&] {
        for (int round = 0; round < 3; ++round) {
            for (int value = 0; value < scroll.maximum(); value += 2000)
                scrollTo(value);
            for (int value = scroll.maximum(); value > 0; value -= 2000)
                scrollTo(value);
        }
    };
    for (const double zoom : {1.0, 0.75}) {
        const int before = rasters.redraws();
        // From the top, where a new zoom keeps no place of its own.
        scrollTo(0);
        MarkdownView::Inputs inputs = loopbackPageInputs(page, 1);
        inputs.zoom = zoom;
        view.update(inputs);
        ASSERT_TRUE(waitUntil([&] { return view.showsWholePage(); }));
        ASSERT_TRUE(runTask(cache.waitForLoads()));
        PageLayout& layout = *view.textView().pageLayout();
        layout.layoutAll();
        // Around the line between them both show, and both are drawn at the
        // size they are shown at.
        const QTextBlock between = view.textView().document()->find(u"Between them."_qs).block();
        ASSERT_TRUE(between.isValid());
        const int target = int(layout.blockBoundingRect(between).center().y()) - viewport.height() / 2;
        // The scroll bar takes the whole page's height as the view hears of it.
        ASSERT_TRUE(waitUntil([&] { return scroll.maximum() >= target; }));
        scrollTo(target);
        ASSERT_TRUE(waitUntil([&] {
            viewport.repaint();
            return rasters.pending() == 0 && rasters.redraws() - before >= 2;
        }));
        // One drawing of each, and perhaps one more stopped: the page shown
        // at its new zoom began where only one picture showed.
        const int drawn = rasters.redraws();
        EXPECT_LE(drawn - before, 3) << zoom;
        scrollThrough();
        EXPECT_EQ(rasters.redraws(), drawn) << zoom;
    }
}

namespace {

// The mean difference per channel the page's drawing of a picture shown
// smaller may have from the picture averaged down to that size.
constexpr double averagedTolerance = 2;
// The least a drawing that samples the picture's rings differs by.
constexpr double samplingDifference = 10;
// The rounded corners of the picture box, left out of comparisons.
constexpr int cornerInset = 8;

QList<Route> pictureAt(const QByteArray& path, const QByteArray& png)
{
    Route route;
    route.path = path;
    route.answer = textAnswer(png, "image/png");
    return {route};
}

}  // namespace

// A picture of rings finer than the pixels the page shows it at, a quarter
// of its size: while its averaged copy is made, off the GUI thread, the
// window goes on painting it, scaled; once the copy is in, the window shows
// the picture averaged, without the rings sampling draws.
TEST(PagePictures, RasterPicturesShownSmallerAreAveragedNotAliased)
{
    PictureWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    LinkTextView& text = window.view.textView();
    QWidget& viewport = *text.viewport();
    const auto drawn = [&] {
        viewport.repaint();
        return viewport.grab().toImage();
    };
    // Where the page's one picture stands in the viewport once drawn.
    const auto placed = [&] {
        const QRectF visible = text.visibleRect();
        const std::vector<PageLayout::PlacedPicture> pictures = text.pageLayout()->picturesIn(visible);
        return pictures.size() == 1 ? pictures.front().rect.translated(-visible.topLeft()).toRect() : QRect();
    };
    const auto show = [&](const LoopbackServer& server, const QString& path, int documentID) {
        window.view.update(loopbackPageInputs(u"![A picture]("_qs + server.url(path).toString() + u")\n"_qs, documentID));
    };
    // A picture wider than the line shows as wide as the line: the rings are
    // made four times that.
    LoopbackServer probe(pictureAt("/wide.png", pngBytes(4000, 40)));
    show(probe, u"/wide.png"_qs, 1);
    ASSERT_TRUE(waitUntil([&] {
        drawn();
        return placed().isValid() && placed().height() < 40;
    }));
    const int side = 4 * placed().width();
    const QImage rings = fineRings(side);
    LoopbackServer server(pictureAt("/rings.png", pngOf(rings)));
    HeldDrawings copies;
    window.cache.sharpRasters().setAverage(copies.average());
    show(server, u"/rings.png"_qs, 2);
    // The window paints while the copy is held back: the waits fail on a
    // GUI thread held up.
    ASSERT_TRUE(waitUntil([&] {
        drawn();
        return copies.askedAndStopped().first == 1;
    }));
    const QImage averaged = boxAveraged(rings, 4);
    ASSERT_EQ(placed().size(), averaged.size());
    // The window's drawing of the picture against the picture averaged down,
    // where the window shows it as drawn, less its rounded corners: the page
    // column moves over once the scroll bar the tall picture brings shows and
    // the page is laid out again for the narrower viewport, which may come
    // after the copy was asked for. No comparison holds (NaN) while the
    // picture is not shown at its size.
    const auto differenceFromAveraged = [&] {
        const QImage window = drawn();
        const QRect box = placed();
        if (box.size() != averaged.size())
            return std::numeric_limits<double>::quiet_NaN();
        const QRect inside = box.adjusted(cornerInset, cornerInset, -cornerInset, -cornerInset) & viewport.rect();
        return meanDifference(window.copy(inside), averaged.copy(inside.translated(-box.topLeft())));
    };
    EXPECT_GT(differenceFromAveraged(), samplingDifference);
    copies.release();
    EXPECT_TRUE(waitUntil([&] { return differenceFromAveraged() <= averagedTolerance; }));
    EXPECT_LE(differenceFromAveraged(), averagedTolerance);
    EXPECT_EQ(copies.askedAndStopped(), std::pair(1, 0));
}
