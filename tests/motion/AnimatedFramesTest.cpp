// Animated pictures decoded a frame at a time: what counts as one, how long
// each frame stays, how large it comes, and playback round and round until
// it is stopped.

#include "base/motion/AnimatedFrames.h"
#include "base/motion/DesktopMotion.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TestPictures.h"

#include <QDBusVariant>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using namespace std::chrono_literals;

TEST(AnimatedFrames, OnlyPicturesOfSeveralFramesInTheWebsFormatsAnimate)
{
    const QByteArray twoFrames = test::gifBytes(8, 6, {{Qt::red, 10}, {Qt::blue, 10}});
    const std::optional<AnimatedFrames> frames = AnimatedFrames::make(twoFrames);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->count(), 2);
    EXPECT_EQ(frames->size(), QSize(8, 6));

    EXPECT_FALSE(AnimatedFrames::isAnimated(test::gifBytes(8, 6, {{Qt::red, 10}}))) << "one frame";
    EXPECT_FALSE(AnimatedFrames::isAnimated(test::pngBytes(8, 6))) << "a still PNG";
    EXPECT_FALSE(AnimatedFrames::isAnimated(QByteArray("GIF89a and then nothing a picture holds")));
    EXPECT_FALSE(AnimatedFrames::isAnimated({}));

    // A canvas past the bound says it is larger than any frame decoded ten
    // times a second should be.
    QByteArray huge = twoFrames;
    huge[6] = char(0x40);  // 8000 pixels wide
    huge[7] = char(0x1F);
    huge[8] = char(0x40);
    huge[9] = char(0x1F);
    EXPECT_FALSE(AnimatedFrames::isAnimated(huge));
}

TEST(AnimatedFrames, EachFrameKeepsItsOwnDelayAndTheShortestPlayAsTheUsual)
{
    // Hundredths of a second as the file says them, and what plays.
    const std::vector<std::pair<int, std::chrono::milliseconds>> cases{{0, 100ms}, {1, 100ms}, {2, 20ms}, {5, 50ms}, {33, 330ms}};
    std::vector<test::GifFrame> gif;
    for (size_t i = 0; i < cases.size(); ++i)
        gif.push_back({i % 2 ? Qt::red : Qt::blue, cases[i].first});
    const std::optional<AnimatedFrames> frames = AnimatedFrames::make(test::gifBytes(4, 4, gif));
    ASSERT_TRUE(frames);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(frames->frameDelay(int(i)), cases[i].second) << cases[i].first << " hundredths";
}

TEST(AnimatedFrames, AFrameIsNoLargerThanAskedAndNeverEnlarged)
{
    const std::optional<AnimatedFrames> frames =
        AnimatedFrames::make(test::gifBytes(400, 300, {{Qt::red, 10}, {Qt::green, 10}}));
    ASSERT_TRUE(frames);
    const QImage small = frames->frameImage(1, 120);
    EXPECT_EQ(small.size(), QSize(120, 90));
    EXPECT_EQ(small.pixelColor(60, 45), QColor(Qt::green));
    EXPECT_EQ(frames->frameImage(0, 1200).size(), QSize(400, 300));
    EXPECT_EQ(frames->frameImage(0, 1200).pixelColor(10, 10), QColor(Qt::red));
}

TEST(AnimatedFrames, PlaybackShowsTheFramesInTurnFromTheFirstAgainAfterTheLast)
{
    const std::optional<AnimatedFrames> frames =
        AnimatedFrames::make(test::gifBytes(6, 6, {{Qt::red, 2}, {Qt::green, 2}, {Qt::blue, 2}}));
    ASSERT_TRUE(frames);
    std::vector<QColor> shown;
    const auto playback = frames->play(6, [&](const QImage& frame) { shown.push_back(frame.pixelColor(3, 3)); });
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() >= 5; }));
    const std::vector<QColor> expected{Qt::red, Qt::green, Qt::blue, Qt::red, Qt::green};
    EXPECT_EQ(std::vector<QColor>(shown.begin(), shown.begin() + 5), expected);

    // Stopped, even a frame decoded by then is never shown.
    playback->stop();
    const size_t count = shown.size();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), count);
    EXPECT_FALSE(playback->isPlaying());
}

TEST(DesktopMotion, TheDesktopsAnswersAreRead)
{
    EXPECT_EQ(DesktopMotion::reducedFromGsettings("true\n"), false);
    EXPECT_EQ(DesktopMotion::reducedFromGsettings("false\n"), true);
    EXPECT_EQ(DesktopMotion::reducedFromGsettings("No such schema\n"), std::nullopt);
    // The portal wraps the value in variants.
    EXPECT_EQ(DesktopMotion::reducedFromAnimations(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))))), true);
    EXPECT_EQ(DesktopMotion::reducedFromAnimations(QVariant(true)), false);
    EXPECT_EQ(DesktopMotion::reducedFromAnimations(QVariant(u"yes"_qs)), std::nullopt);

    DesktopMotion& motion = DesktopMotion::shared();
    int changes = 0;
    QObject::connect(&motion, &DesktopMotion::changed, [&] { ++changes; });
    const bool before = motion.reduced();
    motion.setReduced(!before);
    motion.setReduced(!before);
    EXPECT_EQ(changes, 1) << "told of real changes only";
    motion.setReduced(before);
}

}  // namespace
}  // namespace verrin
