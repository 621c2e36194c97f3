// Animated pictures decoded a frame at a time: what counts as one, how long
// each frame stays, how large it comes, and playback round and round until
// it is stopped.

#include "base/motion/AnimatedFrames.h"
#include "base/motion/AnimatedPNG.h"
#include "base/motion/DesktopMotion.h"
#include "base/motion/ReduceMotionReader.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TestAnimatedPNG.h"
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
    // The right signature alone is not enough; there must be frames behind it.
    EXPECT_FALSE(AnimatedFrames::isAnimated(QByteArray("GIF89a and then nothing a picture holds")));
    EXPECT_FALSE(AnimatedFrames::isAnimated({}));

    // A canvas past the bound says it is larger than any frame decoded ten
    // times a second should be.
    QByteArray huge = twoFrames;
    // GIF stores the canvas size after its 6-byte signature, low byte first: 0x40 + 0x1F x 256 =
    // 64 + 7936 = 8000. Bytes 8 and 9 set the height to the same.
    huge[6] = char(0x40);  // 8000 pixels wide
    huge[7] = char(0x1F);
    huge[8] = char(0x40);
    huge[9] = char(0x1F);
    EXPECT_FALSE(AnimatedFrames::isAnimated(huge));
}

// Delays of 0 and 1 hundredths play as 100 ms, while 2 is already taken at its word as 20 ms, so
// the limit lies between 1 and 2.
TEST(AnimatedFrames, EachFrameKeepsItsOwnDelayAndTheShortestPlayAsTheUsual)
{
    // Hundredths of a second as the file says them, and what plays.
    const std::vector<std::pair<int, std::chrono::milliseconds>> cases{{0, 100ms}, {1, 100ms}, {2, 20ms}, {5, 50ms}, {33, 330ms}};
    std::vector<test::GifFrame> gif;
    // The colours alternate so that no two neighbouring frames are alike.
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
    // The wider side is brought down to 120, a factor of 0.3, and the height follows: 300 x 0.3 =
    // 90.
    EXPECT_EQ(small.size(), QSize(120, 90));
    EXPECT_EQ(small.pixelColor(60, 45), QColor(Qt::green));
    // Asked for more than it has, the picture keeps its own size.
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
    // Five frames of a picture of three take it past the end once, so the return to the first
    // frame is seen.
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() >= 5; }));
    const std::vector<QColor> expected{Qt::red, Qt::green, Qt::blue, Qt::red, Qt::green};
    // Only the first five are compared, as more may have been shown before the wait noticed.
    EXPECT_EQ(std::vector<QColor>(shown.begin(), shown.begin() + 5), expected);

    // Stopped, even a frame decoded by then is never shown.
    playback->stop();
    const size_t count = shown.size();
    // A decode may still be running, and its result may be waiting in the event queue. Both are
    // let through before counting again; otherwise a late frame could go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), count);
    EXPECT_FALSE(playback->isPlaying());
}

using test::PNGFrame;

const QSize canvas(4, 4);
const QRect whole(QPoint(), canvas);
// Covers the pixels from (2, 2) to (3, 3), so a look at (3, 3) falls inside it and one at (0, 0)
// outside.
const QRect corner(2, 2, 2, 2);

TEST(AnimatedPNG, ItsFramesPlayWithTheirOwnDelays)
{
    // The last two numbers of each frame are its delay as a fraction of a second: 1/10 is 100 ms,
    // 50/1000 is 50 ms, and 33/0 is read as 33/100, which is 330 ms.
    const QByteArray bytes = test::apngBytes(canvas, {{Qt::red, whole, 1, 10}, {Qt::green, whole, 50, 1000},
                                                      {Qt::blue, whole, 33, 0}});
    const std::optional<AnimatedFrames> frames = AnimatedFrames::make(bytes);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->count(), 3);
    EXPECT_EQ(frames->size(), canvas);
    EXPECT_EQ(frames->frameImage(0, 4).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(frames->frameImage(2, 4).pixelColor(1, 1), QColor(Qt::blue));
    // Numerator over denominator seconds; a denominator of 0 means hundredths.
    EXPECT_EQ(frames->frameDelay(0), 100ms);
    EXPECT_EQ(frames->frameDelay(1), 50ms);
    EXPECT_EQ(frames->frameDelay(2), 330ms);
    EXPECT_EQ(frames->frameImage(1, 2).size(), QSize(2, 2));

    std::vector<QColor> shown;
    const auto playback = frames->play(4, [&](const QImage& frame) { shown.push_back(frame.pixelColor(3, 3)); });
    // The fourth frame is the first one again, so one full round is covered.
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() >= 4; }));
    playback->stop();
    EXPECT_EQ(std::vector<QColor>(shown.begin(), shown.begin() + 4),
              (std::vector<QColor>{Qt::red, Qt::green, Qt::blue, Qt::red}));
}

TEST(AnimatedPNG, FramesAreComposedAsTheirDisposeAndBlendSay)
{
    // Alpha 128 of 255 is about half: drawn over opaque red it leaves 255 - 128 = 127 of the red
    // and adds 128 of blue, the (127, 0, 128) expected below.
    const QColor halfBlue(0, 0, 255, 128);
    // In APNG, dispose 0 leaves the frame, 1 clears its area to transparent and 2 brings back what
    // was there before; blend 0 replaces the pixels, alpha included, and 1 draws over them. The
    // first colour is seen while the frame shows, the second after its disposal.
    const struct {
        const char* name;
        quint8 dispose, blend;
        QColor atCornerInFrame1, atCornerInFrame2;
    } cases[] = {
        {"kept, drawn over", 0, 1, QColor(127, 0, 128), QColor(127, 0, 128)},
        {"kept, replacing", 0, 0, halfBlue, halfBlue},
        {"cleared after", 1, 0, halfBlue, Qt::transparent},
        {"restored after", 2, 1, QColor(127, 0, 128), Qt::red},
    };
    // The loop variable hides the namespace of the same name, but a name before :: is looked up
    // among namespaces and types only, so test::apngBytes still works.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The third frame is a single pixel at (0, 0), far from the corner, so the corner then
        // shows just what disposing of the second frame left behind.
        const std::optional<AnimatedPNG> picture = AnimatedPNG::read(test::apngBytes(
            canvas, {{Qt::red, whole}, {halfBlue, corner, 1, 10, test.dispose, test.blend}, {Qt::green, QRect(0, 0, 1, 1)}}));
        ASSERT_TRUE(picture);
        AnimatedPNG::Composer composer(std::make_shared<const AnimatedPNG>(*picture));
        // Blending half-transparent colours rounds, so each channel may be off by 2.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
                   && std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
        };
        const QImage second = composer.frame(1);
        EXPECT_TRUE(near(second.pixelColor(3, 3), test.atCornerInFrame1)) << second.pixelColor(3, 3).name(QColor::HexArgb).toStdString();
        // Outside the second frame's area the first frame's red stays, whatever the blend.
        EXPECT_EQ(second.pixelColor(0, 0), QColor(Qt::red));
        const QImage third = composer.frame(2);
        EXPECT_TRUE(near(third.pixelColor(3, 3), test.atCornerInFrame2)) << third.pixelColor(3, 3).name(QColor::HexArgb).toStdString();
        EXPECT_EQ(third.pixelColor(0, 0), QColor(Qt::green));
        // Going back starts over from the first frame.
        EXPECT_EQ(composer.frame(0).pixelColor(3, 3), QColor(Qt::red));
    }
}

TEST(AnimatedPNG, WhatIsNoAnimationOrPastTheBoundsStaysStill)
{
    EXPECT_FALSE(AnimatedPNG::read(test::pngBytes(4, 4))) << "no acTL";
    EXPECT_FALSE(AnimatedFrames::isAnimated(test::apngBytes(canvas, {{Qt::red, whole}}))) << "one frame";
    // Starting at 3 and 2 pixels wide, it would end at 5 on a canvas of 4.
    EXPECT_FALSE(AnimatedPNG::read(test::apngBytes(canvas, {{Qt::red, whole}, {Qt::blue, QRect(3, 3, 2, 2)}})))
        << "a frame off the canvas";
    EXPECT_FALSE(AnimatedPNG::read(test::apngBytes(canvas, {{Qt::red, corner}, {Qt::blue, whole}})))
        << "a first frame that is the default picture but not all of it";
    QByteArray huge = test::apngBytes(canvas, {{Qt::red, whole}, {Qt::blue, whole}});
    // Byte 16 is the highest byte of the width, which PNG stores high byte first after the 8-byte
    // signature and the first chunk's length and type. With 4 in the lowest byte the width becomes
    // 0x7F000004.
    huge[16] = char(0x7f);  // a canvas 2 billion pixels wide
    EXPECT_FALSE(AnimatedPNG::read(huge));

    // Cut short, the frames that are there still play; the rest are not decoded.
    const QByteArray whole3 = test::apngBytes(canvas, {{Qt::red, whole}, {Qt::green, whole}, {Qt::blue, whole}});
    // The closing IEND chunk takes 12 bytes, so the other 28 are cut from what stands before it.
    const QByteArray cut = whole3.left(whole3.size() - 40);
    const std::optional<AnimatedPNG> picture = AnimatedPNG::read(cut);
    ASSERT_TRUE(picture);
    AnimatedPNG::Composer composer(std::make_shared<const AnimatedPNG>(*picture));
    EXPECT_EQ(composer.frame(0).pixelColor(0, 0), QColor(Qt::red));
    // Two results are accepted: the reader leaves the damaged frame out of its count, or counts it
    // and the composer gives a null image for it.
    EXPECT_TRUE(composer.frame(picture->frameCount() - 1).isNull() || picture->frameCount() < 3);
}

TEST(DesktopMotion, TheDesktopsAnswersAreRead)
{
    // The setting says whether animations are on, so the answer is turned round: true means motion
    // is not reduced.
    EXPECT_EQ(ReduceMotionReader::reducedFromGsettings("true\n"), false);
    EXPECT_EQ(ReduceMotionReader::reducedFromGsettings("false\n"), true);
    // An unreadable answer stays unknown instead of passing for either setting.
    EXPECT_EQ(ReduceMotionReader::reducedFromGsettings("No such schema\n"), std::nullopt);
    // The portal wraps the value in variants.
    EXPECT_EQ(ReduceMotionReader::reducedFromAnimations(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))))), true);
    EXPECT_EQ(ReduceMotionReader::reducedFromAnimations(QVariant(true)), false);
    // QVariant itself would convert this text to true, so the value has to be checked for being a
    // real bool.
    EXPECT_EQ(ReduceMotionReader::reducedFromAnimations(QVariant(u"yes"_qs)), std::nullopt);

    DesktopMotion& motion = DesktopMotion::shared();
    int changes = 0;
    QObject::connect(&motion, &DesktopMotion::changed, [&] { ++changes; });
    const bool before = motion.reduced();
    // Setting the opposite of the current value makes the first call a real change whatever the
    // desktop says; the second repeats it and must stay silent.
    motion.setReduced(!before);
    motion.setReduced(!before);
    EXPECT_EQ(changes, 1) << "told of real changes only";
    // The object is shared by the whole process, so later tests need the old value back. This is a
    // change as well, which is why the count is checked before it.
    motion.setReduced(before);
}

}  // namespace
}  // namespace verrin
