#pragma once

// Where the columns of a rendered table stand for one available width: each
// column between its minimum and natural width, the table centred at the top
// level of the page. A column never gets less than its widest word, so a
// table whose words do not fit is wider than the room it was given; it then
// takes the room beside the text column and scrolls sideways within it.

#include "Verrin/rendering/TableRow.h"

#include <vector>

namespace verrin {

struct TableColumns {
    std::vector<double> x;      // each column's left edge, from the row's left edge
    std::vector<double> width;  // each column's width, cell padding included
    double left = 0;            // the table's left edge, from the row's left edge
    double total = 0;           // the table's width, the outer border included
};

// How a table whose widest words do not fit the room is laid out: wider
// than the room (to scroll sideways), or squeezed into it, its cells then
// breaking words (on paper, which cannot scroll).
enum class TableFit { words, room };

TableColumns columnLayout(const TableGeometry& geometry, double available, TableFit fit = TableFit::words);

// The part of a table that shows, in the coordinates of its columns.
struct TableWindow {
    double left = 0;         // the visible part's left edge, from the row's left edge
    double width = 0;        // the visible part's width
    double shift = 0;        // added to every column's position: into the room beside, less the scroll
    double scrollRange = 0;  // how far the table scrolls; 0 when it shows whole

    bool scrolls() const { return scrollRange > 0; }
};

// A table of `columns` laid out for `available`, with `beside` more room on
// each side of it in the view (a centred table takes both sides, another
// only the right one), scrolled by `offset` (clamped to the range).
TableWindow tableWindow(const TableColumns& columns, bool centered, double available, double beside, double offset);

}  // namespace verrin
