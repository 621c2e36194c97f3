/*
 * Appends segments to a path, builds closed shapes out of them and converts to and from
 * QPainterPath. The shapes go through moveTo(), lineTo(), cubicTo() and close(), so they hold the
 * same kinds of segment as parsed path data. pointCount() tells the mapping and comparing code how
 * many entries of a segment's point array count. Translating and transforming work on a copy and
 * leave the path itself unchanged.
 */
#include "svg/Path.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Control distance of a cubic quarter circle of radius 1.
constexpr double kappa = 0.5522847498307936;

}  // namespace

int Path::Segment::pointCount() const
{
    switch (op) {
    case Op::move:
    case Op::line:
        return 1;
    case Op::quad:
        return 2;
    case Op::cubic:
        return 3;
    case Op::close:
        return 0;
    }
    return 0;
}

bool Path::Segment::operator==(const Segment& other) const
{
    // Just the points that the op uses are compared; the rest of the array carries no meaning.
    return op == other.op && std::equal(points, points + pointCount(), other.points);
}

void Path::moveTo(QPointF point)
{
    m_elements.push_back({Op::move, {point}});
}

void Path::lineTo(QPointF point)
{
    m_elements.push_back({Op::line, {point}});
}

void Path::quadTo(QPointF control, QPointF point)
{
    m_elements.push_back({Op::quad, {control, point}});
}

void Path::cubicTo(QPointF control1, QPointF control2, QPointF point)
{
    m_elements.push_back({Op::cubic, {control1, control2, point}});
}

void Path::close()
{
    m_elements.push_back({Op::close, {}});
}

void Path::addRect(const QRectF& rect)
{
    moveTo(rect.topLeft());
    lineTo(rect.topRight());
    lineTo(rect.bottomRight());
    lineTo(rect.bottomLeft());
    close();
}

void Path::addRoundedRect(const QRectF& rect, double radius)
{
    addRoundedRect(rect, radius, radius);
}

void Path::addRoundedRect(const QRectF& rect, double rx, double ry)
{
    // Limiting each radius to half its side keeps opposite corners from overlapping. A 100 by 40
    // rectangle with radii of 30 gets rx = 30 and ry = 20, so its left and right sides shrink to
    // points.
    rx = std::min(rx, rect.width() / 2);
    ry = std::min(ry, rect.height() / 2);
    // Control points are measured from the corner here, not from the end of the arc, hence 1 -
    // kappa: with rx = 10 they lie about 4.48 from the corner.
    const double kx = rx * (1 - kappa), ky = ry * (1 - kappa);
    const double left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    moveTo({left + rx, top});
    lineTo({right - rx, top});
    cubicTo({right - kx, top}, {right, top + ky}, {right, top + ry});
    lineTo({right, bottom - ry});
    cubicTo({right, bottom - ky}, {right - kx, bottom}, {right - rx, bottom});
    lineTo({left + rx, bottom});
    cubicTo({left + kx, bottom}, {left, bottom - ky}, {left, bottom - ry});
    lineTo({left, top + ry});
    cubicTo({left, top + ky}, {left + kx, top}, {left + rx, top});
    close();
}

// Four cubic quarters, starting at the rightmost point and going by the largest y, the leftmost
// point and the smallest y back to the start.
void Path::addEllipse(const QRectF& rect)
{
    const QPointF c = rect.center();
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    const double kx = rx * kappa, ky = ry * kappa;
    moveTo({c.x() + rx, c.y()});
    cubicTo({c.x() + rx, c.y() + ky}, {c.x() + kx, c.y() + ry}, {c.x(), c.y() + ry});
    cubicTo({c.x() - kx, c.y() + ry}, {c.x() - rx, c.y() + ky}, {c.x() - rx, c.y()});
    cubicTo({c.x() - rx, c.y() - ky}, {c.x() - kx, c.y() - ry}, {c.x(), c.y() - ry});
    cubicTo({c.x() + kx, c.y() - ry}, {c.x() + rx, c.y() - ky}, {c.x() + rx, c.y()});
    close();
}

// Curves are mapped through their control points, which is exact for affine transforms. A close
// has no points and follows the mapped start of its subpath.
Path Path::transformed(const QTransform& transform) const
{
    Path path = *this;
    for (Segment& element : path.m_elements)
        for (int i = 0; i < element.pointCount(); ++i)
            element.points[i] = transform.map(element.points[i]);
    return path;
}

Path Path::fromPainterPath(const QPainterPath& painterPath)
{
    Path path;
    for (int i = 0; i < painterPath.elementCount(); ++i) {
        const QPainterPath::Element element = painterPath.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            // A move ends the subpath before it, so that one is closed first; the last subpath has
            // no move after it and is closed after the loop.
            if (i > 0)
                path.close();
            path.moveTo(element);
            break;
        case QPainterPath::LineToElement:
            path.lineTo(element);
            break;
        case QPainterPath::CurveToElement:
            // QPainterPath stores a cubic as one CurveToElement and two CurveToDataElements. All
            // three are consumed here, and the bounds test keeps the two lookups inside the path.
            if (i + 2 < painterPath.elementCount()) {
                path.cubicTo(element, painterPath.elementAt(i + 1), painterPath.elementAt(i + 2));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (!path.isEmpty())
        path.close();
    return path;
}

Path Path::translated(double dx, double dy) const
{
    Path path = *this;
    for (Segment& element : path.m_elements)
        for (int i = 0; i < element.pointCount(); ++i)
            element.points[i] += QPointF(dx, dy);
    return path;
}

QPainterPath Path::toPainterPath(Qt::FillRule rule) const
{
    QPainterPath path;
    path.setFillRule(rule);
    // The point of the latest move. It stays valid across closes, so several subpaths in a row can
    // begin there without a move of their own.
    QPointF start;
    bool closed = false;
    for (const Segment& segment : m_elements) {
        // A segment after a close starts a new subpath at the closed one's start.
        if (closed && segment.op != Op::move)
            path.moveTo(start);
        closed = false;
        switch (segment.op) {
        case Op::move:
            start = segment.points[0];
            path.moveTo(segment.points[0]);
            break;
        case Op::line:
            path.lineTo(segment.points[0]);
            break;
        case Op::quad:
            path.quadTo(segment.points[0], segment.points[1]);
            break;
        case Op::cubic:
            path.cubicTo(segment.points[0], segment.points[1], segment.points[2]);
            break;
        case Op::close:
            path.closeSubpath();
            closed = true;
            break;
        }
    }
    return path;
}

}  // namespace verrin::svg
