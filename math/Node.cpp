/*
 * Validates raw style numbers and compares parsed formulas by value.
 */
#include "math/Node.h"

namespace verrin::math {

std::optional<Style> styleFromRaw(int raw)
{
    // Relies on display and scriptScript staying first and last: 3 passes, 4 does not.
    if (raw < int(Style::display) || raw > int(Style::scriptScript))
        return std::nullopt;
    return Style(raw);
}

bool MathTable::operator==(const MathTable& other) const
{
    // A field added to MathTable must be added here too.
    return rows == other.rows && align == other.align && pairs == other.pairs && style == other.style
        && columnGap == other.columnGap && rowGap == other.rowGap && stretch == other.stretch
        && columnLines == other.columnLines && rowLines == other.rowLines && left == other.left
        && right == other.right;
}

bool Node::operator==(const Node& other) const
{
    // Nodes sharing a payload skip the recursive comparison.
    return m_value == other.m_value || *m_value == *other.m_value;
}

}  // namespace verrin::math
