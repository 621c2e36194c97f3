#pragma once

// A path flattened into a polyline with distances along it, to find the point
// and direction at a distance (motion paths, text on a path, dash scaling).

#include "svg/Path.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace verrin::svg {

class PathWalker {
public:
    // Points kept per path: memory stays bounded for any path, while the
    // length still counts the whole path.
    static constexpr qsizetype maxPoints = 100'000;
    // Steps per curve.
    static constexpr int curveSteps = 16;

    explicit PathWalker(const Path& path);

    struct Place {
        QPointF point;
        double angle;  // radians, of the segment the point lies on
    };

    // The place at `distance` from the start, or none outside the path.
    std::optional<Place> point(double distance) const;

    const std::vector<QPointF>& points() const { return m_points; }
    const std::vector<double>& distances() const { return m_distances; }
    double length() const { return m_length; }

private:
    void step(QPointF to);

    std::vector<QPointF> m_points;
    std::vector<double> m_distances;
    double m_length = 0;
    QPointF m_current;
};

}  // namespace verrin::svg
