/*
 * Works out the values that a picture's animations give its elements at a moment t, and whether a
 * group of animations settles into a loop. Sampling first gathers the elements on animated
 * branches, so that an animation has the written value to fall back on. SMIL animations then run
 * in priority order, each building on what the ones before it left; CSS animations start from
 * written values and are laid over each other in list order. The loop test samples nothing and
 * reads begin and end times that must already be resolved.
 */
#include "svg/AnimationSampler.h"

#include "svg/AnimationValues.h"
#include "svg/Numbers.h"
#include "svg/SVGImage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace verrin::svg {

namespace {

// The picture's animated elements by serial, found once per sampling.
class SamplerElements {
public:
    explicit SamplerElements(const SVGImage& image) { gather(image.root(), image.animations().branches); }

    std::optional<QString> written(int serial, QStringView name) const
    {
        const auto found = m_bySerial.constFind(serial);
        return found == m_bySerial.constEnd() ? std::nullopt : found->attributes().value(name);
    }

private:
    void gather(const Element& element, const QSet<int>& branches)
    {
        if (!branches.contains(element.serial()))
            return;
        m_bySerial.insert(element.serial(), element);
        for (const Element& child : element.children())
            gather(child, branches);
    }

    QHash<int, Element> m_bySerial;
};

std::optional<QString> sampled(const SampledValues& values, int serial, QStringView name)
{
    const auto found = values.constFind(serial);
    return found == values.constEnd() ? std::nullopt : found->value(name);
}

double currentBegin(const Animation& animation, double t)
{
    // The search needs ascending begins and finds the first one strictly after t, so a begin equal
    // to t has started. With begins 1 and 4, t = 4 gives 4, and t = 0.5 gives minus infinity,
    // which sorts first.
    const auto after = std::upper_bound(animation.beginTimes.begin(), animation.beginTimes.end(), t);
    return after == animation.beginTimes.begin() ? -std::numeric_limits<double>::infinity() : *(after - 1);
}

// Whole milliseconds of a period, or none when it is out of range or not whole.
std::optional<qint64> wholePeriod(double milliseconds)
{
    if (!std::isfinite(milliseconds) || milliseconds < 1 || milliseconds > double(maxCyclePeriodMilliseconds))
        return std::nullopt;
    const double whole = std::round(milliseconds);
    // The slack absorbs rounding from seconds times 1000: 1000.004 becomes 1000, while 333.333 is
    // refused.
    if (std::abs(milliseconds - whole) > 0.01)
        return std::nullopt;
    return qint64(whole);
}

// The repeats after which an accumulating rotation has turned whole turns.
std::optional<double> turnFactor(const Animation& animation)
{
    if (animation.kind != Animation::Kind::transform || animation.transformType != u"rotate" || animation.toOnly
        || animation.values.empty())
        return std::nullopt;
    const std::vector<double> last = numbers(animation.values.back());
    if (!(last.size() == 1 || (last.size() == 3 && last[1] == 0 && last[2] == 0)) || last[0] == 0)
        return std::nullopt;
    // Each repeat adds the last value, so 90 needs 4 repeats for a full turn and -45 needs 8; 7
    // gives about 51.43, no whole count, and yields none.
    const double q = 360 / std::abs(last[0]);
    const double r = std::round(q);
    if (r > 3600 || !(std::abs(q - r) < 0.000001))
        return std::nullopt;
    return r;
}

// `later` over `earlier`, in one pass over the two sorted lists.
Attributes overlaid(const Attributes& earlier, const Attributes& later)
{
    std::vector<Attributes::Entry> entries;
    entries.reserve(size_t(earlier.size() + later.size()));
    auto a = earlier.begin();
    auto b = later.begin();
    while (a != earlier.end() || b != later.end()) {
        // Both inputs must be in ascending name order for this merge. On equal names the earlier
        // entry is stepped over: a=1, c=2 under b=3, c=4 gives a=1, b=3, c=4.
        if (b == later.end() || (a != earlier.end() && a->first < b->first)) {
            entries.push_back(*a++);
            continue;
        }
        if (a != earlier.end() && a->first == b->first)
            ++a;
        entries.push_back(*b++);
    }
    return Attributes(std::move(entries));
}

bool repeatsForever(const Animation& animation)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const bool countForever = animation.repeatCount == infinity;
    const bool durationForever = animation.repeatDuration == infinity;
    // A finite limit ends the repeating even when the other is infinite: an infinite count with a
    // repeat duration of 10 is not forever. With neither given, the result is false.
    return (countForever && (!animation.repeatDuration || durationForever)) || (durationForever && !animation.repeatCount);
}

}  // namespace

SampledValues sampleAnimations(const SVGImage& image, double t)
{
    const std::vector<Animation>& animations = image.animations().animations;
    std::vector<std::pair<size_t, double>> order;
    order.reserve(animations.size());
    for (size_t i = 0; i < animations.size(); ++i)
        order.emplace_back(i, currentBegin(animations[i], t));
    // Colour goes first because the loop below reads the sampled colour as the current colour of
    // other animations. After that the latest begin is applied last and so wins, with list order
    // breaking ties.
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        const bool aColor = animations[a.first].attribute == u"color";
        const bool bColor = animations[b.first].attribute == u"color";
        if (aColor != bColor)
            return aColor;
        if (a.second != b.second)
            return a.second < b.second;
        return a.first < b.first;
    });

    const SamplerElements elements(image);
    SampledValues result;
    // Motions are held back until the other transforms are settled; a later motion on the same
    // element replaces an earlier one.
    QHash<int, QString> motions;
    for (const auto& [index, begin] : order) {
        const Animation& animation = animations[index];
        const int target = animation.target;
        std::optional<QString> base = sampled(result, target, animation.attribute);
        if (!base)
            base = elements.written(target, animation.attribute);
        const QString currentColor = sampled(result, target, u"color")
                                         .value_or(elements.written(target, u"color").value_or(QStringLiteral("black")));
        const std::optional<QString> value = animation.value(t, base, currentColor);
        if (!value)
            continue;
        switch (animation.kind) {
        case Animation::Kind::motion:
            motions.insert(target, *value);
            break;
        case Animation::Kind::transform: {
            QString text = animation.transformType + u'(' + *value + u')';
            // An additive transform is appended to the list: translate(5) below and rotate(30)
            // here give translate(5) rotate(30). Otherwise it replaces what was below.
            if (animation.additive && !animation.toOnly && base)
                text = *base + u' ' + text;
            result[target].set(animation.attribute, text);
            break;
        }
        case Animation::Kind::animate:
        case Animation::Kind::set: {
            QString text = *value;
            if (animation.additive && !animation.toOnly && base)
                text = sum(*base, text, 1).value_or(text);
            result[target].set(animation.attribute, text);
            break;
        }
        }
    }
    // The leftmost transform of an SVG list applies outermost, so the motion moves the element
    // after its own transform. This must follow the loop, which may still change that transform.
    for (auto motion = motions.constBegin(); motion != motions.constEnd(); ++motion) {
        const int target = motion.key();
        std::optional<QString> after = sampled(result, target, u"transform");
        if (!after)
            after = elements.written(target, u"transform");
        result[target].set(QStringLiteral("transform"), after ? motion.value() + u' ' + *after : motion.value());
    }
    return result;
}

SampledValues sampleCSSAnimations(const SVGImage& image, double t, Budget& budget)
{
    const SamplerElements elements(image);
    const CSSAnimation::BaseValue base = [&](int serial, const QString& property) {
        return elements.written(serial, property);
    };
    SampledValues result;
    for (const CSSAnimation& animation : image.animations().css) {
        if (budget.over())
            break;
        std::optional<Attributes> values = animation.values(t, base, budget);
        if (!values || values->isEmpty())
            continue;
        Attributes& stored = result[animation.target];
        stored = stored.isEmpty() ? std::move(*values) : overlaid(stored, *values);
    }
    return result;
}

std::optional<Element> descendant(const Element& from, int serial, const QSet<int>& branches)
{
    // The match is tested before the branch check, so a child of a branch element is found even
    // when it is on no branch itself.
    if (from.serial() == serial)
        return from;
    if (!branches.contains(from.serial()))
        return std::nullopt;
    for (const Element& child : from.children())
        if (std::optional<Element> found = descendant(child, serial, branches))
            return found;
    return std::nullopt;
}

// The start is the latest time at which an animation of the group settles, and the period is the
// least common multiple of their periods. One unsuitable animation makes the whole group yield
// none; an empty group gives start 0 and no period.
std::optional<AnimationCycle> cycle(const QSet<int>& group, const std::vector<Animation>& animations,
                                    const std::vector<CSSAnimation>& css)
{
    double start = 0;
    std::vector<qint64> periods;
    for (const Animation& animation : animations) {
        if (!group.contains(animation.target))
            continue;
        // Several begins could restart the animation and an end time could cut it short, which the
        // arithmetic below does not follow.
        if (animation.beginTimes.size() != 1 || !std::isfinite(animation.beginTimes[0]) || !animation.endTimes.empty())
            return std::nullopt;
        const double b = animation.beginTimes[0];
        if (!animation.duration) {
            start = std::max(start, b);
            continue;
        }
        double factor = 1;
        // Accumulation changes the value from repeat to repeat, so only a rotation that comes back
        // to whole turns is accepted.
        if (animation.accumulate) {
            const std::optional<double> turns = turnFactor(animation);
            if (!turns)
                return std::nullopt;
            factor = *turns;
        }
        if (!repeatsForever(animation)) {
            const double end = b + animation.activeDuration(b);
            if (!std::isfinite(end))
                return std::nullopt;
            start = std::max(start, end);
            continue;
        }
        // A 1.5 s rotation accumulating 90 degrees per repeat loops after 4 repeats: 1.5 * 4 *
        // 1000 = 6000 ms.
        const std::optional<qint64> period = wholePeriod(*animation.duration * factor * 1000);
        if (!period)
            return std::nullopt;
        periods.push_back(*period);
        start = std::max(start, b);
    }
    for (const CSSAnimation& animation : css) {
        if (!group.contains(animation.target))
            continue;
        if (!std::isfinite(animation.delay))
            return std::nullopt;
        if (std::isfinite(animation.iterations)) {
            const double end = animation.delay + animation.duration * animation.iterations;
            if (!std::isfinite(end))
                return std::nullopt;
            start = std::max(start, end);
            continue;
        }
        if (!(animation.duration > 0))
            return std::nullopt;
        // Alternating directions need two iterations to get back to the same point, so a duration
        // of 1 s gives 2000 ms.
        const double doubled = animation.direction.startsWith(u"alternate") ? 2 : 1;
        const std::optional<qint64> period = wholePeriod(animation.duration * 1000 * doubled);
        if (!period)
            return std::nullopt;
        periods.push_back(*period);
        start = std::max(start, std::max(animation.delay, 0.0));
    }
    if (start > maxCycleStart)
        return std::nullopt;
    if (periods.empty())
        return AnimationCycle{start, std::nullopt};
    qint64 multiple = 1;
    for (const qint64 period : periods) {
        // Dividing first gives the least common multiple: 1500 and 2000 make 1500 / 500 * 2000 =
        // 6000. Both factors are within the maximum, so the product fits in qint64 before it is
        // checked.
        multiple = multiple / std::gcd(multiple, period) * period;
        if (multiple > maxCyclePeriodMilliseconds)
            return std::nullopt;
    }
    return AnimationCycle{start, double(multiple) / 1000};
}

}  // namespace verrin::svg
