#include "SVGTestSupport.h"

#include "svg/AnimationSampler.h"
#include "svg/CSSAnimation.h"
#include "svg/SVGImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace verrin::svg;
using verrin::SVGImage;
using verrin::svg::test::picture;

namespace {

constexpr double endless = std::numeric_limits<double>::infinity();

// The keyframes of a sheet, by name.
std::map<QString, std::vector<StyleSheet::Keyframe>> keyframesOf(const QString& css)
{
    return StyleSheet::parse(css).keyframes();
}

const auto spinAndNone = keyframesOf(u"@keyframes spin { to { opacity: 0 } } @keyframes none { to { opacity: 0 } }"_qs);

std::vector<CSSAnimation> built(const Declarations& declarations,
                                const std::map<QString, std::vector<StyleSheet::Keyframe>>& keyframes = spinAndNone)
{
    return CSSAnimation::animations(declarations, 7, keyframes);
}

const CSSAnimation::BaseValue noBase = [](int, const QString&) { return std::optional<QString>(); };

std::optional<Attributes> valuesAt(const CSSAnimation& animation, double t, const CSSAnimation::BaseValue& base)
{
    Budget budget(SVGImage::drawingBudget);
    return animation.values(t, base, budget);
}

}  // namespace

TEST(CSSAnimation, ReadsTheShorthand)
{
    const struct {
        const char16_t* value;
        const char16_t* name;  // of the keyframes it runs; empty: none
        double duration;
        double delay;
        double iterations;
        const char16_t* direction;
        const char16_t* fillMode;
        const char16_t* easing;
    } cases[] = {
        {u"spin 2s", u"spin", 2, 0, 1, u"normal", u"none", u"ease"},
        {u"1s 500ms spin infinite alternate both", u"spin", 1, 0.5, endless, u"alternate", u"both", u"ease"},
        {u"none 1s", u"none", 1, 0, 1, u"normal", u"none", u"ease"},
        {u"1s none", u"none", 1, 0, 1, u"normal", u"none", u"ease"},
        {u"spin 1s none", u"spin", 1, 0, 1, u"normal", u"none", u"ease"},
        {u"spin 1s 2", u"spin", 1, 0, 2, u"normal", u"none", u"ease"},
        {u"spin 1s 0", u"spin", 1, 0, 0, u"normal", u"none", u"ease"},
        {u"spin 0.0001s", u"spin", 0.001, 0, 1, u"normal", u"none", u"ease"},
        {u"spin -1s", u"spin", 0, 0, 1, u"normal", u"none", u"ease"},
        {u"spin 1s -2", u"spin", 1, 0, 1, u"normal", u"none", u"ease"},
        {u"SPIN 1S STEPS(2) Alternate paused", u"", 0, 0, 0, u"", u"", u""},
        {u"spin 1S STEPS(2) Alternate paused", u"spin", 1, 0, 1, u"alternate", u"none", u"steps(2)"},
        {u"spin 1s cubic-bezier(0.1, 0.7, 1, 0.1)", u"spin", 1, 0, 1, u"normal", u"none", u"cubic-bezier(0.1, 0.7, 1, 0.1)"},
    };
    for (const auto& test : cases) {
        const QString value = QString::fromUtf16(test.value);
        const std::vector<CSSAnimation> made = built({{u"animation"_qs, value}});
        if (QStringView(test.name).isEmpty()) {
            EXPECT_TRUE(made.empty()) << value.toStdString();
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << value.toStdString();
        const CSSAnimation& animation = made[0];
        EXPECT_EQ(animation.target, 7);
        EXPECT_EQ(animation.duration, test.duration) << value.toStdString();
        EXPECT_EQ(animation.delay, test.delay) << value.toStdString();
        EXPECT_EQ(animation.iterations, test.iterations) << value.toStdString();
        EXPECT_EQ(animation.direction, QString::fromUtf16(test.direction)) << value.toStdString();
        EXPECT_EQ(animation.fillMode, QString::fromUtf16(test.fillMode)) << value.toStdString();
        EXPECT_EQ(animation.easing, QString::fromUtf16(test.easing)) << value.toStdString();
    }
    EXPECT_TRUE(built({{u"animation"_qs, u"reverse 1s"_qs}}, keyframesOf(u"@keyframes spin { to { opacity: 0 } }"_qs)).empty());
}

TEST(CSSAnimation, LetsLaterDeclarationsWin)
{
    const auto three = keyframesOf(u"@keyframes a { to { opacity: 0 } } @keyframes b { to { opacity: 0 } } "
                                   u"@keyframes c { to { opacity: 0 } }"_qs);
    std::vector<CSSAnimation> made = built({{u"animation"_qs, u"a 1s"_qs}, {u"animation-duration"_qs, u"3s"_qs}}, three);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].duration, 3);
    made = built({{u"animation-duration"_qs, u"3s"_qs}, {u"animation"_qs, u"a 1s"_qs}}, three);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].duration, 1);
    made = built({{u"animation-name"_qs, u"a, b, c"_qs}, {u"animation-duration"_qs, u"1s, 2s"_qs},
                  {u"animation-direction"_qs, u"Alternate"_qs}, {u"animation-iteration-count"_qs, u"infinite, x"_qs}},
                 three);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ((std::vector<double>{made[0].duration, made[1].duration, made[2].duration}), (std::vector<double>{1, 2, 1}));
    EXPECT_EQ((std::vector<double>{made[0].iterations, made[1].iterations}), (std::vector<double>{endless, 1}));
    EXPECT_EQ(made[0].direction, u"Alternate");
}

TEST(CSSAnimation, BuildsAtMostSixteenPerElement)
{
    QString css;
    QStringList names;
    for (int i = 0; i <= CSSAnimation::maxPerElement; ++i) {
        css += QStringLiteral("@keyframes k%1 { to { opacity: 0 } } ").arg(i);
        names.append(QStringLiteral("k%1").arg(i));
    }
    const auto keyframes = keyframesOf(css);
    EXPECT_EQ(built({{u"animation-name"_qs, names.join(u", "_qs)}}, keyframes).size(), size_t(CSSAnimation::maxPerElement));
    names.first() = u"missing"_qs;
    // Names past the sixteenth are never considered, even when one is skipped.
    EXPECT_EQ(built({{u"animation-name"_qs, names.join(u", "_qs)}}, keyframes).size(), size_t(CSSAnimation::maxPerElement - 1));
}

TEST(CSSAnimation, EasesProgress)
{
    const struct {
        const char16_t* timing;
        double x;
        double eased;
    } cases[] = {
        {u"linear", 0.3, 0.3},
        {u"steps(4)", 0.3, 0.25},
        {u"steps(4, jump-start)", 0.3, 0.5},
        {u"steps(4, start)", 1, 1},
        {u"steps(0)", 0.3, 0.3},
        {u"STEPS(2)", 0.6, 0.5},
        {u"steps(1e300)", 0.5, 0.5},
        {u"cubic-bezier(0.1, 0.7)", 0.3, 0.3},
        {u"step-start", 0, 0},
        {u"step-start", 0.01, 1},
        {u"step-end", 0.99, 0},
        {u"step-end", 1, 1},
        {u"bounce", 0.3, 0.3},
    };
    for (const auto& test : cases)
        EXPECT_DOUBLE_EQ(applyEasing(test.timing, test.x), test.eased) << QString::fromUtf16(test.timing).toStdString();
    EXPECT_NEAR(applyEasing(u"cubic-bezier(0, 0, 1, 1)", 0.3), 0.3, 1e-6);
    EXPECT_NEAR(applyEasing(u"ease-in-out", 0.5), 0.5, 1e-6);
    EXPECT_LT(applyEasing(u"ease-in", 0.5), 0.5);
    EXPECT_GT(applyEasing(u"ease-out", 0.5), 0.5);
    // Control values outside 0 to 1 overshoot.
    EXPECT_GT(applyEasing(u"cubic-bezier(0.5, 2, 0.5, 2)", 0.5), 1);
}

TEST(CSSAnimation, SamplesIterationsDirectionsFillModesAndDelays)
{
    const auto fade = keyframesOf(u"@keyframes f { from { opacity: 0 } to { opacity: 1 } }"_qs);
    const struct {
        const char16_t* shorthand;
        double t;
        std::optional<QString> opacity;
    } cases[] = {
        {u"f 2s linear", 0.5, u"0.25"_qs},
        {u"f 2s linear", 2, std::nullopt},
        {u"f 2s linear forwards", 5, u"1"_qs},
        {u"f 2s linear 2 alternate", 3, u"0.5"_qs},
        {u"f 2s linear 2 alternate", 1, u"0.5"_qs},
        {u"f 2s linear 3 alternate", 2.5, u"0.75"_qs},
        {u"f 2s linear reverse", 0.5, u"0.75"_qs},
        {u"f 2s linear alternate-reverse 2", 2.5, u"0.25"_qs},
        {u"f 2s linear 2s", 1, std::nullopt},
        {u"f 2s linear 2s backwards", 1, u"0"_qs},
        {u"f 2s linear 2s both reverse", 1, u"1"_qs},
        {u"f 2s linear -1s", 0, u"0.5"_qs},
        {u"f 2s linear 1.5 forwards", 9, u"0.5"_qs},
        {u"f 1s linear 0 forwards", 0, u"1"_qs},
        {u"f 0s linear", 0, u"1"_qs},
        {u"f 0s linear", -1, std::nullopt},
        {u"f 2s linear infinite forwards", 1e9, u"0"_qs},
        {u"f 2s steps(2)", 1.5, u"0.5"_qs},
    };
    for (const auto& test : cases) {
        const QString shorthand = QString::fromUtf16(test.shorthand);
        const std::vector<CSSAnimation> made = built({{u"animation"_qs, shorthand}}, fade);
        ASSERT_EQ(made.size(), 1u) << shorthand.toStdString();
        const std::optional<Attributes> values = valuesAt(made[0], test.t, noBase);
        EXPECT_EQ(values ? values->value(u"opacity") : std::nullopt, test.opacity) << shorthand.toStdString() << " at " << test.t;
    }
    const std::vector<CSSAnimation> forever = built({{u"animation"_qs, u"f 2s infinite forwards"_qs}}, fade);
    EXPECT_EQ(valuesAt(forever[0], std::numeric_limits<double>::infinity(), noBase), std::nullopt);
}

TEST(CSSAnimation, FillsMissingEndsFromTheElement)
{
    const auto half = keyframesOf(
        u"@keyframes h { 50% { opacity: 0; animation-timing-function: steps(2) } } "
        u"@keyframes t { to { transform: rotate(90deg) } } @keyframes d { from { d: path('M0 0') } to { d: path('M0 0 L1 1') } }"_qs);
    const CSSAnimation halfway = built({{u"animation"_qs, u"h 1s linear"_qs}}, half)[0];
    const CSSAnimation::BaseValue written = [](int serial, const QString& property) {
        return serial == 7 && property == u"opacity" ? std::optional(u"0.8"_qs) : std::nullopt;
    };
    EXPECT_EQ(valuesAt(halfway, 0, written)->value(u"opacity"), u"0.8");
    EXPECT_EQ(valuesAt(halfway, 0, noBase)->value(u"opacity"), u"1");
    // The inserted 0% eases with the first keyframe's timing function.
    EXPECT_EQ(valuesAt(halfway, 0.2, noBase)->value(u"opacity"), u"1");
    EXPECT_EQ(valuesAt(halfway, 0.3, noBase)->value(u"opacity"), u"0.5");
    // The missing 100% of opacity is its neutral 1.
    EXPECT_EQ(valuesAt(halfway, 0.75, noBase)->value(u"opacity"), u"0.5");
    const CSSAnimation turn = built({{u"animation"_qs, u"t 1s linear"_qs}}, half)[0];
    EXPECT_EQ(valuesAt(turn, 0.5, noBase)->value(u"transform"), u"rotate(45deg)");
    const CSSAnimation shape = built({{u"animation"_qs, u"d 1s linear"_qs}}, half)[0];
    EXPECT_EQ(valuesAt(shape, 0.4, noBase)->value(u"d"), u"path('M0 0')");
    EXPECT_EQ(valuesAt(shape, 0.6, noBase)->value(u"d"), u"path('M0 0 L1 1')");
    EXPECT_EQ(interpolateTransform(u"none", u"rotate(90deg)", 0.5), u"rotate(45deg)");
    EXPECT_EQ(neutralTransform(u"scale(2, 3) translate(4px) matrix(2,0,0,2,1,1)"),
              u"scale(1, 1) translate(0px) matrix(1, 0, 0, 1, 0, 0)");
}

TEST(CSSAnimation, SplitsListsAndTokensOutsideParentheses)
{
    EXPECT_EQ(splitCommaList(u" a 1s, steps(2, end) ,, b\t"), (std::vector<QString>{u"a 1s"_qs, u"steps(2, end)"_qs, u"b"_qs}));
    EXPECT_EQ(splitTokens(u"spin\n1s cubic-bezier(0.1, 0.7, 1, 0.1)  x"),
              (std::vector<QString>{u"spin"_qs, u"1s"_qs, u"cubic-bezier(0.1, 0.7, 1, 0.1)"_qs, u"x"_qs}));
}

TEST(CSSAnimation, PicturesCollectAndCombineTheirCSSAnimations)
{
    const SVGImage image = picture(
        u"<svg><style>@keyframes o { from { opacity: 0 } to { opacity: 1 } } "
        u"@keyframes p { from { opacity: 0.5; fill: red } to { opacity: 0.5; fill: red } } "
        u"@keyframes q { to { fill: blue } } rect { animation: o 1s linear } .late { animation: o 1s linear, p 1s }"
        u"</style><g><rect id='a' fill='red' style='animation: q 2s linear'/><rect id='b' class='late' opacity='0.2'/></g></svg>"_qs);
    const AnimationSet& set = image.animations();
    ASSERT_EQ(set.css.size(), 3u);
    // The style attribute comes after the sheet's rules, so it wins.
    EXPECT_EQ(set.css[0].frames.size(), 1u);
    const int a = image.elements().value(u"a"_qs).serial();
    const int b = image.elements().value(u"b"_qs).serial();
    EXPECT_EQ(set.branches, (QSet<int>{1, 3, a, b}));
    Budget budget(SVGImage::drawingBudget);
    const SampledValues sampled = sampleCSSAnimations(image, 0.5, budget);
    EXPECT_EQ(sampled.value(b).value(u"opacity"), u"0.5");
    EXPECT_EQ(sampled.value(b).value(u"fill"), u"rgb(255,0,0)");
    EXPECT_EQ(sampled.value(a).value(u"opacity"), std::nullopt);
    // From the element's own fill to the keyframe's.
    EXPECT_EQ(sampled.value(a).value(u"fill"), u"rgb(191,0,64)");
}

TEST(CSSAnimation, KeepsThePictureAtItsCSSAnimationBound)
{
    for (const int count : {AnimationSet::maxCSSAnimations, AnimationSet::maxCSSAnimations + 1}) {
        QString body;
        for (int i = 0; i < count; ++i)
            body += u"<rect/>"_qs;
        const SVGImage image = picture(u"<svg><style>@keyframes k { to { opacity: 0 } } rect { animation: k 1s }</style>"_qs
                                       + body + u"</svg>"_qs);
        EXPECT_EQ(image.animations().css.size(), size_t(AnimationSet::maxCSSAnimations)) << count;
        EXPECT_EQ(image.animations().boundsReached.contains(u"CSS animations"_qs), count > AnimationSet::maxCSSAnimations) << count;
    }
}

TEST(CSSAnimation, AKeyframeOfManyPropertiesIsSampledWithinItsBudget)
{
    // A 40,000-property keyframe: each property costs its units once per
    // frame, and a budget that cannot pay for them all stops the sampling.
    constexpr int count = 40'000;
    QString from, to;
    for (int i = 0; i < count; ++i) {
        from += QStringLiteral("p%1: 0; ").arg(i);
        to += QStringLiteral("p%1: 1; ").arg(i);
    }
    const SVGImage image = picture(u"<svg><style>@keyframes big { from { "_qs + from + u"} to { "_qs + to
                                   + u"} } rect { animation: big 2s linear infinite }</style><rect id='r'/></svg>"_qs);
    const int r = image.elements().value(u"r"_qs).serial();

    Budget whole(SVGImage::drawingBudget);
    const SampledValues all = sampleCSSAnimations(image, 1, whole);
    EXPECT_EQ(all.value(r).size(), count);
    EXPECT_EQ(all.value(r).value(u"p39999"), u"0.5");
    EXPECT_EQ(whole.spent(), count * CSSAnimation::propertyCost);
    EXPECT_FALSE(whole.over());

    Budget small(1000);
    const SVGImage frame = image.frame(1, small);
    EXPECT_TRUE(small.over());
    EXPECT_LE(small.spent(), small.limit() + CSSAnimation::propertyCost);
    EXPECT_EQ(frame.elements().value(u"r"_qs).animatedStyle().size(), small.limit() / CSSAnimation::propertyCost);

    std::stop_source stop;
    stop.request_stop();
    Budget stopped(SVGImage::drawingBudget, stop.get_token());
    EXPECT_TRUE(sampleCSSAnimations(image, 1, stopped).value(r).isEmpty());
}

TEST(CSSAnimation, TakesEachKeyframesLastDeclarationOfAProperty)
{
    const auto twice = keyframesOf(u"@keyframes t { from { opacity: 0; fill: red; opacity: 0.4 } "
                                   u"50% { animation-timing-function: step-end; opacity: 0.6 } to { opacity: 0.8; opacity: 1 } }"_qs);
    const CSSAnimation animation = built({{u"animation"_qs, u"t 1s linear forwards"_qs}}, twice)[0];
    EXPECT_EQ(valuesAt(animation, 0, noBase)->value(u"opacity"), u"0.4");
    EXPECT_EQ(valuesAt(animation, 0.25, noBase)->value(u"opacity"), u"0.5");
    // From 50% on the keyframe's own step-end holds its value.
    EXPECT_EQ(valuesAt(animation, 0.75, noBase)->value(u"opacity"), u"0.6");
    EXPECT_EQ(valuesAt(animation, 1, noBase)->value(u"opacity"), u"1");
    EXPECT_EQ(valuesAt(animation, 0.75, noBase)->value(u"fill"), u"rgb(255,0,0)");
}
