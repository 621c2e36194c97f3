/*
 * Checks SVGImage::frame, which gives a picture as it stands at one moment of its animations. The
 * tests look at a frame from three sides: the element tree, where untouched branches are shared
 * with the still picture and animated ones are copied; the text of that tree, which lists the
 * sampled values; and the drawn pixels. Short documents are written in place through picture(),
 * while fixture() reads longer ones from files. The expected texts and pixel positions depend on
 * those files, so a change to a fixture has to be followed here.
 */
#include "SVGTestSupport.h"

#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

using namespace verrin::svg;
using verrin::SVGImage;
using verrin::svg::test::picture;

namespace {

// The directory is a string literal set by the build and joined to the slash at compile time. A
// file that cannot be opened marks the test as failed but does not stop it: reading goes on with
// no bytes, so later failures may follow from this one.
SVGImage fixture(const char* name)
{
    QFile file(QStringLiteral(VERRIN_SVG_ANIMATED "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return SVGImage::read(file.readAll(), SVGImage::EmbeddedFonts::ignored);
}

// The lines of the frame's tree that carry sampled values, each after the
// element line it belongs to.
QStringList sampledLines(const SVGImage& image)
{
    const QStringList lines = treeText(image).split(u'\n');
    QStringList kept;
    // Starts at 1 because each sampled line is paired with the one before it, and the first line
    // has none.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i].trimmed().startsWith(u'~'))
            kept << lines[i - 1].trimmed().section(u' ', 0, 1) + u' ' + lines[i].trimmed();
    return kept;
}

QRgb pixel(const SVGImage& image, int x, int y)
{
    const std::optional<QImage> drawn = image.render(1);
    EXPECT_TRUE(drawn);
    // The expectation above does not end the function, so a picture that failed to draw gives
    // transparent black instead of reading an empty optional.
    return drawn ? drawn->pixel(x, y) : 0;
}

}  // namespace

TEST(AnimationFrame, LeavesPicturesUnchangedWhenNothingIsSampled)
{
    const SVGImage still = picture(u"<svg><rect x='1'/></svg>"_qs);
    EXPECT_FALSE(still.isAnimated());
    // The same node, not merely an equal one: with nothing to sample, no part of the tree is
    // copied.
    EXPECT_TRUE(still.frame(1).root().isSameNode(still.root()));
    // Neither animation can run: the first has only a from value, the second names no attribute.
    // The picture therefore counts as still.
    const SVGImage refused = picture(u"<svg><rect><animate attributeName='x' from='1'/><set to='1'/></rect></svg>"_qs);
    EXPECT_FALSE(refused.isAnimated());
    // This picture is animated but its only animation begins at 5 seconds. Before that, and at
    // times that are not finite numbers, the frame shares the original root; at exactly 5 the
    // animation is already in force.
    const SVGImage later = picture(u"<svg><rect><set attributeName='x' to='9' begin='5s'/></rect></svg>"_qs);
    EXPECT_TRUE(later.isAnimated());
    for (const double t : {1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(later.frame(t).root().isSameNode(later.root())) << t;
    EXPECT_FALSE(later.frame(5).root().isSameNode(later.root()));
}

TEST(AnimationFrame, CopiesOnlyTheAnimatedBranches)
{
    // Only the first rect is animated. Its ancestors must be copied to lead to the new rect, but
    // the circle beside it and the group other can be shared. The last rect repeats the id r to
    // see that the id keeps leading to the first.
    const SVGImage image = picture(
        u"<svg><g id='g'><rect id='r' x='1'><animate attributeName='x' values='0;10' dur='2s'/></rect>"
        u"<circle id='c'/></g><g id='other'><rect id='r2'/></g><rect id='r' class='second'/></svg>"_qs);
    const SVGImage frame = image.frame(1);
    const Element& g = frame.root().children()[0];
    const Element& rect = g.children()[0];
    // Halfway through two seconds from 0 to 10. attribute() gives the animated value, while
    // attributes() still holds the written one.
    EXPECT_EQ(rect.attribute(u"x"), u"5");
    EXPECT_EQ(rect.attributes().value(u"x"), u"1");
    // The group was copied for the sake of its child and carries no animated value itself.
    EXPECT_TRUE(g.animated().isEmpty());
    EXPECT_TRUE(frame.root().animated().isEmpty());
    EXPECT_FALSE(g.isSameNode(image.root().children()[0]));
    EXPECT_TRUE(g.children()[1].isSameNode(image.root().children()[0].children()[1]));
    EXPECT_TRUE(frame.root().children()[1].isSameNode(image.root().children()[1]));
    // The elements by id lead to the animated copies.
    EXPECT_TRUE(frame.elements().value(u"r"_qs).isSameNode(rect));
    EXPECT_TRUE(frame.elements().value(u"g"_qs).isSameNode(g));
    EXPECT_EQ(frame.duration(), 2);
}

TEST(AnimationFrame, KeepsAnEarlierElementsIdEntry)
{
    // Both elements have the id r, and only the second is animated. Its copy must not take over
    // the entry, which belongs to the first element in the document.
    const SVGImage image = picture(
        u"<svg><rect id='r' x='1'/><rect id='r' x='2'><set attributeName='x' to='9'/></rect></svg>"_qs);
    const SVGImage frame = image.frame(0);
    EXPECT_EQ(frame.root().children()[1].attribute(u"x"), u"9");
    EXPECT_EQ(frame.elements().value(u"r"_qs).attribute(u"x"), u"1");
}

TEST(AnimationFrame, ShowsEachFixtureAtChosenTimes)
{
    // The numbers follow from the timing in the fixtures. In moves.svg the box goes from 0 to 170
    // in two seconds, so it is at 85 after one; the circle moves 53.3333 a second, which makes
    // 133.333 at 2.5. At 2.5 the fill is halfway from blue to red. At 4 only the box still has
    // sampled values. In css.svg the opacity falls by 0.2 a second, from 1 to 0.4 at time 3, and
    // is back at 1 by time 10.
    const struct {
        const char* file;
        double t;
        QStringList lines;
    } cases[] = {
        {"moves.svg", 0, {u"<rect #3 ~ x=\"0\""_qs, u"<circle #6 ~ transform=\"translate(0 0) rotate(0)\""_qs,
                          u"<rect #9 ~ transform=\"rotate(0)\""_qs}},
        {"moves.svg", 1, {u"<rect #3 ~ x=\"85\""_qs, u"<circle #6 ~ transform=\"translate(53.3333 0) rotate(0)\""_qs,
                          u"<rect #9 ~ transform=\"rotate(240)\""_qs}},
        {"moves.svg", 2.5, {u"<rect #3 ~ fill=\"rgb(128,0,128)\" x=\"170\""_qs,
                            u"<circle #6 ~ transform=\"translate(133.333 0) rotate(0)\""_qs,
                            u"<rect #9 ~ transform=\"rotate(240)\""_qs}},
        {"moves.svg", 4, {u"<rect #3 ~ fill=\"rgb(255,0,0)\" x=\"170\""_qs}},
        {"css.svg", 0, {u"<rect #4 ~ style opacity=\"1\""_qs, u"<rect #5 ~ style fill=\"rgb(0,0,255)\""_qs}},
        {"css.svg", 1, {u"<rect #4 ~ style opacity=\"0.8\""_qs, u"<rect #5 ~ style fill=\"rgb(0,170,85)\""_qs}},
        {"css.svg", 3, {u"<rect #4 ~ style opacity=\"0.4\""_qs, u"<rect #5 ~ style fill=\"rgb(255,0,0)\""_qs}},
        {"css.svg", 10, {u"<rect #4 ~ style opacity=\"1\""_qs, u"<rect #5 ~ style fill=\"rgb(255,0,0)\""_qs}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(sampledLines(fixture(test.file).frame(test.t)), test.lines) << test.file << " at " << test.t;
    EXPECT_TRUE(treeText(fixture("css.svg")).contains(u"\nanimations: 0 SMIL, 2 CSS, duration 4.5\n"_qs));
}

TEST(AnimationFrame, DrawsTheSampledValues)
{
    const SVGImage image = fixture("moves.svg");
    // The box slides from x 0 to 170 over two seconds, then turns red.
    EXPECT_EQ(pixel(image.frame(0), 15, 25), qRgb(0, 0, 255));
    // White background at first; one second later the box has reached x 85 and covers this point.
    EXPECT_EQ(pixel(image.frame(0), 100, 25), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(image.frame(1), 100, 25), qRgb(0, 0, 255));
    // Long after the slide the box is still at 170 and red, so its final values are held.
    EXPECT_EQ(pixel(image.frame(5), 185, 25), qRgb(255, 0, 0));
    const SVGImage css = fixture("css.svg");
    EXPECT_EQ(pixel(css.frame(3.5), 150, 50), qRgb(255, 0, 0));
}

TEST(AnimationFrame, SaysWhichBoundsThePictureReached)
{
    QString body;
    // Runs one past the bound, so that exactly one animation is too many. The text below then
    // reports 2000 and names the bound that was reached.
    for (int i = 0; i <= AnimationSet::maxAnimations; ++i)
        body += u"<set attributeName='x' to='1'/>"_qs;
    const QString text = treeText(picture(u"<svg><rect>"_qs + body + u"</rect></svg>"_qs));
    EXPECT_TRUE(text.contains(u"\nanimations: 2000 SMIL, 0 CSS, duration 0\nbounds reached: animations\n"_qs)) << text.left(300).toStdString();
    // A picture without animations has no such line at all.
    EXPECT_FALSE(treeText(picture(u"<svg><rect/></svg>"_qs)).contains(u"animations:"_qs));
}

namespace {

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

}  // namespace

TEST(AnimationFrame, AFadedShapeDrawsWhatAFadedGroupOfItDraws)
{
    // A group always draws through a layer; a shape painted once takes its
    // opacity into its paint, and both must give the same pixels.
    const char16_t* shapes[] = {
        u"<rect x='5.5' y='5.5' width='30' height='20' fill='purple'/>",
        u"<circle cx='20' cy='20' r='13.3' fill='rgba(0,128,0,0.5)' fill-opacity='0.7'/>",
        u"<path d='M5 5 L35 30 L5 30 Z' fill='none' stroke='navy' stroke-width='4' stroke-dasharray='3 1'/>",
        u"<rect x='5' y='5' width='30' height='20' fill='orange' stroke='teal' stroke-width='6'/>",
        u"<line x1='0' y1='0' x2='40' y2='40' stroke='currentColor' color='red' stroke-width='5'/>",
    };
    for (const char16_t* shape : shapes) {
        // The yellow half puts an opaque ground under part of the shape and leaves the rest
        // transparent, so blending is tested over both.
        const auto drawn = [&](const QString& body) {
            return picture(u"<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='20' "
                           "height='40' fill='yellow'/>"_qs
                           + body + u"</svg>"_qs)
                .render(2);
        };
        QString faded = QString::fromUtf16(shape);
        // The first space follows the element name, so <rect x='5.5' becomes <rect opacity='0.4'
        // x='5.5'. Each shape must therefore have a space right after its name.
        faded.insert(faded.indexOf(u' '), u" opacity='0.4'"_qs);
        const std::optional<QImage> alone = drawn(faded);
        const std::optional<QImage> grouped = drawn(u"<g opacity='0.4'>"_qs + QString::fromUtf16(shape) + u"</g>"_qs);
        ASSERT_TRUE(alone && grouped);
        // One step of difference is allowed for rounding, as the two ways of drawing multiply the
        // opacity in at different points.
        EXPECT_LE(largestDifference(*alone, *grouped), 1) << QString::fromUtf16(shape).toStdString();
        // Guards against both ways ignoring the opacity, which would make them agree with each
        // other as well.
        EXPECT_NE(*alone, *drawn(QString::fromUtf16(shape))) << QString::fromUtf16(shape).toStdString();
    }
}

TEST(AnimationFrame, FramesDrawWhatDoesNotAnimateAsTheStillPictureDoes)
{
    const SVGImage image = fixture("css.svg");
    // The frame at 0 is the reference, so both sides of the comparison are drawn from sampled
    // frames.
    const std::optional<QImage> still = image.frame(0).render(1);
    ASSERT_TRUE(still);
    // The two animated squares, in pixels of the drawing at scale 1.
    const QRect animated[] = {QRect(10, 10, 80, 80), QRect(110, 10, 80, 80)};
    for (const double t : {1.0, 3.0}) {
        const std::optional<QImage> frame = image.frame(t).render(1);
        ASSERT_TRUE(frame);
        int differing = 0;
        for (int y = 0; y < still->height(); ++y)
            for (int x = 0; x < still->width(); ++x)
                if (std::none_of(std::begin(animated), std::end(animated), [&](const QRect& r) { return r.contains(x, y); }))
                    differing += frame->pixel(x, y) != still->pixel(x, y);
        EXPECT_EQ(differing, 0) << "at " << t;
        // Without this the test would also pass if the frames did not change at all.
        EXPECT_NE(frame->pixel(50, 50), still->pixel(50, 50)) << "the fading square at " << t;
    }
}
