// Masks and drawn clip paths: content drawn into an offscreen raster whose
// luminance or alpha becomes the coverage the element is clipped by; and
// markers, drawn at the vertices of a shape's path.

#include "svg/Renderer.h"

#include "svg/AspectRatio.h"
#include "svg/Length.h"
#include "svg/Numbers.h"
#include "svg/Transform.h"

#include <cmath>

namespace verrin::svg {

namespace {

// Pixels of one mask raster: a larger region is rendered at a lower
// resolution and stretched.
constexpr double maxMaskPixels = 1'048'576;

// Missing and unreadable attributes both come back empty; applyMask checks the attribute itself to
// tell them apart.
std::optional<Length> lengthAttribute(const Element& element, QStringView name)
{
    const std::optional<QString> text = element.attribute(name);
    return text ? Length::parse(*text) : std::nullopt;
}

// The coverage of a drawn raster: its alpha, or its luminance (of
// premultiplied colour, so transparent is 0 either way).
QImage coverageOf(const QImage& drawn, bool byAlpha)
{
    QImage coverage(drawn.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < drawn.height(); ++y) {
        // Reads four bytes per pixel, so the drawn image must have a 32-bit format.
        const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        uchar* out = coverage.scanLine(y);
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb p = in[x];
            // The weights add up to 1. Opaque red gives 0.2125 * 255, rounded to 54; white at half
            // alpha is stored as 128 in each channel and gives 128.
            const double value = byAlpha ? qAlpha(p) : 0.2125 * qRed(p) + 0.7154 * qGreen(p) + 0.0721 * qBlue(p);
            out[x] = uchar(std::clamp(std::lround(value), 0L, 255L));
        }
    }
    return coverage;
}

double angleOf(const QPointF& vector)
{
    return std::atan2(vector.y(), vector.x());
}

}  // namespace

// Pixels per user unit along each axis, taken from the length of the transformed unit vectors so
// that rotation does not matter: a quarter turn with scale 3 and a rasterScale of 2 gives 6.
std::pair<double, double> Renderer::offscreenScale(const QRectF& region, double maxPixels) const
{
    const QTransform& t = canvas->transform();
    const auto scaleOf = [&](double a, double b) {
        const double s = rasterScale * std::hypot(a, b);
        // std::max would pass a NaN in its first argument through, so NaN is tested separately.
        return std::isnan(s) ? 0.01 : std::max(s, 0.01);
    };
    double sx = scaleOf(t.m11(), t.m12());
    double sy = scaleOf(t.m21(), t.m22());
    const double area = sx * region.width() * sy * region.height();
    if (area > maxPixels) {
        // The square root spreads the reduction over both axes. With a limit of 1,048,576, a
        // region of 4096 by 1024 at scale 1 is four times too large, so both scales halve and the
        // raster is 2048 by 512. The result may fall below 0.01.
        const double shrink = std::sqrt(maxPixels / area);
        sx *= shrink;
        sy *= shrink;
    }
    return {sx, sy};
}

// False tells the caller that nothing of the element can show. On success the clip stays on the
// canvas, so undoing it is up to the caller.
bool Renderer::clipToDrawnMask(const QString& id, bool byAlpha, const QRectF& region,
                               const std::function<void(Renderer&)>& content)
{
    if (region.isEmpty() || !std::isfinite(region.width()) || !std::isfinite(region.height()))
        return false;
    const QTransform& t = canvas->transform();
    const auto [sx, sy] = offscreenScale(region, maxMaskPixels);
    const int width = std::max(1, int(std::ceil(sx * region.width())));
    const int height = std::max(1, int(std::ceil(sy * region.height())));
    // The charge follows the area covered on the target canvas, with at least 1 for tiny regions.
    if (!budget().charge(canvas->pixelArea(region) / 64 + 1))
        return false;
    std::optional<RasterPool::Raster> raster = drawing->rasters.make(QSize(width, height));
    if (!raster)
        return false;
    // Uses the rounded pixel counts instead of sx and sy, so the bitmap spans exactly the region
    // it is later stretched over.
    const QTransform toBitmap = QTransform::fromTranslate(-region.x(), -region.y())
        * QTransform::fromScale(width / region.width(), height / region.height());
    {
        Canvas offscreen(raster->image, drawing->rasters);
        offscreen.setTransform(toBitmap);
        // The content draws through a copy, so the id marked in use and the replaced canvas do not
        // reach this renderer.
        Renderer copy = *this;
        copy.canvas = &offscreen;
        copy.rasterScale = 1;
        copy.inUse.insert(id);
        // Leaves the ratio between canvas transform and hostCTM as it was outside, as non-scaling
        // strokes need. Qt's inverted returns the identity for a singular transform.
        copy.hostCTM = hostCTM * t.inverted() * toBitmap;
        content(copy);
    }
    return canvas->clipToCoverage(coverageOf(raster->image, byAlpha), region);
}

// True lets the element be drawn, false hides it. An id that leads to no mask, or to one that may
// not be entered, leaves the element unmasked.
bool Renderer::applyMask(const QString& id, const Element& element)
{
    const auto found = image->elements().constFind(id);
    if (found == image->elements().constEnd() || found->name() != u"mask" || !canEnter(id))
        return true;
    const Element& mask = *found;
    const bool userUnits = mask.attribute(u"maskUnits") == u"userSpaceOnUse";
    const bool boxContent = mask.attribute(u"maskContentUnits") == u"objectBoundingBox";
    std::optional<QRectF> box;
    // The box is needed by either kind of box unit. Both later uses of box lie behind one of these
    // two conditions.
    if (!userUnits || boxContent) {
        box = boundingBox(element);
        if (!box || box->isEmpty())
            return false;
    }
    // For a box at 20 that is 100 wide, x = -10% gives 20 - 10 = 10 and width = 120% gives 120.
    // The fallback stands in for a missing attribute only: an unreadable one gives 0 in user units
    // and start in box units, so such a width empties the region.
    const auto side = [&](QStringView name, QStringView fallback, double reference, double start, double extent) {
        std::optional<Length> length = lengthAttribute(mask, name);
        if (!mask.attribute(name))
            length = Length::parse(fallback);
        if (!length)
            return userUnits ? 0.0 : start;
        if (userUnits)
            return length->resolved(reference, 16);
        // In box units 50% and 0.5 mean the same.
        const double fraction = length->unit == Length::Unit::percent ? length->value / 100 : length->value;
        return start + extent * fraction;
    };
    QRectF region;
    if (userUnits) {
        region = QRectF(side(u"x", u"-10%", viewport.width(), 0, 0), side(u"y", u"-10%", viewport.height(), 0, 0),
                        side(u"width", u"120%", viewport.width(), 0, 0),
                        side(u"height", u"120%", viewport.height(), 0, 0));
    } else {
        region = QRectF(side(u"x", u"-10%", 0, box->x(), box->width()), side(u"y", u"-10%", 0, box->y(), box->height()),
                        side(u"width", u"120%", 0, 0, box->width()), side(u"height", u"120%", 0, 0, box->height()));
    }
    // Normalizing turns negative sizes around. Cutting to the clip bounds spends the limited
    // pixels on the part that can be seen.
    region = region.normalized().intersected(canvas->clipBounds());
    if (region.isEmpty() || !std::isfinite(region.width()) || !std::isfinite(region.height()))
        return false;
    const Style maskStyle = image->style(id, budget());
    std::vector<Element> ancestors = image->ancestors(id);
    ancestors.push_back(mask);
    std::optional<QTransform> contentTransform;
    // Maps the unit square onto the box: for a box at 20, 10 of size 100 by 50, the point 0.5, 0.5
    // lands on 70, 35.
    if (boxContent)
        contentTransform = QTransform(box->width(), 0, 0, box->height(), box->x(), box->y());
    // The lambda refers to locals, which is fine because clipToDrawnMask runs it before returning.
    return clipToDrawnMask(id, maskStyle.maskByAlpha, region, [&](Renderer& copy) {
        if (contentTransform)
            copy.canvas->concat(*contentTransform);
        for (const Element& child : mask.children())
            copy.drawElement(child, maskStyle, ancestors, false);
    });
}

namespace {

// The path data a marked shape's vertices come from.
QString markerPathData(const Element& element)
{
    // Shapes other than these four give empty data, so drawMarkers finds no vertices for them.
    const QString& name = element.name();
    if (name == u"path")
        return element.attribute(u"d").value_or(QString());
    if (name == u"line") {
        const auto value = [&](QStringView attribute) { return element.attribute(attribute).value_or(QStringLiteral("0")); };
        return QStringLiteral("M%1 %2 L%3 %4").arg(value(u"x1"), value(u"y1"), value(u"x2"), value(u"y2"));
    }
    if (name == u"polyline" || name == u"polygon") {
        const std::vector<double> values = numbers(element.attribute(u"points").value_or(QString()));
        // Fewer than two whole points carry no markers.
        if (values.size() < 4)
            return {};
        QStringList pairs;
        // An odd number at the end is dropped. The points 0,0 10,0 10,10 of a polygon become M0 0
        // L10 0 L10 10 Z; 17 digits bring each double back unchanged.
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            pairs.push_back(QString::number(values[i], 'g', 17) + u' ' + QString::number(values[i + 1], 'g', 17));
        return u'M' + pairs.join(QStringLiteral(" L")) + (name == u"polygon" ? QStringLiteral(" Z") : QString());
    }
    return {};
}

}  // namespace

void Renderer::drawMarkers(const Element& element, const Style& style)
{
    std::vector<PathData::Vertex> vertices;
    PathData::parse(markerPathData(element), &vertices);
    if (vertices.empty())
        return;
    double width = strokeWidth(style);
    // The stroke width is then in host units, while markers are drawn in the shape's own. Dividing
    // by the root of the determinant uses the mean scale between them: scales of 4 and 1 give 2,
    // so a width of 6 becomes 3. A degenerate transform leaves the width alone.
    if (style.nonScalingStroke) {
        bool invertible = false;
        const QTransform host = hostCTM.inverted(&invertible);
        const QTransform t = canvas->transform() * host;
        const double determinant = t.m11() * t.m22() - t.m12() * t.m21();
        if (invertible && determinant != 0 && !std::isnan(determinant) && std::isfinite(std::sqrt(std::abs(determinant))))
            width /= std::sqrt(std::abs(determinant));
    }
    // Keeps a marker's style and ancestors for the whole shape, so a mid marker on a long path is
    // not resolved again at each vertex.
    QHash<QString, std::pair<Style, std::vector<Element>>> styles;
    const size_t count = vertices.size();
    for (size_t i = 0; i < count; ++i) {
        // A path with a single vertex gets both its start and its end marker there, in that order.
        std::vector<std::pair<const std::optional<QString>*, bool>> ids;
        if (i == 0)
            ids.push_back({&style.markerStart, true});
        else if (i + 1 < count)
            ids.push_back({&style.markerMid, false});
        if (i + 1 == count)
            ids.push_back({&style.markerEnd, false});
        for (const auto& [id, isStart] : ids) {
            if (!*id || !canEnter(**id))
                continue;
            const auto found = image->elements().constFind(**id);
            if (found == image->elements().constEnd() || found->name() != u"marker")
                continue;
            auto cached = styles.find(**id);
            if (cached == styles.end()) {
                std::vector<Element> ancestors = image->ancestors(**id);
                ancestors.push_back(*found);
                cached = styles.insert(**id, {image->style(**id, budget()), std::move(ancestors)});
            }
            drawMarker(*found, vertices[i], isStart, cached->first, cached->second, width);
        }
    }
}

void Renderer::drawMarker(const Element& marker, const PathData::Vertex& vertex, bool isStart, const Style& style,
                          const std::vector<Element>& ancestors, double strokeWidth)
{
    const std::optional<QString> viewBoxText = marker.attribute(u"viewBox");
    const std::optional<QStringView> viewBoxView = viewBoxText ? std::optional<QStringView>(*viewBoxText) : std::nullopt;
    // The flat charge per marker makes a path with very many vertices use up the budget.
    if (isEmptyViewBox(viewBoxView) || !budget().charge(10))
        return;
    const auto resolved = [&](QStringView name, double reference, double fallback) {
        const std::optional<Length> length = lengthAttribute(marker, name);
        return length ? length->resolved(reference, 16) : fallback;
    };
    const double width = resolved(u"markerWidth", viewport.width(), 3);
    const double height = resolved(u"markerHeight", viewport.height(), 3);
    if (!(width > 0) || !(height > 0))
        return;
    // Without a second direction the one present decides; with neither the angle is 0.
    double automatic = vertex.incoming ? angleOf(*vertex.incoming) : 0;
    if (vertex.outgoing) {
        const double outgoing = angleOf(*vertex.outgoing);
        if (!vertex.incoming) {
            automatic = outgoing;
        } else {
            // Brings the turn into the range from -pi to pi, so that half of it bisects the
            // shorter way. From 170 to -170 degrees the difference is -340, corrected to 20, and
            // the marker points at 180; uncorrected it would point at 0.
            double difference = outgoing - automatic;
            if (difference > M_PI)
                difference -= 2 * M_PI;
            else if (difference < -M_PI)
                difference += 2 * M_PI;
            automatic += difference / 2;
        }
    }
    const QString orient = marker.attribute(u"orient").value_or(QStringLiteral("0"));
    double angle = 0;
    if (orient == u"auto")
        angle = automatic;
    else if (orient == u"auto-start-reverse")
        angle = isStart ? automatic + M_PI : automatic;
    else
        angle = parseAngle(orient).value_or(0) * M_PI / 180;
    QTransform view;
    const std::optional<QRectF> viewBox = parseViewBox(viewBoxView);
    if (viewBox) {
        const std::optional<QString> aspect = marker.attribute(u"preserveAspectRatio");
        view = viewBoxTransform(*viewBox, QRectF(0, 0, width, height),
                                AspectRatio::parse(aspect ? std::optional<QStringView>(*aspect) : std::nullopt));
    }
    // The view applies inside the shift by the reference point, so the point has to be in marker
    // box units: with a 10 by 10 viewBox in a 3 by 3 marker, 5, 5 becomes 1.5, 1.5.
    const QPointF reference = view.map(QPointF(resolved(u"refX", viewport.width(), 0), resolved(u"refY", viewport.height(), 0)));
    canvas->save();
    // The last concat acts on the content first: view, shift by the reference, stroke scale,
    // rotation, then the move to the vertex. This order puts the reference point exactly on the
    // vertex and turns the marker around it.
    canvas->concat(QTransform::fromTranslate(vertex.point.x(), vertex.point.y()));
    canvas->concat(QTransform().rotateRadians(angle));
    if (marker.attribute(u"markerUnits") != u"userSpaceOnUse")
        canvas->concat(QTransform::fromScale(strokeWidth, strokeWidth));
    canvas->concat(QTransform::fromTranslate(-reference.x(), -reference.y()));
    // Set before the view is added, as width and height are in marker box units.
    if (!style.overflowVisible)
        canvas->clipToRect(QRectF(0, 0, width, height));
    canvas->concat(view);
    const QSizeF previous = viewport;
    // Lengths inside the marker refer to its own viewport, whereas its size and reference point
    // above used the outer one. This renderer is changed directly, not a copy, so the id and the
    // viewport are put back below.
    viewport = viewBox ? viewBox->size() : QSizeF(width, height);
    const QString id = marker.attribute(u"id").value_or(QString());
    inUse.insert(id);
    for (const Element& child : marker.children())
        drawElement(child, style, ancestors, false);
    inUse.remove(id);
    viewport = previous;
    canvas->restore();
}

}  // namespace verrin::svg
