/*
 * Reads a gradient element into a Gradient and paints it over the clip of a canvas. resolve merges
 * attributes along the href chain and takes the stops from the first element in it that has some.
 * draw moves the canvas into the gradient's coordinates, reads the geometry through length and,
 * for the spreads that repeat, works out which cycles reach the clip. stopsOver then writes those
 * cycles out as one run of stops for a single Qt gradient. Both draw and stopsOver read the last
 * stop, so they rely on the stop list not being empty, which resolve ensures.
 */
#include "svg/Gradient.h"

#include "svg/Canvas.h"
#include "svg/Length.h"
#include "svg/Numbers.h"
#include "svg/Renderer.h"
#include "svg/SVGImage.h"
#include "svg/Transform.h"
#include "svg/Words.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Gradients treat stops at one offset as a sharp edge; Qt keeps only the
// last of stops at equal positions, so equal ones are moved apart by this.
constexpr double stopSeparation = 1e-9;
// Pieces per interval between stops when interpolating in linear RGB, and
// in all, since Qt interpolates in sRGB between the stops it is given.
constexpr int linearPieces = 16;
constexpr int maxLinearStops = 4096;

// The sRGB decoding curve, mirrored for negative input by working on the magnitude and putting the
// sign back. 0.5 becomes about 0.214.
double toLinear(double v)
{
    const double a = std::abs(v);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(l, v);
}

// The inverse of toLinear, with the same treatment of signs: 0.214 goes back to about 0.5.
double toSRGB(double v)
{
    const double a = std::abs(v);
    const double s = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
    return std::copysign(s, v);
}

// The whole text has to be a number; trailing characters give none instead of the leading part.
std::optional<double> wholeDecimal(QStringView text)
{
    return readDecimal(text);
}

// An offset: a number or a percentage, clamped to 0 to 1; unreadable is 0.
double readOffset(const std::optional<QString>& text)
{
    QStringView value = trimmedSpace(text ? QStringView(*text) : QStringView(u"0"));
    double number = 0;
    if (value.endsWith(u'%'))
        number = wholeDecimal(value.chopped(1)).value_or(0) / 100;
    else
        number = wholeDecimal(value).value_or(0);
    // readDecimal gives an infinity for a number too large for a double, so "1e999" ends at 1 and
    // "-1e999" at 0.
    if (!std::isfinite(number))
        number = number > 0 ? 1 : 0;
    return std::clamp(number, 0.0, 1.0);
}

// The brush of `gradient` with `stops`. SVG mixes the colours of two stops
// apart from their opacity, so a stop at opacity 0 keeps its colour; Qt's
// default mixes them premultiplied, where such a stop turns black.
QBrush brushOf(QGradient& gradient, const QGradientStops& stops)
{
    // This changes the caller's gradient, which is why it comes by plain reference; the brush
    // keeps its own copy.
    gradient.setStops(stops);
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    return QBrush(gradient);
}

}  // namespace

std::optional<Gradient> Gradient::resolve(const Element& element, const SVGImage& image, Budget& budget)
{
    if (element.name() != u"linearGradient" && element.name() != u"radialGradient")
        return std::nullopt;
    Gradient gradient;
    // The starting element alone decides between linear and radial, so a radial gradient may link
    // to a linear one for its stops.
    gradient.radial = element.name() == u"radialGradient";
    std::optional<Element> stopSource;
    QSet<QString> visited;
    Element current = element;
    for (;;) {
        // The chain is walked from the nearest element outwards and a name already present is
        // kept, so the nearest value wins. A blank attribute counts as absent and lets a linked
        // element supply it.
        for (const auto& [name, value] : current.attributes())
            if (!gradient.attributes.contains(name) && !trimmedSpace(value).isEmpty())
                gradient.attributes.insert(name, value);
        // Stop lists are not mixed: the first element with at least one stop supplies them, and
        // later elements add attributes alone.
        if (!stopSource)
            for (const Element& child : current.children())
                if (child.name() == u"stop") {
                    stopSource = current;
                    break;
                }
        // The link is read from the current element and not from the merged attributes, which
        // would keep returning the first href. The visited set ends loops such as a to b to a, and
        // its size limits the walk to maxChain linked elements after the start.
        const std::optional<QString> id = localReference(current.attribute(u"href"));
        if (!id || visited.contains(*id) || visited.size() >= maxChain)
            break;
        visited.insert(*id);
        const auto next = image.elements().constFind(*id);
        if (next == image.elements().constEnd())
            break;
        current = *next;
    }
    // A missing or unknown value counts as objectBoundingBox.
    gradient.objectBoundingBox = gradient.attributes.value(QStringLiteral("gradientUnits")) != u"userSpaceOnUse";
    if (const auto text = gradient.attributes.constFind(QStringLiteral("gradientTransform"));
        text != gradient.attributes.constEnd())
        gradient.transform = parseTransform(*text).value_or(QTransform());
    if (!stopSource)
        return std::nullopt;
    // Stops inherit from the element that holds them, which may be a linked one and not `element`.
    // Its style and ancestors are looked up by id; without an id the stops start from a default
    // Style, with that element as sole ancestor.
    const std::optional<QString> sourceID = stopSource->attribute(u"id");
    const Style parent = sourceID ? image.style(*sourceID, budget) : Style();
    std::vector<Element> ancestors = sourceID ? image.ancestors(*sourceID) : std::vector<Element>();
    ancestors.push_back(*stopSource);
    double previous = 0;
    for (const Element& child : stopSource->children()) {
        if (child.name() != u"stop")
            continue;
        if (int(gradient.stops.size()) >= maxStops)
            break;
        // Running out of budget discards the gradient instead of returning the stops read so far.
        if (!budget.charge(1))
            return std::nullopt;
        const Style style = Style::cascade(child, parent, image.sheet(), ancestors, budget);
        // Offsets may not go back: 0.6 followed by 0.3 becomes 0.6 and 0.6, a sharp edge.
        // stopsOver relies on this order.
        const double offset = std::max(readOffset(child.attribute(u"offset")), previous);
        previous = offset;
        RGBA color = style.stopColor;
        color.a *= style.stopOpacity;
        gradient.stops.push_back({offset, color});
    }
    if (gradient.stops.empty())
        return std::nullopt;
    return gradient;
}

Gradient::Spread Gradient::spread() const
{
    const QString method = attributes.value(QStringLiteral("spreadMethod"));
    if (method == u"reflect")
        return Spread::reflect;
    if (method == u"repeat")
        return Spread::repeating;
    return Spread::pad;
}

// In bounding box units a percentage is a fraction of 1, so "50%" gives 0.5; in user space with a
// reference of 200 it gives 100. The fallback stands in for an absent attribute, while one that is
// present but unreadable gives 0.
double Gradient::length(const QString& name, QStringView fallback, double reference) const
{
    const auto found = attributes.constFind(name);
    const QStringView text = found != attributes.constEnd() ? QStringView(*found) : fallback;
    const double scale = objectBoundingBox ? 1 : reference;
    const QStringView trimmed = trimmedSpace(text);
    if (trimmed.endsWith(u'%'))
        return readDecimal(trimmed.chopped(1)).value_or(0) / 100 * scale;
    const std::optional<Length> parsed = Length::parse(text);
    return parsed ? parsed->value : 0;
}

QGradientStops Gradient::stopsOver(int from, int to, bool linearRGB) const
{
    struct Placed {
        double position;
        RGBA color;
    };
    std::vector<Placed> placed;
    const int cycles = to - from;
    if (cycles <= 0)
        return {};
    const bool reflect = spread() == Spread::reflect;
    for (int k = from; k < to; ++k) {
        // Comparing with 0 and not 1 matters for negative cycles: -1 % 2 is -1 in C++, and cycle
        // -1 has to be mirrored too.
        const bool reversed = reflect && k % 2 != 0;
        for (size_t i = 0; i < stops.size(); ++i) {
            // A mirrored cycle runs through the stops from last to first, so that the positions 1
            // - offset still rise.
            const Stop& stop = reversed ? stops[stops.size() - 1 - i] : stops[i];
            const double offset = reversed ? 1 - stop.offset : stop.offset;
            placed.push_back({(offset + (k - from)) / cycles, stop.color});
        }
    }
    if (linearRGB && placed.size() > 1) {
        // Shares the limit among the intervals: 100 stops get the full 16 pieces, 600 get 4096 /
        // 600 = 6. One piece adds nothing between two stops.
        const int pieces = std::clamp(maxLinearStops / int(placed.size()), 1, linearPieces);
        std::vector<Placed> fine;
        for (size_t i = 0; i + 1 < placed.size(); ++i) {
            const Placed& a = placed[i];
            const Placed& b = placed[i + 1];
            fine.push_back(a);
            // Two stops at one position form a sharp edge, so there is nothing to mix between
            // them.
            if (b.position <= a.position)
                continue;
            for (int p = 1; p < pieces; ++p) {
                const double t = double(p) / pieces;
                const auto mix = [&](double x, double y) { return toSRGB(toLinear(x) + (toLinear(y) - toLinear(x)) * t); };
                // Opacity is not a colour component and is mixed directly, without the transfer
                // curve.
                fine.push_back({a.position + (b.position - a.position) * t,
                                {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                                 a.color.a + (b.color.a - a.color.a) * t}});
            }
        }
        fine.push_back(placed.back());
        placed = std::move(fine);
    }
    // Strictly increasing positions within 0 to 1.
    for (size_t i = 1; i < placed.size(); ++i)
        placed[i].position = std::max(placed[i].position, placed[i - 1].position + stopSeparation);
    // Moving equal stops apart can push the last one past 1. It is put back at 1 and the ones
    // before it are lowered as needed: 1 and 1 become 1 - 1e-9 and 1.
    if (placed.back().position > 1) {
        placed.back().position = 1;
        // The test decrements before the body runs, so the loop starts at the second to last stop,
        // ends at 0 and does nothing for a single stop.
        for (size_t i = placed.size() - 1; i-- > 0;)
            placed[i].position = std::min(placed[i].position, placed[i + 1].position - stopSeparation);
    }
    QGradientStops result;
    result.reserve(qsizetype(placed.size()));
    for (const Placed& stop : placed)
        result.push_back({std::clamp(stop.position, 0.0, 1.0), stop.color.color(1)});
    return result;
}

void Gradient::draw(Canvas& canvas, const QRectF& boundingBox, QSizeF viewport) const
{
    const bool linearRGB = attributes.value(QStringLiteral("color-interpolation")) == u"linearRGB";
    if (objectBoundingBox) {
        // The negated comparisons also catch NaN. A box without width or height paints nothing.
        if (!(boundingBox.width() > 0) || !(boundingBox.height() > 0))
            return;
        canvas.concat(QTransform(boundingBox.width(), 0, 0, boundingBox.height(), boundingBox.x(), boundingBox.y()));
    }
    // Applied after the box mapping, so in bounding box units gradientTransform works in the unit
    // square and not in user space.
    canvas.concat(transform);
    // Taken after both transforms, because the corners are compared with gradient coordinates
    // further down.
    const QRectF area = canvas.clipBounds();
    if (area.isEmpty())
        return;
    const auto fillLast = [&] { canvas.fillClip(QBrush(stops.back().color.color(1))); };
    const double w = viewport.width();
    const double h = viewport.height();
    // The reference for radius percentages, a diagonal scaled so that a square viewport gives its
    // side: 300 by 400 gives about 353.6.
    const double d = std::sqrt((w * w + h * h) / 2);
    if (radial) {
        const double cx = length(QStringLiteral("cx"), u"50%", w);
        const double cy = length(QStringLiteral("cy"), u"50%", h);
        const double r = length(QStringLiteral("r"), u"50%", d);
        if (!(r > 0))
            return;
        const double fr = length(QStringLiteral("fr"), u"0", d);
        if (fr >= r) {
            fillLast();
            return;
        }
        // An absent focus follows the resolved centre and not its own default, so moving cx alone
        // keeps the gradient concentric.
        double fx = attributes.contains(QStringLiteral("fx")) ? length(QStringLiteral("fx"), u"50%", w) : cx;
        double fy = attributes.contains(QStringLiteral("fy")) ? length(QStringLiteral("fy"), u"50%", h) : cy;
        // With a shared centre the cycles are rings of equal width, so one larger circle can hold
        // them. With r = 10 and the farthest corner at 35, k is 4 and the radius 40.
        if (spread() != Spread::pad && fx == cx && fy == cy) {
            double farthest = 0;
            for (const QPointF corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
                farthest = std::max(farthest, std::hypot(corner.x() - cx, corner.y() - cy));
            const double cycles = std::ceil(farthest / r);
            const int k = std::isfinite(cycles) ? int(std::clamp(cycles, 1.0, double(maxCycles))) : maxCycles;
            QRadialGradient gradient(QPointF(cx, cy), r * k, QPointF(cx, cy), 0);
            canvas.fillClip(brushOf(gradient, stopsOver(0, k, linearRGB)));
            return;
        }
        // A focus near or beyond the circle is pulled along its line to the centre until it is
        // 0.99 r away: with r = 100, one at 150 moves to 99.
        const double reach = 0.99 * r;
        const double apart = std::hypot(fx - cx, fy - cy);
        if (apart > reach) {
            fx = cx + (fx - cx) * reach / apart;
            fy = cy + (fy - cy) * reach / apart;
        }
        QRadialGradient gradient(QPointF(cx, cy), r, QPointF(fx, fy), std::max(fr, 0.0));
        canvas.fillClip(brushOf(gradient, stopsOver(0, 1, linearRGB)));
        return;
    }
    const double x1 = length(QStringLiteral("x1"), u"0%", w);
    const double y1 = length(QStringLiteral("y1"), u"0%", h);
    const double x2 = length(QStringLiteral("x2"), u"100%", w);
    const double y2 = length(QStringLiteral("y2"), u"0%", h);
    if (x1 == x2 && y1 == y2) {
        fillLast();
        return;
    }
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    int from = 0;
    int to = 1;
    if (spread() != Spread::pad) {
        // The square can underflow to 0 for ends that differ, or overflow, and it is the divisor
        // below.
        const double squared = dx * dx + dy * dy;
        if (!(squared > 0) || !std::isfinite(squared))
            return;
        double least = INFINITY;
        double most = -INFINITY;
        for (const QPointF corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
            // The position along the gradient vector, 0 at its start and 1 at its end. It is
            // linear in x and y, so the corners hold the extremes. For a vector from x = 0 to 10
            // and an area from -15 to 25 the range is -1.5 to 2.5, giving the cycles -2 to 3 and a
            // line from -20 to 30.
            const double t = (dx * (corner.x() - x1) + dy * (corner.y() - y1)) / squared;
            least = std::min(least, t);
            most = std::max(most, t);
        }
        const auto clampCycle = [](double v) {
            // Half of maxCycles on either side keeps the total within maxCycles.
            return std::isfinite(v) ? int(std::clamp(v, -double(maxCycles / 2), double(maxCycles / 2))) : 0;
        };
        from = clampCycle(std::floor(least));
        // Keeps at least one cycle when both ends are clamped to the same value.
        to = std::max(from + 1, clampCycle(std::ceil(most)));
    }
    QLinearGradient gradient(QPointF(x1 + dx * from, y1 + dy * from), QPointF(x1 + dx * to, y1 + dy * to));
    canvas.fillClip(brushOf(gradient, stopsOver(from, to, linearRGB)));
}

}  // namespace verrin::svg
