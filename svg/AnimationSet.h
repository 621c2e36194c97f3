#pragma once

// Every SMIL and CSS animation of a picture, collected once while it loads:
// the SMIL animations with their resolved begin and end times, the CSS
// animations, the SMIL animations by id, and the animated branches (the
// serials of animated elements and of all their ancestors).

#include "svg/Animation.h"
#include "svg/CSSAnimation.h"
#include "svg/Element.h"
#include "svg/StyleSheet.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace verrin::svg {

struct AnimationSet {
    // SMIL animations kept per picture.
    static constexpr int maxAnimations = 2000;
    // UTF-8 bytes of key values kept per picture; the animation that crosses
    // the line is still taken.
    static constexpr qint64 maxValueBytes = 1'048'576;
    // CSS animations kept per picture.
    static constexpr int maxCSSAnimations = 2000;
    // Work of matching the sheet against every element for its CSS animations.
    static constexpr qint64 cssBudget = 2'000'000;

    std::vector<Animation> animations;  // document order
    std::vector<CSSAnimation> css;
    QHash<QString, int> byID;  // first animation element with each id
    QSet<int> branches;
    // The bounds the picture reached, by name, in the order they were met;
    // what came before each was kept.
    QStringList boundsReached;

    bool isEmpty() const { return animations.empty() && css.empty(); }

    // The animations of the tree under `root`, whose elements by id are
    // `elements`, with the CSS animations of `sheet`.
    static AnimationSet collect(const Element& root, const QHash<QString, Element>& elements, const StyleSheet& sheet);

    // When the last animation ends; none when one never does.
    std::optional<double> duration() const;

    // Fills the begin and end times of the animation at `index` and of the
    // animations its sync entries name. `done` and `visiting` belong to the
    // caller and start false for every animation.
    void resolveTimes(int index, int depth, std::vector<bool>& done, std::vector<bool>& visiting);

    // Records that the bound `name` was reached.
    void noteBound(const QString& name);

private:
    std::optional<double> resolvedTime(const Animation::Timing& timing, int depth, std::vector<bool>& done,
                                       std::vector<bool>& visiting);
};

}  // namespace verrin::svg
