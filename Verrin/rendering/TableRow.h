#pragma once

// A table as rendered text: one paragraph per row, the cells separated by
// line separators. Every row refers to its table's geometry, which holds the
// column alignments and the content widths measured once at rendering, so
// that the layout engine can place each cell's lines in its column without
// measuring again.

#include "Verrin/rendering/AttributedText.h"

#include <memory>
#include <vector>

namespace verrin {

class TableGeometry {
public:
    TableGeometry(std::vector<Qt::Alignment> alignments, std::vector<double> natural, std::vector<double> minimum,
                  double zoom, int rowCount, bool centered)
        : alignments(std::move(alignments)), natural(std::move(natural)), minimum(std::move(minimum)), zoom(zoom),
          rowCount(rowCount), centered(centered)
    {
    }

    const std::vector<Qt::Alignment> alignments;  // per column: leading, centred or right
    const std::vector<double> natural;            // per column: the widest cell laid out on one line
    const std::vector<double> minimum;            // per column: the widest word of its cells
    const double zoom;
    const int rowCount;   // the header included
    const bool centered;  // the table stands at the top level of the page
};

class TableRow {
public:
    TableRow(std::shared_ptr<const TableGeometry> geometry, int index, std::vector<int> cellStarts,
             std::vector<double> cellNatural)
        : geometry(std::move(geometry)), index(index), cellStarts(std::move(cellStarts)),
          cellNatural(std::move(cellNatural))
    {
    }

    const std::shared_ptr<const TableGeometry> geometry;  // shared by every row of the table
    const int index;                                       // 0 for the header row
    const std::vector<int> cellStarts;                     // offsets within the row's paragraph
    const std::vector<double> cellNatural;                 // the natural width of each cell
};

}  // namespace verrin
