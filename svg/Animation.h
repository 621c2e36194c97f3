#pragma once

// One SMIL animation of a picture (animate, animateColor, set,
// animateTransform, animateMotion): what it changes, its timing lists as
// written and as resolved times, and its key values. Sampling one animation at
// a time lives here too; the picture-wide sampler orders and combines them.

#include "svg/Element.h"
#include "svg/Path.h"
#include "svg/PathWalker.h"

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace verrin::svg {

class Animation {
public:
    // Entries read from one begin or end list; the rest of the list is ignored.
    static constexpr int maxTimingEntries = 64;
    // Pieces read from one values, keyTimes, keyPoints or keySplines list.
    static constexpr int maxListPieces = 1000;
    // Sync references are followed this deep; a longer chain resolves to no
    // time rather than recursing further.
    static constexpr int maxSyncDepth = 63;
    // Repeats counted by sampling, so that accumulation stays finite.
    static constexpr double maxIteration = 1'000'000;

    enum class Kind { transform, animate, set, motion };

    // One entry of a begin or end list: an offset from time 0, or the first
    // begin or the end of the first interval of another animation plus an
    // offset.
    struct Timing {
        enum class Base { document, begin, end };
        Base base = Base::document;
        QString id;  // of the animation element, for begin and end
        double offset = 0;
        bool operator==(const Timing& other) const = default;
    };

    using Spline = std::array<double, 4>;  // x1, y1, x2, y2

    Kind kind = Kind::animate;
    QString transformType;  // for Kind::transform
    Element element;        // the animation element itself
    int target = 0;         // serial of the element it changes
    QString attribute;
    std::vector<Timing> begins;
    std::vector<Timing> ends;
    std::optional<double> duration;  // simple duration, at least minimumDuration; none: indefinite
    std::optional<double> repeatCount;
    std::optional<double> repeatDuration;
    bool freeze = false;
    bool additive = false;
    bool accumulate = false;
    QString calcMode;
    std::vector<QString> values;
    bool toOnly = false;
    std::optional<std::vector<double>> keyTimes;
    std::optional<std::vector<Spline>> keySplines;
    std::shared_ptr<const PathWalker> walker;  // motion path
    std::vector<double> beginTimes;  // ascending, once resolved
    std::vector<double> endTimes;
    // A list of the element was longer than its bound and was cut.
    bool listsCut = false;

    // A shorter simple duration is taken as this one.
    static constexpr double minimumDuration = 0.001;

    // The animation of `element` changing the element with serial `target`,
    // or none when the element is no usable animation.
    static std::optional<Animation> make(const Element& element, int target);

    // The active duration of the interval that begins at `begin`: 0 or more,
    // possibly infinite.
    double activeDuration(double begin) const;

    // The value at time `t`, given the value below this animation (`base`)
    // and the element's current colour; none when it does not apply at t.
    std::optional<QString> value(double t, const std::optional<QString>& base, const QString& currentColor) const;
    // The transform of a motion at `fraction` of its simple duration.
    std::optional<QString> motionTransform(double fraction) const;
    // The value at `fraction` of the simple duration over `list` (not empty).
    QString value(double fraction, const std::vector<QString>& list) const;
};

// Parsers of the timing and list attributes. `cut`, when given, is set when a
// list was longer than its bound.
std::vector<Animation::Timing> parseTimingList(QStringView text, bool* cut = nullptr);
std::optional<Animation::Timing> parseTiming(QStringView text);
std::optional<double> parseClockValue(QStringView text);
std::vector<QString> parseValueList(QStringView text, bool* cut = nullptr);
// Empty when any piece is unreadable.
std::vector<double> parseKeyTimes(QStringView text, bool* cut = nullptr);
// Straight lines through the first two numbers of each value; none without a point.
std::optional<Path> motionPath(const std::vector<QString>& values);

}  // namespace verrin::svg
