/*
 * Turns path data into a Path in a single pass, one command per turn of run(), and rewrites
 * zero-length subpaths for stroking. carryOut() reads all arguments of a command before it draws,
 * so a command cut short adds nothing. The drawing methods share the current point, the start of
 * the subpath and the last control point; each calls beginDrawing() first and records a vertex
 * through addVertex() when vertices are wanted. strokable() works on a finished Path and is
 * independent of the parser.
 */
#include "svg/PathData.h"

#include "svg/Numbers.h"

#include <cmath>
#include <numbers>

namespace verrin::svg::PathData {

namespace {

// The first candidate that is not the zero vector. Callers list the nearest control point first,
// so a curve whose control point coincides with its end still gets a direction from the next one.
std::optional<QPointF> direction(std::initializer_list<QPointF> candidates)
{
    for (const QPointF& candidate : candidates)
        if (candidate.x() != 0 || candidate.y() != 0)
            return candidate;
    return std::nullopt;
}

// Signed angle from u to v in radians, between -pi and pi, from the cross and dot products: (1, 0)
// to (0, 1) gives atan2(1, 0) = pi / 2. The lengths of the vectors do not matter.
double vectorAngle(double ux, double uy, double vx, double vy)
{
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

class Parser {
public:
    Parser(QStringView text, std::vector<Vertex>* vertices) : m_cursor{text}, m_vertices(vertices)
    {
        if (m_vertices)
            m_vertices->clear();
    }

    Path run()
    {
        QChar previous;
        for (int count = 0;; ++count) {
            skipSeparators(m_cursor);
            // Repeated argument groups count as commands too, so leaving out the letters does not
            // get a text past the limit.
            if (m_cursor.atEnd() || count >= maxCommands)
                break;
            const QChar next = m_cursor.text[m_cursor.position];
            QChar command;
            if ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z')) {
                command = next;
                ++m_cursor.position;
            } else {
                // Without a letter the previous command repeats with new arguments. That needs a
                // previous command that takes arguments, so a number at the very start or after a
                // Z ends the parse.
                if (previous.isNull() || previous == u'Z' || previous == u'z')
                    break;
                // Further pairs after a move are lines: "M0 0 10 10" is read as "M0 0 L10 10", and
                // a lowercase m continues as l.
                command = previous == u'M' ? QChar(u'L') : previous == u'm' ? QChar(u'l') : previous;
            }
            if (!carryOut(command))
                break;
            previous = command;
        }
        return std::move(m_path);
    }

private:
    std::optional<double> number() { return scanNumber(m_cursor); }

    // Reads `count` numbers; false when one is missing.
    bool read(double* values, int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::optional<double> value = number();
            if (!value)
                return false;
            values[i] = *value;
        }
        return true;
    }

    // The current point starts at (0, 0), so a relative move at the start of the text acts like an
    // absolute one.
    QPointF point(double x, double y, bool relative) const
    {
        return relative ? m_current + QPointF(x, y) : QPointF(x, y);
    }

    // Every drawing command starts from the current point on an empty path.
    void beginDrawing()
    {
        if (m_path.isEmpty())
            m_path.moveTo(m_current);
        if (m_vertices && m_vertices->empty()) {
            m_vertices->push_back({m_current, std::nullopt, std::nullopt});
            m_firstVertex = 0;
        }
    }

    // Joins a segment to the vertex list: its start direction becomes the outgoing direction of
    // the vertex before, unless that has one, and its end direction the incoming one of the new
    // vertex. beginDrawing() must have run, since back() needs a vertex to be there.
    void addVertex(QPointF at, std::optional<QPointF> start, std::optional<QPointF> end)
    {
        if (!m_vertices)
            return;
        if (start && !m_vertices->back().outgoing)
            m_vertices->back().outgoing = start;
        m_vertices->push_back({at, end, std::nullopt});
    }

    bool carryOut(QChar command)
    {
        const bool relative = command.isLower();
        const char16_t upper = command.toUpper().unicode();
        // The flags tell S and T whether the command just before was a curve of their own kind.
        // They are cleared for every command and set again by cubic() and quad(), so the old
        // values are saved first.
        const bool wasCubic = m_cubic;
        const bool wasQuad = m_quad;
        m_cubic = m_quad = false;
        double a[7];
        switch (upper) {
        case u'M': {
            if (!read(a, 2))
                return false;
            m_current = m_start = point(a[0], a[1], relative);
            m_path.moveTo(m_current);
            if (m_vertices) {
                m_firstVertex = qsizetype(m_vertices->size());
                m_vertices->push_back({m_current, std::nullopt, std::nullopt});
            }
            return true;
        }
        case u'L':
            if (!read(a, 2))
                return false;
            line(point(a[0], a[1], relative));
            return true;
        case u'H':
            if (!read(a, 1))
                return false;
            line({relative ? m_current.x() + a[0] : a[0], m_current.y()});
            return true;
        case u'V':
            if (!read(a, 1))
                return false;
            line({m_current.x(), relative ? m_current.y() + a[0] : a[0]});
            return true;
        case u'C':
            if (!read(a, 6))
                return false;
            cubic(point(a[0], a[1], relative), point(a[2], a[3], relative), point(a[4], a[5], relative));
            return true;
        case u'S': {
            if (!read(a, 4))
                return false;
            // Reflects the last control point through the current point: a curve ending at (10, 0)
            // with second control (8, 4) gives (12, -4). After any other command the current point
            // itself serves as control.
            const QPointF first = wasCubic ? 2 * m_current - m_cubicControl : m_current;
            cubic(first, point(a[0], a[1], relative), point(a[2], a[3], relative));
            return true;
        }
        case u'Q':
            if (!read(a, 4))
                return false;
            quad(point(a[0], a[1], relative), point(a[2], a[3], relative));
            return true;
        case u'T': {
            if (!read(a, 2))
                return false;
            // quad() stores this control as well, so a run of T commands keeps reflecting the
            // control worked out for the one before.
            const QPointF control = wasQuad ? 2 * m_current - m_quadControl : m_current;
            quad(control, point(a[0], a[1], relative));
            return true;
        }
        case u'A': {
            if (!read(a, 3))
                return false;
            // Flags need their own scanner because they may be run together with what follows: in
            // "A5 5 0 0110 10" they are 0 and 1 and the end point is (10, 10), where a number scan
            // would take "0110" whole.
            const std::optional<bool> large = scanFlag(m_cursor);
            const std::optional<bool> sweep = large ? scanFlag(m_cursor) : std::nullopt;
            if (!sweep || !read(a + 3, 2))
                return false;
            arc(a[0], a[1], a[2], *large, *sweep, point(a[3], a[4], relative));
            return true;
        }
        case u'Z':
            close();
            return true;
        default:
            return false;
        }
    }

    void line(QPointF to)
    {
        beginDrawing();
        m_path.lineTo(to);
        const std::optional<QPointF> d = direction({to - m_current});
        // Taken before m_current moves on, as the direction is measured from the old point. A
        // zero-length line has no direction but still adds a vertex.
        addVertex(to, d, d);
        m_current = to;
    }

    void cubic(QPointF c1, QPointF c2, QPointF to)
    {
        beginDrawing();
        m_path.cubicTo(c1, c2, to);
        // From (0, 0) with controls (0, 0) and (5, 5) and end (10, 0), the first candidate is
        // zero, so the curve leaves along (5, 5) and arrives along (5, -5).
        addVertex(to, direction({c1 - m_current, c2 - m_current, to - m_current}),
                  direction({to - c2, to - c1, to - m_current}));
        m_current = to;
        m_cubicControl = c2;
        m_cubic = true;
    }

    void quad(QPointF control, QPointF to)
    {
        beginDrawing();
        m_path.quadTo(control, to);
        addVertex(to, direction({control - m_current, to - m_current}), direction({to - control, to - m_current}));
        m_current = to;
        m_quadControl = control;
        m_quad = true;
    }

    // Converts the end-point form of an arc to a centre, a start angle and a sweep, then emits
    // cubics of at most a quarter turn each. Cases with no usable ellipse are settled earlier:
    // equal end points add a vertex but no segment, and a radius near zero gives a straight line.
    void arc(double rx, double ry, double degrees, bool large, bool sweep, QPointF to)
    {
        beginDrawing();
        const QPointF from = m_current;
        m_current = to;
        const std::optional<QPointF> chord = direction({to - from});
        if (to == from) {
            addVertex(to, chord, chord);
            return;
        }
        rx = std::abs(rx);
        ry = std::abs(ry);
        if (rx <= 1e-9 || ry <= 1e-9) {
            m_path.lineTo(to);
            addVertex(to, chord, chord);
            return;
        }
        const double phi = degrees * std::numbers::pi / 180;
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        // Half the chord, turned into the axes of the ellipse, where the centre can be solved for
        // without the rotation.
        const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
        const double x1p = cosPhi * dx + sinPhi * dy;
        const double y1p = -sinPhi * dx + cosPhi * dy;
        const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
        // Radii too small to span the end points are scaled up together until they just do. From
        // (0, 0) to (10, 0) with radii of 3, lambda is 25 / 9 and both become 5, which puts the
        // centre at (5, 0).
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double squared = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
        // Rounding can push the difference slightly below zero, above all after the scaling, and
        // the square root would then be NaN.
        double coefficient = squared == 0 ? 0 : std::sqrt(std::max(0.0, rx * rx * ry * ry - squared) / squared);
        // Two centres fit the end points and radii, one on each side of the chord; the two flags
        // together pick one.
        if (large == sweep)
            coefficient = -coefficient;
        const double cxp = coefficient * rx * y1p / ry;
        const double cyp = -coefficient * ry * x1p / rx;
        const double cx = cosPhi * cxp - sinPhi * cyp + (from.x() + to.x()) / 2;
        const double cy = sinPhi * cxp + cosPhi * cyp + (from.y() + to.y()) / 2;
        const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
        const double theta1 = std::atan2(uy, ux);
        double delta = vectorAngle(ux, uy, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
        // vectorAngle() gives the shorter way round, so a full turn is added or taken off when its
        // sign disagrees with the sweep flag: -pi / 2 with sweep set becomes 3 pi / 2.
        if (!sweep && delta > 0)
            delta -= 2 * std::numbers::pi;
        else if (sweep && delta < 0)
            delta += 2 * std::numbers::pi;
        if (!std::isfinite(theta1) || !std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)
            || !std::isfinite(rx) || !std::isfinite(ry)) {
            m_path.lineTo(to);
            addVertex(to, chord, chord);
            return;
        }
        // At least one piece, so that the division below is defined when delta is 0. A sweep of 3
        // pi / 2 makes three.
        const qint64 pieces = std::max<qint64>(1, clampedInt(std::ceil(std::abs(delta) / (std::numbers::pi / 2))));
        const double step = delta / double(pieces);
        // Control distance for a unit arc of this step; for a quarter turn it is 4 / 3 * tan(pi /
        // 8), about 0.5523.
        const double k = 4.0 / 3 * std::tan(step / 4);
        const auto place = [&](double x, double y) {
            return QPointF(cosPhi * x - sinPhi * y + cx, sinPhi * x + cosPhi * y + cy);
        };
        QPointF firstControl, lastControl;
        double theta = theta1;
        for (qint64 i = 0; i < pieces; ++i) {
            const double next = theta + step;
            const QPointF c1 = place(rx * (std::cos(theta) - k * std::sin(theta)), ry * (std::sin(theta) + k * std::cos(theta)));
            const QPointF c2 = place(rx * (std::cos(next) + k * std::sin(next)), ry * (std::sin(next) - k * std::cos(next)));
            // The last piece ends on the given point itself, not on a computed one, so rounding
            // leaves no gap before the next segment.
            const QPointF end = i + 1 == pieces ? to : place(rx * std::cos(next), ry * std::sin(next));
            m_path.cubicTo(c1, c2, end);
            if (i == 0)
                firstControl = c1;
            lastControl = c2;
            theta = next;
        }
        addVertex(to, direction({firstControl - from}), direction({to - lastControl}));
    }

    void close()
    {
        if (!m_path.isEmpty())
            m_path.close();
        if (m_vertices && !m_vertices->empty()) {
            const std::optional<QPointF> d = direction({m_start - m_current});
            // When the closing line has length, it adds a vertex of its own back at the start: "M0
            // 0 L10 0 L10 10 Z" gives four vertices, the last one at (0, 0) with incoming (-10,
            // -10).
            if (m_current != m_start) {
                if (!m_vertices->back().outgoing)
                    m_vertices->back().outgoing = d;
                m_vertices->push_back({m_start, d, std::nullopt});
            }
            // The first and last vertices of a closed subpath are the same corner, so each takes
            // over the direction it lacks from the other. The references are taken after the push
            // above, which may move the vector's storage.
            if (m_firstVertex >= 0 && m_firstVertex < qsizetype(m_vertices->size())) {
                Vertex& first = (*m_vertices)[size_t(m_firstVertex)];
                Vertex& last = m_vertices->back();
                last.outgoing = first.outgoing;
                if (!first.incoming)
                    first.incoming = d ? d : last.incoming;
            }
        }
        // A command after the close continues from the start of the subpath.
        m_current = m_start;
    }

    TextCursor m_cursor;
    std::vector<Vertex>* m_vertices;
    Path m_path;
    QPointF m_current;
    QPointF m_start;
    QPointF m_cubicControl;
    QPointF m_quadControl;
    bool m_cubic = false;
    bool m_quad = false;
    // Index of the vertex that opened the current subpath, or -1 before there is one.
    qsizetype m_firstVertex = -1;
};

}  // namespace

Path parse(QStringView text, std::vector<Vertex>* vertices)
{
    return Parser(text, vertices).run();
}

Path strokable(const Path& path)
{
    const std::vector<Path::Segment>& segments = path.elements();
    // Whether the subpath that begins at each move has segments and whether
    // any of them leaves its start.
    struct Subpath {
        bool hasSegments = false;
        bool leaves = false;
    };
    std::vector<Subpath> subpaths;
    QPointF start;
    bool any = false;
    for (const Path::Segment& segment : segments) {
        if (segment.op == Path::Op::move) {
            subpaths.push_back({});
            start = segment.points[0];
            continue;
        }
        if (subpaths.empty())
            continue;
        subpaths.back().hasSegments = true;
        // Control points count too, so a curve that returns to its start by way of a distant
        // control does leave it. A close has no points: "M5 5 Z" has a segment but never leaves,
        // while a lone "M5 5" has no segment and is not replaced.
        for (int i = 0; i < segment.pointCount(); ++i)
            if (segment.points[i] != start)
                subpaths.back().leaves = true;
    }
    for (const Subpath& subpath : subpaths)
        any = any || (subpath.hasSegments && !subpath.leaves);
    if (!any)
        return path;
    Path out;
    qsizetype index = -1;
    bool replaced = false;
    for (const Path::Segment& segment : segments) {
        if (segment.op == Path::Op::move) {
            // The first pass made one record per move in the same order, so advancing the index at
            // each move keeps both passes in step.
            const Subpath& subpath = subpaths[size_t(++index)];
            replaced = subpath.hasSegments && !subpath.leaves;
            out.moveTo(segment.points[0]);
            if (replaced)
                out.lineTo(segment.points[0] + QPointF(0.001, 0));
            continue;
        }
        // The short line stands for the whole subpath, so its remaining segments, the close
        // included, are dropped: "M5 5 L5 5 Z" becomes a move to (5, 5) and a line to (5.001, 5).
        if (index < 0 || replaced)
            continue;
        switch (segment.op) {
        case Path::Op::line:
            out.lineTo(segment.points[0]);
            break;
        case Path::Op::quad:
            out.quadTo(segment.points[0], segment.points[1]);
            break;
        case Path::Op::cubic:
            out.cubicTo(segment.points[0], segment.points[1], segment.points[2]);
            break;
        case Path::Op::close:
            out.close();
            break;
        case Path::Op::move:
            break;
        }
    }
    return out;
}

}  // namespace verrin::svg::PathData
