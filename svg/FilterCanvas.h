#pragma once

// The frame of one filter run, handed to every primitive: the filter region
// in the filtered element's user space, the canvas pixels per user unit, the
// element's bounding box and the units its primitives are written in; and
// the operations of the primitives on rasters of the canvas size. Nothing
// here draws: the run that owns the canvas (Renderer::drawFiltered) draws
// the source and the pictures and reads back the last result.

#include "svg/Budget.h"
#include "svg/Element.h"
#include "svg/Length.h"
#include "svg/RGBA.h"
#include "svg/Raster.h"
#include "svg/Style.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>

namespace verrin::svg {

// The input a primitive's `in` or `in2` names (none: no attribute); null
// when the raster it needs is refused.
using FilterInput = std::function<const Raster*(const std::optional<QString>& name)>;

// A primitive of a filter with its computed style.
struct FilterPrimitive {
    Element element;
    Style style;
};

struct FilterCanvas {
    // Pixels of one canvas: a larger region is drawn at a lower scale and
    // stretched back.
    static constexpr double maxPixels = 1'048'576;
    // Primitive parameters in pixels lie within ±this.
    static constexpr double maxPixelLength = 1'000'000;

    QRectF region;
    QSizeF viewport{300, 150};  // what user-space percentages are of
    double scaleX = 1;
    double scaleY = 1;
    std::optional<QRectF> boundingBox;
    bool primitiveUnitsBoundingBox = false;
    bool linearRGB = false;
    Budget* budget = nullptr;
    RasterPool* pool = nullptr;

    int width() const;
    int height() const;
    qint64 pixelCount() const { return qint64(width()) * height(); }
    // Budget units of one pass over the canvas.
    qint64 cost() const { return pixelCount() / 32 + 1; }
    std::optional<Raster> transparent() const { return Raster::make(*pool, width(), height()); }

    // A number of primitive units in canvas pixels along x or y.
    double pixelsX(double number) const;
    double pixelsY(double number) const;
    // The primitive's x, y, width and height in canvas pixels.
    QRectF subregion(const Element& primitive) const;
    // The subregion back in user space.
    QRectF toUserSpace(const QRectF& pixels) const;
    // A flood colour with its opacity, in the run's colour space, premultiplied.
    FilterPixel floodPixel(const RGBA& color, double opacity) const;

    // The result of a primitive other than feImage and feTile; none when a
    // raster it needs is refused.
    std::optional<Raster> apply(const Element& primitive, const Style& style, const FilterInput& input) const;
};

// A length in bounding-box units as a fraction of the box: a percentage
// divided by 100, every other number as written.
double boxFraction(const Length& length);
// The first number of `name`, or `fallback`.
double numberAttribute(const Element& element, QStringView name, double fallback = 0);
// A number-optional-number value.
std::pair<double, double> numberPair(const std::optional<QString>& text, double fallback);

// Blurs and shifts (RasterBlur.cpp). The blur runs three box blurs per
// axis with a deviation in pixels; false when its scratch raster is refused.
bool gaussianBlur(Raster& raster, double sigmaX, double sigmaY);
std::optional<Raster> offset(const Raster& raster, qint64 dx, qint64 dy);

// Compositing (RasterCompositing.cpp), each in place on the first raster.
void placeOver(Raster& top, const Raster& under);
// The same sum in place on the raster underneath.
void placeUnder(Raster& under, const Raster& top);
void composite(Raster& a, const Raster& b, const Element& primitive);
void blend(Raster& source, const Raster& backdrop, QStringView mode);
void tint(Raster& raster, const FilterPixel& color);

// Colour (RasterColor.cpp), in place.
void colorMatrix(Raster& raster, const Element& primitive);
void componentTransfer(Raster& raster, const Element& primitive);

// Neighbourhoods (RasterConvolution.cpp).
std::optional<Raster> convolveMatrix(const Raster& raster, const Element& primitive, const FilterCanvas& canvas);
std::optional<Raster> morphology(const Raster& raster, double radiusX, double radiusY, bool dilate,
                                 const FilterCanvas& canvas);
std::optional<Raster> displacementMap(const Raster& raster, const Raster& map, double scaleX, double scaleY,
                                      int xChannel, int yChannel, const FilterCanvas& canvas);
// "R" 0, "G" 1, "B" 2, anything else 3.
int channelIndex(QStringView selector);

// Noise (Turbulence.cpp) and light (RasterLighting.cpp).
std::optional<Raster> turbulence(const Element& primitive, const FilterCanvas& canvas);
std::optional<Raster> lighting(const Raster& raster, const Element& primitive, const Style& style,
                               const FilterCanvas& canvas);

}  // namespace verrin::svg
