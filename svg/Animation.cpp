/*
 * Turns an animation element into an Animation and computes the attribute text it gives at a time.
 * Animation::make reads the element's attributes; value(t) then finds the begin in force, the
 * iteration and the fraction of it covered, and passes a list of key values to the other value(),
 * which picks a segment and interpolates. Motion leaves that path for motionTransform, which walks
 * along a path instead. make does not fill beginTimes and endTimes: they must be set, in ascending
 * order, before value(t) is called, because both are searched by bisection.
 */
#include "svg/Animation.h"

#include "svg/AnimationValues.h"
#include "svg/Numbers.h"
#include "svg/PathData.h"
#include "svg/SpacesAndTabs.h"

#include "base/UnicodeText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace verrin::svg {

namespace {

constexpr double animationInfinity = std::numeric_limits<double>::infinity();

// The pieces of `text` between semicolons, at most `limit` of them.
std::vector<QStringView> semicolonPieces(QStringView text, bool keepEmpty, qsizetype limit, bool* cut)
{
    std::vector<QStringView> pieces;
    for (QStringView piece : text.tokenize(u';', keepEmpty ? Qt::KeepEmptyParts : Qt::SkipEmptyParts)) {
        // Tested before a piece is added, so a list of exactly `limit` pieces is not reported as
        // cut. The flag is set but not cleared here, which lets one flag collect the result of
        // several lists.
        if (qsizetype(pieces.size()) >= limit) {
            if (cut)
                *cut = true;
            break;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

std::optional<double> animationStrictNumber(QStringView text)
{
    return strictNumber(text);
}

std::optional<Animation::Kind> kindOf(const QString& name)
{
    if (name == u"animate" || name == u"animateColor")
        return Animation::Kind::animate;
    if (name == u"set")
        return Animation::Kind::set;
    if (name == u"animateTransform")
        return Animation::Kind::transform;
    if (name == u"animateMotion")
        return Animation::Kind::motion;
    return std::nullopt;
}

// The last non-empty piece of attributeName split at ":" ("xlink:href" is "href").
QString attributeNameOf(const Element& element)
{
    const std::optional<QString> written = element.attribute(u"attributeName");
    if (!written)
        return {};
    QString last;
    for (QStringView piece : QStringView(*written).tokenize(u':', Qt::SkipEmptyParts))
        last = piece.toString();
    return last;
}

// The key values and whether only `to` was given; false when the element
// gives none it can use.
bool readKeyValues(Animation& animation, bool* cut)
{
    const Element& element = animation.element;
    const std::optional<QString> to = element.attribute(u"to");
    // A set element has just its `to`; values, from and by are not looked at.
    if (animation.kind == Animation::Kind::set) {
        if (!to)
            return false;
        animation.values = {*to};
        return true;
    }
    // A usable `values` list wins over from, to and by. One with nothing but blanks and semicolons
    // falls through to them.
    if (const std::optional<QString> values = element.attribute(u"values")) {
        std::vector<QString> list = parseValueList(*values, cut);
        if (!list.empty()) {
            animation.values = std::move(list);
            return true;
        }
    }
    const std::optional<QString> from = element.attribute(u"from");
    const std::optional<QString> by = element.attribute(u"by");
    if (from && to) {
        animation.values = {*from, *to};
    } else if (from && by) {
        // Where the two cannot be summed, the run ends at `by` itself.
        animation.values = {*from, sum(*from, *by, 1).value_or(*by)};
    } else if (by) {
        // With `by` alone the run starts from the same text with its numbers at 0, and is marked
        // additive so that it counts from the underlying value.
        animation.values = {replacingNumbers(*by, 0), *by};
        animation.additive = true;
    } else if (to) {
        animation.values = {*to};
        animation.toOnly = true;
    } else {
        // Motion can do without key values, since its `path` attribute may supply the route.
        return animation.kind == Animation::Kind::motion;
    }
    return true;
}

std::optional<std::vector<Animation::Spline>> readKeySplines(const Element& element, bool* cut)
{
    const std::optional<QString> text = element.attribute(u"keySplines");
    if (!text)
        return std::nullopt;
    std::vector<Animation::Spline> splines;
    for (QStringView piece : semicolonPieces(*text, false, Animation::maxListPieces, cut)) {
        const std::vector<double> four = numbers(piece);
        // A piece without exactly four numbers is left out. A segment for which the list has no
        // spline runs evenly.
        if (four.size() == 4)
            splines.push_back({four[0], four[1], four[2], four[3]});
    }
    return splines;
}

void readTiming(Animation& animation, bool* cut)
{
    const Element& element = animation.element;
    const std::optional<QString> begin = element.attribute(u"begin");
    animation.begins = parseTimingList(begin ? QStringView(*begin) : QStringView(u"0"), cut);
    if (const std::optional<QString> end = element.attribute(u"end"))
        animation.ends = parseTimingList(*end, cut);
    if (const std::optional<QString> dur = element.attribute(u"dur")) {
        // Anything but a positive clock value, "indefinite" included, leaves the duration unset.
        // activeDuration then takes it as endless, and value(t) stays at fraction 0. A tiny
        // positive value is raised to the minimum, which keeps the division by it in value(t)
        // reasonable.
        const std::optional<double> seconds = parseClockValue(*dur);
        if (seconds && *seconds > 0)
            animation.duration = std::max(*seconds, Animation::minimumDuration);
    }
    if (const std::optional<QString> count = element.attribute(u"repeatCount")) {
        const std::optional<double> n =
            spacesAndTabsTrimmed(*count) == u"indefinite" ? animationInfinity : animationStrictNumber(*count);
        // Zero, negative counts and NaN fail this test and are ignored. That also keeps
        // activeDuration from multiplying 0 by an endless duration, which would give NaN.
        if (n && *n > 0)
            animation.repeatCount = n;
    }
    if (const std::optional<QString> repeat = element.attribute(u"repeatDur"))
        animation.repeatDuration =
            spacesAndTabsTrimmed(*repeat) == u"indefinite" ? std::optional(animationInfinity) : parseClockValue(*repeat);
    animation.freeze = element.attribute(u"fill") == u"freeze";
    animation.accumulate = element.attribute(u"accumulate") == u"sum";
    animation.additive = element.attribute(u"additive") == u"sum";
}

// The eased progress of a spline segment: the curve's x is bisected 30 times.
double splineEased(const Animation::Spline& spline, double s)
{
    // One coordinate of a cubic Bezier curve from 0 to 1 with control values c1 and c2. A spline
    // holds x1, y1, x2, y2, so entries 0 and 2 give x, and 1 and 3 give y. The bisection relies on
    // x rising with p, which holds while x1 and x2 lie between 0 and 1; 30 halvings bring p to
    // within a billionth.
    const auto along = [](double p, double c1, double c2) {
        return p * p * p + 3 * c1 * p * (1 - p) * (1 - p) + 3 * c2 * p * p * (1 - p);
    };
    double low = 0;
    double high = 1;
    double p = 0;
    for (int step = 0; step < 30; ++step) {
        p = (low + high) / 2;
        if (along(p, spline[0], spline[2]) < s)
            low = p;
        else
            high = p;
    }
    return along(p, spline[1], spline[3]);
}

// The segment of `times` that `fraction` falls in (at most the last but one)
// and the share of it covered.
std::pair<size_t, double> segmentAt(const std::vector<double>& times, double fraction)
{
    // Needs at least two times, as times[j + 1] is read below. For times 0, 0.25 and 1, a fraction
    // of 0.5 falls in segment 1 with a share of 0.25 / 0.75, a third. Among equal times the last
    // one wins, so a jump at 0.5 already shows the value after it.
    size_t j = 0;
    for (size_t k = 0; k + 1 < times.size(); ++k)
        if (times[k] <= fraction)
            j = k;
    const double span = times[j + 1] - times[j];
    // A segment without width counts as fully covered, which avoids dividing by zero.
    if (!(span > 0))
        return {j, 1};
    const double s = (fraction - times[j]) / span;
    return {j, std::isnan(s) ? 0 : std::clamp(s, 0.0, 1.0)};
}


// The parameters of a transform function of `type` with SVG's defaults for
// those left out; none when their count does not fit the type.
std::optional<std::vector<double>> fullParameters(QStringView type, std::vector<double> given)
{
    // "5" for translate becomes 5 0, "2" for scale becomes 2 2, and "45" for rotate becomes 45 0
    // 0. A rotate with two numbers fits no form and gives none.
    const size_t n = given.size();
    if (type == u"translate" && (n == 1 || n == 2)) {
        given.resize(2, 0);
    } else if (type == u"scale" && (n == 1 || n == 2)) {
        given.resize(2, given[0]);
    } else if (type == u"rotate" && (n == 1 || n == 3)) {
        given.resize(3, 0);
    } else if (!((type == u"skewX" || type == u"skewY") && n == 1)) {
        return std::nullopt;
    }
    return given;
}

QString parameterText(const std::vector<double>& parameters)
{
    QStringList texts;
    for (const double parameter : parameters)
        texts.append(formatShort(parameter));
    return texts.join(u' ');
}

// A to-only animateTransform runs from the underlying transform to `to`:
// the two ends as parameter lists of the animation's type. A missing or
// blank underlying transform is that type's identity; one that is not a
// single function of the type cannot be interpolated, and gives none.
std::optional<std::vector<QString>> transformToValues(QStringView type, const std::optional<QString>& base,
                                                      const QString& to)
{
    const std::optional<std::vector<double>> end = fullParameters(type, numbers(to));
    if (!end)
        return std::nullopt;
    const QStringView underlying = base ? QStringView(*base).trimmed() : QStringView();
    std::optional<std::vector<double>> start;
    if (underlying.isEmpty()) {
        // The identity: no turn (about the same centre), no move, a scale of 1.
        start = *end;
        if (type == u"rotate")
            start->front() = 0;
        else
            std::fill(start->begin(), start->end(), type == u"scale" ? 1.0 : 0.0);
    } else if (underlying.startsWith(type) && underlying.endsWith(u')')) {
        const QStringView rest = underlying.sliced(type.size()).trimmed();
        // The first closing bracket must also be the last character. That refuses "translate(1)
        // translate(2)", which starts with the type and ends in a bracket but holds two functions.
        if (rest.startsWith(u'(') && rest.indexOf(u')') == rest.size() - 1)
            start = fullParameters(type, numbers(rest.sliced(1).chopped(1)));
    }
    if (!start)
        return std::nullopt;
    return std::vector<QString>{parameterText(*start), parameterText(*end)};
}

}  // namespace

// Gives none for an element that is no animation, for a missing attribute name where the kind does
// not imply one, and for key values that cannot be used. Other unreadable attributes fall back to
// defaults.
std::optional<Animation> Animation::make(const Element& element, int target)
{
    const std::optional<Kind> kind = kindOf(element.name());
    if (!kind)
        return std::nullopt;
    Animation animation;
    animation.kind = *kind;
    animation.element = element;
    animation.target = target;
    animation.attribute = attributeNameOf(element);
    if (*kind == Kind::transform) {
        animation.transformType = element.attribute(u"type").value_or(QStringLiteral("translate"));
        if (animation.attribute.isEmpty())
            animation.attribute = QStringLiteral("transform");
    } else if (*kind == Kind::motion) {
        // Motion works on the transform, whatever attributeName says.
        animation.attribute = QStringLiteral("transform");
    } else if (animation.attribute.isEmpty()) {
        return std::nullopt;
    }
    bool cut = false;
    // Must run before readKeyValues: it assigns `additive` from the attribute, and would otherwise
    // undo the flag that `by` alone sets.
    readTiming(animation, &cut);
    if (!readKeyValues(animation, &cut))
        return std::nullopt;
    animation.calcMode = element.attribute(u"calcMode").value_or(
        *kind == Kind::motion ? QStringLiteral("paced") : QStringLiteral("linear"));
    if (const std::optional<QString> keyTimes = element.attribute(u"keyTimes")) {
        std::vector<double> times = parseKeyTimes(*keyTimes, &cut);
        // A list that cannot be read leaves the key times unset, so the values are spaced evenly.
        if (!times.empty())
            animation.keyTimes = std::move(times);
    }
    if (*kind == Kind::motion) {
        const std::optional<QString> pathText = element.attribute(u"path");
        // The `path` attribute wins over points taken from the key values. With neither there is
        // no walker, and motionTransform gives none.
        const std::optional<Path> path = pathText ? std::optional(PathData::parse(*pathText)) : motionPath(animation.values);
        if (path)
            animation.walker = std::make_shared<const PathWalker>(*path);
    }
    animation.keySplines = readKeySplines(element, &cut);
    animation.listsCut = cut;
    return animation;
}

double Animation::activeDuration(double begin) const
{
    const double d = duration.value_or(animationInfinity);
    double active = d;
    // With a duration of 2, a repeat count of 3 and a begin at 1, the active time is 6; an end at
    // 5 cuts it to 4. When both repeat limits are given, the shorter holds.
    if (repeatCount && repeatDuration)
        active = std::min(*repeatDuration, *repeatCount * d);
    else if (repeatCount)
        active = *repeatCount * d;
    else if (repeatDuration)
        active = *repeatDuration;
    // Looks for the first end strictly after `begin`, so an end at the very moment of the begin
    // does not stop it.
    const auto end = std::upper_bound(endTimes.begin(), endTimes.end(), begin);
    if (end != endTimes.end())
        active = std::min(active, *end - begin);
    return active > 0 ? active : 0;
}

std::optional<QString> Animation::value(double t, const std::optional<QString>& base, const QString& currentColor) const
{
    // The latest begin at or before `t` counts, so a new begin restarts the animation even while
    // an earlier run is still active. Before the first begin there is no value.
    const auto after = std::upper_bound(beginTimes.begin(), beginTimes.end(), t);
    if (after == beginTimes.begin())
        return std::nullopt;
    const double b = *(after - 1);
    const double e = b + activeDuration(b);
    if (t >= e && !freeze)
        return std::nullopt;
    double iteration = 0;
    double fraction = 0;
    if (duration) {
        const double d = *duration;
        const double u = std::min(t, e) - b;
        iteration = std::floor(u / d);
        fraction = (u - d * iteration) / d;
        // A frozen animation that ended on a whole iteration must show its end, not the start of
        // the next one. With duration 2, three repeats and begin 1, t = 8 gives u = 6, iteration 3
        // and fraction 0, which becomes iteration 2 and fraction 1. An active time of zero keeps
        // the start, as its iteration is 0.
        if (fraction == 0 && t >= e && iteration > 0) {
            iteration -= 1;
            fraction = 1;
        }
    }
    // std::clamp would pass NaN through, so values that are not finite are sorted out first.
    iteration = std::isfinite(iteration) ? std::clamp(iteration, 0.0, maxIteration) : 0;
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    if (kind == Kind::motion)
        return motionTransform(fraction);
    if (values.empty())
        return std::nullopt;
    std::vector<QString> list = values;
    // The list is built anew on each call, because the start of a to-only animation is the
    // underlying value passed in.
    if (toOnly && kind == Kind::transform) {
        std::optional<std::vector<QString>> ends = transformToValues(transformType, base, values[0]);
        // An underlying transform that cannot be interpolated stays until the midpoint.
        if (!ends && fraction < 0.5)
            return std::nullopt;
        if (ends)
            list = std::move(*ends);
    } else if (toOnly) {
        // Without an underlying value, the run starts from `to` with its numbers at 0.
        list = {base.value_or(replacingNumbers(values[0], 0)), values[0]};
    }
    // Replaced before interpolating, so that the key values and an underlying value meet as actual
    // colours.
    for (QString& entry : list)
        if (entry.compare(u"currentcolor", Qt::CaseInsensitive) == 0)
            entry = currentColor;
    QString result = value(fraction, list);
    // The last key value is added once for each completed iteration. Where the texts cannot be
    // summed, the plain result stands.
    if (accumulate && iteration > 0)
        result = sum(result, list.back(), iteration).value_or(result);
    return result;
}

std::optional<QString> Animation::motionTransform(double fraction) const
{
    if (!walker)
        return std::nullopt;
    double f = fraction;
    // Key points apply only with as many key times, and at least two. With key times 0, 0.5, 1 and
    // key points 0, 0.2, 1, a fraction of 0.75 is half of segment 1, so f is 0.2 + 0.5 × 0.8 =
    // 0.6. Otherwise the path is covered at even speed.
    if (const std::optional<QString> keyPointsText = element.attribute(u"keyPoints"); keyPointsText && keyTimes) {
        const std::vector<double> points = parseKeyTimes(*keyPointsText);
        if (points.size() == keyTimes->size() && points.size() >= 2) {
            const auto [j, s] = segmentAt(*keyTimes, fraction);
            f = points[j] + s * (points[j + 1] - points[j]);
        }
    }
    const double length = walker->length();
    const double distance = std::isnan(length * f) ? 0 : std::clamp(length * f, 0.0, length);
    const std::optional<PathWalker::Place> place = walker->point(distance);
    if (!place)
        return std::nullopt;
    const QString rotate = element.attribute(u"rotate").value_or(QStringLiteral("0"));
    // The path's angle is in radians, while SVG's rotate takes degrees.
    const double direction = place->angle * 180 / std::numbers::pi;
    double angle = 0;
    if (rotate == u"auto")
        angle = direction;
    else if (rotate == u"auto-reverse")
        angle = direction + 180;
    else
        angle = animationStrictNumber(rotate).value_or(0);
    // The translation is written first, so the turn is about the element's own origin and the
    // turned element is then moved to the point.
    return QStringLiteral("translate(%1 %2) rotate(%3)")
        .arg(formatShort(place->point.x()), formatShort(place->point.y()), formatShort(angle));
}

QString Animation::value(double fraction, const std::vector<QString>& list) const
{
    const size_t n = list.size();
    // Returning here keeps the code below from dividing by n - 1 = 0 and from reading a second
    // value. The list must not be empty.
    if (n == 1)
        return list[0];
    if (attribute == u"href" || calcMode == u"discrete" || kind == Kind::set) {
        // Each value gets an equal share of the time: with 4 values, 0.6 gives floor(2.4) = 2. A
        // fraction of 1 would give 4, hence the limit of n - 1.
        size_t index = std::min(n - 1, size_t(std::max(0.0, std::floor(fraction * double(n)))));
        if (keyTimes && keyTimes->size() == n) {
            index = 0;
            // Searched from the end, so the last key time already reached wins. Before the first
            // key time, the first value shows.
            for (size_t j = n; j-- > 0;)
                if ((*keyTimes)[j] <= fraction) {
                    index = j;
                    break;
                }
        }
        return list[index];
    }
    std::vector<double> times(n);
    // Paced mode ignores key times and spaces the values by how far apart they are: distances of
    // 10 and 30 give times 0, 0.25 and 1. If all distances are zero, the spacing is even.
    if (calcMode == u"paced") {
        double total = 0;
        for (size_t j = 0; j + 1 < n; ++j) {
            total += distance(list[j], list[j + 1], attribute);
            times[j + 1] = total;
        }
        for (size_t j = 0; j < n; ++j)
            times[j] = total > 0 ? times[j] / total : double(j) / double(n - 1);
    } else if (keyTimes && keyTimes->size() == n) {
        times = *keyTimes;
    } else {
        for (size_t j = 0; j < n; ++j)
            times[j] = double(j) / double(n - 1);
    }
    auto [j, s] = segmentAt(times, fraction);
    if (calcMode == u"spline" && keySplines && keySplines->size() > j)
        s = splineEased((*keySplines)[j], s);
    if (std::optional<QString> between = interpolate(list[j], list[j + 1], attribute, s))
        return *between;
    // Values that cannot be blended switch halfway through the segment.
    return s < 0.5 ? list[j] : list[j + 1];
}

std::vector<Animation::Timing> parseTimingList(QStringView text, bool* cut)
{
    std::vector<Animation::Timing> list;
    // Entries that cannot be read are dropped, and the rest of the list still counts.
    for (QStringView piece : semicolonPieces(text, false, Animation::maxTimingEntries, cut))
        if (std::optional<Animation::Timing> timing = parseTiming(piece))
            list.push_back(std::move(*timing));
    return list;
}

std::optional<Animation::Timing> parseTiming(QStringView text)
{
    QStringView value = spacesAndTabsTrimmed(text);
    if (value.isEmpty())
        return std::nullopt;
    const QChar first = value.front();
    // A digit, sign or point at the front means an offset from the document's start: "-2s" is read
    // as 2 and then negated to -2. The rest must name an element's begin or end, so "indefinite"
    // gives none.
    if (hasNumericType(scalarAt(value, 0)) || first == u'+' || first == u'-' || first == u'.') {
        const double sign = first == u'-' ? -1 : 1;
        if (first == u'+' || first == u'-')
            value = value.sliced(1);
        const std::optional<double> seconds = parseClockValue(value);
        if (!seconds)
            return std::nullopt;
        return Animation::Timing{Animation::Timing::Base::document, {}, sign * *seconds};
    }
    Animation::Timing timing;
    // "a.begin+1s" gives the id "a" and the offset 1. The text is searched for ".end" only when it
    // has no ".begin".
    qsizetype marker = value.indexOf(u".begin");
    qsizetype markerLength = 6;
    timing.base = Animation::Timing::Base::begin;
    if (marker < 0) {
        marker = value.indexOf(u".end");
        markerLength = 4;
        timing.base = Animation::Timing::Base::end;
    }
    if (marker < 0)
        return std::nullopt;
    timing.id = value.first(marker).toString();
    QStringView rest = spacesAndTabsTrimmed(value.sliced(marker + markerLength));
    double sign = 1;
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        sign = rest.front() == u'-' ? -1 : 1;
        rest = rest.sliced(1);
    }
    rest = spacesAndTabsTrimmed(rest);
    // An unreadable offset here counts as 0 and the entry stays, unlike an unreadable document
    // offset, which drops it.
    timing.offset = rest.isEmpty() ? 0 : sign * parseClockValue(rest).value_or(0);
    return timing;
}

std::optional<double> parseClockValue(QStringView text)
{
    const QStringView value = spacesAndTabsTrimmed(text);
    std::optional<double> seconds;
    // "1:30" is 60 + 30 = 90 seconds, and "1:00:30" is 3630. A single part or a fourth one gives
    // none.
    if (value.contains(u':')) {
        std::vector<double> parts;
        for (QStringView piece : value.tokenize(u':', Qt::SkipEmptyParts)) {
            const std::optional<double> number = animationStrictNumber(piece);
            if (!number || parts.size() >= 3)
                return std::nullopt;
            parts.push_back(*number);
        }
        if (parts.size() == 3)
            seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
        else if (parts.size() == 2)
            seconds = parts[0] * 60 + parts[1];
    } else {
        // The order matters: "ms" comes before "s", since "250ms" ends in both and must give 0.25.
        // A number without a unit is in seconds.
        static constexpr std::pair<const char16_t*, double> units[] = {{u"ms", 0.001}, {u"min", 60}, {u"h", 3600}, {u"s", 1}};
        double factor = 1;
        QStringView number = value;
        for (const auto& [unit, unitFactor] : units)
            if (value.endsWith(QStringView(unit))) {
                number = value.chopped(QStringView(unit).size());
                factor = unitFactor;
                break;
            }
        if (const std::optional<double> read = animationStrictNumber(number))
            seconds = *read * factor;
    }
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return seconds;
}

std::vector<QString> parseValueList(QStringView text, bool* cut)
{
    std::vector<QString> list;
    for (QStringView piece : semicolonPieces(text, false, Animation::maxListPieces, cut))
        if (const QStringView trimmed = trimmedWhiteSpace(piece); !trimmed.isEmpty())
            list.push_back(trimmed.toString());
    return list;
}

std::vector<double> parseKeyTimes(QStringView text, bool* cut)
{
    std::vector<double> list;
    // Empty pieces are kept, and one bad piece voids the whole list: times are matched to values
    // by position, so skipping a piece would shift those after it. Key points are read by the same
    // rule.
    for (QStringView piece : semicolonPieces(text, true, Animation::maxListPieces, cut)) {
        const std::optional<double> number = animationStrictNumber(spacesAndTabsTrimmed(piece));
        if (!number || !std::isfinite(*number))
            return {};
        list.push_back(*number);
    }
    return list;
}

std::optional<Path> motionPath(const std::vector<QString>& values)
{
    std::vector<QPointF> points;
    for (const QString& value : values)
        if (const std::vector<double> read = numbers(value); read.size() >= 2)
            points.emplace_back(read[0], read[1]);
    if (points.empty())
        return std::nullopt;
    Path path;
    path.moveTo(points[0]);
    // A single point gets a line to itself, so that the path holds a segment and not just a move.
    if (points.size() == 1)
        path.lineTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

}  // namespace verrin::svg
