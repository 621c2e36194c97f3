#pragma once

// Where the columns of a rendered table stand for one available width: each
// column between its minimum and natural width, the table centred at the top
// level of the page.

#include "Verrin/rendering/TableRow.h"

#include <vector>

namespace verrin {

struct TableColumns {
    std::vector<double> x;      // each column's left edge, from the row's left edge
    std::vector<double> width;  // each column's width, cell padding included
    double left = 0;            // the table's left edge, from the row's left edge
    double total = 0;           // the table's width, the outer border included
};

TableColumns columnLayout(const TableGeometry& geometry, double available);

}  // namespace verrin
