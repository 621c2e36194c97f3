#pragma once

// Stroke outlines: the area a pen covers along a path, as a path to fill
// with the nonzero rule. QPainterPathStroker lays out joins and caps; this
// adds what it lacks: dashes of any length (zero-length dashes show their
// round or square caps), round caps on zero-length subpaths, and open
// subpaths that end where they began keeping their caps instead of being
// joined like closed ones.

#include "svg/Path.h"

#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace verrin::svg {

struct Pen {
    double width = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    double miterLimit = 4;
    // Lengths of dashes and gaps in turn, an even count; empty for a solid line.
    std::vector<double> dashes;
    double dashOffset = 0;
};

// Dashes laid out for one stroke: a tiny dash on a long path would
// otherwise make millions of pieces to outline.
constexpr int maxDashPieces = 100'000;

// The outline of `path` stroked with `pen`. Curves are flattened to within
// `tolerance` (user units); dashes wholly outside `visible` (user space,
// grown by the pen) are left out.
QPainterPath strokeOutline(const Path& path, const Pen& pen, double tolerance, const QRectF& visible);

// The path with its curves flattened into lines to within `tolerance`, one
// polyline per subpath; a closed subpath ends with its start point again.
struct Polyline {
    std::vector<QPointF> points;
    bool closed = false;
};
std::vector<Polyline> flatten(const Path& path, double tolerance);

}  // namespace verrin::svg
