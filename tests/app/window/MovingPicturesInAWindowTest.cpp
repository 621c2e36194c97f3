// Animated pictures of a page in a browser window: served by a loopback site,
// played frame by frame while on screen, still when the desktop asks for
// less motion.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/MovingPictures.h"
#include "Verrin/pageview/SVGPictures.h"
#include "Verrin/pageview/PictureLabels.h"
#include "Verrin/rendering/ImageCache.h"
#include "base/motion/DesktopMotion.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TestPictures.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// A page on a.test with a wren that hops: by default a GIF of three frames of
// their own colours, or the picture `name` of `type` given.
struct HoppingSite {
    test::BrowserRig rig;
    ImageCache pictures{*rig.pages, *rig.tokens};
    std::unique_ptr<WindowRegistry> registry;

    explicit HoppingSite(const QByteArray& name = "wren.gif",
                         const QByteArray& bytes = test::gifBytes(120, 80, {{Qt::red, 5}, {Qt::green, 5}, {Qt::blue, 5}}),
                         const QByteArray& type = "image/gif", const QByteArray& after = "The end.\n")
    {
        rig.plainA.setRoutes({
            {"GET", "/wren.md", std::nullopt, test::textAnswer("# Wren\n\n![A wren hopping](" + name + ")\n\n" + after), {}},
            {"GET", "/" + name, std::nullopt, test::textAnswer(bytes, type), {}},
        });
        rig.home.setRoutes({{"GET", "/start.md", std::nullopt, test::textAnswer("# Start\n"), {}}});
        rig.settings->setValue(u"homePage"_qs, u"http://home.test/start.md"_qs);
        BrowserServices services = rig.services();
        services.clock = &Clock::steady();
        services.imageCache = &pictures;
        registry = std::make_unique<WindowRegistry>(std::nullopt, services);
    }
    ~HoppingSite() { registry.reset(); }

    BrowserTab* open()
    {
        BrowserTab* tab = registry->openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/wren.md"_qs)});
        BrowserWindow& window = *tab->browserWindow();
        window.resize(900, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(test::waitForLoad(tab->model()));
        return tab;
    }
};

// The colour in the middle of the picture as the window shows it, where its
// label for assistive technology says the picture stands.
QColor pictureColor(LinkTextView& text)
{
    const QList<PictureLabels::Label*> labels = text.pictureLabels().labels();
    if (labels.size() != 1)
        return {};
    const QImage shown = text.viewport()->grab().toImage();
    const QPoint centre = labels.front()->geometry().center() * shown.devicePixelRatio();
    return shown.pixelColor(centre);
}

bool shows(LinkTextView& text, QColor color)
{
    return test::waitUntil([&] {
        const QColor shown = pictureColor(text);
        return shown.isValid() && std::abs(shown.red() - color.red()) < 40 && std::abs(shown.green() - color.green()) < 40
            && std::abs(shown.blue() - color.blue()) < 40;
    });
}

TEST(MovingPicturesInAWindow, AnAnimatedGIFPlaysItsFramesInTurnRoundAndRound)
{
    DesktopMotion::shared().setReduced(false);
    HoppingSite site;
    BrowserTab* tab = site.open();
    LinkTextView& text = tab->pageView()->textView();
    ASSERT_TRUE(shows(text, Qt::red));
    EXPECT_TRUE(shows(text, Qt::green));
    EXPECT_TRUE(shows(text, Qt::blue));
    EXPECT_TRUE(shows(text, Qt::red)) << "after the last frame, the first";
    EXPECT_EQ(text.movingPictures().playingCount(), 1);

    // Asked for less motion, the desktop stops it at its first frame.
    DesktopMotion::shared().setReduced(true);
    EXPECT_EQ(text.movingPictures().playingCount(), 0);
    EXPECT_TRUE(shows(text, Qt::red));
    DesktopMotion::shared().setReduced(false);
    EXPECT_TRUE(shows(text, Qt::green)) << "plays again when the desktop lets it";
}

TEST(MovingPicturesInAWindow, WithLessMotionAPictureStaysStill)
{
    DesktopMotion::shared().setReduced(true);
    HoppingSite site;
    BrowserTab* tab = site.open();
    LinkTextView& text = tab->pageView()->textView();
    ASSERT_TRUE(shows(text, Qt::red));
    // Drawn and on screen, and yet nothing plays.
    text.viewport()->repaint();
    EXPECT_EQ(text.movingPictures().playingCount(), 0);
    DesktopMotion::shared().setReduced(false);
}

TEST(MovingPicturesInAWindow, APictureOnScreenIsAGraphicNamedByItsDescription)
{
    HoppingSite site;
    BrowserTab* tab = site.open();
    LinkTextView& text = tab->pageView()->textView();
    ASSERT_TRUE(shows(text, Qt::red));
    const QList<PictureLabels::Label*> labels = text.pictureLabels().labels();
    ASSERT_EQ(labels.size(), 1);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(labels.front());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), u"A wren hopping"_qs);
    // It stands where the picture is drawn, and takes no clicks from the text.
    EXPECT_TRUE(labels.front()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(text.viewport()->rect().contains(labels.front()->geometry().center()));
}

// An animated SVG picture plays in the page: here a fill that turns from
// lime to blue and back every second.
const QByteArray turningSVG = "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                              "<rect width='120' height='80' fill='red'><animate attributeName='fill' "
                              "values='lime;blue' calcMode='discrete' dur='2s' repeatCount='indefinite'/></rect></svg>";

TEST(MovingPicturesInAWindow, AnAnimatedSVGPicturePlaysOnScreen)
{
    DesktopMotion::shared().setReduced(false);
    HoppingSite site("wren.svg", turningSVG, "image/svg+xml");
    BrowserTab* tab = site.open();
    LinkTextView& text = tab->pageView()->textView();
    ASSERT_TRUE(shows(text, Qt::green));
    EXPECT_TRUE(shows(text, Qt::blue));
    EXPECT_TRUE(shows(text, Qt::green)) << "round again";
    EXPECT_EQ(text.svgPictures().playerCount(), 1);
    EXPECT_EQ(text.movingPictures().playingCount(), 0);
}

TEST(MovingPicturesInAWindow, AnAnimatedSVGPictureScrolledAwayIsNotRedrawn)
{
    DesktopMotion::shared().setReduced(false);
    QByteArray after;
    for (int i = 0; i < 200; ++i)
        after += "A line of text far below the picture.\n\n";
    HoppingSite site("wren.svg", turningSVG, "image/svg+xml", after);
    BrowserTab* tab = site.open();
    LinkTextView& text = tab->pageView()->textView();
    ASSERT_TRUE(shows(text, Qt::green));
    ASSERT_TRUE(test::waitUntil([&] { return SVGPlayer::playingCount() == 1; }));
    text.verticalScrollBar()->setValue(text.verticalScrollBar()->maximum());
    // At its next look the player finds its picture unseen and leaves the players at work.
    ASSERT_TRUE(test::waitUntil([&] { return SVGPlayer::playingCount() == 0; }));
    const int redraws = text.svgPictures().redraws();
    QTest::qWait(1200);
    EXPECT_EQ(text.svgPictures().redraws(), redraws) << "nothing redrawn while scrolled away";
    text.verticalScrollBar()->setValue(0);
    EXPECT_TRUE(test::waitUntil([&] { return text.svgPictures().redraws() > redraws; }));
}

TEST(MovingPicturesInAWindow, AMinimisedWindowRedrawsNoAnimatedSVGPicture)
{
    DesktopMotion::shared().setReduced(false);
    HoppingSite site("wren.svg", turningSVG, "image/svg+xml");
    BrowserTab* tab = site.open();
    LinkTextView& text = tab->pageView()->textView();
    ASSERT_TRUE(shows(text, Qt::green));
    ASSERT_TRUE(test::waitUntil([&] { return text.svgPictures().redraws() > 0; }));
    BrowserWindow& window = *tab->browserWindow();
    window.showMinimized();
    ASSERT_TRUE(test::waitUntil([&] { return SVGPlayer::playingCount() == 0; }));
    const int redraws = text.svgPictures().redraws();
    QTest::qWait(1200);
    EXPECT_EQ(text.svgPictures().redraws(), redraws) << "nothing redrawn while minimised";
    window.showNormal();
    EXPECT_TRUE(test::waitUntil([&] { return text.svgPictures().redraws() > redraws; }));
}

}  // namespace
}  // namespace verrin
