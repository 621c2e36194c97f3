#pragma once

// preserveAspectRatio, and the transform that fits a view box into a viewport.

#include <QRectF>
#include <QStringView>
#include <QTransform>

#include <optional>

namespace verrin::svg {

struct AspectRatio {
    bool none = false;   // scale each axis on its own
    bool slice = false;  // cover the viewport rather than fit in it
    double x = 0.5;      // horizontal alignment: 0 min, 0.5 mid, 1 max
    double y = 0.5;

    // xMidYMid meet for an absent or empty attribute.
    static AspectRatio parse(std::optional<QStringView> text);

    bool operator==(const AspectRatio& other) const = default;
};

// Maps `viewBox` (of positive width and height) onto `viewport`.
QTransform viewBoxTransform(const QRectF& viewBox, const QRectF& viewport, const AspectRatio& aspect);

}  // namespace verrin::svg
