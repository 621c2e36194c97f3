/*
 * Checks the loading logo at two levels: the drawing as a function of time alone, and the widget
 * that shows it after a delay. The first tests pass fixed times to LogoDrawing's opacity, scale
 * and stripeMotion, so no clock is involved; frame then paints a single moment into an image whose
 * pixels are compared. The last test runs a real LoadingLogo and waits for its own drawing time to
 * advance.
 */
#include "Verrin/pageview/LoadingLogo.h"
#include "Verrin/pageview/LogoDrawing.h"
#include "tests/support/AsyncTest.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace verrin {
namespace {

using Motion = LogoDrawing::Motion;
// At this endless time the tests expect full opacity, full size and a resting arrow, the picture
// without motion.
constexpr double still = std::numeric_limits<double>::infinity();

TEST(LogoDrawing, TheIntroFadesAndGrowsIntoPlace)
{
    // The rows at 0.125 and 0.25 take their scale from the function itself, so they pin the
    // opacity alone: half, then full.
    const std::tuple<double, double, double> cases[] = {
        // time, opacity, scale
        {0, 0, 0.9},
        {0.125, 0.5, LogoDrawing::scale(0.125)},
        {0.25, 1, LogoDrawing::scale(0.25)},
        {0.45, 1, 1},
        {5, 1, 1},
        {still, 1, 1},
    };
    for (const auto& [time, opacity, scale] : cases) {
        EXPECT_DOUBLE_EQ(LogoDrawing::opacity(time), opacity) << time;
        EXPECT_NEAR(LogoDrawing::scale(time), scale, 1e-9) << time;
    }
    // The overshoot goes past full size before it settles.
    EXPECT_GT(LogoDrawing::scale(0.35), 1.0);
}

TEST(LogoDrawing, TheArrowsPartsDropLandAndLeaveInTheirLoop)
{
    using E = LogoDrawing::Element;
    struct Case {
        int element;
        double time;
        std::optional<Motion> motion;
    };
    // Times are 0.75, where the first loop starts, plus the time within a loop of 2.15. The head
    // drops from 653.4 above its place and lands at 0.3. Halfway, at 0.15, it has covered a
    // quarter of the way, so 0.75 of the distance is left: an offset of -490.05.
    const Case cases[] = {
        {E::head, 0.7, std::nullopt},
        {E::head, 0.75 + 0.15, Motion{-653.4 * 0.75, 0, false}},
        {E::middleBand, 0.75 + 0.15, std::nullopt},
        {E::head, 0.75 + 0.3, Motion{0, 0, true}},
        {E::middleBand, 0.75 + 0.6, Motion{0, 0, true}},
        {E::topBand, 0.75 + 0.9, Motion{0, 0, true}},
        {E::head, 0.75 + 2.05, std::nullopt},
        {E::topBand, 0.75 + 2.1, std::nullopt},
        // The next loop repeats the first.
        {E::head, 0.75 + 2.15 + 0.15, Motion{-653.4 * 0.75, 0, false}},
        {E::topBand, still, Motion{0, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "element " << c.element << " at " << c.time);
        const std::optional<Motion> motion = LogoDrawing::stripeMotion(c.element, c.time);
        ASSERT_EQ(motion.has_value(), c.motion.has_value());
        if (motion) {
            EXPECT_NEAR(motion->offset, c.motion->offset, 1e-6);
            EXPECT_NEAR(motion->squash, c.motion->squash, 1e-6);
            EXPECT_EQ(motion->resting, c.motion->resting);
        }
    }
    // Landing presses the head flat and makes it recoil downwards for a moment.
    const std::optional<Motion> landed = LogoDrawing::stripeMotion(E::head, 0.75 + 0.35);
    ASSERT_TRUE(landed);
    EXPECT_GT(landed->offset, 0);
    EXPECT_GT(landed->squash, 0);
    // Before the loop ends the arrow falls out through the bottom.
    EXPECT_GT(LogoDrawing::stripeMotion(E::head, 0.75 + 1.95)->offset, 500);
}

QImage frame(bool dark, double time)
{
    // At a scale of 0.25 the image holds 1024 units each way, so pixel (128, 20) shows the point
    // (512, 80) of the drawing.
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; the check for alpha 0 at time 0 depends on this fill.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(0.25, 0.25);
    LogoDrawing::draw(painter, dark, time);
    return image;
}

TEST(LogoDrawing, FramesShowTheirPalette)
{
    // Transparent at first, then the tile in each appearance's colours.
    EXPECT_EQ(frame(false, 0).pixelColor(128, 20).alpha(), 0);
    const QColor light = frame(false, still).pixelColor(128, 20);
    const QColor dark = frame(true, still).pixelColor(128, 20);
    EXPECT_GT(light.red(), 240);
    EXPECT_GT(light.green(), 130);
    EXPECT_LT(dark.red(), 60);
    EXPECT_LT(dark.blue(), 30);
    // The still picture draws the arrow resting: its head's tip is filled.
    EXPECT_EQ(frame(false, still).pixelColor(177, 155), QColor(Qt::white));
}

TEST(LoadingLogo, StaysInvisibleForItsDelayThenDraws)
{
    LoadingLogo logo(std::chrono::milliseconds(80));
    logo.show();
    EXPECT_FALSE(logo.isShowingLogo());
    EXPECT_TRUE(logo.accessibleName().isEmpty());
    // Past 0.5 the intro is over, opaque since 0.25 and at full size since 0.45, so the pixel read
    // below must be opaque.
    ASSERT_TRUE(test::waitUntil([&] { return logo.isShowingLogo() && logo.drawingTime() > 0.5; }));
    EXPECT_EQ(logo.accessibleName(), u"Loading");
    EXPECT_EQ(logo.grab().toImage().pixelColor(80, 30).alpha(), 255);
}

}  // namespace
}  // namespace verrin
