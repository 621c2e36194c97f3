/*
 * Flattens a path into points with their running distance from the start, then finds the place and
 * direction at a given distance. The constructor feeds lines, curve samples and closes through
 * step(), which extends both lists in parallel. point() searches the distances and interpolates
 * between two neighbouring points.
 */
#include "svg/PathWalker.h"

#include <cmath>
#include <limits>

namespace verrin::svg {

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

QPointF quadPoint(QPointF p0, QPointF c, QPointF p1, double t)
{
    const double u = 1 - t;
    return u * u * p0 + 2 * u * t * c + t * t * p1;
}

QPointF cubicPoint(QPointF p0, QPointF c1, QPointF c2, QPointF p1, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
}

}  // namespace

PathWalker::PathWalker(const Path& path)
{
    QPointF start;
    for (const Path::Segment& segment : path.elements()) {
        switch (segment.op) {
        case Path::Op::move:
            m_current = start = segment.points[0];
            if (qsizetype(m_points.size()) < maxPoints) {
                // A move repeats the distance reached so far, so the jump between subpaths adds no
                // length.
                m_distances.push_back(m_distances.empty() ? 0 : m_distances.back());
                m_points.push_back(m_current);
            }
            break;
        case Path::Op::line:
            step(segment.points[0]);
            break;
        case Path::Op::quad: {
            // step() changes m_current, so the start of the curve is kept for all its samples.
            const QPointF from = m_current;
            for (int i = 1; i <= curveSteps; ++i)
                step(quadPoint(from, segment.points[0], segment.points[1], double(i) / curveSteps));
            break;
        }
        case Path::Op::cubic: {
            const QPointF from = m_current;
            for (int i = 1; i <= curveSteps; ++i)
                step(cubicPoint(from, segment.points[0], segment.points[1], segment.points[2], double(i) / curveSteps));
            break;
        }
        case Path::Op::close:
            step(start);
            break;
        }
    }
    if (!std::isfinite(m_length))
        m_length = std::numeric_limits<double>::max();
}

void PathWalker::step(QPointF to)
{
    m_length += distance(m_current, to);
    m_current = to;
    // Past the limit no points are stored, but m_length above goes on growing.
    if (qsizetype(m_points.size()) >= maxPoints)
        return;
    m_distances.push_back(m_points.empty() ? 0 : m_distances.back() + distance(m_points.back(), to));
    m_points.push_back(to);
}

std::optional<PathWalker::Place> PathWalker::point(double at) const
{
    const size_t n = m_points.size();
    // Written as !(at >= 0) so that NaN is refused along with negative distances.
    if (n < 2 || !(at >= 0) || at > m_distances.back())
        return std::nullopt;
    size_t lo = 0;
    size_t hi = n - 1;
    // Keeps m_distances[lo] <= at. With distances 0, 10, 10, 20 and at = 10 it ends on the third
    // and fourth points, so a distance at a jump belongs to the later subpath.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (m_distances[mid] <= at)
            lo = mid;
        else
            hi = mid;
    }
    while (m_distances[hi] == m_distances[lo] && hi < n - 1) {
        lo = hi;
        ++hi;
    }
    const double span = m_distances[hi] - m_distances[lo];
    // For points (0, 0), (10, 0), (10, 10) and at = 15, t is 0.5, giving (10, 5) and an angle of
    // pi / 2.
    const double t = span == 0 ? 0 : (at - m_distances[lo]) / span;
    const QPointF d = m_points[hi] - m_points[lo];
    return Place{m_points[lo] + t * d, std::atan2(d.y(), d.x())};
}

}  // namespace verrin::svg
