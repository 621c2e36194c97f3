/*
 * Turns the animation declarations of an element into CSSAnimation records and samples them at a
 * given time. animations gathers the declarations into parallel lists, pairs each name with its
 * keyframes and has tracksOf regroup these by property. values then maps a time to an iteration
 * and a progress, finds the two keys around that progress in each track, eases between them with
 * applyEasing and interpolates. Where a track has no key at 0 or 1, the element's base value or a
 * neutral value stands in. The list and token splitters at the end serve the parsing and treat
 * text within parentheses as one piece.
 */
#include "svg/CSSAnimation.h"

#include "svg/AnimationValues.h"
#include "svg/Numbers.h"

#include "base/UnicodeText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace verrin::svg {

namespace {

// The iteration count of "infinite"; values checks for it wherever a last iteration would be
// needed.
constexpr double cssInfinity = std::numeric_limits<double>::infinity();

// A tab or any Unicode space separator, which includes the no-break space; line breaks are in
// neither group.
bool isCSSBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The result is a view into the caller's text and lives no longer than that text.
QStringView cssTrimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isCSSBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isCSSBlank(text.back()))
        text.chop(1);
    return text;
}

// A time in seconds: a number followed by "ms" or "s".
std::optional<double> cssTime(QStringView text)
{
    // "ms" has to be tested before "s", since it ends with "s" too: "200ms" gives 0.2.
    if (text.endsWith(u"ms")) {
        const std::optional<double> number = strictNumber(text.chopped(2));
        return number ? std::optional(*number / 1000) : std::nullopt;
    }
    if (text.endsWith(u"s"))
        return strictNumber(text.chopped(1));
    // A number without a unit is no time, which lets the shorthand read it as the iteration count.
    return std::nullopt;
}

// The comparison is case-sensitive, so callers pass lowercased text.
bool isOneOf(const QString& text, std::initializer_list<const char16_t*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char16_t* word) { return text == QStringView(word); });
}

// The seven lists the declarations fill, one entry per animation.
struct CSSAnimationLists {
    // The names decide how many animations there are; the other lists are repeated or cut to fit
    // by cssEntry.
    std::vector<QString> names;
    std::vector<double> durations;
    std::vector<double> delays;
    std::vector<double> iterations;
    std::vector<QString> directions;
    std::vector<QString> fillModes;
    std::vector<QString> easings;

    void readShorthand(QStringView value);
};

// Clears all seven lists first, so a shorthand overrides the longhands before it, while later
// longhands replace single lists again. The item "2s ease-in 500ms fade infinite" gives the name
// fade, duration 2, delay 0.5, an endless count and the easing ease-in.
void CSSAnimationLists::readShorthand(QStringView value)
{
    *this = {};
    for (const QString& item : splitCommaList(value)) {
        QString name = QStringLiteral("none");
        std::vector<double> times;
        double count = 1;
        QString direction = QStringLiteral("normal");
        QString fillMode = QStringLiteral("none");
        QString easing = QStringLiteral("ease");
        for (const QString& token : splitTokens(item)) {
            // Keywords match in any case, but a name keeps its spelling because it is looked up
            // exactly among the keyframes.
            const QString lower = token.toLower();
            if (const std::optional<double> time = cssTime(lower)) {
                times.push_back(*time);
            } else if (lower == u"infinite") {
                count = cssInfinity;
            } else if (const std::optional<double> number = strictNumber(lower)) {
                count = *number;
            } else if (isOneOf(lower, {u"normal", u"reverse", u"alternate", u"alternate-reverse"})) {
                direction = lower;
            } else if (isOneOf(lower, {u"none", u"forwards", u"backwards", u"both"}) && !(lower == u"none" && name == u"none")) {
                // "none" gets here only once a name has been read; before that it falls through to
                // the name branch.
                fillMode = lower;
            } else if (isOneOf(lower, {u"linear", u"ease", u"ease-in", u"ease-out", u"ease-in-out", u"step-start", u"step-end"})
                       || lower.startsWith(u"cubic-bezier(") || lower.startsWith(u"steps(")) {
                easing = lower;
            } else if (!isOneOf(lower, {u"running", u"paused", u"initial", u"inherit"})) {
                // A token that fits nothing else is the name, and the last such token wins. The
                // play states and the CSS-wide words listed above are dropped so that they aren't
                // taken for one.
                name = token;
            }
        }
        // Each list gets exactly one entry per item, which keeps index j on the same animation in
        // all of them.
        names.push_back(name);
        // The first time is the duration and the second the delay, wherever they stand in the
        // item; further times are ignored.
        durations.push_back(times.empty() ? 0 : times[0]);
        delays.push_back(times.size() < 2 ? 0 : times[1]);
        iterations.push_back(count);
        directions.push_back(direction);
        fillModes.push_back(fillMode);
        easings.push_back(easing);
    }
}

// An unreadable time becomes 0 instead of being dropped, so the entries after it keep their
// positions.
std::vector<double> cssTimes(QStringView value)
{
    std::vector<double> times;
    for (const QString& item : splitCommaList(value))
        times.push_back(cssTime(item.toLower()).value_or(0));
    return times;
}

// A short list repeats: with durations of 1 and 2 seconds, the third animation (j = 2) gets 1
// again. The test for an empty list also keeps the modulo from dividing by 0.
template <typename T>
T cssEntry(const std::vector<T>& list, size_t j, T fallback)
{
    return list.empty() ? fallback : list[j % list.size()];
}

// The cubic Bézier timing curve at x, by 30 bisections of its parameter.
double bezierEased(double x1, double y1, double x2, double y2, double x)
{
    // One coordinate of a Bézier curve whose end points are 0 and 1, which is why only the two
    // inner control values appear.
    const auto curve = [](double s, double c1, double c2) {
        return 3 * c1 * s * (1 - s) * (1 - s) + 3 * c2 * s * s * (1 - s) + s * s * s;
    };
    // Bisection relies on the x coordinate rising with s, which holds while x1 and x2 lie within 0
    // to 1. After 30 halvings the interval is about one billionth wide. The y result may leave 0
    // to 1, which lets a curve overshoot.
    double lo = 0;
    double hi = 1;
    double s = 0;
    for (int step = 0; step < 30; ++step) {
        s = (lo + hi) / 2;
        if (curve(s, x1, x2) < x)
            lo = s;
        else
            hi = s;
    }
    return curve(s, y1, y2);
}

}  // namespace

// Declarations are applied in the order given, so a later one replaces the list an earlier one
// filled.
std::vector<CSSAnimation> CSSAnimation::animations(const Declarations& declarations, int target,
                                                   const std::map<QString, std::vector<StyleSheet::Keyframe>>& keyframes)
{
    CSSAnimationLists lists;
    for (const Declaration& declaration : declarations) {
        const QString& name = declaration.name;
        const QString& value = declaration.value;
        if (name == u"animation") {
            lists.readShorthand(value);
        } else if (name == u"animation-name") {
            lists.names = splitCommaList(value);
        } else if (name == u"animation-duration") {
            lists.durations = cssTimes(value);
        } else if (name == u"animation-delay") {
            lists.delays = cssTimes(value);
        } else if (name == u"animation-iteration-count") {
            lists.iterations.clear();
            for (const QString& item : splitCommaList(value))
                lists.iterations.push_back(item == u"infinite" ? cssInfinity : strictNumber(item).value_or(1));
        } else if (name == u"animation-direction") {
            lists.directions = splitCommaList(value);
        } else if (name == u"animation-fill-mode") {
            lists.fillModes = splitCommaList(value);
        } else if (name == u"animation-timing-function") {
            lists.easings = splitCommaList(value);
        }
    }
    std::vector<CSSAnimation> made;
    // j counts names, also those without keyframes, so a skipped name still uses up its entry in
    // the other lists and its place under the limit.
    for (size_t j = 0; j < lists.names.size() && j < size_t(maxPerElement); ++j) {
        const auto frames = keyframes.find(lists.names[j]);
        if (frames == keyframes.end() || frames->second.empty())
            continue;
        CSSAnimation animation;
        animation.target = target;
        animation.frames = frames->second;
        // Held by shared pointer, so copies of the animation share one index.
        animation.tracks = std::make_shared<const std::vector<Track>>(tracksOf(animation.frames));
        const double duration = cssEntry(lists.durations, j, 0.0);
        // Zero, negative and NaN durations all become 0; the lower bound for the others keeps the
        // divisions by duration in values within reason.
        animation.duration = duration > 0 ? std::max(duration, 0.001) : 0;
        animation.delay = cssEntry(lists.delays, j, 0.0);
        const double count = cssEntry(lists.iterations, j, 1.0);
        // A negative or NaN count fails the comparison and becomes 1.
        animation.iterations = count >= 0 ? count : 1;
        animation.direction = cssEntry(lists.directions, j, QStringLiteral("normal"));
        animation.fillMode = cssEntry(lists.fillModes, j, QStringLiteral("none"));
        animation.easing = cssEntry(lists.easings, j, QStringLiteral("ease"));
        made.push_back(std::move(animation));
    }
    return made;
}

// Works in three steps: the time gives an iteration and its progress, the direction may mirror
// that progress, and each track is then sampled there.
std::optional<Attributes> CSSAnimation::values(double t, const BaseValue& base, Budget& budget) const
{
    const double local = t - delay;
    double iteration = 0;
    double progress = 0;
    const bool fillsBackwards = fillMode == u"backwards" || fillMode == u"both";
    const bool fillsForwards = fillMode == u"forwards" || fillMode == u"both";
    // Before the start, a backwards fill leaves iteration and progress at 0, so the direction of
    // the first iteration decides which end is shown.
    if (local < 0) {
        if (!fillsBackwards)
            return std::nullopt;
    } else if (duration > 0 && local < duration * iterations) {
        // With a duration of 2 and a delay of 1, t = 6 gives a local time of 5, hence iteration 2
        // at progress 0.5.
        iteration = std::floor(local / duration);
        progress = local / duration - iteration;
    } else if (local >= 0) {
        if ((duration > 0 && !fillsForwards) || !std::isfinite(iterations))
            return std::nullopt;
        // A count of 2.5 ends in iteration 2 at progress 0.5. A whole count of 3 also ends in
        // iteration 2 but at progress 1, not at the start of an iteration 3 that never runs.
        const double whole = std::floor(iterations);
        if (iterations > whole) {
            iteration = whole;
            progress = iterations - whole;
        } else {
            iteration = std::max(iterations - 1, 0.0);
            progress = 1;
        }
    } else {
        return std::nullopt;  // a local time that is not a number
    }
    // Infinite delays or times would otherwise reach the keyframe search and the interpolation.
    if (!std::isfinite(delay) || !std::isfinite(iteration) || !std::isfinite(progress))
        return std::nullopt;
    double p = std::clamp(progress, 0.0, 1.0);
    // Iterations count from 0, so "alternate" mirrors the second, fourth and so on, and
    // "alternate-reverse" the others.
    const bool odd = std::fmod(iteration, 2) == 1;
    if (direction == u"reverse" || (direction == u"alternate" && odd) || (direction == u"alternate-reverse" && !odd))
        p = 1 - p;

    std::vector<Attributes::Entry> sampled;
    sampled.reserve(tracks->size());
    for (const Track& track : *tracks) {
        const QString& property = track.property;
        const std::vector<Key>& keys = track.keys;
        // Keys at 0 and 1 that the keyframes leave out hold the base value.
        const size_t opens = keys.front().offset > 0 ? 1 : 0;
        // Indices below run over the keys plus the implied ends: keys at 0.25 and 0.5 give a count
        // of 4, with offsets 0, 0.25, 0.5 and 1. Every track has at least one key, so front and
        // back are valid and the count is at least 2.
        const size_t count = keys.size() + opens + (keys.back().offset < 1 ? 1 : 0);
        const auto offsetAt = [&](size_t i) {
            return i < opens ? 0.0 : i - opens == keys.size() ? 1.0 : keys[i - opens].offset;
        };
        const auto keyAt = [&](size_t i) {
            if (i >= opens && i - opens < keys.size())
                return keys[i - opens];
            const Key& near = i < opens ? keys.front() : keys.back();
            // An implied end takes the element's own value if base knows one, else a neutral value
            // shaped like the nearest key, whose easing it borrows.
            return Key{offsetAt(i), base(target, property).value_or(neutralValue(property, near.value)), near.easing};
        };
        // Finds the last key at or before p. Stopping short of the final key makes p = 1 fall into
        // the last segment, and of keys with equal offsets the later one wins.
        size_t a = 0;
        for (size_t i = 0; i + 1 < count; ++i)
            if (offsetAt(i) <= p)
                a = i;
        const Key from = keyAt(a);
        const Key to = keyAt(std::min(a + 1, count - 1));
        // Two values of 64 characters each cost 2 + 128 / 64 = 4 units.
        if (!budget.charge(propertyCost + (from.value.size() + to.value.size()) / bytesPerUnit))
            break;
        const double span = to.offset - from.offset;
        // Keys that share an offset leave no span to divide by; the later one then applies in
        // full.
        double f = 1;
        if (span > 0) {
            f = (p - from.offset) / span;
            f = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
        }
        // Easing runs within each segment, not over the whole iteration, and a key's own function
        // takes precedence over the animation's.
        const double e = applyEasing(from.easing ? QStringView(*from.easing) : QStringView(easing), f);
        std::optional<QString> value = interpolate(from.value, to.value, property, e);
        // The second attempt gives "none" a neutral transform, so that it can be interpolated with
        // a list of functions.
        if (!value && property == u"transform")
            value = interpolateTransform(from.value, to.value, e);
        // Values that can't be interpolated switch over halfway, measured on the eased progress.
        sampled.emplace_back(property, value.value_or(e < 0.5 ? from.value : to.value));
    }
    return Attributes(std::move(sampled));
}

// Regroups the keyframes by property in a single pass, with byProperty mapping a name to its index
// in tracks. Indices are used because tracks grows, and may move its elements, during the pass.
std::vector<CSSAnimation::Track> CSSAnimation::tracksOf(const std::vector<StyleSheet::Keyframe>& frames)
{
    std::vector<Track> tracks;
    std::vector<size_t> lastKeyed;  // per track, the keyframe of its last key
    QHash<QString, size_t> byProperty;
    for (size_t n = 0; n < frames.size(); ++n) {
        const StyleSheet::Keyframe& frame = frames[n];
        if (!frame.declarations)
            continue;
        // Found in a pass of its own because it applies to the whole keyframe, including
        // properties declared before it; the last one wins.
        std::optional<QString> easing;
        for (const Declaration& declaration : *frame.declarations)
            if (declaration.name == u"animation-timing-function")
                easing = declaration.value;
        for (const Declaration& declaration : *frame.declarations) {
            if (declaration.name == u"animation-timing-function")
                continue;
            auto found = byProperty.constFind(declaration.name);
            if (found == byProperty.constEnd()) {
                found = byProperty.insert(declaration.name, tracks.size());
                tracks.push_back({declaration.name, {}});
                // No keyframe has the index frames.size(), so the first key of a new track is
                // always appended.
                lastKeyed.push_back(frames.size());
            }
            // A keyframe's last declaration of a property is its value.
            std::vector<Key>& keys = tracks[*found].keys;
            if (lastKeyed[*found] == n) {
                keys.back().value = declaration.value;
            } else {
                keys.push_back({frame.offset, declaration.value, easing});
                lastKeyed[*found] = n;
            }
        }
    }
    return tracks;
}

// Names and functions match in any case; a timing function that isn't recognized or lacks its
// arguments acts as linear.
double applyEasing(QStringView timing, double progress)
{
    const QString text = timing.toString().toLower();
    const double x = progress;
    static const std::pair<const char16_t*, std::array<double, 4>> named[] = {
        {u"ease", {0.25, 0.1, 0.25, 1}},
        {u"ease-in", {0.42, 0, 1, 1}},
        {u"ease-out", {0, 0, 0.58, 1}},
        {u"ease-in-out", {0.42, 0, 0.58, 1}},
    };
    if (text == u"linear")
        return x;
    for (const auto& [name, c] : named)
        if (text == QStringView(name))
            return bezierEased(c[0], c[1], c[2], c[3], x);
    if (text == u"step-start")
        return x > 0 ? 1 : 0;
    if (text == u"step-end")
        return x < 1 ? 0 : 1;
    const qsizetype open = text.indexOf(u'(');
    const std::vector<double> arguments = open < 0 ? std::vector<double>{} : numbers(QStringView(text).sliced(open + 1));
    if (text.startsWith(u"cubic-bezier(") && arguments.size() == 4)
        return bezierEased(arguments[0], arguments[1], arguments[2], arguments[3], x);
    if (text.startsWith(u"steps(") && !arguments.empty()) {
        const double n = arguments[0];
        // Written as a negation so that NaN is caught as well.
        if (!(n >= 1))
            return x;
        const double steps = std::min(n, CSSAnimation::maxSteps);
        // At progress 0.3, steps(4) gives floor(1.2) / 4 = 0.25, and with "start" one step more,
        // 0.5. The minimum below matters at progress 1, where "start" would otherwise give 5 / 4.
        const double jump = text.contains(u"start") ? 1 : 0;
        return std::min((std::floor(x * steps) + jump) / steps, 1.0);
    }
    return x;
}

// For other properties the nearest value itself is returned, so nothing changes between the
// implied end and that key.
QString neutralValue(QStringView property, QStringView like)
{
    if (property == u"transform")
        return neutralTransform(like);
    if (property == u"opacity" || property == u"fill-opacity" || property == u"stroke-opacity")
        return QStringLiteral("1");
    return like.toString();
}

// Keeps the sequence of functions in `like` and neutralizes their arguments, so that both sides of
// an interpolation have the same form. Text without functions, such as "none", gives an empty
// string.
QString neutralTransform(QStringView like)
{
    static const QRegularExpression function(QStringLiteral("[A-Za-z]+\\([^)]*\\)"));
    QStringList pieces;
    for (const QRegularExpressionMatch& match : function.globalMatch(like)) {
        const QStringView whole = match.capturedView();
        // The pattern demands an opening parenthesis, so indexOf always finds one.
        const QString name = whole.first(whole.indexOf(u'(')).toString().toLower();
        // An identity matrix mixes ones and zeros, so no single replacement number would do.
        if (name == u"matrix")
            pieces.append(QStringLiteral("matrix(1, 0, 0, 1, 0, 0)"));
        else
            pieces.append(replacingNumbers(whole, name.startsWith(u"scale") ? 1 : 0));
    }
    return pieces.join(u' ');
}

// "none" on one side is replaced by the neutral form of the other: from "none" to "scale(2)"
// starts at a scale of 1.
std::optional<QString> interpolateTransform(QStringView from, QStringView to, double fraction)
{
    const QString start = from == u"none" ? neutralTransform(to) : from.toString();
    const QString end = to == u"none" ? neutralTransform(from) : to.toString();
    return interpolate(start, end, u"transform", fraction);
}

// The depth count keeps function arguments together: "cubic-bezier(0.1, 0, 1, 1), ease" gives two
// items, not five.
std::vector<QString> splitCommaList(QStringView text)
{
    std::vector<QString> items;
    int depth = 0;
    qsizetype start = 0;
    const auto finish = [&](qsizetype end) {
        const QStringView item = cssTrimmedBlanks(text.sliced(start, end - start));
        if (!item.isEmpty())
            items.push_back(item.toString());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            finish(i);
            start = i + 1;
        }
    }
    // The last item has no comma after it to end it.
    finish(text.size());
    return items;
}

// "steps(4, end) 2s" gives two tokens, since the space inside the parentheses is kept as part of
// the first.
std::vector<QString> splitTokens(QStringView text)
{
    std::vector<QString> tokens;
    int depth = 0;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (depth == 0 && isWhiteSpace(c.unicode())) {
            // The exchange hands over the token and empties current in one go; the test before it
            // keeps runs of white space from adding empty tokens.
            if (!current.isEmpty())
                tokens.push_back(std::exchange(current, {}));
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        tokens.push_back(current);
    return tokens;
}

}  // namespace verrin::svg
