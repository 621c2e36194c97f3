#pragma once

// The SVG path-data language (the "d" attribute, motion paths, CSS path()
// shapes) read into a Path, and on request into the vertices markers sit on.
// It never fails: at the first thing it cannot read it stops, keeping the
// path of the commands before.

#include "svg/Path.h"

#include <QPointF>
#include <QStringView>

#include <optional>
#include <vector>

namespace verrin::svg::PathData {

// Commands carried out per text: a 4 MiB path of "M0 0" pieces would otherwise
// make a million subpaths for every later stage to walk.
constexpr int maxCommands = 500'000;

struct Vertex {
    QPointF point;
    // Directions as differences of points, not normalised; none at the ends
    // of an open subpath or where the path has no direction.
    std::optional<QPointF> incoming;
    std::optional<QPointF> outgoing;
    bool operator==(const Vertex& other) const = default;
};

// The path of `text`. When `vertices` is given it is replaced by the
// vertices of the path.
Path parse(QStringView text, std::vector<Vertex>* vertices = nullptr);

// The same path when no subpath has zero length; otherwise a copy in which
// each subpath that never leaves its start is a 0.001-unit horizontal line,
// so that its line caps still show.
Path strokable(const Path& path);

}  // namespace verrin::svg::PathData
