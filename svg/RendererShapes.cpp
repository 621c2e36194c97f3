// Shapes and their paints: the outlines of the basic shapes and paths, the
// paint order, paint resolution with fallbacks and context paints, and
// stroke geometry (width, caps, joins, dashes, pathLength, non-scaling).

#include "svg/Renderer.h"

#include "svg/Length.h"
#include "svg/Numbers.h"
#include "svg/PathWalker.h"
#include "svg/TextMeasure.h"
#include "svg/Words.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// A path of moves alone, such as "M 10 10 M 20 20", has nothing to fill or stroke.
bool hasSegments(const Path& path)
{
    return std::any_of(path.elements().begin(), path.elements().end(),
                       [](const Path::Segment& segment) { return segment.op != Path::Op::move; });
}

}  // namespace

// Text that is not a number, or is negative or not finite, counts as no pathLength. Zero is let
// through: strokeStep then gets a dash scale that is not finite and draws a solid line.
std::optional<double> Renderer::pathLength(const Element& element)
{
    const std::optional<QString> text = element.attribute(u"pathLength");
    if (!text)
        return std::nullopt;
    const std::optional<double> value = readDecimal(trimmedSpace(*text));
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    return value;
}

namespace {

// The factor by which the transform scales areas; 0 means it flattens the plane to a line or a
// point.
double determinant(const QTransform& t)
{
    return t.m11() * t.m22() - t.m12() * t.m21();
}

// True when the transform can be inverted. NaN or infinite entries make the determinant not finite
// and fail the first test.
bool isUsable(const QTransform& t)
{
    const double d = determinant(t);
    return std::isfinite(d) && d != 0;
}

}  // namespace

// Estimates the work from the length of the text alone, so it can be charged before anything is
// parsed: 4000 bytes of path data cost 1010 units. Shapes without such text cost a flat 10.
qint64 Renderer::shapeCost(const Element& element)
{
    const QString& name = element.name();
    std::optional<QString> text;
    if (name == u"path")
        text = element.attribute(u"d");
    else if (name == u"polyline" || name == u"polygon")
        text = element.attribute(u"points");
    else
        return 10;
    return text ? utf8Length(*text) / 4 + 10 : 10;
}

// Percentages refer to the viewport's diagonal measure, since a stroke width has no direction of
// its own.
double Renderer::strokeWidth(const Style& style) const
{
    return style.strokeWidth.resolved(diagonal(), style.fontSize);
}

// One radius given alone stands for both, so rx = 5 without ry gives (5, 5). No value at all means
// that neither was usable, which a rect takes as square corners and an ellipse as nothing to draw.
std::optional<std::pair<double, double>> Renderer::radii(const Element& element, double fontSize) const
{
    const auto radius = [&](QStringView name, double reference) -> std::optional<double> {
        const std::optional<double> value = lengthAttribute(element, name, reference, fontSize);
        // The negated test drops NaN together with negative radii, and a dropped radius counts as
        // missing, so the other one takes its place.
        if (!value || !(*value >= 0))
            return std::nullopt;
        return value;
    };
    const std::optional<double> rx = radius(u"rx", viewport.width());
    const std::optional<double> ry = radius(u"ry", viewport.height());
    if (ry)
        return std::pair(rx.value_or(*ry), *ry);
    if (rx)
        return std::pair(*rx, *rx);
    return std::nullopt;
}

// Builds the outline in the element's own units. Horizontal percentages refer to the viewport's
// width, vertical ones to its height and a circle's radius to the diagonal. No value means the
// element draws nothing, either because its size is unusable or because it is not a shape.
std::optional<Path> Renderer::shapePath(const Element& element, double fontSize) const
{
    const QString& name = element.name();
    const double w = viewport.width();
    const double h = viewport.height();
    Path path;
    if (name == u"path") {
        path = PathData::parse(element.attribute(u"d").value_or(QString()));
        if (!hasSegments(path))
            return std::nullopt;
        return path;
    }
    if (name == u"rect") {
        const double width = lengthAttribute(element, u"width", w, fontSize).value_or(0);
        const std::optional<double> height = lengthAttribute(element, u"height", h, fontSize);
        if (!height || !(width > 0) || !(*height > 0))
            return std::nullopt;
        const double x = lengthAttribute(element, u"x", w, fontSize).value_or(0);
        const double y = lengthAttribute(element, u"y", h, fontSize).value_or(0);
        const QRectF rect(x, y, width, *height);
        const auto [rx, ry] = radii(element, fontSize).value_or(std::pair(0.0, 0.0));
        // Radii are cut to half a side so that opposite corners cannot overlap: rx = 80 on a rect
        // 100 wide becomes 50. If either radius is zero, both corners are square.
        const double cornerX = std::min(rx, width / 2);
        const double cornerY = cornerX > 0 ? std::min(ry, *height / 2) : 0;
        if (cornerX > 0 && cornerY > 0)
            path.addRoundedRect(rect, cornerX, cornerY);
        else
            path.addRect(rect);
        return path;
    }
    if (name == u"circle") {
        const std::optional<double> r = lengthAttribute(element, u"r", diagonal(), fontSize);
        if (!r || !(*r > 0))
            return std::nullopt;
        const double cx = lengthAttribute(element, u"cx", w, fontSize).value_or(0);
        const double cy = lengthAttribute(element, u"cy", h, fontSize).value_or(0);
        path.addEllipse(QRectF(cx - *r, cy - *r, 2 * *r, 2 * *r));
        return path;
    }
    if (name == u"ellipse") {
        const std::optional<std::pair<double, double>> r = radii(element, fontSize);
        if (!r || !(r->first > 0) || !(r->second > 0))
            return std::nullopt;
        const double cx = lengthAttribute(element, u"cx", w, fontSize).value_or(0);
        const double cy = lengthAttribute(element, u"cy", h, fontSize).value_or(0);
        path.addEllipse(QRectF(cx - r->first, cy - r->second, 2 * r->first, 2 * r->second));
        return path;
    }
    // Missing ends default to 0, and a line whose ends coincide is still returned rather than
    // dropped.
    if (name == u"line") {
        const auto at = [&](QStringView x, QStringView y) {
            return QPointF(lengthAttribute(element, x, w, fontSize).value_or(0),
                           lengthAttribute(element, y, h, fontSize).value_or(0));
        };
        path.moveTo(at(u"x1", u"y1"));
        path.lineTo(at(u"x2", u"y2"));
        return path;
    }
    if (name == u"polyline" || name == u"polygon") {
        const std::vector<double> values = numbers(element.attribute(u"points").value_or(QString()));
        // Two points are the least that make a line, and each takes two numbers.
        if (values.size() < 4)
            return std::nullopt;
        path.moveTo({values[0], values[1]});
        // Takes whole pairs only: with the five numbers 0 0 10 0 10, the last one has no partner
        // and is left out.
        for (size_t i = 2; i + 1 < values.size(); i += 2)
            path.lineTo({values[i], values[i + 1]});
        if (name == u"polygon")
            path.close();
        return path;
    }
    return std::nullopt;
}

// Turns a style's paint into a colour, gradient or pattern that is ready to draw; no value means
// that the step paints nothing. Box units are not checked here, because the shape's box is not
// known; callers pass the result through fitted() for that.
std::optional<Renderer::ResolvedPaint> Renderer::resolvePaint(const Paint& paint, const Style& style, int level) const
{
    ResolvedPaint resolved;
    switch (paint.kind()) {
    case Paint::Kind::color:
        resolved.color = paint.rgba();
        return resolved;
    case Paint::Kind::none:
        return std::nullopt;
    case Paint::Kind::currentColor:
        resolved.color = style.color;
        return resolved;
    case Paint::Kind::contextFill:
        // `level` allows one step into the context. If the context's own paint is again a context
        // paint, the second call returns nothing instead of recursing for ever.
        if (!contextPaints || level > 0)
            return std::nullopt;
        return resolvePaint(contextPaints->fill, style, level + 1);
    case Paint::Kind::contextStroke:
        if (!contextPaints || level > 0)
            return std::nullopt;
        return resolvePaint(contextPaints->stroke, style, level + 1);
    case Paint::Kind::server:
        break;
    }
    // Three cases stay apart: no fallback written leaves this empty, a colour is used as it is,
    // and a written none becomes a fully transparent colour.
    std::optional<RGBA> fallback;
    if (const std::optional<Paint>& written = paint.fallback()) {
        if (written->kind() == Paint::Kind::color)
            fallback = written->rgba();
        else if (written->kind() == Paint::Kind::currentColor)
            fallback = style.color;
        else if (written->kind() == Paint::Kind::none)
            fallback = RGBA{0, 0, 0, 0};
    }
    // Kept in the result because fitted() may need it later, when the server exists but the box is
    // flat.
    resolved.fallback = fallback;
    const auto found = image->elements().constFind(paint.serverID());
    if (found != image->elements().constEnd()) {
        // Gradients are tried first. One that resolves but has an unusable transform goes straight
        // to the fallback, without a try as a pattern.
        if (std::optional<Gradient> gradient = Gradient::resolve(*found, *image, budget())) {
            if (isUsable(gradient->transform)) {
                // A single stop gives the same colour everywhere, so it becomes a plain colour and
                // no longer needs a box or a fallback.
                if (gradient->stops.size() == 1) {
                    resolved.color = gradient->stops.front().color;
                    resolved.fallback.reset();
                    return resolved;
                }
                resolved.kind = ResolvedPaint::Kind::gradient;
                // Held by shared pointer, so copying a ResolvedPaint, as fitted() does, does not
                // copy the stops.
                resolved.gradient = std::make_shared<const Gradient>(std::move(*gradient));
                return resolved;
            }
        } else if (std::optional<Pattern> pattern = Pattern::make(*found, *image)) {
            if (isUsable(pattern->transform())) {
                resolved.kind = ResolvedPaint::Kind::pattern;
                resolved.pattern = std::make_shared<const Pattern>(std::move(*pattern));
                return resolved;
            }
        }
    }
    // Reached when the reference names no element, or one that gives no usable gradient or
    // pattern.
    if (!fallback)
        return std::nullopt;
    ResolvedPaint color;
    color.color = *fallback;
    return color;
}

// A paint measured in fractions of the box cannot be scaled to a box without width or height, such
// as that of a horizontal line. It then gives way to its fallback, or to nothing. Plain colours
// and paints in user units pass unchanged.
std::optional<Renderer::ResolvedPaint> Renderer::ResolvedPaint::fitted(const QRectF& box) const
{
    const bool boxed = (kind == Kind::gradient && gradient->objectBoundingBox)
        || (kind == Kind::pattern && pattern->usesBoundingBoxUnits());
    if (!boxed || (box.width() != 0 && box.height() != 0))
        return *this;
    if (!fallback)
        return std::nullopt;
    ResolvedPaint color;
    color.color = *fallback;
    return color;
}

// Charges for the outline before parsing it, then runs fill, stroke and markers in the order the
// style asks for. Each step resolves its own paint, so one that paints nothing does not stop the
// others.
void Renderer::paintShape(const Element& element, const Style& style)
{
    if (!style.visible || !budget().charge(shapeCost(element)))
        return;
    const std::optional<Path> path = shapePath(element, style.fontSize);
    if (!path)
        return;
    const QPainterPath outline = path->toPainterPath(style.fillRule);
    // The box is that of the bare outline, without the stroke's width; it sizes the fill charge
    // and box-unit paints.
    const QRectF box = outline.boundingRect();
    for (const Style::PaintStep step : style.paintOrder) {
        switch (step) {
        case Style::PaintStep::fill:
            if (budget().charge(canvas->pixelArea(box) / 8192))
                fillStep(outline, box, style);
            break;
        case Style::PaintStep::stroke:
            // Only the stroke is asked for, since the fill has its own place in the paint order.
            fillAndStroke(*path, style, false, true, pathLength(element));
            break;
        case Style::PaintStep::markers:
            if (style.markerStart || style.markerMid || style.markerEnd) {
                // Marker content that asks for a context paint gets this shape's paints. The
                // previous ones are put back because a shape inside a marker can have markers
                // itself.
                const std::optional<ContextPaints> previous = contextPaints;
                contextPaints = contextPaintsOf(style);
                drawMarkers(element, style);
                contextPaints = previous;
            }
            break;
        }
    }
}

// A plain colour fills the outline directly. Gradients and patterns instead clip to the outline
// and paint over it, and the restore at the end removes that clip.
void Renderer::fillStep(const QPainterPath& outline, const QRectF& box, const Style& style)
{
    const std::optional<ResolvedPaint> resolved = resolvePaint(style.fill, style);
    const std::optional<ResolvedPaint> paint = resolved ? resolved->fitted(box) : std::nullopt;
    if (!paint)
        return;
    canvas->save();
    if (paint->kind == ResolvedPaint::Kind::color) {
        canvas->fill(outline, paint->color.color(style.fillOpacity));
    } else {
        canvas->clip(outline);
        paintServer(*paint, box, style.fillOpacity);
    }
    canvas->restore();
}

// Expects the canvas to be saved and clipped to the area already; the caller's restore undoes what
// is set here. A pattern gets the opacity as an argument because its tiles must be blended as one
// layer.
void Renderer::paintServer(const ResolvedPaint& paint, const QRectF& box, double opacity)
{
    if (paint.kind == ResolvedPaint::Kind::gradient) {
        canvas->setAlpha(opacity);
        paint.gradient->draw(*canvas, box, viewport);
    } else if (paint.kind == ResolvedPaint::Kind::pattern) {
        paintPattern(*paint.pattern, box, opacity);
    }
}

// Paints the fill before the stroke and ignores the style's paint order; paintShape, which follows
// that order, asks for one step at a time.
void Renderer::fillAndStroke(const Path& path, const Style& style, bool fill, bool stroke,
                             std::optional<double> pathLength)
{
    const QPainterPath outline = path.toPainterPath(style.fillRule);
    // The stroke gets the same box as the fill, so a gradient in box units lines up on both,
    // whatever the stroke's width.
    const QRectF box = outline.boundingRect();
    if (!budget().charge(canvas->pixelArea(box) / 8192))
        return;
    if (fill)
        fillStep(outline, box, style);
    if (stroke)
        strokeStep(path, box, style, pathLength);
}

void Renderer::strokeStep(const Path& path, const QRectF& box, const Style& style, std::optional<double> pathLength)
{
    const double width = strokeWidth(style);
    // Refuses NaN as well as zero and negative widths.
    if (!(width > 0))
        return;
    const std::optional<ResolvedPaint> resolved = resolvePaint(style.stroke, style);
    const std::optional<ResolvedPaint> paint = resolved ? resolved->fitted(box) : std::nullopt;
    if (!paint)
        return;
    canvas->save();
    QTransform toHost;
    Path stroked = path;
    // The path is moved into the host's space and the canvas set to match, so the outline stays in
    // place while the pen is measured in host units. Under a canvas scale of 4 and a host scale of
    // 1, a pen of width 2 is 2 pixels wide instead of 8. If either transform cannot be inverted,
    // the stroke scales as usual.
    if (style.nonScalingStroke) {
        bool invertible = false;
        const QTransform host = hostCTM.inverted(&invertible);
        const QTransform candidate = canvas->transform() * host;
        if (invertible && isUsable(candidate)) {
            toHost = candidate;
            stroked = path.transformed(toHost);
            canvas->concat(toHost.inverted());
        }
    }
    Pen pen;
    pen.width = width;
    pen.cap = style.lineCap;
    pen.join = style.lineJoin;
    pen.miterLimit = style.miterLimit;
    if (!style.dashes.empty()) {
        // Measured on the path as it will be stroked, after a possible move to host space. A path
        // 200 long with a pathLength of 100 has a scale of 2, so a dash written as 10 is drawn 20
        // long.
        const double total = PathWalker(stroked).length();
        const double scale = pathLength ? total / *pathLength : 1;
        std::vector<double> dashes;
        bool anyPositive = false;
        for (const Length& dash : style.dashes) {
            double value = dash.resolved(diagonal(), style.fontSize) * scale;
            // An unusable dash becomes 0 instead of being removed, because removing it would swap
            // dashes and gaps in the rest of the list.
            if (!(value >= 0))
                value = 0;
            anyPositive |= value > 0;
            dashes.push_back(value);
        }
        // Dashes that are all zero, or a scale that is not finite, leave the pen solid.
        if (anyPositive && std::isfinite(scale)) {
            const size_t count = dashes.size();
            double period = 0;
            for (double dash : dashes)
                period += dash;
            if (count % 2 != 0) {
                period *= 2;
                dashes.insert(dashes.end(), dashes.begin(), dashes.end());
            }
            // Estimates the work by the number of dashes: a length of 8000 with dashes 10 10 gives
            // 8000 / 20 * 2 / 8 = 100 units. The lower bound on the period avoids a division by
            // zero, and the cap keeps the result within the integer it is converted to.
            const double pieces = std::min(total / std::max(period, 1e-9) * double(count) * 0.125, 1e9);
            if (!budget().charge(qint64(pieces))) {
                canvas->restore();
                return;
            }
            double phase = style.dashOffset.resolved(diagonal(), style.fontSize) * scale;
            // Whole periods change nothing, so only the remainder is kept: an offset of 47 with a
            // period of 20 becomes 7, and -3 stays -3.
            phase = std::isfinite(phase) && period > 0 ? std::fmod(phase, period) : 0;
            pen.dashes = std::move(dashes);
            pen.dashOffset = phase;
        }
    }
    // Comes after the dashes, so whatever it changes in the path does not affect the lengths
    // measured above.
    if (pen.cap == Qt::SquareCap)
        stroked = PathData::strokable(stroked);
    if (paint->kind == ResolvedPaint::Kind::color) {
        canvas->stroke(stroked, pen, paint->color.color(style.strokeOpacity));
    } else {
        // The outline is taken in the pen's space; toHost then leads back to the shape's own
        // units, in which the box and the paint server are given. For an ordinary stroke toHost is
        // the identity.
        canvas->clip(canvas->strokeOutline(stroked, pen));
        canvas->concat(toHost);
        paintServer(*paint, box, style.strokeOpacity);
    }
    canvas->restore();
}

}  // namespace verrin::svg
