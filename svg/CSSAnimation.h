#pragma once

// A CSS animation of one element: the animation shorthand and longhands of
// its declarations applied to the sheet's @keyframes, and the values its
// keyframes give at a time.

#include "svg/Attributes.h"
#include "svg/Budget.h"
#include "svg/StyleSheet.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace verrin::svg {

struct CSSAnimation {
    // Animations made per element; later names are never considered.
    static constexpr int maxPerElement = 16;
    // Steps of a steps() timing function; more are taken as this many.
    static constexpr double maxSteps = 1'000'000;

    // Work units of sampling one property, and the value bytes that cost
    // one unit more: a keyframe may declare tens of thousands of properties.
    static constexpr qint64 propertyCost = 2;
    static constexpr qint64 bytesPerUnit = 64;

    // One keyframe of one property: the value of the keyframe's last
    // declaration of it, and the keyframe's own timing function.
    struct Key {
        double offset = 0;
        QString value;
        std::optional<QString> easing;
    };
    // The keyframes that declare one property, in offset order.
    struct Track {
        QString property;
        std::vector<Key> keys;
    };

    int target = 0;  // serial of the element
    std::vector<StyleSheet::Keyframe> frames;  // ascending offsets, never empty
    // The properties of `frames` in order of first declaration, indexed once
    // when the animation is made (tracksOf).
    std::shared_ptr<const std::vector<Track>> tracks = std::make_shared<const std::vector<Track>>();
    double duration = 0;   // seconds: 0, or at least 0.001
    double delay = 0;      // seconds, any sign
    double iterations = 1; // at least 0, possibly infinite
    QString direction = QStringLiteral("normal");
    QString fillMode = QStringLiteral("none");
    QString easing = QStringLiteral("ease");

    // The element's own value of a property, or none.
    using BaseValue = std::function<std::optional<QString>(int serial, const QString& property)>;

    // The animations that `declarations` (those whose names begin with
    // "animation", in cascade order) make for the element `target`.
    static std::vector<CSSAnimation> animations(const Declarations& declarations, int target,
                                                const std::map<QString, std::vector<StyleSheet::Keyframe>>& keyframes);

    // The tracks of `frames`, "animation-timing-function" left out.
    static std::vector<Track> tracksOf(const std::vector<StyleSheet::Keyframe>& frames);

    // The property values at time `t`, or none when the animation has no
    // effect then. Each property is charged to `budget` before it is
    // sampled; past the budget the properties sampled so far are answered.
    std::optional<Attributes> values(double t, const BaseValue& base, Budget& budget) const;
};

// The eased progress of a timing function at `progress`.
double applyEasing(QStringView timing, double progress);
// What stands for "no effect" of `property`, shaped like `like`.
QString neutralValue(QStringView property, QStringView like);
QString neutralTransform(QStringView like);
std::optional<QString> interpolateTransform(QStringView from, QStringView to, double fraction);
// Items of a comma list at parenthesis depth 0, trimmed, empty ones dropped.
std::vector<QString> splitCommaList(QStringView text);
// Tokens separated by white space at parenthesis depth 0.
std::vector<QString> splitTokens(QStringView text);

}  // namespace verrin::svg
