// The sharper drawings of SVG pictures: asked for without waiting, each size
// drawn once, drawings no one waits for stopped, the rasters of pictures on
// screen kept whatever they weigh, and the drawings per second bounded. The
// averaged copies of raster pictures shown smaller: true to the picture,
// and those off screen within their bound.

#include "Verrin/rendering/SharpRasters.h"
#include "tests/rendering/HeldDrawings.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/FineDetail.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>


using namespace verrin;
using namespace verrin::test;

namespace {

std::shared_ptr<const SVGImage> picture()
{
    return SVGImage::load("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                          "<rect width='20' height='10' fill='red'/></svg>",
                          SVGImage::EmbeddedFonts::ignored);
}

// A drawing that only makes a raster of the size asked.
std::optional<QImage> filled(QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    return image;
}

// A place on a page that shows a picture and counts the times it is told
// its sharper raster is in.
struct Place {
    int ready = 0;
    QImage ask(SharpRasters& rasters, const std::shared_ptr<const SVGImage>& shown, QSize pixels, const QImage& first)
    {
        return rasters.raster(this, shown, pixels, first, [this] { ++ready; });
    }
    QImage ask(SharpRasters& rasters, const std::shared_ptr<const QImage>& shown, QSize pixels)
    {
        return rasters.raster(this, shown, pixels, [this] { ++ready; });
    }
};

// The mean difference per channel an averaged copy may have from the exact
// mean of the pixels each of its pixels covers: rounding, not sampling.
constexpr double averageTolerance = 1.5;

}  // namespace

TEST(SharpRasters, EachSizeIsDrawnOnceForEveryPlaceShowingItAndKept)
{
    SharpRasters rasters;
    const auto shown = picture();
    const QImage first = *shown->render(2);
    Place one, two;
    // Within a pixel of the first raster: that is sharp already.
    EXPECT_EQ(one.ask(rasters, shown, QSize(41, 20), first).cacheKey(), first.cacheKey());
    EXPECT_EQ(rasters.redraws(), 0);
    // Asked for twice by one place and once by another while it is drawn:
    // one drawing, and the first raster meanwhile.
    EXPECT_EQ(one.ask(rasters, shown, QSize(80, 40), first).cacheKey(), first.cacheKey());
    one.ask(rasters, shown, QSize(80, 40), first);
    two.ask(rasters, shown, QSize(80, 40), first);
    ASSERT_TRUE(waitUntil([&] { return one.ready == 1 && two.ready == 1; }));
    EXPECT_EQ(rasters.redraws(), 1);
    for (int i = 0; i < 10; ++i) {
        const QImage sharp = (i % 2 ? one : two).ask(rasters, shown, QSize(80, 40), first);
        EXPECT_EQ(sharp.size(), QSize(80, 40));
        EXPECT_EQ(sharp.pixelColor(40, 20), QColor(Qt::red));
    }
    EXPECT_EQ(rasters.redraws(), 1);
    // A smaller size meanwhile shows the nearest larger raster held.
    EXPECT_EQ(one.ask(rasters, shown, QSize(60, 30), first).size(), QSize(80, 40));
}

// Zoomed again before its drawing is in, a place stops waiting for the
// size it asked first; a drawing no place waits for is stopped, and the
// places that still wait are told when theirs is in.
TEST(SharpRasters, ADrawingNoPlaceWaitsForIsStopped)
{
    SharpRasters rasters;
    HeldDrawings drawings;
    rasters.setDraw(drawings.draw());
    const auto shown = picture();
    const QImage first = *shown->render(2);
    Place zoomed, gone, staying;
    zoomed.ask(rasters, shown, QSize(80, 40), first);
    ASSERT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(1, 0); }));
    zoomed.ask(rasters, shown, QSize(120, 60), first);
    EXPECT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(2, 1); }));
    gone.ask(rasters, shown, QSize(160, 80), first);
    staying.ask(rasters, shown, QSize(160, 80), first);
    ASSERT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(3, 1); }));
    rasters.withdraw(&zoomed);
    EXPECT_TRUE(waitUntil([&] { return drawings.askedAndStopped() == std::pair(3, 2); }));
    rasters.withdraw(&gone);
    drawings.release();
    ASSERT_TRUE(waitUntil([&] { return staying.ready == 1; }));
    EXPECT_EQ(zoomed.ready + gone.ready, 0);
    EXPECT_EQ(drawings.askedAndStopped(), std::pair(3, 2));
    EXPECT_EQ(staying.ask(rasters, shown, QSize(160, 80), first).pixel(0, 0), HeldDrawings::marker);
    EXPECT_EQ(rasters.redraws(), 3);
}

// Two rasters of 64 MiB each, shown by turns, stay; a picture off screen
// for a while gives way to a new one; past the bound of what is on screen
// a picture is shown scaled rather than drawn again.
TEST(SharpRasters, PicturesOnScreenKeepTheirRastersAndThoseOffScreenGiveWay)
{
    SharpRasters rasters;
    rasters.setDraw([](const SVGImage&, QSize pixels, std::stop_token) { return filled(pixels); });
    const QSize large(4096, 4096);
    std::vector<std::shared_ptr<const SVGImage>> pictures;
    std::vector<Place> places(6);
    for (int i = 0; i < 6; ++i)
        pictures.push_back(picture());
    const QImage first = *pictures[0]->render(2);
    const auto show = [&](int i) { return places[size_t(i)].ask(rasters, pictures[size_t(i)], large, first); };
    // Shown while the others are drawn, as a screen that shows them is
    // painted again and again.
    const auto showing = [&](std::initializer_list<int> shown) {
        for (int i : shown)
            show(i);
    };
    showing({0, 1});
    ASSERT_TRUE(waitUntil([&] {
        showing({0, 1});
        return places[0].ready == 1 && places[1].ready == 1;
    }));
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(show(round % 2).size(), large);
    EXPECT_EQ(rasters.redraws(), 2);

    // Picture 0 goes off screen; picture 1 stays and 2 arrives.
    QElapsedTimer away;
    away.start();
    ASSERT_TRUE(waitUntil([&] {
        show(1);
        return away.elapsed() > SharpRasters::onScreenFor.count() + 100;
    }));
    show(2);
    ASSERT_TRUE(waitUntil([&] {
        showing({1, 2});
        return places[2].ready == 1;
    }));
    EXPECT_EQ(show(1).size(), large);
    EXPECT_EQ(show(0).size(), first.size());
    EXPECT_EQ(rasters.redraws(), 4);
    ASSERT_TRUE(waitUntil([&] {
        showing({0, 1, 2});
        return places[0].ready == 2;
    }));

    // Pictures 0, 1, 2 and 3 on screen are as much as is kept on screen:
    // 4 shows its first raster, undrawn.
    ASSERT_TRUE(waitUntil([&] {
        showing({0, 1, 2, 3});
        return places[3].ready == 1;
    }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(show(i).size(), large) << i;
    EXPECT_EQ(show(4).size(), first.size());
    EXPECT_EQ(rasters.redraws(), 5);
}

// A place asking for size after size, as a zoom gesture does: the drawings
// that start stay within their number per second, and the last size is drawn.
TEST(SharpRasters, DrawingsPerSecondAreBounded)
{
    SharpRasters rasters;
    rasters.setDraw([](const SVGImage&, QSize pixels, std::stop_token) { return filled(pixels); });
    const auto shown = picture();
    const QImage first = *shown->render(2);
    Place place;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int width = 100; width < 140; ++width)
        place.ask(rasters, shown, QSize(width, width / 2), first);
    const double seconds = double(elapsed.elapsed()) / 1000;
    EXPECT_LE(rasters.redraws(), SharpRasters::redrawsPerSecond * int(1 + seconds));
    ASSERT_TRUE(waitUntil([&] { return place.ready == 1; }));
    EXPECT_EQ(place.ask(rasters, shown, QSize(139, 69), first).size(), QSize(139, 69));
}

// A picture of rings finer than the pixels it is shown at, shown at a half,
// a quarter and a fifth of its size: painting goes on with the picture
// itself until its copy is in; the copy is the mean of the pixels each of its
// pixels covers. Shown at its own size or larger it needs no copy.
TEST(SharpRasters, RasterPicturesShownSmallerAreAveragedDownToThePixelsTheyCover)
{
    const auto rings = std::make_shared<const QImage>(fineRings(2000));
    for (const int factor : {2, 4, 5}) {
        SharpRasters rasters;
        Place place;
        const QSize shown = rings->size() / factor;
        EXPECT_EQ(place.ask(rasters, rings, shown).cacheKey(), rings->cacheKey()) << factor;
        ASSERT_TRUE(waitUntil([&] { return place.ready == 1; })) << factor;
        const QImage copy = place.ask(rasters, rings, shown);
        ASSERT_EQ(copy.size(), shown) << factor;
        EXPECT_LE(meanDifference(copy, boxAveraged(*rings, factor)), averageTolerance) << factor;
    }
    SharpRasters rasters;
    Place large;
    for (const QSize pixels : {QSize(1999, 1999), QSize(2000, 2000), QSize(3000, 3000)})
        EXPECT_EQ(large.ask(rasters, rings, pixels).cacheKey(), rings->cacheKey()) << pixels.width();
    EXPECT_EQ(rasters.redraws(), 0);
}

// Copies of one picture at more sizes than are kept off screen, each shown
// once: once they are off screen and another comes, the oldest go until
// the rest fit, and the newest are shown without being made again.
TEST(SharpRasters, CopiesOffScreenGiveWayOldestFirstWithinTheirBound)
{
    SharpRasters rasters;
    // Only the bound is under test: a copy of one colour stands for each.
    rasters.setAverage([](const QImage&, QSize pixels, std::stop_token) { return filled(pixels); });
    QImage large(2048, 2048, QImage::Format_RGB32);
    large.fill(Qt::white);
    const auto shown = std::make_shared<const QImage>(large);
    // Each about 16 MB: seven are more than keptBytes.
    std::vector<QSize> sizes;
    for (int i = 0; i < 7; ++i)
        sizes.push_back(QSize(2000 - 10 * i, 2000));
    Place place;
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        place.ask(rasters, shown, sizes[i]);
        ASSERT_TRUE(waitUntil([&] { return place.ready == int(i) + 1; })) << i;
    }
    // All of them off screen.
    QElapsedTimer away;
    away.start();
    ASSERT_TRUE(waitUntil([&] { return away.elapsed() > SharpRasters::onScreenFor.count() + 100; }));
    place.ask(rasters, shown, sizes.back());
    ASSERT_TRUE(waitUntil([&] { return place.ready == int(sizes.size()); }));
    EXPECT_LE(rasters.heldBytes(), SharpRasters::keptBytes);
    const int redraws = rasters.redraws();
    // The four newest fit; the three oldest went, and the picture itself stands in for them.
    for (std::size_t i = sizes.size(); i-- > 3;)
        EXPECT_EQ(place.ask(rasters, shown, sizes[i]).size(), sizes[i]) << i;
    EXPECT_EQ(rasters.redraws(), redraws);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(place.ask(rasters, shown, sizes[i]).size(), large.size()) << i;
}
