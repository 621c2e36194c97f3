/*
 * Checks how SVGLayers splits a picture into a stack of still, moved and redrawn layers, and what
 * it then supplies for them: cropped images of the still layers, sampled motions of the moved ones
 * and fresh images of the redrawn ones. The tests build small SVG strings, parse them with
 * picture() and hand the result to SVGLayers, whose answers are keyed by a layer's index in the
 * stack. In a split picture the animated pieces sit at odd indices with still layers around them,
 * hence the lookups of 1, 3 or 2 * piece + 1. The last test paints the stack and compares it with
 * a directly rendered frame.
 */
#include "SVGTestSupport.h"

#include "svg/SVGImage.h"
#include "svg/SVGLayers.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

using verrin::SVGImage;
using verrin::SVGLayers;
using verrin::svg::Attributes;
using verrin::svg::Placement;
using verrin::svg::test::picture;
using Kind = SVGLayers::Kind;

namespace {

// Wraps `body` in a square root element of `size` units a side; `%1` occurs twice, so one argument
// sets both width and height. The two-argument arg() replaces both markers in a single pass, so a
// marker inside `body` is left alone, which chained arg() calls would not guarantee.
QString svg(const QString& body, const QString& size = QStringLiteral("100"))
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='%1' height='%1'>%2</svg>")
        .arg(size, body);
}

// Moves its parent 40 units to the right each second, without end; nothing turns. Since it only
// changes the transform, a fixture using it expects a moved layer unless something around the
// element forces redrawing.
const QString spin = QStringLiteral(
    "<animateTransform attributeName='transform' type='translate' from='0 0' to='40 0' dur='1s' "
    "repeatCount='indefinite'/>");

// Reduces the stack to its kinds, bottom layer first, so that a whole split is compared with one
// vector.
std::vector<Kind> kinds(const SVGLayers& layers)
{
    std::vector<Kind> found;
    for (const SVGLayers::Layer& layer : layers.layers())
        found.push_back(layer.kind);
    return found;
}

// The serial of the element with `id`.
int serialOf(const SVGImage& image, const QString& id)
{
    return image.elements().value(id).serial();
}

// One fixture and its expected split. `whole` is true when the picture is not split at all but
// drawn as one redrawn layer; a picture without animation is also a single layer, but a still one,
// and has `whole` false.
struct SplitCase {
    const char* name;
    QString body;
    std::vector<Kind> kinds;
    bool whole;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, LandsElementsInTheirLayerKinds)
{
    const SplitCase& c = GetParam();
    const SVGImage image = picture(svg(c.body));
    const SVGLayers layers(image);
    EXPECT_EQ(kinds(layers), c.kinds);
    EXPECT_EQ(layers.isWholeImage(), c.whole);
    // A reference, which holds a time and a transform, belongs to moved layers alone; code that
    // dereferences it has to check the kind first.
    for (const SVGLayers::Layer& layer : layers.layers())
        EXPECT_EQ(layer.reference.has_value(), layer.kind == Kind::moved);
}

// Expected splits around a single piece. The still layers below and above it exist even when
// nothing is drawn there, as in CircleInPlainGroup, so n pieces give 2n + 1 layers.
const std::vector<Kind> movedAlone{Kind::still, Kind::moved, Kind::still};
const std::vector<Kind> redrawnAlone{Kind::still, Kind::redrawn, Kind::still};
const std::vector<Kind> whole{Kind::redrawn};

// A piece is moved when its animations touch only transform and opacity, and redrawn when they
// touch anything else, such as the `fill` that separates CSSFill from CSSTransformAndOpacity. Some
// surroundings force redrawing even for a pure move: a faded group, which then becomes the piece
// itself, or a `vector-effect` in a style sheet. So does a piece scaled to nothing. Animating the
// root, or an element that a `use` repeats directly or through an ancestor, gives up the split
// entirely. Animation inside unused `defs` shows nowhere and leaves one still layer.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SplitTest,
    testing::Values(
        SplitCase{"NoAnimation", QStringLiteral("<rect width='10' height='10'/>"), {Kind::still}, false},
        SplitCase{"MovedCircle", QStringLiteral("<rect width='10' height='10'/><circle id='c' cx='50' cy='50' r='10'>")
                                     + spin + QStringLiteral("</circle><rect y='90' width='10' height='10'/>"),
                  movedAlone, false},
        SplitCase{"CircleInPlainGroup",
                  QStringLiteral("<g><circle cx='50' cy='50' r='10'>") + spin + QStringLiteral("</circle></g>"),
                  movedAlone, false},
        SplitCase{"CircleInFadedGroup",
                  QStringLiteral("<g opacity='0.5'><circle cx='50' cy='50' r='10'>") + spin
                      + QStringLiteral("</circle></g>"),
                  redrawnAlone, false},
        SplitCase{"AnimatedGroupIsOnePiece",
                  QStringLiteral("<g><circle cx='50' cy='50' r='10'/>") + spin + QStringLiteral("</g>"), movedAlone,
                  false},
        SplitCase{"AnimatedFill",
                  QStringLiteral("<rect width='50' height='50'><animate attributeName='fill' from='red' to='blue' "
                                 "dur='1s'/></rect>"),
                  redrawnAlone, false},
        SplitCase{"TwoPieces",
                  QStringLiteral("<circle cx='20' cy='20' r='5'>") + spin
                      + QStringLiteral("</circle><rect width='5' height='5'><set attributeName='fill' to='red' "
                                       "begin='1s'/></rect>"),
                  {Kind::still, Kind::moved, Kind::still, Kind::redrawn, Kind::still}, false},
        SplitCase{"AnimatedRoot",
                  QStringLiteral("<animate attributeName='opacity' from='1' to='0' dur='1s'/><rect width='9' "
                                 "height='9'/>"),
                  whole, true},
        SplitCase{"UseOfAnimated",
                  QStringLiteral("<circle id='c' r='5'>") + spin + QStringLiteral("</circle><use href='#c' x='50'/>"),
                  whole, true},
        SplitCase{"UseOfAncestorOfAnimated",
                  QStringLiteral("<g id='g'><circle r='5'>") + spin + QStringLiteral("</circle></g><use href='#g'/>"),
                  whole, true},
        SplitCase{"UseOfStillElement",
                  QStringLiteral("<rect id='r' width='5' height='5'/><circle r='5'>") + spin
                      + QStringLiteral("</circle><use href='#r' x='50'/>"),
                  movedAlone, false},
        SplitCase{"AnimatedInsideUnusedDefs",
                  QStringLiteral("<defs><circle r='5'>") + spin + QStringLiteral("</circle></defs><rect width='5' "
                                                                                 "height='5'/>"),
                  {Kind::still}, false},
        SplitCase{"VectorEffectInStyleSheet",
                  QStringLiteral("<style>.x { vector-effect: non-scaling-stroke }</style><circle r='5'>") + spin
                      + QStringLiteral("</circle>"),
                  redrawnAlone, false},
        SplitCase{"CSSTransformAndOpacity",
                  QStringLiteral("<style>@keyframes k { from { transform: translate(0px, 0px); opacity: 1 } to { "
                                 "transform: translate(30px, 0px); opacity: 0.5 } } .c { animation: k 1s infinite "
                                 "}</style><circle class='c' cx='20' cy='20' r='5'/>"),
                  movedAlone, false},
        SplitCase{"CSSFill",
                  QStringLiteral("<style>@keyframes k { from { transform: translate(0px, 0px) } to { transform: "
                                 "translate(30px, 0px); fill: red } } .c { animation: k 1s infinite }</style><circle "
                                 "class='c' cx='20' cy='20' r='5'/>"),
                  redrawnAlone, false},
        SplitCase{"ScaledToNothing",
                  QStringLiteral("<circle r='5' transform='scale(0)'><animate attributeName='opacity' from='1' "
                                 "to='0' dur='1s'/></circle>"),
                  redrawnAlone, false}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Opacity on the root fades the finished picture as a group, which separately stacked layers
// cannot reproduce where they overlap, so one redrawn layer has to hold everything.
TEST(SplitTest, FadedRootDrawsWhole)
{
    const SVGImage image = picture(
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50' opacity='0.5'><rect id='r' "
                       "width='5' height='5'><animate attributeName='fill' from='red' to='blue' dur='1s'/></rect>"
                       "<circle id='c' r='3'>")
        + spin + QStringLiteral("</circle></svg>"));
    const SVGLayers layers(image);
    ASSERT_TRUE(layers.isWholeImage());
    // pieces() maps the serial of a piece's element to its layer index; here the root is the
    // piece, in layer 0.
    EXPECT_EQ(layers.pieces(), (QHash<int, int>{{image.root().serial(), 0}}));
    // Both animated elements count as targets, even the circle, whose own animation would only
    // have moved it.
    const std::vector<int> all{serialOf(image, QStringLiteral("r")), serialOf(image, QStringLiteral("c"))};
    EXPECT_EQ(layers.redrawnTargets().at(0), all);
}

// The stack is still, `a` at 1, still, `g` at 3, still. The faded group is one piece, but its
// targets are `b` and `c`, the elements that really change, and not `g`.
TEST(SplitTest, RedrawnPieceListsOnlyItsAnimatedElements)
{
    const SVGImage image = picture(svg(QStringLiteral(
        "<rect id='a' width='5' height='5'><animate attributeName='fill' from='red' to='blue' dur='1s'/></rect>"
        "<g id='g' opacity='0.5'><rect id='b' width='5' height='5'><set attributeName='fill' to='red'/></rect>"
        "<rect id='c' y='10' width='5' height='5'><set attributeName='x' to='3'/></rect></g>")));
    const SVGLayers layers(image);
    ASSERT_EQ(layers.layers().size(), 5u);
    EXPECT_EQ(layers.redrawnTargets().at(1), std::vector<int>{serialOf(image, QStringLiteral("a"))});
    EXPECT_EQ(layers.redrawnTargets().at(3),
              (std::vector<int>{serialOf(image, QStringLiteral("b")), serialOf(image, QStringLiteral("c"))}));
    // The root is an ancestor of the pieces and belongs to the paths; `g` is a piece itself and
    // does not.
    EXPECT_TRUE(layers.paths().contains(image.root().serial()));
    EXPECT_FALSE(layers.paths().contains(serialOf(image, QStringLiteral("g"))));
}

// At the limit the split still holds, with a still layer around each piece; a single piece more
// and the picture falls back to one redrawn layer instead of keeping the first maxPieces.
TEST(SplitTest, PiecesAreBoundedAtTheirLimit)
{
    for (const int count : {SVGLayers::maxPieces, SVGLayers::maxPieces + 1}) {
        QString body;
        for (int i = 0; i < count; ++i)
            body += QStringLiteral("<rect x='%1' width='1' height='1'><set attributeName='fill' to='red'/></rect>")
                        .arg(i);
        const SVGLayers layers(picture(svg(body)));
        if (count == SVGLayers::maxPieces)
            EXPECT_EQ(layers.layers().size(), size_t(2 * count + 1));
        else
            EXPECT_TRUE(layers.isWholeImage());
    }
}

// The scale runs 1, 3, 1 over 4 s, so the circle peaks at 2 s. That instant is the twelfth step of
// 1/6 s, so the peak is hit exactly and not just approached.
TEST(SplitTest, ReferenceIsTakenWhereThePieceIsLargest)
{
    const SVGImage image = picture(svg(QStringLiteral(
        "<circle cx='0' cy='0' r='5'><animateTransform attributeName='transform' type='scale' values='1;3;1' "
        "dur='4s'/></circle>")));
    const SVGLayers layers(image);
    ASSERT_EQ(kinds(layers), movedAlone);
    const SVGLayers::Reference reference = *layers.layers()[1].reference;
    // Samples every 1/6 s over the 4 s: the largest scale is at 2 s.
    EXPECT_DOUBLE_EQ(reference.time, 2.0);
    // m11 is the horizontal scale factor, so the reference carries the enlarged transform and not
    // the resting one.
    EXPECT_NEAR(reference.transform.m11(), 3, 1e-6);
}

TEST(LayerImagesTest, StillLayersAreCroppedToTheirVisiblePixels)
{
    const SVGImage image = picture(QStringLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'><rect x='10' y='5' width='10' height='10'/>"
        "</svg>"));
    // The scale is 2 pixels a unit. Frames stay in picture units while images are counted in
    // pixels, so the 10 by 10 rect keeps its frame and gets 20 by 20 pixels; the blank rest of the
    // 100 by 50 picture is cut away.
    const SVGLayers::Rendered rendered = SVGLayers(image).renderLayers(false, 2);
    ASSERT_EQ(rendered.images.size(), 1u);
    EXPECT_EQ(rendered.images[0].frame, QRectF(10, 5, 10, 10));
    EXPECT_EQ(rendered.images[0].image.size(), QSize(20, 20));
}

TEST(LayerImagesTest, EmptyAndRedrawnLayersHaveNoImage)
{
    const SVGLayers layers(picture(svg(QStringLiteral(
        "<rect width='5' height='5'><animate attributeName='fill' from='red' to='blue' dur='1s'/></rect>"))));
    // Zero, negative and NaN scales still have to give one entry per layer, so that indices into
    // `images` keep matching layers(). The ordinary scale 1.0 shows that these layers are empty
    // because of their content too.
    for (const double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.0}) {
        const SVGLayers::Rendered rendered = layers.renderLayers(false, scale);
        ASSERT_EQ(rendered.images.size(), 3u);
        // Nothing lies before or after the rect, and the rect is redrawn.
        for (const SVGLayers::LayerImage& image : rendered.images)
            EXPECT_TRUE(image.isEmpty()) << scale;
    }
}

TEST(LayerImagesTest, AllLayersOfAPictureAreCapped)
{
    // Three still layers covering the whole picture: at 40 pixels a unit each
    // holds 16 million pixels, together past the cap; at 20 they fit.
    const QString cover = QStringLiteral("<rect width='100' height='100' fill='green'/>");
    const QString piece = QStringLiteral("<circle cx='50' cy='50' r='1'>") + spin + QStringLiteral("</circle>");
    const SVGLayers layers(picture(svg(cover + piece + cover + piece + cover)));
    ASSERT_EQ(layers.layers().size(), 5u);
    // Each cover takes 2000 by 2000 pixels here, 12 million for the three, against 48 million at
    // scale 40.
    const SVGLayers::Rendered small = layers.renderLayers(false, 20);
    EXPECT_FALSE(small.overCap);
    EXPECT_FALSE(small.images[4].isEmpty());
    const SVGLayers::Rendered large = layers.renderLayers(false, 40);
    EXPECT_TRUE(large.overCap);
    // Past the cap all images are dropped, not just those that no longer fit, so a caller gets
    // either the full set or none of it.
    for (const SVGLayers::LayerImage& image : large.images)
        EXPECT_TRUE(image.isEmpty());
}

// Expected shape of one motion. `start` is the second at which the intro ends and the loop begins,
// `period` the length of the loop, absent when the motion settles; `intro` and `loop` are numbers
// of samples. Both ends of a span are sampled, so d seconds at 60 a second give 60d + 1 samples.
struct MotionCase {
    const char* name;
    QString animation;
    double start;
    std::optional<double> period;
    size_t intro;
    size_t loop;
};

class MotionTest : public testing::TestWithParam<MotionCase> {};

TEST_P(MotionTest, SamplesSpansAtSixtyASecond)
{
    const MotionCase& c = GetParam();
    const SVGLayers layers(picture(svg(QStringLiteral("<circle cx='20' cy='20' r='5'>") + c.animation
                                       + QStringLiteral("</circle>"))));
    // The motions below are looked up under 1, which is the circle's layer only if this split
    // holds.
    ASSERT_EQ(kinds(layers), movedAlone);
    const std::map<int, SVGLayers::Motion> motions = layers.motions(60);
    ASSERT_TRUE(motions.contains(1));
    const SVGLayers::Motion& motion = motions.at(1);
    EXPECT_DOUBLE_EQ(motion.start, c.start);
    EXPECT_EQ(motion.period, c.period);
    EXPECT_EQ(motion.intro.size(), c.intro);
    EXPECT_EQ(motion.loop.size(), c.loop);
}

// IntroThenLoop waits 0.5 s, giving 30 steps and 31 samples, then loops for 1 s with 61.
// SettlesWithoutLoop has just an intro, as the frozen end needs no samples. ShortLoop spans less
// than one step of 1/60 s yet still gets three samples, so its middle is known as well as its
// ends. The 61 s loop would need 3661 samples on the fine grid and takes 361 instead.
INSTANTIATE_TEST_SUITE_P(
    Spans, MotionTest,
    testing::Values(
        MotionCase{"HalfSecondLoop",
                   QStringLiteral("<animateTransform attributeName='transform' type='translate' from='0' to='30' "
                                  "dur='0.5s' repeatCount='indefinite'/>"),
                   0, 0.5, 0, 31},
        MotionCase{"ShortLoop",
                   QStringLiteral("<animateTransform attributeName='transform' type='translate' from='0' to='30' "
                                  "dur='0.01s' repeatCount='indefinite'/>"),
                   0, 0.01, 0, 3},
        MotionCase{"IntroThenLoop",
                   QStringLiteral("<animateTransform attributeName='transform' type='translate' from='0' to='30' "
                                  "dur='1s' begin='0.5s' repeatCount='indefinite'/>"),
                   0.5, 1.0, 31, 61},
        MotionCase{"SettlesWithoutLoop",
                   QStringLiteral("<animate attributeName='opacity' from='1' to='0' dur='1s' fill='freeze'/>"), 1.0,
                   std::nullopt, 61, 0},
        // Its loop comes back to where it began: straight lines between 360
        // steps stay close to it.
        MotionCase{"LongSmoothLoopOnTheCoarseGrid",
                   QStringLiteral("<animateTransform attributeName='transform' type='translate' values='0;30;0' "
                                  "dur='61s' repeatCount='indefinite'/>"),
                   0, 61.0, 0, 361}),
    [](const testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });

// The move covers 60 units in 60 steps, so sample j stands j units to the right with opacity 1 - j
// / 60; sample 15, for example, has dx 15 and opacity 0.75.
TEST(MotionTest, SamplesAreRelativeToTheReferenceAndEvenlySpaced)
{
    const SVGLayers layers(picture(svg(QStringLiteral(
        "<circle cx='20' cy='20' r='5'><animateTransform attributeName='transform' type='translate' from='0 0' "
        "to='60 0' dur='1s' repeatCount='indefinite'/><animate attributeName='opacity' from='1' to='0' dur='1s' "
        "repeatCount='indefinite'/></circle>"))));
    const std::map<int, SVGLayers::Motion> motions = layers.motions(60);
    ASSERT_TRUE(motions.contains(1));
    const std::vector<Placement>& loop = motions.at(1).loop;
    ASSERT_EQ(loop.size(), 61u);
    // The reference is the first sample (every sample is the same size).
    EXPECT_DOUBLE_EQ(layers.layers()[1].reference->time, 0);
    for (const size_t j : {size_t(0), size_t(15), size_t(30), size_t(45)}) {
        EXPECT_NEAR(loop[j].transform.dx(), double(j), 1e-6) << j;
        // The divisor is 60.0 because j is an integer: dividing by 60 would give 0 for each of
        // these samples.
        EXPECT_NEAR(loop[j].opacity, 1 - j / 60.0, 1e-6) << j;
    }
}

TEST(MotionTest, JumpsTooCoarseForTheFinestGridGiveNoMotion)
{
    // A long loop that jumps: at the jump no grid's straight line comes
    // within half a point of its midpoint.
    const SVGLayers layers(picture(svg(QStringLiteral(
        "<circle cx='20' cy='20' r='5'><animateTransform attributeName='transform' type='translate' "
        "values='0;40;0' calcMode='discrete' dur='61s' repeatCount='indefinite'/></circle>"))));
    // Across the jump a straight line passes through 20 at its middle, while the true value is 0
    // or 40. The layer keeps its moved kind all the same.
    ASSERT_EQ(kinds(layers), movedAlone);
    // A layer whose motion cannot be sampled closely enough is left out of the map, not entered
    // with empty spans, so users of the map have to test for the key.
    EXPECT_FALSE(layers.motions(60).contains(1));
}

TEST(MotionTest, TheSampleBoundLeavesLaterLayersWithoutMotion)
{
    // Minute-long loops take 3601 samples each: five fit in the bound, the
    // sixth does not, nor any after it.
    QString body;
    for (int i = 0; i < 7; ++i)
        body += QStringLiteral("<circle cx='%1' cy='5' r='2'><animateTransform attributeName='transform' "
                               "type='translate' values='0;10;0' dur='60s' repeatCount='indefinite'/></circle>")
                    .arg(i * 5);
    const SVGLayers layers(picture(svg(body)));
    const std::map<int, SVGLayers::Motion> motions = layers.motions(60);
    // Piece n is layer 2n + 1, so keys 1 to 9 are present and 11 and 13 missing. Five loops make
    // 18005 samples and six would make 21606; the bound lies between them.
    for (int piece = 0; piece < 7; ++piece)
        EXPECT_EQ(motions.contains(2 * piece + 1), piece < 5) << piece;
}

// One placement tried as the middle of a step: its shift to the right, its opacity, and whether it
// should be accepted.
struct MidpointCase {
    double offset;
    double opacity;
    bool agree;
};

TEST(MotionTest, MidpointsAgreeWithinTheirTolerances)
{
    const SVGLayers layers(picture(svg(QStringLiteral("<rect width='1' height='1'/>"))));
    // Halfway along this step a straight line gives a shift of 1 and an opacity of 0.75. The shift
    // 1.4 is 0.4 off and passes, 1.6 is 0.6 off and fails; the opacity 0.76 is 0.01 off and
    // passes, 0.8 is 0.05 off and fails. Each case strays in one value only, so the tolerances are
    // tested apart.
    const std::vector<Placement> grid{{QTransform(), 1}, {QTransform::fromTranslate(2, 0), 0.5}};
    for (const MidpointCase& c : {MidpointCase{1.4, 0.75, true}, MidpointCase{1.6, 0.75, false},
                                  MidpointCase{1, 0.76, true}, MidpointCase{1, 0.8, false}}) {
        // `middle` has one entry for each gap in `grid`, so two placements need just one.
        const std::vector<Placement> middle{{QTransform::fromTranslate(c.offset, 0), c.opacity}};
        EXPECT_EQ(layers.midpointsAgree(grid, middle), c.agree) << c.offset << " " << c.opacity;
    }
}

// With two discrete values over 2 s the rect is red for the first second and blue for the next, so
// 0.2 s and 0.4 s look alike and 1.5 s does not.
TEST(LooksTest, RedrawOnlyWhatChanged)
{
    const SVGImage image = picture(svg(QStringLiteral(
        "<rect id='r' width='50' height='50'><animate attributeName='fill' values='red;blue' calcMode='discrete' "
        "dur='2s'/></rect>")));
    const SVGLayers layers(image);
    // No earlier looks are passed, so nothing can count as unchanged and the piece gets its image.
    const SVGLayers::Redrawn first = layers.looks(0.2, false, 1, {});
    ASSERT_TRUE(first.images.contains(1));
    // The frame is the whole 100 by 100 picture, although the rect fills only a quarter of it;
    // still layers, by contrast, are cropped.
    EXPECT_EQ(first.images.at(1).frame, QRectF(0, 0, 100, 100));
    const SVGLayers::Redrawn same = layers.looks(0.4, false, 1, first.looks);
    EXPECT_TRUE(same.images.empty());
    // The looks come back even when no image does, so the result can serve as the earlier state of
    // the next call.
    EXPECT_EQ(same.looks, first.looks);
    const SVGLayers::Redrawn later = layers.looks(1.5, false, 1, first.looks);
    EXPECT_TRUE(later.images.contains(1));
}

TEST(LooksTest, LookStringsListValuesThenStyles)
{
    Attributes values;
    values.set(QStringLiteral("fill"), QStringLiteral("red"));
    Attributes styles;
    styles.set(QStringLiteral("opacity"), QStringLiteral("0.5"));
    EXPECT_EQ(SVGLayers::lookString(12, values, styles), QStringLiteral("12 fill=red;style:opacity=0.5"));
    // The space after the number stays even with both lists empty.
    EXPECT_EQ(SVGLayers::lookString(3, {}, {}), QStringLiteral("3 "));
}

// The layers stacked as a player shows them at `t`, at `scale` pixels a unit.
QImage composite(const SVGLayers& layers, double t, double scale)
{
    const QSizeF size = layers.image().size();
    QImage out(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the layers do not cover every pixel.
    out.fill(Qt::transparent);
    const SVGLayers::Rendered rendered = layers.renderLayers(false, scale);
    const std::map<int, Placement> placements = layers.placements(std::nullopt, t);
    const SVGLayers::Redrawn redrawn = layers.looks(t, false, scale, {});
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Layers are painted in index order, so later ones cover earlier ones as in the document.
    for (int i = 0; i < int(layers.layers().size()); ++i) {
        SVGLayers::LayerImage image = rendered.images[size_t(i)];
        painter.resetTransform();
        // Opacity stays set on the painter, so without this a faded layer would also fade the
        // still ones above it.
        painter.setOpacity(1);
        // A redrawn layer is empty in `rendered`; its picture for the time `t` comes from looks().
        if (redrawn.images.contains(i))
            image = redrawn.images.at(i);
        if (placements.contains(i)) {
            // Qt applies the left factor first: the placement works in picture units, then the
            // scale turns the result into pixels. Swapped, a move of 40 units would stay 40 pixels
            // at each scale.
            painter.setTransform(placements.at(i).transform * QTransform::fromScale(scale, scale));
            painter.setOpacity(placements.at(i).opacity);
        } else {
            painter.setTransform(QTransform::fromScale(scale, scale));
        }
        // The frame is in picture units, so the painter's transform brings the image back to its
        // pixel size.
        if (!image.isEmpty())
            painter.drawImage(image.frame, image.image);
    }
    return out;
}

// Share of pixels whose channels differ by more than 32 of 255.
double differingShare(const QImage& a, const QImage& b)
{
    // The loops walk the area of `a`, so the share means something only for images of equal size.
    EXPECT_EQ(a.size(), b.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 32 || std::abs(qGreen(p) - qGreen(q)) > 32
                || std::abs(qBlue(p) - qBlue(q)) > 32 || std::abs(qAlpha(p) - qAlpha(q)) > 32)
                ++differing;
        }
    return double(differing) / (a.width() * a.height());
}

TEST(PlacementsTest, CompositedLayersMatchTheWholeFrame)
{
    const SVGImage image = picture(svg(QStringLiteral(
        "<rect width='100' height='100' fill='#eee'/>"
        "<g transform='translate(10 10)'><circle cx='20' cy='20' r='12' fill='navy'><animateTransform "
        "attributeName='transform' type='rotate' from='0 40 40' to='360 40 40' dur='3s' repeatCount='indefinite'/>"
        "<animate attributeName='opacity' values='1;0.3;1' dur='2s' repeatCount='indefinite'/></circle></g>"
        "<rect x='60' y='60' width='20' height='20'><animate attributeName='fill' from='red' to='lime' dur='2s' "
        "repeatCount='indefinite'/></rect>"
        "<rect x='5' y='85' width='90' height='5' fill='gray'/>")));
    const SVGLayers layers(image);
    // The blank still layer between circle and square is part of the stack, so the square is layer
    // 3.
    ASSERT_EQ(kinds(layers),
              (std::vector<Kind>{Kind::still, Kind::moved, Kind::still, Kind::redrawn, Kind::still}));
    // The times fall at different phases of the 3 s turn and the 2 s fade: at 0.4 s the circle has
    // turned 48 degrees and has opacity 0.72. The second scale would expose a mix-up of units and
    // pixels that scale 1 hides.
    for (const double t : {0.0, 0.4, 1.3, 2.75}) {
        for (const double scale : {1.0, 2.0}) {
            const QImage whole = *image.frame(t).render(scale);
            // Resampling a turned image softens its edges, so a few pixels may differ: fewer than
            // 100 of the 10000 at scale 1.
            EXPECT_LT(differingShare(composite(layers, t, scale), whole), 0.01) << t << " " << scale;
        }
    }
}

}  // namespace
