/*
 * Turns one filter primitive into a raster: FilterCanvas::apply picks the operation by element
 * name, reads its attributes, fetches inputs through the caller's callback and passes numbers
 * converted to canvas pixels to the raster functions. The size, length and subregion helpers work
 * from the same region and scales, so they must be set before any of them is called. Inputs come
 * as const pointers, so an operation that works in place gets a copy first. An empty optional
 * carries a refused raster back to the caller.
 */
#include "svg/FilterCanvas.h"

#include "svg/Numbers.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Children of feMerge read: the rest are ignored.
constexpr int maxMergeNodes = 64;

// A side is at least 1 pixel, so an empty region still gives a valid canvas: 0.3 units at scale 1
// round to 0 and become 1. NaN fails both comparisons and also ends as 1, and the 1e9 bound keeps
// the cast within int.
int canvasSide(double extent, double scale)
{
    const double side = std::round(extent * scale);
    return side >= 1 && side < 1e9 ? int(side) : 1;
}

double pixelLength(double value)
{
    // The test comes before the clamp because std::clamp would return NaN unchanged and turn
    // infinity into the largest length instead of 0.
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, -FilterCanvas::maxPixelLength, FilterCanvas::maxPixelLength);
}

qint64 wholePixels(double pixels)
{
    // Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; offset takes whole
    // pixels only.
    return clampedInt(std::round(pixels));
}

std::optional<Raster> copiedInput(const Raster* input)
{
    return input ? input->copy() : std::nullopt;
}

std::optional<Raster> mergedNodes(const Element& primitive, const FilterCanvas& canvas, const FilterInput& input)
{
    // Starts from a transparent canvas and lays the nodes on it in document order, so a later node
    // covers an earlier one.
    std::optional<Raster> result = canvas.transparent();
    if (!result)
        return std::nullopt;
    int seen = 0;
    for (const Element& child : primitive.children()) {
        // Counts children of every name, so elements other than feMergeNode use up the limit too.
        if (seen++ >= maxMergeNodes)
            break;
        if (child.name() != u"feMergeNode")
            continue;
        // Each node pays for one pass over the canvas before its input is fetched. A spent budget
        // ends the loop and keeps the nodes merged so far, while a refused input below drops the
        // whole result.
        if (!canvas.budget->charge(canvas.cost()))
            break;
        const Raster* node = input(child.attribute(u"in"));
        if (!node)
            return std::nullopt;
        placeUnder(*result, *node);
    }
    return result;
}

std::optional<Raster> dropShadow(const Element& primitive, const Style& style, const FilterCanvas& canvas,
                                 const Raster* input)
{
    if (!input)
        return std::nullopt;
    // A missing deviation, dx or dy counts as 2 here, unlike feGaussianBlur and feOffset in apply,
    // where it counts as 0.
    const auto [sigmaX, sigmaY] = numberPair(primitive.attribute(u"stdDeviation"), 2);
    std::optional<Raster> shadow = input->copy();
    if (!shadow || !gaussianBlur(*shadow, canvas.pixelsX(sigmaX), canvas.pixelsY(sigmaY)))
        return std::nullopt;
    shadow = offset(*shadow, wholePixels(canvas.pixelsX(numberAttribute(primitive, u"dx", 2))),
                    wholePixels(canvas.pixelsY(numberAttribute(primitive, u"dy", 2))));
    if (!shadow)
        return std::nullopt;
    tint(*shadow, canvas.floodPixel(style.floodColor, style.floodOpacity));
    // The shadow was made from its own copy, so the input is copied again to lie unblurred on top
    // of it.
    std::optional<Raster> result = input->copy();
    if (result)
        placeOver(*result, *shadow);
    return result;
}

}  // namespace

double boxFraction(const Length& length)
{
    return length.unit == Length::Unit::percent ? length.value / 100 : length.value;
}

double numberAttribute(const Element& element, QStringView name, double fallback)
{
    const std::optional<QString> text = element.attribute(name);
    if (!text)
        return fallback;
    const std::vector<double> list = numbers(*text);
    // Text without a number counts like a missing attribute; numbers after the first are ignored.
    return list.empty() ? fallback : list.front();
}

std::pair<double, double> numberPair(const std::optional<QString>& text, double fallback)
{
    const std::vector<double> list = text ? numbers(*text) : std::vector<double>();
    if (list.empty())
        return {fallback, fallback};
    // A single number serves both axes: "3" gives 3 and 3, "3 5" gives 3 and 5.
    return {list[0], list.size() > 1 ? list[1] : list[0]};
}

int FilterCanvas::width() const
{
    return canvasSide(region.width(), scaleX);
}

int FilterCanvas::height() const
{
    return canvasSide(region.height(), scaleY);
}

double FilterCanvas::pixelsX(double number) const
{
    // With bounding-box units the number is a fraction of the box: 0.1 of a 200-unit box at scaleX
    // 2 is 40 pixels. Without a known box it is taken as user units.
    const double units = primitiveUnitsBoundingBox && boundingBox ? boundingBox->width() : 1;
    return pixelLength(number * units * scaleX);
}

double FilterCanvas::pixelsY(double number) const
{
    const double units = primitiveUnitsBoundingBox && boundingBox ? boundingBox->height() : 1;
    return pixelLength(number * units * scaleY);
}

QRectF FilterCanvas::subregion(const Element& primitive) const
{
    // Each side starts as that of the filter region and is replaced only when its attribute is
    // present and parses.
    double x = region.x(), y = region.y(), w = region.width(), h = region.height();
    const auto read = [&](QStringView name, double& value, double boxStart, double boxExtent, double reference) {
        const std::optional<QString> text = primitive.attribute(name);
        const std::optional<Length> length = text ? Length::parse(*text) : std::nullopt;
        if (!length)
            return;
        // Percentages differ by mode: x="10%" with a box at 50 that is 200 wide gives 50 + 0.1 *
        // 200 = 70, but in user space it is 10% of the viewport width, 30 for a width of 300.
        if (primitiveUnitsBoundingBox && boundingBox)
            value = boxStart + boxFraction(*length) * boxExtent;
        else
            value = length->resolved(reference, 16);
    };
    // The empty rectangle only fills the arguments below; read uses box values only when there is
    // a box.
    const QRectF box = boundingBox.value_or(QRectF());
    read(u"x", x, box.x(), box.width(), viewport.width());
    read(u"y", y, box.y(), box.height(), viewport.height());
    // Sizes take 0 as their start because only positions are shifted by the box origin.
    read(u"width", w, 0, box.width(), viewport.width());
    read(u"height", h, 0, box.height(), viewport.height());
    // Moves the origin to the region's corner before scaling: x 30 in a region starting at 10, at
    // scaleX 2, lands on pixel 40.
    return QRectF((x - region.x()) * scaleX, (y - region.y()) * scaleY, w * scaleX, h * scaleY);
}

QRectF FilterCanvas::toUserSpace(const QRectF& pixels) const
{
    // Inverse of the last step of subregion, so pixel 40 goes back to 40 / 2 + 10 = 30. Neither
    // scale may be zero.
    return QRectF(region.x() + pixels.x() / scaleX, region.y() + pixels.y() / scaleY, pixels.width() / scaleX,
                  pixels.height() / scaleY);
}

FilterPixel FilterCanvas::floodPixel(const RGBA& color, double opacity) const
{
    const double alpha = color.a * opacity;
    // Conversion to linear light must come before the multiplication by alpha, since the curve
    // applies to the plain colour. An alpha of 0.5 with opacity 0.5 gives 0.25, so full red is
    // stored as 0.25.
    const auto channel = [&](double c) { return float((linearRGB ? linearFromSRGB(c) : c) * alpha); };
    return {channel(color.r), channel(color.g), channel(color.b), float(alpha)};
}

std::optional<Raster> FilterCanvas::apply(const Element& primitive, const Style& style, const FilterInput& input) const
{
    const QString& name = primitive.name();
    // The inputs are lambdas so that a raster is requested only by a primitive that uses it;
    // feFlood and feTurbulence never ask.
    const auto in = [&] { return input(primitive.attribute(u"in")); };
    const auto in2 = [&] { return input(primitive.attribute(u"in2")); };
    if (name == u"feGaussianBlur") {
        const auto [sigmaX, sigmaY] = numberPair(primitive.attribute(u"stdDeviation"), 0);
        // A negative deviation on either axis yields an empty picture, not a refusal, so the
        // result still has a raster.
        if (sigmaX < 0 || sigmaY < 0)
            return transparent();
        std::optional<Raster> result = copiedInput(in());
        if (!result || !gaussianBlur(*result, pixelsX(sigmaX), pixelsY(sigmaY)))
            return std::nullopt;
        return result;
    }
    if (name == u"feOffset") {
        const Raster* source = in();
        if (!source)
            return std::nullopt;
        return offset(*source, wholePixels(pixelsX(numberAttribute(primitive, u"dx"))),
                      wholePixels(pixelsY(numberAttribute(primitive, u"dy"))));
    }
    if (name == u"feFlood") {
        // The raster may start unset because fill follows at once.
        std::optional<Raster> result = Raster::make(*pool, width(), height(), RasterPool::Start::unset);
        if (result)
            result->fill(floodPixel(style.floodColor, style.floodOpacity));
        return result;
    }
    if (name == u"feMerge")
        return mergedNodes(primitive, *this, input);
    if (name == u"feComposite" || name == u"feBlend") {
        std::optional<Raster> result = copiedInput(in());
        // The second input is requested only once the first has been copied; the copy is then
        // changed in place and becomes the result.
        const Raster* second = result ? in2() : nullptr;
        if (!second)
            return std::nullopt;
        if (name == u"feComposite")
            composite(*result, *second, primitive);
        else
            blend(*result, *second, primitive.attribute(u"mode").value_or(QStringLiteral("normal")));
        return result;
    }
    if (name == u"feDisplacementMap") {
        const Raster* source = in();
        // Both pointers are in use at once, so the callback must keep the first raster alive while
        // it supplies the second.
        const Raster* map = source ? in2() : nullptr;
        if (!map)
            return std::nullopt;
        const double scale = numberAttribute(primitive, u"scale");
        const auto selector = [&](QStringView attribute) {
            return channelIndex(primitive.attribute(attribute).value_or(QStringLiteral("A")));
        };
        return displacementMap(*source, *map, pixelsX(scale), pixelsY(scale), selector(u"xChannelSelector"),
                               selector(u"yChannelSelector"), *this);
    }
    if (name == u"feColorMatrix" || name == u"feComponentTransfer") {
        std::optional<Raster> result = copiedInput(in());
        if (result)
            name == u"feColorMatrix" ? colorMatrix(*result, primitive) : componentTransfer(*result, primitive);
        return result;
    }
    if (name == u"feDropShadow")
        return dropShadow(primitive, style, *this, in());
    if (name == u"feMorphology") {
        const Raster* source = in();
        if (!source)
            return std::nullopt;
        const auto [radiusX, radiusY] = numberPair(primitive.attribute(u"radius"), 0);
        // Any operator other than the exact word "dilate", a missing one included, passes false.
        return morphology(*source, pixelsX(radiusX), pixelsY(radiusY), primitive.attribute(u"operator") == u"dilate",
                          *this);
    }
    if (name == u"feConvolveMatrix" || name == u"feDiffuseLighting" || name == u"feSpecularLighting") {
        const Raster* source = in();
        if (!source)
            return std::nullopt;
        return name == u"feConvolveMatrix" ? convolveMatrix(*source, primitive, *this)
                                           : lighting(*source, primitive, style, *this);
    }
    if (name == u"feTurbulence")
        return turbulence(primitive, *this);
    // A primitive with an unknown name passes its input through unchanged, so the rest of the
    // chain still has something to read.
    return copiedInput(in());
}

}  // namespace verrin::svg
