#pragma once

// A linearGradient or radialGradient element read into what painting needs:
// the attributes merged along its href chain, its stops with their cascaded
// colours, and the drawing of its spread methods through one Qt gradient
// laid out over the cycles that cover the area to paint.

#include "svg/Budget.h"
#include "svg/Element.h"
#include "svg/RGBA.h"

#include <QGradientStops>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

namespace verrin {
class SVGImage;
}

namespace verrin::svg {

class Canvas;

struct Gradient {
    // Elements of an href chain: longer chains stop.
    static constexpr int maxChain = 16;
    // Stops read per gradient.
    static constexpr int maxStops = 256;
    // Cycles of a reflected or repeated gradient: a tiny vector over a huge
    // area would otherwise make an unbounded gradient.
    static constexpr int maxCycles = 64;

    enum class Spread { pad, reflect, repeating };
    struct Stop {
        double offset;
        RGBA color;
    };

    bool radial = false;
    bool objectBoundingBox = true;
    QTransform transform;
    QHash<QString, QString> attributes;
    std::vector<Stop> stops;

    // The gradient of `element`, or none when it is no gradient element, has
    // no stops or the budget runs out.
    static std::optional<Gradient> resolve(const Element& element, const SVGImage& image, Budget& budget);

    Spread spread() const;
    // One coordinate attribute resolved to a number.
    double length(const QString& name, QStringView fallback, double reference) const;
    // Fills the canvas's clip; the caller saves and restores its state.
    void draw(Canvas& canvas, const QRectF& boundingBox, QSizeF viewport) const;
    // The stops laid out over the cycles from..<to, as Qt gradient stops.
    QGradientStops stopsOver(int from, int to, bool linearRGB) const;
};

}  // namespace verrin::svg
