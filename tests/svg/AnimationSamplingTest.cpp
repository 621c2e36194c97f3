/*
 * Samples animations at given times and compares the attribute values they yield, written as text.
 * Many tests are tables of small SVG documents: sampledAt parses one, samples its animations at
 * one time and picks the value for one attribute of the element with id t. There nullopt means
 * that no animation gives the attribute a value at that time. Other tests leave this path and
 * directly call the interpolation of a single animation, the search for the time after which a
 * group of animations repeats, or the search for an element by its serial.
 */
#include "SVGTestSupport.h"

#include "svg/AnimationSampler.h"
#include "svg/SVGImage.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>

using namespace verrin::svg;
using verrin::SVGImage;
using verrin::svg::test::picture;

namespace {

// What the SMIL animations give attribute `name` of the element with id "t"
// in `xml` at `t` seconds; none when nothing.
std::optional<QString> sampledAt(const QString& xml, double t, QStringView name)
{
    const SVGImage image = picture(xml);
    // The document must contain an element with id t. Without one the result is nullopt, just as
    // when nothing is sampled, so a mistyped id would look like an animation at rest.
    const auto target = image.elements().constFind(u"t"_qs);
    if (target == image.elements().constEnd())
        return std::nullopt;
    // Samples are held by the serial of the element and then by attribute name; an element that is
    // not animated gives an empty entry and so nullopt.
    return sampleAnimations(image, t).value(target->serial()).value(name);
}

struct SampleCase {
    const char16_t* xml;  // the element with id "t" is the one looked at
    double t;
    const char16_t* name;
    // nullopt where no animation gives the attribute a value, so that the written one stays in
    // force.
    std::optional<QString> value;
};

void expectSamples(std::span<const SampleCase> cases)
{
    for (const SampleCase& test : cases) {
        const QString xml = QString::fromUtf16(test.xml);
        // The document and time are added because the rows of a table all fail on this one line.
        EXPECT_EQ(sampledAt(xml, test.t, QString::fromUtf16(test.name)), test.value) << xml.toStdString() << " at " << test.t;
    }
}

}  // namespace

TEST(AnimationSampling, FollowsTheTimingOfOneAnimation)
{
    // An interval includes its begin but not its end: with dur 2s the value at 1 is 5, and at 2 it
    // is gone unless frozen. Freezing holds the value where the active time stopped: 2.5 repeats
    // end halfway through a run, at 5, but 2 whole repeats end at 10 and not back at 0. With
    // begins at 1 and 5, time 6 is one second into the second interval, while 4 lies in the gap
    // after the first. With accumulate, each finished run adds its end value: 2 * 10 + 5 = 25 at
    // 2.5.
    const SampleCase cases[] = {
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='2s'/></rect></svg>", 1, u"x", u"5"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='2s'/></rect></svg>", 2, u"x", std::nullopt},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='2s'/></rect></svg>", -1, u"x", std::nullopt},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='2s' fill='freeze'/></rect></svg>", 7, u"x", u"10"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='2s' repeatCount='2.5' fill='freeze'/></rect></svg>",
         10, u"x", u"5"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='1s' repeatCount='2' fill='freeze'/></rect></svg>",
         5, u"x", u"10"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='2s' begin='1s; 5s'/></rect></svg>", 6, u"x", u"5"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='2s' begin='1s; 5s'/></rect></svg>", 4, u"x",
         std::nullopt},
        // A later begin cuts off the interval still running.
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='4s' begin='0s; 1s'/></rect></svg>", 2, u"x", u"2.5"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='4s' end='1s' fill='freeze'/></rect></svg>", 3, u"x",
         u"2.5"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' begin='indefinite' dur='1s'/></rect></svg>", 0.5, u"x",
         std::nullopt},
        // Without a duration the first value holds from the begin on.
        {u"<svg><rect id='t'><animate attributeName='x' values='3;10'/></rect></svg>", 100, u"x", u"3"_qs},
        {u"<svg><rect id='t'><set attributeName='visibility' to='hidden' begin='1s'/></rect></svg>", 1, u"visibility",
         u"hidden"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;10' dur='1s' accumulate='sum' repeatCount='3'/></rect></svg>",
         2.5, u"x", u"25"_qs},
    };
    expectSamples(cases);
}

TEST(AnimationSampling, InterpolatesByCalcMode)
{
    // Paced mode goes by distance: 0, 10 and 30 span 30, so the half is 15, where linear mode
    // gives the middle value 10. Paced also ignores keyTimes. An unknown mode counts as linear.
    // Discrete mode gives three values a third of the time each unless keyTimes divide it
    // otherwise. Lists whose length does not fit are ignored: two values with three keyTimes still
    // give 25 at 0.25, and one spline for two segments leaves 150 at 0.75. Values of different
    // shape, such as 0 and a 1, cannot be mixed and change over at the midpoint.
    const struct {
        const char16_t* attributes;
        double fraction;
        QString value;
    } cases[] = {
        {u"values='0;10;30' calcMode='paced'", 0.5, u"15"_qs},
        {u"values='0;10;30'", 0.5, u"10"_qs},
        {u"values='0;10;30' calcMode='lineer'", 0.25, u"5"_qs},
        {u"values='a;b;c' calcMode='discrete'", 0.5, u"b"_qs},
        {u"values='a;b;c' calcMode='discrete'", 1, u"c"_qs},
        {u"values='a;b;c' calcMode='discrete' keyTimes='0;0.8;0.9'", 0.5, u"a"_qs},
        {u"values='0;100' keyTimes='0;0.5;1'", 0.25, u"25"_qs},
        {u"values='0;100;200' keyTimes='0;0.8;1'", 0.4, u"50"_qs},
        {u"values='0;100' calcMode='spline' keySplines='0 0 1 1'", 0.5, u"50"_qs},
        {u"values='0;100' calcMode='spline' keySplines='0.42 0 1 1'", 0.5, u"31.5357"_qs},
        {u"values='0;100;200' calcMode='spline' keySplines='0.42 0 1 1' keyTimes='0;0.5;1'", 0.75, u"150"_qs},
        {u"values='0 0;10 20'", 0.5, u"5 10"_qs},
        {u"values='0;a 1'", 0.25, u"0"_qs},
        {u"values='0;a 1'", 0.75, u"a 1"_qs},
        {u"values='0;10;30' calcMode='paced' keyTimes='0;0.9;1'", 0.5, u"15"_qs},
    };
    for (const auto& test : cases) {
        const QString xml = u"<svg><rect><animate attributeName='x' dur='1s' "_qs + QString::fromUtf16(test.attributes) + u"/></rect></svg>"_qs;
        const SVGImage image = picture(xml);
        // The first animation is taken by index next, so the test must stop here if the parser
        // accepted none.
        ASSERT_EQ(image.animations().animations.size(), 1u) << xml.toStdString();
        const Animation& animation = image.animations().animations[0];
        // The fraction is passed in directly, which tests the interpolation alone, without begin
        // times, repeats or other animations on the same attribute.
        EXPECT_EQ(animation.value(test.fraction, animation.values), test.value) << xml.toStdString() << " at " << test.fraction;
    }
}

TEST(AnimationSampling, CombinesAnimationsByPriority)
{
    // What lies beneath an animation is the written value or the result of animations of lower
    // priority. By adds to it, 5 + 10 = 15; a lone to runs from it, so 20 to 100 is 60 at the
    // half, and a missing x counts as 0. With additive sum, a set to 3 and an animation one second
    // into its two give 3 + 5 = 8. An animation that has not begun yet takes no part, so at 0.5
    // the set that begins at 1s leaves the other one in force. The keyword currentColor is
    // recognised in any letter case.
    const SampleCase cases[] = {
        // by-only animations add to the written value.
        {u"<svg><rect id='t' x='5'><animate attributeName='x' by='10' dur='1s' fill='freeze'/></rect></svg>", 2, u"x", u"15"_qs},
        {u"<svg><rect id='t' x='20'><animate attributeName='x' to='100' dur='2s'/></rect></svg>", 1, u"x", u"60"_qs},
        {u"<svg><rect id='t'><animate attributeName='x' to='100' dur='2s'/></rect></svg>", 1, u"x", u"50"_qs},
        {u"<svg><rect id='t' x='1'><animate attributeName='x' values='0;10' dur='2s' additive='sum'/></rect></svg>", 1, u"x",
         u"6"_qs},
        // The later begin wins; with equal begins the later element wins.
        {u"<svg><rect id='t'><set attributeName='x' to='2' begin='1s'/><set attributeName='x' to='1'/></rect></svg>", 2, u"x",
         u"2"_qs},
        {u"<svg><rect id='t'><set attributeName='x' to='2' begin='1s'/><set attributeName='x' to='1'/></rect></svg>", 0.5, u"x",
         u"1"_qs},
        {u"<svg><rect id='t'><set attributeName='x' to='1'/><set attributeName='x' to='2'/></rect></svg>", 0, u"x", u"2"_qs},
        // An additive animation builds on one below it.
        {u"<svg><rect id='t'><set attributeName='x' to='3'/><animate attributeName='x' values='0;10' dur='2s' "
         u"additive='sum' begin='0.5s'/></rect></svg>",
         1.5, u"x", u"8"_qs},
        // currentColor takes the animated colour, then the written one, then black.
        {u"<svg><rect id='t' color='blue'><animate attributeName='fill' values='CurrentColor' dur='2s'/>"
         u"<set attributeName='color' to='rgb(0,255,0)'/></rect></svg>",
         1, u"fill", u"rgb(0,255,0)"_qs},
        {u"<svg><rect id='t' color='blue'><animate attributeName='fill' values='currentColor' dur='2s'/></rect></svg>", 1,
         u"fill", u"blue"_qs},
        {u"<svg><rect id='t'><animate attributeName='fill' values='currentcolor' dur='2s'/></rect></svg>", 1, u"fill",
         u"black"_qs},
    };
    expectSamples(cases);
}

TEST(AnimationSampling, TransformsAndMotions)
{
    // Results are transform lists, so order matters. An additive transform goes after the written
    // one, while a motion goes before both the written and the animated transform. Without
    // attributeName the target is still transform. A motion always writes a rotate, 0 unless one
    // is asked for: a path straight down gives 90 with auto and 270 with auto-reverse. keyPoints
    // are fractions of the path, so running from 1 to 0 puts it at 75 after a quarter. The path
    // through three points is 200 long, so at 0.75 it has gone 150, to 100 50. A motion without a
    // path or values gives nothing.
    const SampleCase cases[] = {
        {u"<svg><rect id='t'><animateTransform attributeName='transform' type='rotate' from='0' to='360' dur='4s'/></rect></svg>",
         1, u"transform", u"rotate(90)"_qs},
        {u"<svg><rect id='t' transform='translate(5 5)'><animateTransform attributeName='transform' type='rotate' from='0' "
         u"to='360' dur='4s' additive='sum'/></rect></svg>",
         1, u"transform", u"translate(5 5) rotate(90)"_qs},
        {u"<svg><rect id='t'><animateTransform type='scale' values='1;3' dur='2s'/></rect></svg>", 1, u"transform",
         u"scale(2)"_qs},
        {u"<svg><rect id='t' transform='scale(2)'><animateMotion path='M0 0 L100 0' dur='1s'/></rect></svg>", 0.5, u"transform",
         u"translate(50 0) rotate(0) scale(2)"_qs},
        {u"<svg><rect id='t'><animateMotion path='M0 0 L0 100' dur='1s' rotate='auto'/></rect></svg>", 0.5, u"transform",
         u"translate(0 50) rotate(90)"_qs},
        {u"<svg><rect id='t'><animateMotion path='M0 0 L0 100' dur='1s' rotate='auto-reverse'/></rect></svg>", 0.5,
         u"transform", u"translate(0 50) rotate(270)"_qs},
        {u"<svg><rect id='t'><animateMotion path='M0 0 L100 0' dur='1s' rotate='45'/></rect></svg>", 0.25, u"transform",
         u"translate(25 0) rotate(45)"_qs},
        {u"<svg><rect id='t'><animateMotion path='M0 0 L100 0' dur='1s' keyPoints='0;1' keyTimes='0;1'/></rect></svg>", 0.25,
         u"transform", u"translate(25 0) rotate(0)"_qs},
        {u"<svg><rect id='t'><animateMotion path='M0 0 L100 0' dur='1s' keyPoints='1;0' keyTimes='0;1'/></rect></svg>", 0.25,
         u"transform", u"translate(75 0) rotate(0)"_qs},
        // Paced motion through the points of its values, turned along them only with rotate.
        {u"<svg><rect id='t'><animateMotion values='0,0; 100,0; 100,100' dur='1s'/></rect></svg>", 0.75, u"transform",
         u"translate(100 50) rotate(0)"_qs},
        {u"<svg><rect id='t'><animateMotion values='0,0; 100,0; 100,100' dur='1s' rotate='auto'/></rect></svg>", 0.75,
         u"transform", u"translate(100 50) rotate(90)"_qs},
        // The motion stands before an animated transform.
        {u"<svg><rect id='t'><animateMotion path='M0 0 L10 0' dur='1s' fill='freeze'/>"
         u"<animateTransform type='scale' values='2;2' dur='1s' fill='freeze'/></rect></svg>",
         3, u"transform", u"translate(10 0) rotate(0) scale(2)"_qs},
        {u"<svg><rect id='t'><animateMotion dur='1s'/></rect></svg>", 0.5, u"transform", std::nullopt},
    };
    expectSamples(cases);
}

TEST(AnimationSampling, ToOnlyTransformsRunFromTheUnderlyingTransform)
{
    // Builds the document from the written transform, which may be empty, and the attributes of
    // the animation. The fixed two seconds and the freeze make times 0, 1 and 2 its start, middle
    // and end.
    const auto on = [](const char16_t* transform, const char16_t* animation) {
        return u"<svg><rect id='t' "_qs + QString::fromUtf16(transform) + u"><animateTransform attributeName='transform' "_qs
            + QString::fromUtf16(animation) + u" dur='2s' fill='freeze'/></rect></svg>"_qs;
    };
    const struct {
        const char16_t* transform;
        const char16_t* animation;
        // Expected at 0, 1 and 2 seconds; the end is still sampled because the animation freezes.
        std::optional<QString> start, middle, end;
    } cases[] = {
        {u"transform='translate(5,5)'", u"type='translate' to='15 25'", u"translate(5 5)"_qs, u"translate(10 15)"_qs,
         u"translate(15 25)"_qs},
        {u"transform=' translate(5) '", u"type='translate' to='15'", u"translate(5 0)"_qs, u"translate(10 0)"_qs,
         u"translate(15 0)"_qs},
        {u"transform='rotate(10)'", u"type='rotate' to='90 50 50'", u"rotate(10 0 0)"_qs, u"rotate(50 25 25)"_qs,
         u"rotate(90 50 50)"_qs},
        // No transform of its own: from the identity of the type.
        {u"", u"type='scale' to='3'", u"scale(1 1)"_qs, u"scale(2 2)"_qs, u"scale(3 3)"_qs},
        {u"", u"type='rotate' to='90 50 50'", u"rotate(0 50 50)"_qs, u"rotate(45 50 50)"_qs, u"rotate(90 50 50)"_qs},
        // A to-animation does not add to the underlying transform.
        {u"transform='skewX(10)'", u"type='skewX' to='30' additive='sum'", u"skewX(10)"_qs, u"skewX(20)"_qs,
         u"skewX(30)"_qs},
        // A transform of another shape cannot be interpolated: it stays
        // (nothing sampled) until the midpoint.
        {u"transform='scale(2)'", u"type='translate' to='10'", std::nullopt, u"translate(10)"_qs, u"translate(10)"_qs},
        {u"transform='translate(1 2) scale(2)'", u"type='translate' to='10'", std::nullopt, u"translate(10)"_qs,
         u"translate(10)"_qs},
    };
    for (const auto& c : cases) {
        const QString xml = on(c.transform, c.animation);
        EXPECT_EQ(sampledAt(xml, 0, u"transform"), c.start) << xml.toStdString();
        EXPECT_EQ(sampledAt(xml, 1, u"transform"), c.middle) << xml.toStdString();
        EXPECT_EQ(sampledAt(xml, 2, u"transform"), c.end) << xml.toStdString();
    }
    // Drawn: the square starts where its own transform puts it.
    const SVGImage image = picture(u"<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='10' "
                                   "height='10' transform='translate(20,20)'><animateTransform attributeName='transform' "
                                   "type='translate' to='0 0' dur='2s'/></rect></svg>"_qs);
    const std::optional<QImage> start = image.frame(0).render(1);
    ASSERT_TRUE(start);
    // The square is 10 wide and its own transform puts it at 20 to 30, so 25 25 lies inside it.
    // The point 5 5 would be covered if the animation started from its target 0 0.
    EXPECT_EQ(qAlpha(start->pixel(25, 25)), 255);
    EXPECT_EQ(qAlpha(start->pixel(5, 5)), 0);
}

TEST(AnimationSampling, FindsWhenAGroupLoops)
{
    const struct {
        const char16_t* xml;
        // The first number is the time from which the group repeats or rests, the second the
        // length of the loop, or nullopt if it comes to rest. No cycle at all means that none was
        // found within the limits.
        std::optional<AnimationCycle> cycle;
    } cases[] = {
        {u"<svg><style>@keyframes k { to { opacity: 0 } } rect { animation: k 3s infinite alternate }</style>"
         u"<rect id='t'><animate attributeName='x' values='0;1' dur='2s' repeatCount='indefinite'/></rect></svg>",
         AnimationCycle{0, 6}},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;1' begin='2s; 5s' dur='1s'/></rect></svg>", std::nullopt},
        {u"<svg><rect id='t'><animateTransform type='rotate' by='90' dur='1s' accumulate='sum' "
         u"repeatCount='indefinite'/></rect></svg>",
         AnimationCycle{0, 4}},
        {u"<svg><rect id='t'><animateTransform type='rotate' by='7' dur='1s' accumulate='sum' "
         u"repeatCount='indefinite'/></rect></svg>",
         std::nullopt},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;1' begin='1s' dur='2s' repeatCount='2'/></rect></svg>",
         AnimationCycle{5, std::nullopt}},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;1' dur='0.4s' repeatCount='indefinite'/>"
         u"<animate attributeName='y' values='0;1' dur='0.6s' begin='1s' repeatDur='indefinite'/></rect></svg>",
         AnimationCycle{1, 1.2}},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;1' dur='1s' begin='3601s'/></rect></svg>", std::nullopt},
        {u"<svg><rect id='t'><animate attributeName='x' values='0;1' dur='43201s' repeatCount='indefinite'/></rect></svg>",
         std::nullopt},
    };
    for (const auto& test : cases) {
        const SVGImage image = picture(QString::fromUtf16(test.xml));
        const int serial = image.elements().value(u"t"_qs).serial();
        // The group here is the single element t; SMIL and CSS animations are passed side by side,
        // and a cycle has to suit both kinds.
        EXPECT_EQ(cycle({serial}, image.animations().animations, image.animations().css), test.cycle)
            << QString::fromUtf16(test.xml).toStdString();
    }
}

TEST(AnimationSampling, RefusesLoopsShorterThanAMillisecond)
{
    CSSAnimation animation;
    animation.target = 2;
    // Without an end the animation can only loop and never comes to rest, so its duration alone
    // decides the outcome.
    animation.iterations = std::numeric_limits<double>::infinity();
    animation.duration = 0.00049;
    EXPECT_EQ(cycle({2}, {}, {animation}), std::nullopt);
    animation.duration = 0.001;
    // Exactly one millisecond is still accepted as a period.
    EXPECT_EQ(cycle({2}, {}, {animation}), (AnimationCycle{0, 0.001}));
    // Element 3 is not the target of the animation. A group that nothing animates rests from time
    // 0 and has no period, which is different from having no cycle.
    EXPECT_EQ(cycle({3}, {}, {animation}), (AnimationCycle{0, std::nullopt}));
}

TEST(AnimationSampling, FindsElementsAlongAnimatedBranchesOnly)
{
    // Only r is animated, so the branches lead through g to r. The circle c is a sibling on that
    // way, and off is inside a group that holds no animation.
    const SVGImage image = picture(
        u"<svg><g id='g'><rect id='r' x='1'><set attributeName='x' to='9'/></rect><circle id='c' r='2'/></g>"
        u"<g><circle id='off' r='3'/></g></svg>"_qs);
    const QSet<int>& branches = image.animations().branches;
    for (const char16_t* id : {u"g", u"r"})
        EXPECT_TRUE(descendant(image.root(), image.elements().value(QString::fromUtf16(id)).serial(), branches));
    // A child of an animated branch is reached; one below an element off the branches is not.
    EXPECT_TRUE(descendant(image.root(), image.elements().value(u"c"_qs).serial(), branches));
    // The search does not go down into elements outside the branches, which saves walking the
    // whole tree but leaves anything below them unfound.
    EXPECT_FALSE(descendant(image.root(), image.elements().value(u"off"_qs).serial(), branches));
    // The serial is taken from the still picture and used on the frame below, so the copied
    // element must keep it.
    const int rect = image.elements().value(u"r"_qs).serial();
    const SVGImage frame = image.frame(1);
    EXPECT_EQ(frame.elements().value(u"r"_qs).attribute(u"x"), u"9");
    // Gives the written value even on a frame, where attribute() gives the animated one.
    EXPECT_EQ(frame.baseAttribute(rect, u"x"), u"1");
    // The circle does have an r, but it is off the animated branches, so the lookup does not reach
    // it and returns nullopt.
    EXPECT_EQ(frame.baseAttribute(image.elements().value(u"off"_qs).serial(), u"r"), std::nullopt);
}
