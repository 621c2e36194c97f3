#pragma once

// The fast route for filters over large regions: a chain made only of
// primitives whose work splits well (blurs of one deviation, shifts,
// floods, merges, tiles, pictures, colour matrices, the Porter–Duff
// composites, the separable blend modes, linear transfer functions) is run
// with its blur passes shared out across the drawing threads. The route
// charges the budget per primitive in proportion to its inputs and gives
// up on a chain whose graph, counted as a tree, grows past a bound; the
// caller then runs the same chain on the one-thread pixel route.

#include "svg/Budget.h"
#include "svg/FilterCanvas.h"

#include <QHash>
#include <QString>

#include <vector>

namespace verrin::svg {

// Canvases of fewer pixels stay on the pixel route: too small to gain from threads.
constexpr qint64 minFastRoutePixels = 40'000;

// Whether the fast route can run the primitive.
bool fastRouteAccepts(const Element& primitive);
// Large enough, and every primitive accepted.
bool prefersFastRoute(const std::vector<FilterPrimitive>& primitives, const FilterCanvas& canvas);

// The work of one chain on the fast route, primitive by primitive.
class FastRouteCosts {
public:
    // The graph cost past which the route gives up: inputs are counted once per use.
    static constexpr qint64 maxGraphCost = 512;

    // Charges the primitive's work and counts its inputs; false when the
    // route gives up on the chain.
    bool admit(const Element& primitive, const FilterCanvas& canvas);

private:
    qint64 inputCost(const std::optional<QString>& name) const;

    qint64 m_previous = 1;
    QHash<QString, qint64> m_results;
};

}  // namespace verrin::svg
