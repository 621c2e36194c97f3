#include "Verrin/rendering/TableColumns.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace verrin {

namespace {

// Squeezed into the room, a column keeps at least its padding and this much
// of a line, so that its cells do not break their words letter by letter.
constexpr double narrowestSqueezedCell = 24;

}  // namespace

TableColumns columnLayout(const TableGeometry& geometry, double available, TableFit fit)
{
    const double pad = 24 * geometry.zoom;
    const size_t count = std::min(geometry.natural.size(), geometry.minimum.size());
    std::vector<double> natural(count), minimum(count);
    for (size_t i = 0; i < count; ++i) {
        natural[i] = geometry.natural[i] + pad + 1;
        minimum[i] = std::min(geometry.minimum[i], geometry.natural[i]) + pad + 1;
    }
    const double room = std::max(available - 2, 1.0);
    const double sumNatural = std::accumulate(natural.begin(), natural.end(), 0.0);
    const double sumMinimum = std::accumulate(minimum.begin(), minimum.end(), 0.0);

    TableColumns columns;
    columns.width.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (room >= sumNatural)
            columns.width[i] = natural[i];
        else if (sumMinimum < sumNatural && sumMinimum < room)
            columns.width[i] = std::floor(minimum[i]
                + (natural[i] - minimum[i]) * (room - sumMinimum) / (sumNatural - sumMinimum));
        else if (fit == TableFit::room)
            columns.width[i] = std::floor(std::max(minimum[i] * room / sumMinimum,
                                                   std::min(minimum[i], pad + 1 + narrowestSqueezedCell * geometry.zoom)));
        else
            // Narrower than their widest words, cells would break words
            // letter by letter: the table is wider than the room instead.
            columns.width[i] = minimum[i];
    }
    columns.total = std::accumulate(columns.width.begin(), columns.width.end(), 0.0) + 2;
    const double centredLeft = std::round((available - columns.total) * 0.5);
    columns.left = geometry.centered && centredLeft >= 0 ? centredLeft : 0;
    double x = columns.left + 1;
    for (double width : columns.width) {
        columns.x.push_back(x);
        x += width;
    }
    return columns;
}

TableWindow tableWindow(const TableColumns& columns, bool centered, double available, double beside, double offset)
{
    if (columns.total <= available)
        return {columns.left, columns.total, 0, 0};
    const double room = available + std::max(beside, 0.0) * (centered ? 2 : 1);
    const double width = std::min(columns.total, room);
    const double left = centered ? -std::round((width - available) * 0.5) : 0;
    const double range = columns.total - width;
    return {left, width, left - columns.left - std::clamp(offset, 0.0, range), range};
}

}  // namespace verrin
