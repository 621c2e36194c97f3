#include "SVGTestSupport.h"

#include "svg/Animation.h"
#include "svg/AnimationSet.h"
#include "svg/SVGImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace verrin::svg;
using verrin::SVGImage;
using verrin::svg::test::picture;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The animation an element written as `markup` makes, animating serial 1.
std::optional<Animation> animationOf(const QString& markup)
{
    const Element root = test::tree(u"<svg>"_qs + markup + u"</svg>"_qs);
    return Animation::make(root.children().at(0), 1);
}

std::vector<Animation> animationsOf(const QString& body)
{
    return picture(u"<svg><rect>"_qs + body + u"</rect></svg>"_qs).animations().animations;
}

using Timing = Animation::Timing;

}  // namespace

TEST(AnimationTiming, ReadsClockValues)
{
    const struct {
        const char16_t* text;
        std::optional<double> seconds;
    } cases[] = {
        {u"01:02:03.5", 3723.5}, {u"90:00", 5400},     {u"1:2:3:4", std::nullopt}, {u"1:", std::nullopt},
        {u"2.5min", 150},        {u"100ms", 0.1},      {u"3", 3},                  {u"3 s", std::nullopt},
        {u"1e400s", std::nullopt}, {u" 2h\t", 7200},   {u"-2s", -2},               {u"abc", std::nullopt},
        {u"", std::nullopt},     {u"inf", std::nullopt},
    };
    for (const auto& test : cases) {
        const std::optional<double> seconds = parseClockValue(QString::fromUtf16(test.text));
        ASSERT_EQ(seconds.has_value(), test.seconds.has_value()) << QString::fromUtf16(test.text).toStdString();
        if (seconds) {
            EXPECT_NEAR(*seconds, *test.seconds, 1e-9) << QString::fromUtf16(test.text).toStdString();
        }
    }
}

TEST(AnimationTiming, ReadsBeginAndEndLists)
{
    const struct {
        const char16_t* text;
        std::vector<Timing> timings;
    } cases[] = {
        {u"click; 2s", {{Timing::Base::document, {}, 2}}},
        {u"-1s", {{Timing::Base::document, {}, -1}}},
        {u"+1.5", {{Timing::Base::document, {}, 1.5}}},
        {u"a.end-0.5s", {{Timing::Base::end, u"a"_qs, -0.5}}},
        {u"a.beginEvent", {{Timing::Base::begin, u"a"_qs, 0}}},
        {u" b.begin + 1min ; 3s;;", {{Timing::Base::begin, u"b"_qs, 60}, {Timing::Base::document, {}, 3}}},
        {u"b.begin+junk", {{Timing::Base::begin, u"b"_qs, 0}}},
        {u"indefinite", {}},
        {u"accessKey(a)", {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(parseTimingList(QString::fromUtf16(test.text)), test.timings) << QString::fromUtf16(test.text).toStdString();
}

TEST(AnimationTiming, CutsABeginListAtItsBound)
{
    QStringList entries;
    for (int i = 0; i <= Animation::maxTimingEntries; ++i)
        entries.append(QString::number(i) + u's');
    bool cut = false;
    const std::vector<Timing> all = parseTimingList(entries.join(u';'), &cut);
    ASSERT_EQ(all.size(), size_t(Animation::maxTimingEntries));
    EXPECT_EQ(all.back().offset, Animation::maxTimingEntries - 1);
    EXPECT_TRUE(cut);
    entries.removeLast();
    cut = false;
    EXPECT_EQ(parseTimingList(entries.join(u';'), &cut).size(), size_t(Animation::maxTimingEntries));
    EXPECT_FALSE(cut);

    entries.append(u"99s"_qs);
    const SVGImage image = picture(u"<svg><rect><set attributeName='x' to='1' begin='"_qs + entries.join(u';') + u"'/></rect></svg>"_qs);
    EXPECT_EQ(image.animations().boundsReached, QStringList{u"animation list entries"_qs});
}

TEST(AnimationTiming, ReadsKeyTimesValuesAndSplines)
{
    EXPECT_EQ(parseKeyTimes(u"0; 0.5 ;1"), (std::vector<double>{0, 0.5, 1}));
    EXPECT_TRUE(parseKeyTimes(u"0;0.5;1;").empty());
    EXPECT_TRUE(parseKeyTimes(u"0;x;1").empty());
    EXPECT_EQ(parseValueList(u" 0 ;\n10;; 20 "), (std::vector<QString>{u"0"_qs, u"10"_qs, u"20"_qs}));
    const std::optional<Animation> splines =
        animationOf(u"<animate attributeName='x' values='0;1;2' keySplines='0 0 1 1; 0.5 0 0.5'/>"_qs);
    ASSERT_TRUE(splines && splines->keySplines);
    EXPECT_EQ(*splines->keySplines, (std::vector<Animation::Spline>{{0, 0, 1, 1}}));
}

TEST(AnimationTiming, MakesAnimationsFromTheirElements)
{
    const struct {
        const char16_t* markup;
        bool made;
        std::vector<QString> values;
        bool toOnly;
        bool additive;
        const char16_t* attribute;
    } cases[] = {
        {u"<animate attributeName='x' from='0'/>", false, {}, false, false, u""},
        {u"<animate attributeName='x' from='0' to='10'/>", true, {u"0"_qs, u"10"_qs}, false, false, u"x"},
        {u"<animate attributeName='x' by='10 5'/>", true, {u"0 0"_qs, u"10 5"_qs}, false, true, u"x"},
        {u"<animate attributeName='x' from='5' by='10'/>", true, {u"5"_qs, u"15"_qs}, false, false, u"x"},
        {u"<animate attributeName='fill' to='red'/>", true, {u"red"_qs}, true, false, u"fill"},
        {u"<set attributeName='visibility'/>", false, {}, false, false, u""},
        {u"<set attributeName='visibility' to='hidden' values='a;b' from='c'/>", true, {u"hidden"_qs}, false, false, u"visibility"},
        {u"<animateTransform from='0' to='1'/>", true, {u"0"_qs, u"1"_qs}, false, false, u"transform"},
        {u"<animate attributeName='xlink:href' values='#a;#b'/>", true, {u"#a"_qs, u"#b"_qs}, false, false, u"href"},
        {u"<animate attributeName=':' values='0;1'/>", false, {}, false, false, u""},
        {u"<animateMotion path='M0 0 L10 0'/>", true, {}, false, false, u"transform"},
        {u"<animateColor attributeName='fill' values='red;blue'/>", true, {u"red"_qs, u"blue"_qs}, false, false, u"fill"},
        {u"<animateSomething attributeName='x' values='0;1'/>", false, {}, false, false, u""},
    };
    for (const auto& test : cases) {
        const QString markup = QString::fromUtf16(test.markup);
        const std::optional<Animation> animation = animationOf(markup);
        ASSERT_EQ(animation.has_value(), test.made) << markup.toStdString();
        if (!animation)
            continue;
        EXPECT_EQ(animation->values, test.values) << markup.toStdString();
        EXPECT_EQ(animation->toOnly, test.toOnly) << markup.toStdString();
        EXPECT_EQ(animation->additive, test.additive) << markup.toStdString();
        EXPECT_EQ(animation->attribute, QString::fromUtf16(test.attribute)) << markup.toStdString();
    }
}

TEST(AnimationTiming, ReadsDurationsAndRepeats)
{
    const struct {
        const char16_t* attributes;
        std::optional<double> duration;
        std::optional<double> repeatCount;
        std::optional<double> repeatDuration;
    } cases[] = {
        {u"dur='0.0001s'", 0.001, {}, {}},
        {u"dur='0'", {}, {}, {}},
        {u"dur='indefinite'", {}, {}, {}},
        {u"dur='2s' repeatCount='0'", 2, {}, {}},
        {u"dur='2s' repeatCount='-1'", 2, {}, {}},
        {u"dur='2s' repeatCount=' 2'", 2, {}, {}},
        {u"dur='2s' repeatCount='indefinite '", 2, infinity, {}},
        {u"dur='2s' repeatCount='inf'", 2, infinity, {}},
        {u"dur='2s' repeatDur='-3s'", 2, {}, -3},
        {u"dur='2s' repeatDur=' indefinite'", 2, {}, infinity},
    };
    for (const auto& test : cases) {
        const QString markup = u"<animate attributeName='x' values='0;1' "_qs + QString::fromUtf16(test.attributes) + u"/>"_qs;
        const std::optional<Animation> animation = animationOf(markup);
        ASSERT_TRUE(animation) << markup.toStdString();
        EXPECT_EQ(animation->duration, test.duration) << markup.toStdString();
        EXPECT_EQ(animation->repeatCount, test.repeatCount) << markup.toStdString();
        EXPECT_EQ(animation->repeatDuration, test.repeatDuration) << markup.toStdString();
    }
}

TEST(AnimationTiming, WorksOutActiveDurations)
{
    const struct {
        const char16_t* attributes;
        double begin;
        double active;
    } cases[] = {
        {u"dur='2s'", 0, 2},
        {u"dur='2s' repeatCount='2.5'", 0, 5},
        {u"dur='2s' repeatDur='3s'", 0, 3},
        {u"dur='2s' repeatCount='4' repeatDur='3s'", 0, 3},
        {u"repeatDur='3s'", 0, 3},
        {u"dur='2s' repeatCount='indefinite'", 0, infinity},
        {u"", 0, infinity},
        {u"dur='10s' end='1s; 4s'", 0, 1},
        {u"dur='10s' begin='2s' end='1s; 4s'", 2, 2},
        {u"dur='10s' begin='5s' end='1s'", 5, 10},
        {u"dur='2s' repeatDur='-1s'", 0, 0},
    };
    for (const auto& test : cases) {
        const QString markup = u"<animate attributeName='x' values='0;1' "_qs + QString::fromUtf16(test.attributes) + u"/>"_qs;
        const std::vector<Animation> animations = animationsOf(markup);
        ASSERT_EQ(animations.size(), 1u) << markup.toStdString();
        EXPECT_EQ(animations[0].activeDuration(test.begin), test.active) << markup.toStdString();
    }
}

TEST(AnimationTiming, ResolvesSyncReferences)
{
    const struct {
        const char16_t* body;
        std::vector<std::vector<double>> begins;  // per animation
    } cases[] = {
        {u"<set id='a' attributeName='x' to='1' begin='1s' dur='2s'/><set attributeName='y' to='1' begin='a.end+0.5s'/>",
         {{1}, {3.5}}},
        // A later animation named before it is written.
        {u"<set attributeName='y' to='1' begin='a.begin-1s; 10s'/><set id='a' attributeName='x' to='1' begin='4s; 2s'/>",
         {{1, 10}, {2, 4}}},
        // Each names the other: neither ever begins.
        {u"<set id='a' attributeName='x' to='1' begin='b.begin'/><set id='b' attributeName='x' to='1' begin='a.begin'/>",
         {{}, {}}},
        {u"<set attributeName='x' to='1' begin='nobody.begin'/>", {{}}},
        // An end that never comes gives no time.
        {u"<set id='a' attributeName='x' to='1'/><set attributeName='y' to='1' begin='a.end'/>", {{0}, {}}},
        // The first id keeps its name.
        {u"<set id='a' attributeName='x' to='1' begin='1s'/><set id='a' attributeName='x' to='1' begin='5s'/>"
         u"<set attributeName='y' to='1' begin='a.begin'/>",
         {{1}, {5}, {1}}},
    };
    for (const auto& test : cases) {
        const std::vector<Animation> animations = animationsOf(QString::fromUtf16(test.body));
        ASSERT_EQ(animations.size(), test.begins.size()) << QString::fromUtf16(test.body).toStdString();
        for (size_t i = 0; i < animations.size(); ++i)
            EXPECT_EQ(animations[i].beginTimes, test.begins[i]) << QString::fromUtf16(test.body).toStdString() << " #" << i;
    }
}

TEST(AnimationTiming, FollowsSyncChainsToTheirDepthBound)
{
    for (const int links : {Animation::maxSyncDepth, Animation::maxSyncDepth + 1}) {
        QString body;
        for (int i = 0; i < links; ++i)
            body += QStringLiteral("<set id='a%1' attributeName='x' to='1' begin='a%2.begin+1s'/>").arg(i).arg(i + 1);
        body += QStringLiteral("<set id='a%1' attributeName='x' to='1' begin='0s'/>").arg(links);
        const SVGImage image = picture(u"<svg><rect>"_qs + body + u"</rect></svg>"_qs);
        const std::vector<Animation>& animations = image.animations().animations;
        ASSERT_EQ(animations.size(), size_t(links + 1));
        const bool resolves = links == Animation::maxSyncDepth;
        EXPECT_EQ(animations[0].beginTimes, resolves ? std::vector<double>{double(links)} : std::vector<double>{}) << links;
        EXPECT_EQ(animations[size_t(links)].beginTimes, std::vector<double>{0}) << links;
        EXPECT_EQ(image.animations().boundsReached.contains(u"sync reference depth"_qs), !resolves) << links;
    }
}

TEST(AnimationTiming, WorksOutTheDurationOfASet)
{
    const struct {
        const char16_t* body;
        std::optional<double> duration;
    } cases[] = {
        {u"", 0},
        {u"<animate attributeName='x' values='0;1' begin='0; 4s' dur='2s'/>", 6},
        {u"<animate attributeName='x' values='0;1' begin='0; 4s' dur='2s' repeatCount='indefinite'/>", std::nullopt},
        {u"<set attributeName='x' to='1' begin='3s'/>", 3},
        {u"<set attributeName='x' to='1' begin='indefinite' dur='9s'/>", 0},
        {u"<animate attributeName='x' values='0;1' dur='2s' repeatCount='3'/><set attributeName='y' to='1' begin='1s'/>", 6},
    };
    for (const auto& test : cases) {
        const SVGImage image = picture(u"<svg><rect>"_qs + QString::fromUtf16(test.body) + u"</rect></svg>"_qs);
        EXPECT_EQ(image.duration(), test.duration) << QString::fromUtf16(test.body).toStdString();
    }
    const SVGImage css = picture(
        u"<svg><style>@keyframes k { to { opacity: 0 } } rect { animation: k 2s 1s 3 }</style><rect/></svg>"_qs);
    EXPECT_EQ(css.duration(), 7);
}

TEST(AnimationTiming, CollectsTargetsMotionPathsAndBranches)
{
    const SVGImage image = picture(
        u"<svg><g><rect id='r'/><path id='p' d='M0 0 L10 0'/></g>"
        u"<g><animate href=' #r ' attributeName='x' values='0;1'/>"
        u"<animate href='#nobody' attributeName='x' values='0;1'/></g>"
        u"<circle><animateMotion dur='1s' path='M0 0 L99 0'><mpath href='#p'/></animateMotion></circle></svg>"_qs);
    const AnimationSet& set = image.animations();
    ASSERT_EQ(set.animations.size(), 3u);
    EXPECT_EQ(set.animations[0].target, 3);  // the rect
    EXPECT_EQ(set.animations[1].target, 5);  // the second g, its parent
    ASSERT_TRUE(set.animations[2].walker);
    EXPECT_EQ(set.animations[2].walker->length(), 10);
    EXPECT_EQ(set.branches, (QSet<int>{1, 2, 3, 5, 8}));
}

TEST(AnimationTiming, KeepsThePictureAtItsAnimationBound)
{
    for (const int count : {AnimationSet::maxAnimations, AnimationSet::maxAnimations + 1}) {
        QString body;
        for (int i = 0; i < count; ++i)
            body += u"<set attributeName='x' to='1'/>"_qs;
        const SVGImage image = picture(u"<svg><rect>"_qs + body + u"<g><rect/></g></rect></svg>"_qs);
        EXPECT_EQ(image.animations().animations.size(), size_t(AnimationSet::maxAnimations)) << count;
        EXPECT_EQ(image.animations().boundsReached.contains(u"animations"_qs), count > AnimationSet::maxAnimations) << count;
    }
}

TEST(AnimationTiming, StopsTakingAnimationsPastTheirValueBytes)
{
    const QString big(int(AnimationSet::maxValueBytes / 2), u'1');
    QString body;
    for (int i = 0; i < 3; ++i)
        body += u"<animate attributeName='x' values='0;"_qs + big + u"'/>"_qs;
    const SVGImage image = picture(u"<svg><rect>"_qs + body + u"</rect></svg>"_qs);
    // The second crosses the line and is still taken; the third is not.
    EXPECT_EQ(image.animations().animations.size(), 2u);
    EXPECT_EQ(image.animations().boundsReached, QStringList{u"animation value bytes"_qs});
}
