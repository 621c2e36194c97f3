// Arrays, matrices, cases and aligned equations.

#include "math/Typesetter.h"

#include <algorithm>

namespace verrin::math {

// Lays out a grid of formulas as one box, with y growing upwards from the first row's baseline at
// 0. The cells are typeset first, since column widths, row heights and baselines follow from their
// sizes. Cells and rules are then placed, and only after that is the whole lowered towards the
// math axis and put between delimiters.
Box Typesetter::table(const MathTable& table, Style style) const
{
    const double em = sizeInStyle(style);
    const Style cellStyle = table.style == Style::display && style >= Style::script ? Style::text : table.style;
    const double cellEm = sizeInStyle(cellStyle);

    std::size_t columns = 0;
    for (const MathTable::Row& row : table.rows)
        columns = std::max(columns, row.size());
    // One column implies at least one row, so xs[0], heights[0] and the index rows - 1 below are
    // valid.
    if (columns < 1)
        return {};

    // Cells, and the widths of the columns.
    std::vector<std::vector<Box>> cells;
    std::vector<double> widths(columns, 0);
    for (const MathTable::Row& row : table.rows) {
        std::vector<Box>& boxes = cells.emplace_back();
        for (std::size_t j = 0; j < row.size(); ++j) {
            NodeList nodes = row[j];
            // The right column of a pair continues after an ordinary atom, so a
            // relation at its start is spaced as after the left column.
            if (table.pairs && j % 2 == 1)
                nodes.insert(nodes.begin(), Node(Node::Group{{}, Kind::ord}));
            boxes.push_back(list(nodes, cellStyle, Cramped::no));
            widths[j] = std::max(widths[j], boxes.back().width);
        }
    }

    const double margin = table.columnLines.empty() ? 0 : 0.5 * em;
    std::vector<double> xs(columns);
    xs[0] = margin;
    for (std::size_t j = 1; j < columns; ++j) {
        // The two columns of a pair touch and pairs stand 2 em apart: the gaps before columns 1, 2
        // and 3 are 0, 2 em and 0.
        const double gap = table.pairs ? (j % 2 == 1 ? 0 : 2 * em) : table.columnGap * em;
        xs[j] = xs[j - 1] + widths[j - 1] + gap;
    }
    const double width = xs[columns - 1] + widths[columns - 1] + margin;

    const std::size_t rows = cells.size();
    std::vector<double> heights(rows);
    std::vector<double> depths(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        // With stretch 1 a row spans at least 0.84 + 0.36 = 1.2 cell ems, even when its cells are
        // empty.
        heights[i] = std::max(0.0, 0.84 * table.stretch * cellEm);
        depths[i] = 0.36 * table.stretch * cellEm;
        for (const Box& cell : cells[i]) {
            heights[i] = std::max(heights[i], cell.height);
            depths[i] = std::max(depths[i], cell.depth);
        }
    }
    const double rowGap = table.rowGap * em;
    std::vector<double> baselines(rows, 0);
    // With depth 3 above, gap 2 and height 8 below, the next baseline is 13 lower.
    for (std::size_t i = 1; i < rows; ++i)
        baselines[i] = baselines[i - 1] - (depths[i - 1] + rowGap + heights[i]);
    const double top = heights[0];
    const double bottom = depths[rows - 1] - baselines[rows - 1];

    Box box;
    box.width = width;
    box.height = top;
    box.depth = bottom;
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < cells[i].size(); ++j) {
            const double spare = widths[j] - cells[i][j].width;
            double offset = 0;
            if (table.pairs) {
                offset = j % 2 == 0 ? spare : 0;
            } else {
                // Columns past the end of align take its last entry.
                const MathTable::Align align = table.align[std::min(j, table.align.size() - 1)];
                offset = align == MathTable::Align::left ? 0 : align == MathTable::Align::center ? spare / 2 : spare;
            }
            box.place(cells[i][j], xs[j] + offset, baselines[i]);
        }
    }

    const double t = 0.04 * em;
    for (int line : table.rowLines) {
        if (line < 0 || std::size_t(line) > rows)
            continue;
        double y = top;
        if (std::size_t(line) == rows)
            y = -bottom;
        else if (line > 0)
            y = baselines[line] + heights[line] + rowGap / 2;
        box.items.push_back({Item::Rule{QRectF(0, y - t / 2, width, t), {}}});
    }
    for (int line : table.columnLines) {
        if (line < 0)
            continue;
        double x = width;
        if (line == 0)
            x = 0;
        else if (std::size_t(line) < columns)
            x = xs[line] - table.columnGap * em / 2;
        box.items.push_back({Item::Rule{QRectF(x - t / 2, -bottom, t, top + bottom), {}}});
    }

    const double axis = constant(MathFont::axisHeight, style);
    // With top 10, bottom 4 and axis 2 the box goes down by 1, which brings its middle to the
    // axis.
    box.lower((top - bottom) / 2 - axis);
    if (!table.left && !table.right)
        return box;
    // The farther reach from the axis, up or down, decides the delimiter height. It has to be
    // taken before the box is moved from.
    const double delta = std::max(box.height - axis, box.depth + axis);
    return withDelimiters(std::move(box), table.left, table.right, style, delimiterHeight(delta, em));
}

}  // namespace verrin::math
