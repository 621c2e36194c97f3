// How high a video block stands for its line's width: the video's own
// ratio once known, else its poster's, else 16:9, bounded for very tall
// videos and very narrow lines.

#include "Verrin/rendering/PictureSource.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

struct BoundsCase {
    const char* name;
    double width;
    std::optional<double> aspect;
    QSize poster;  // empty: none loaded
    QSizeF bounds;
};

class VideoBoundsTest : public testing::TestWithParam<BoundsCase> {};

TEST_P(VideoBoundsTest, FollowsTheBestRatioKnown)
{
    const BoundsCase& c = GetParam();
    RemoteImageAttachment attachment;
    attachment.video = URL::parse(u"https://example.com/clip.mp4");
    PictureState state;
    state.aspect = c.aspect;
    if (!c.poster.isEmpty())
        state.image = QImage(c.poster, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(pictureBounds(attachment, state, c.width), QRectF(QPointF(0, 0), c.bounds));
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoBoundsTest, testing::Values(
    BoundsCase{"NothingKnownIsSixteenByNine", 640, std::nullopt, {}, {640, 360}},
    BoundsCase{"NarrowLineGetsTheMinimumWidth", 50, std::nullopt, {}, {80, 45}},
    BoundsCase{"WidthRoundsToWholePoints", 640.5, std::nullopt, {}, {641, 361}},
    BoundsCase{"TheVideosOwnRatio", 600, 4.0 / 3.0, {}, {600, 450}},
    BoundsCase{"TheVideosRatioOverThePosters", 600, 2.0, {400, 400}, {600, 300}},
    BoundsCase{"ThePostersRatio", 600, std::nullopt, {400, 300}, {600, 450}},
    BoundsCase{"AVeryFlatPoster", 400, std::nullopt, {400, 1}, {400, 1}},
    BoundsCase{"AVeryTallPosterStopsAtFiveTimesTheWidth", 100, std::nullopt, {10, 100}, {100, 500}},
    BoundsCase{"AVeryTallVideoStopsAtFiveTimesTheWidth", 100, 0.01, {}, {100, 500}}),
    test::ByCaseName());

}  // namespace
}  // namespace verrin
