#pragma once

// What the animations of a picture say at one moment: the attribute values of
// its SMIL animations and the style values of its CSS animations, by element
// serial, and whether the animations of a group of elements settle into a loop.

#include "svg/AnimationSet.h"
#include "svg/Attributes.h"
#include "svg/Budget.h"
#include "svg/Element.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace verrin {
class SVGImage;
}

namespace verrin::svg {

// Element serial to the names and values an animation gives it.
using SampledValues = QHash<int, Attributes>;

SampledValues sampleAnimations(const SVGImage& image, double t);
// Charges each sampled property to `budget`; past it, the values sampled so far.
SampledValues sampleCSSAnimations(const SVGImage& image, double t, Budget& budget);

// The element with `serial` under `from`, found along the animated branches
// only: animated elements and their ancestors.
std::optional<Element> descendant(const Element& from, int serial, const QSet<int>& branches);

struct AnimationCycle {
    double start = 0;               // seconds after which the animations loop
    std::optional<double> period;   // seconds of one loop; none when nothing repeats
    bool operator==(const AnimationCycle& other) const = default;
};

// Periods of a loop are whole milliseconds up to this many (12 hours).
constexpr qint64 maxCyclePeriodMilliseconds = 43'200'000;
// A loop must start within this many seconds.
constexpr double maxCycleStart = 3600;

// The loop that the animations targeting `group` reach together, or none
// when they do not settle into one.
std::optional<AnimationCycle> cycle(const QSet<int>& group, const std::vector<Animation>& animations,
                                    const std::vector<CSSAnimation>& css);

}  // namespace verrin::svg
