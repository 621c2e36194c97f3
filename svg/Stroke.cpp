/*
 * Turns a path and a pen into the outline to fill for its stroke. strokeOutline first collects
 * pieces in a QPainterPath, then has QPainterPathStroker widen them. Without dashes the pieces are
 * the subpaths themselves, curves included; with dashes, flatten makes a polyline of each subpath
 * and Dasher walks along it, adding dashes as open pieces. Pieces of no length are replaced by
 * very short ones where their caps should show. One Dasher serves all subpaths of a call, so its
 * limit on pieces holds for the whole path.
 */
#include "svg/Stroke.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Pieces per curve when flattening: enough for a curve spanning a large
// picture at a fine tolerance.
constexpr int maxCurvePieces = 1024;

double distance(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

int piecesFor(double controlLength, double tolerance)
{
    if (!(controlLength > 0) || !std::isfinite(controlLength))
        return 1;
    return std::clamp(int(std::ceil(std::sqrt(controlLength / std::max(tolerance, 1e-9)))), 1, maxCurvePieces);
}

// Each subpath as a QPainterPath of its own, with its closes kept.
struct Subpath {
    std::vector<Path::Segment> segments;  // from its move
    // A close is kept as this flag only, not as a segment, so code that walks the segments has to
    // add the closing edge itself.
    bool closed = false;
};

// A move to (0, 0), two lines, a close and a line to (5, 5) give two subpaths: a closed one of
// three segments, and an open one made of an added move to (0, 0) and the last line.
std::vector<Subpath> subpaths(const Path& path)
{
    std::vector<Subpath> list;
    for (const Path::Segment& segment : path.elements()) {
        if (segment.op == Path::Op::move || list.empty())
            list.push_back({});
        if (segment.op == Path::Op::close) {
            list.back().closed = true;
            continue;
        }
        if (list.back().closed) {
            // Drawing after a close starts again from the subpath's start.
            const QPointF start = list.back().segments.front().points[0];
            list.push_back({});
            list.back().segments.push_back({Path::Op::move, {start}});
        }
        list.back().segments.push_back(segment);
    }
    return list;
}

QPointF startOf(const Subpath& subpath)
{
    const Path::Segment& first = subpath.segments.front();
    return first.op == Path::Op::move ? first.points[0] : QPointF();
}

// Control points are tested too, so a curve that leaves its start and returns to it does not pass.
bool staysAtStart(const Subpath& subpath)
{
    const QPointF start = startOf(subpath);
    for (const Path::Segment& segment : subpath.segments)
        for (int i = 0; i < segment.pointCount(); ++i)
            if (segment.points[i] != start)
                return false;
    return true;
}

// A piece `length` long through `at` along `angle`, whose caps make a dot
// or a square where a piece of no length stands.
void addDot(QPainterPath& path, QPointF at, double angle, double length)
{
    const QPointF half(std::cos(angle) * length / 2, std::sin(angle) * length / 2);
    path.moveTo(at - half);
    path.lineTo(at + half);
}

void addSubpath(QPainterPath& target, const Subpath& subpath, double nudge)
{
    const std::vector<Path::Segment>& segments = subpath.segments;
    target.moveTo(startOf(subpath));
    const size_t last = segments.size() - 1;
    for (size_t i = 1; i < segments.size(); ++i) {
        const Path::Segment& s = segments[i];
        QPointF end = s.end();
        // An open subpath that ends where it began would be joined as a closed
        // one: its end is drawn back a hair along its last direction, so its
        // caps stay.
        if (i == last && !subpath.closed && end == startOf(subpath) && nudge > 0) {
            // The last direction runs from the control point before the end or, for a line, from
            // the end of the previous segment. With a width of 10 the nudge is 0.01; taking at
            // most half of the length keeps the end from being drawn back past that point.
            const QPointF from = s.pointCount() > 1 ? s.points[s.pointCount() - 2] : segments[i - 1].end();
            const double length = distance(from, end);
            if (length > 0)
                end -= (end - from) * (std::min(nudge, length / 2) / length);
        }
        switch (s.op) {
        case Path::Op::line: target.lineTo(end); break;
        case Path::Op::quad: target.quadTo(s.points[0], end); break;
        case Path::Op::cubic: target.cubicTo(s.points[0], s.points[1], end); break;
        default: break;
        }
    }
    if (subpath.closed)
        target.closeSubpath();
}

// The dashes of one flattened subpath, each as an open polyline.
class Dasher {
public:
    Dasher(const Pen& pen, const QRectF& visible, QPainterPath& target, double dotLength)
        : m_pen(pen), m_visible(visible), m_target(target), m_dotLength(dotLength)
    {
        double period = 0;
        for (double dash : pen.dashes)
            period += dash;
        m_period = period;
    }

    // Once this holds, dash() leaves its loops and strokeOutline passes over the remaining lines.
    bool full() const { return m_pieces >= maxDashPieces; }

    void dash(const Polyline& line)
    {
        // The pattern starts afresh, at the offset, on every subpath.
        double phase = std::fmod(m_pen.dashOffset, m_period);
        // fmod keeps the sign of the offset, so a negative phase is moved into the first period.
        // With dashes 4 and 2, offset -1 becomes phase 5; the loop below takes off the dash of 4,
        // which leaves phase 1 in the gap, with 1 of it still to go.
        if (phase < 0)
            phase += m_period;
        size_t index = 0;
        while (phase >= m_pen.dashes[index]) {
            phase -= m_pen.dashes[index];
            index = (index + 1) % m_pen.dashes.size();
        }
        double left = m_pen.dashes[index] - phase;  // of the current dash or gap
        bool on = index % 2 == 0;
        std::vector<QPointF> piece;
        if (on)
            piece.push_back(line.points.front());
        for (size_t i = 1; i < line.points.size() && !full(); ++i) {
            QPointF from = line.points[i - 1];
            const QPointF to = line.points[i];
            double length = distance(from, to);
            const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
            // Each pass ends one dash or gap inside this segment. On a line of length 10 with
            // dashes 4 and 2 the cuts fall at 4, 6 and 10, giving dashes from 0 to 4 and from 6 to
            // 10. An unfinished entry carries over to the next segment, so a dash can bend round a
            // corner.
            while (length >= left && !full()) {
                // A segment of no length can still be cut when nothing is left of the entry, and
                // dividing by its length would give NaN.
                const QPointF at = length > 0 ? from + (to - from) * (left / length) : from;
                length -= left;
                from = at;
                if (on) {
                    piece.push_back(at);
                    emit(piece, angle);
                    piece.clear();
                } else {
                    piece = {at};
                }
                on = !on;
                index = (index + 1) % m_pen.dashes.size();
                left = m_pen.dashes[index];
                if (on && left == 0) {
                    // A dash of no length: only its caps show.
                    piece.push_back(at);
                    emit(piece, angle);
                    piece.clear();
                    on = false;
                    index = (index + 1) % m_pen.dashes.size();
                    left = m_pen.dashes[index];
                }
                if (left == 0 && m_period == 0)
                    return;
            }
            left -= length;
            if (on)
                piece.push_back(to);
        }
        // A dash cut short by the end of the line is drawn as far as it got. On a closed line it
        // is not joined to the dash at the start.
        if (on && piece.size() > 1)
            emit(piece, 0);
    }

private:
    void emit(const std::vector<QPointF>& piece, double angle)
    {
        QRectF box(piece.front(), QSizeF(0, 0));
        bool moves = false;
        for (const QPointF& point : piece) {
            box = box.united(QRectF(point, QSizeF(0, 0)));
            moves |= point != piece.front();
        }
        // A miter reaches at most half the width times the limit from its corner, so this margin
        // covers miters and caps: width 4 and limit 4 give 16.
        const double reach = m_pen.width * std::max(1.0, m_pen.miterLimit);
        if (!m_visible.isNull() && !box.adjusted(-reach, -reach, reach, reach).intersects(m_visible))
            return;
        ++m_pieces;
        // Equal points have no direction of their own, so the angle of the segment turns square
        // caps along the line. A flat cap adds nothing to a piece of no length.
        if (!moves) {
            if (m_pen.cap != Qt::FlatCap)
                addDot(m_target, piece.front(), angle, m_dotLength);
            return;
        }
        m_target.moveTo(piece.front());
        for (size_t i = 1; i < piece.size(); ++i)
            m_target.lineTo(piece[i]);
    }

    // The pen and the target path are held by reference and must outlive the Dasher.
    const Pen& m_pen;
    QRectF m_visible;
    QPainterPath& m_target;
    double m_dotLength;
    double m_period = 0;
    int m_pieces = 0;
};

}  // namespace

std::vector<Polyline> flatten(const Path& path, double tolerance)
{
    std::vector<Polyline> lines;
    for (const Subpath& subpath : subpaths(path)) {
        Polyline line;
        line.closed = subpath.closed;
        QPointF current = startOf(subpath);
        line.points.push_back(current);
        for (size_t i = 1; i < subpath.segments.size(); ++i) {
            const Path::Segment& s = subpath.segments[i];
            if (s.op == Path::Op::line) {
                line.points.push_back(s.points[0]);
            } else if (s.op == Path::Op::quad) {
                const QPointF c = s.points[0];
                const QPointF e = s.points[1];
                const int n = piecesFor(distance(current, c) + distance(c, e), tolerance);
                // k starts at 1 because the start of the curve is already in the line; k = n gives
                // t = 1, which lands on the end point.
                for (int k = 1; k <= n; ++k) {
                    const double t = double(k) / n;
                    const double u = 1 - t;
                    line.points.push_back(current * (u * u) + c * (2 * u * t) + e * (t * t));
                }
            } else if (s.op == Path::Op::cubic) {
                const QPointF c1 = s.points[0];
                const QPointF c2 = s.points[1];
                const QPointF e = s.points[2];
                const int n = piecesFor(distance(current, c1) + distance(c1, c2) + distance(c2, e), tolerance);
                for (int k = 1; k <= n; ++k) {
                    const double t = double(k) / n;
                    const double u = 1 - t;
                    line.points.push_back(current * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t)
                                          + e * (t * t * t));
                }
            }
            current = line.points.back();
        }
        // The closing edge becomes a real segment, so Dasher walks it like the others. A lone move
        // with a close gets two equal points and so passes the size test in strokeOutline.
        if (subpath.closed)
            line.points.push_back(line.points.front());
        lines.push_back(std::move(line));
    }
    return lines;
}

QPainterPath strokeOutline(const Path& path, const Pen& pen, double tolerance, const QRectF& visible)
{
    // The negated comparison refuses a NaN width along with zero and negative ones.
    if (!(pen.width > 0) || !std::isfinite(pen.width))
        return {};
    // Caps of pieces of no length are drawn on pieces this long.
    const double dotLength = pen.width * 1e-3;
    QPainterPath pieces;
    if (!pen.dashes.empty()) {
        Dasher dasher(pen, visible, pieces, dotLength);
        for (const Polyline& line : flatten(path, tolerance)) {
            if (line.points.size() < 2 || dasher.full())
                continue;
            dasher.dash(line);
        }
    } else {
        for (const Subpath& subpath : subpaths(path)) {
            // A move alone draws nothing, but a move with a close is a subpath of no length and
            // goes on to the test below.
            if (subpath.segments.size() < 2 && !subpath.closed)
                continue;
            if (staysAtStart(subpath)) {
                if (pen.cap == Qt::RoundCap)
                    addDot(pieces, startOf(subpath), 0, dotLength);
                continue;
            }
            addSubpath(pieces, subpath, dotLength);
        }
    }
    if (pieces.isEmpty())
        return {};
    QPainterPathStroker stroker;
    stroker.setWidth(pen.width);
    stroker.setCapStyle(pen.cap);
    // Past the limit Qt::MiterJoin cuts the miter short, while Qt::SvgMiterJoin falls back to a
    // bevel, as SVG asks.
    stroker.setJoinStyle(pen.join == Qt::MiterJoin ? Qt::SvgMiterJoin : pen.join);
    stroker.setMiterLimit(std::max(1.0, pen.miterLimit));
    stroker.setCurveThreshold(std::max(tolerance, 1e-9));
    QPainterPath outline = stroker.createStroke(pieces);
    // The outline overlaps itself where the stroke crosses its own path; the default odd-even rule
    // would leave holes there.
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

}  // namespace verrin::svg
