// Clip paths (outlines joined with path operations, or drawn as coverage
// when they hold text), CSS basic shapes, transparency layers, and the
// object bounding boxes that many paints and effects are laid out on.

#include "svg/Renderer.h"

#include "svg/BasicShape.h"
#include "svg/CSSTransform.h"
#include "svg/Length.h"
#include "svg/TextMeasure.h"
#include "svg/Transform.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Clip paths inside clip paths.
constexpr int maxClipNesting = 8;
// Elements a bounding box measures down into.
constexpr int maxBoxDepth = 32;

// Path operations flatten curves at a fixed precision in their own units;
// they run this many times finer than a device pixel.
constexpr double operationFineness = 4;

enum class Operation { unite, intersect };

// Both paths are enlarged by `scale`, joined, then shrunk back, so flattening errors shrink with
// them. At scale 8 a curve 10 units wide is worked on as 80 units. `scale` must not be zero, since
// the way back divides by it; clipPathOutline passes at least 4.
QPainterPath combine(const QPainterPath& a, const QPainterPath& b, Operation operation, double scale)
{
    const QTransform up = QTransform::fromScale(scale, scale);
    const QTransform down = QTransform::fromScale(1 / scale, 1 / scale);
    const QPainterPath bigA = up.map(a);
    const QPainterPath bigB = up.map(b);
    return down.map(operation == Operation::unite ? bigA.united(bigB) : bigA.intersected(bigB));
}

// Unlike QRectF::united, which ignores a null rectangle, this counts a box with neither width nor
// height. A point at (0, 0) joined with a 5 by 5 box at (10, 10) gives 0, 0, 15, 15.
std::optional<QRectF> unite(const std::optional<QRectF>& a, const QRectF& b)
{
    if (!a)
        return b;
    const double left = std::min(a->left(), b.left());
    const double top = std::min(a->top(), b.top());
    const double right = std::max(a->right(), b.right());
    const double bottom = std::max(a->bottom(), b.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

// An absent or unparsable transform gives the identity, so callers can multiply by the result
// without checking.
QTransform transformAttribute(const Element& element)
{
    const std::optional<QString> text = element.attribute(u"transform");
    return text ? parseTransform(*text).value_or(QTransform()) : QTransform();
}

// Looks one step through `use`: a `use` of a group holding text, or of another `use`, answers
// false.
bool namesText(const Element& child, const SVGImage& image)
{
    if (child.name() == u"text")
        return true;
    if (child.name() != u"use")
        return false;
    const std::optional<QString> id = localReference(child.attribute(u"href"));
    const auto found = id ? image.elements().constFind(*id) : image.elements().constEnd();
    return found != image.elements().constEnd() && found->name() == u"text";
}

}  // namespace

void Renderer::applyClip(const Element& element, const Style& style)
{
    // A basic shape takes precedence: once `clipShape` is set, `clipPath` is not looked at, even
    // when the shape fails to parse.
    if (style.clipShape) {
        if (!budget().charge(shapeCost(element) + utf8Length(*style.clipShape) / 16))
            return;
        // An element without geometry lays the shape out on an empty box at the origin.
        const QRectF box = boundingBox(element).value_or(QRectF());
        const std::optional<BasicShape> shape =
            BasicShape::parse(*style.clipShape, box, strokeWidth(style), viewport, style.fontSize);
        if (!shape)
            return;
        // A shape that parses but encloses nothing hides the element, whereas one that does not
        // parse leaves it unclipped.
        if (shape->path.isEmpty())
            canvas->clipAway();
        else
            canvas->clip(shape->path.toPainterPath(shape->fillRule));
        return;
    }
    if (!style.clipPath)
        return;
    const QString& id = *style.clipPath;
    const auto found = image->elements().constFind(id);
    // A single text child sends the whole clip path, its plain shapes included, through the drawn
    // mask below. Otherwise the children become one outline.
    const bool drawn = found != image->elements().constEnd() && found->name() == u"clipPath" && canEnter(id)
        && std::any_of(found->children().begin(), found->children().end(),
                       [&](const Element& child) { return namesText(child, *image); });
    if (!drawn) {
        const std::optional<QPainterPath> outline = clipOutline(id, element, style);
        if (!outline)
            return;
        if (outline->isEmpty())
            canvas->clipAway();
        else
            canvas->clip(*outline);
        return;
    }
    const Element& clipPath = *found;
    const bool boxUnits = clipPath.attribute(u"clipPathUnits") == u"objectBoundingBox";
    std::optional<QRectF> box;
    if (boxUnits) {
        // The box is that of the element being clipped, not of the clip path. One without width or
        // height, such as a horizontal line's, would squash the unit square flat, so nothing of
        // the element is left to show.
        box = boundingBox(element);
        if (!box || box->isEmpty()) {
            canvas->clipAway();
            return;
        }
    }
    const Style clipStyle = Style::cascade(clipPath, style, image->sheet(), {}, budget());
    const std::optional<QTransform> transform = cssTransform(clipPath, clipStyle, viewport, std::nullopt);
    const bool clipped = clipToDrawnMask(id, true, canvas->clipBounds(), [&](Renderer& copy) {
        copy.drawClipPathChildren(box, transform, clipPath, clipStyle);
    });
    if (!clipped)
        canvas->clipAway();
}

// No value means the id names no clip path, and applyClip then leaves the element unclipped. An
// empty path is a real answer that clips everything away, which is also what a refused charge
// gives.
std::optional<QPainterPath> Renderer::clipOutline(const QString& id, const Element& element, const Style& style)
{
    if (const auto cached = clipOutlines.constFind(id); cached != clipOutlines.constEnd())
        return *cached;
    const auto found = image->elements().constFind(id);
    if (found == image->elements().constEnd() || found->name() != u"clipPath")
        return std::nullopt;
    // Charged before any path work starts: two children costing 10 each make 1 + 40 + 40 = 81
    // units. clipPathOutline charges for each child again as it goes, which also covers the nested
    // clip paths that never pass through here.
    qint64 cost = 1;
    for (const Element& child : found->children())
        cost += 4 * shapeCost(child);
    if (!budget().charge(cost))
        return QPainterPath();
    std::optional<QPainterPath> outline = clipPathOutline(id, element, style, 0);
    // With bounding-box units the outline follows the box of each clipped element, so it cannot be
    // kept under the id alone.
    if (outline && found->attribute(u"clipPathUnits") != u"objectBoundingBox")
        clipOutlines.insert(id, *outline);
    return outline;
}

std::optional<QPainterPath> Renderer::clipPathOutline(const QString& id, const Element& element, const Style& style,
                                                      int level)
{
    // The id checks below stop just a clip path that names itself. A longer loop, a to b to a,
    // ends here, and the caller then goes on without that innermost clip.
    if (level >= maxClipNesting)
        return std::nullopt;
    const auto found = image->elements().constFind(id);
    if (found == image->elements().constEnd() || found->name() != u"clipPath")
        return std::nullopt;
    const Element& clipPath = *found;
    const bool boxUnits = clipPath.attribute(u"clipPathUnits") == u"objectBoundingBox";
    std::optional<QRectF> box;
    if (boxUnits) {
        box = boundingBox(element);
        if (!box)
            return QPainterPath();
    }
    const Style clipStyle = Style::cascade(clipPath, style, image->sheet(), {}, budget());
    QTransform placement = cssTransform(clipPath, clipStyle, viewport, std::nullopt).value_or(QTransform());
    // QTransform products apply the left side first: the clip path's own transform works in unit
    // coordinates, then the box stretches them. With a box at (10, 20) sized 100 by 50, the point
    // (0.5, 0.5) lands on (60, 45).
    if (box)
        placement = placement * QTransform(box->width(), 0, 0, box->height(), box->x(), box->y());
    // A canvas scaled by 3 gives 12; one scaled down to 0.5 still gives 4, because the scale is
    // not taken below 1.
    const double fineness = std::max(1.0, canvas->deviceScale()) * operationFineness;
    std::optional<QPainterPath> result;
    const std::vector<Element> ancestors{clipPath};
    for (const Element& child : clipPath.children()) {
        if (!budget().charge(4 * shapeCost(child)))
            break;
        const Style childStyle = Style::cascade(child, clipStyle, image->sheet(), ancestors, budget());
        if (!childStyle.displayed)
            continue;
        std::optional<QPainterPath> outline = clipChildOutline(child, childStyle);
        if (!outline)
            continue;
        // The child's own clip is in the child's user space, so it has to be intersected before
        // the child's transform is applied.
        if (childStyle.clipPath && *childStyle.clipPath != id)
            if (const auto inner = clipPathOutline(*childStyle.clipPath, child, childStyle, level + 1))
                outline = combine(*outline, *inner, Operation::intersect, fineness);
        const QTransform childPlacement = cssTransform(child, childStyle, viewport, std::nullopt).value_or(QTransform());
        const QPainterPath placed = (childPlacement * placement).map(*outline);
        // The first outline is taken as it is, so a lone child without a clip of its own skips the
        // path operations and their flattening.
        result = result ? combine(*result, placed, Operation::unite, fineness) : placed;
    }
    // When no child yields an outline the path stays empty, and the clip hides everything.
    QPainterPath outline = result.value_or(QPainterPath());
    if (clipStyle.clipPath && *clipStyle.clipPath != id)
        if (const auto inner = clipPathOutline(*clipStyle.clipPath, element, clipStyle, level + 1))
            outline = combine(outline, *inner, Operation::intersect, fineness);
    return outline;
}

// The result is in the child's user space: the child's own transform is left to clipPathOutline. A
// `use` is followed one step and must lead to a shape; a group yields nothing.
std::optional<QPainterPath> Renderer::clipChildOutline(const Element& child, const Style& style)
{
    Element measured = child;
    Style measuredStyle = style;
    QTransform placement;
    if (child.name() == u"use") {
        const std::optional<QString> id = localReference(child.attribute(u"href"));
        const auto found = id ? image->elements().constFind(*id) : image->elements().constEnd();
        if (found == image->elements().constEnd())
            return std::nullopt;
        measured = *found;
        measuredStyle = Style::cascade(measured, style, image->sheet(), {}, budget());
        // The target's transform comes first, then the offset of the `use`. A target scaled by 2
        // under x="10" puts its point (3, 0) at 16, not 26.
        placement = transformAttribute(measured)
            * QTransform::fromTranslate(lengthAttribute(child, u"x", viewport.width()).value_or(0),
                                        lengthAttribute(child, u"y", viewport.height()).value_or(0));
    }
    if (!measuredStyle.displayed || !measuredStyle.visible)
        return std::nullopt;
    const std::optional<Path> path = shapePath(applyingGeometry(measured, measuredStyle.geometry), measuredStyle.fontSize);
    if (!path)
        return std::nullopt;
    return placement.map(path->toPainterPath(measuredStyle.clipRule));
}

void Renderer::drawClipPathChildren(const std::optional<QRectF>& box, const std::optional<QTransform>& transform,
                                    const Element& clipPath, const Style& style)
{
    if (box)
        canvas->concat(QTransform(box->width(), 0, 0, box->height(), box->x(), box->y()));
    if (transform)
        canvas->concat(*transform);
    // Never reset here: applyClip calls this on the copy of the renderer made for the mask, so the
    // flag does not reach the drawing outside.
    clipping = true;
    const std::vector<Element> ancestors{clipPath};
    for (const Element& child : clipPath.children())
        drawElement(child, style, ancestors, false);
}

// `pixels` is set whatever the answer, but it is added to `openLayerPixels` only for
// `Layer::opened`.
Renderer::Layer Renderer::openLayer(const Element& element, const Style& style, qint64& pixels)
{
    // Narrowing the clip to the shape keeps the layer small. Filters and markers can paint far
    // outside the outline, so elements with them keep the wider clip.
    if (!style.filter && !style.filterFunctions && !style.markerStart && !style.markerMid && !style.markerEnd)
        if (const std::optional<Path> path = shapePath(element, style.fontSize)) {
            // Leaves room for miter joins, plus one unit: a stroke 2 wide with miter limit 4 grows
            // the box by 9 on each side.
            const double grow = 1 + strokeWidth(style) * std::max(style.miterLimit, 1.0);
            canvas->clipToRect(path->toPainterPath().boundingRect().adjusted(-grow, -grow, grow, grow));
        }
    // Measured after the narrowing above, so a small shape on a large canvas counts just its own
    // area. With 20,000,000 pixels open, a layer of 15,000,000 passes the limit and is not opened.
    pixels = canvas->pixelArea(canvas->clipBounds());
    if (openLayerPixels + pixels > maxOpenLayerPixels) {
        // Too much open at once: drawn straight, each operation with the opacity.
        if (!budget().charge(pixels / 64))
            return Layer::refused;
        canvas->setAlpha(style.opacity);
        return Layer::none;
    }
    if (!canvas->beginLayer(style.opacity, style.blendMode))
        return Layer::refused;
    openLayerPixels += pixels;
    return Layer::opened;
}

// Recurses through children and `use` targets. A `use` that leads back to itself ends at the depth
// limit or when the budget runs out. The element's own transform is left out, since the box is in
// its user space.
std::optional<QRectF> Renderer::boundingBox(const Element& element, int level)
{
    if (level >= maxBoxDepth || !budget().charge(1))
        return std::nullopt;
    if (const std::optional<Path> path = shapePath(element, 16))
        return path->toPainterPath().boundingRect();
    if (element.name() == u"image") {
        const std::optional<double> width = lengthAttribute(element, u"width", viewport.width());
        const std::optional<double> height = lengthAttribute(element, u"height", viewport.height());
        // Written as a negated comparison so that NaN is turned down along with zero and negative
        // sizes.
        if (!width || !height || !(*width > 0) || !(*height > 0))
            return std::nullopt;
        return QRectF(lengthAttribute(element, u"x", viewport.width()).value_or(0),
                      lengthAttribute(element, u"y", viewport.height()).value_or(0), *width, *height);
    }
    std::optional<QRectF> box;
    const auto measure = [&](const Element& child, bool referenced) {
        // Elements that draw only by reference are skipped as children but measured as the target
        // of a `use`.
        if (!referenced && isUndrawnName(child.name()))
            return;
        // mapRect gives the upright box around the transformed one, so a 10 by 10 box turned by 45
        // degrees counts as about 14.1 by 14.1.
        if (const std::optional<QRectF> childBox = boundingBox(child, level + 1))
            box = unite(box, transformAttribute(child).mapRect(*childBox));
    };
    std::optional<Element> referenced;
    if (element.name() == u"use")
        if (const std::optional<QString> id = localReference(element.attribute(u"href")))
            if (const auto found = image->elements().constFind(*id); found != image->elements().constEnd())
                referenced = *found;
    if (referenced)
        measure(*referenced, true);
    else
        for (const Element& child : element.children())
            measure(child, false);
    // The offset moves the finished box: a target spanning 0 to 5 under x="10" is reported as 10
    // to 15.
    if (box && element.name() == u"use")
        box->translate(lengthAttribute(element, u"x", viewport.width()).value_or(0),
                       lengthAttribute(element, u"y", viewport.height()).value_or(0));
    return box;
}

}  // namespace verrin::svg
