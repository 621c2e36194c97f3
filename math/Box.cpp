/*
 * Moves, recolours and joins laid-out boxes by working on the items that draw them. The free
 * functions return a changed copy of one item and recurse into mirrored groups; the Box methods
 * apply them to a whole list and keep the extent in step where their contract asks for it.
 */
#include "math/Box.h"

#include <algorithm>

namespace verrin::math {

Item offset(const Item& item, double dx, double dy)
{
    const QPointF by(dx, dy);
    return std::visit(
        [&](const auto& value) -> Item {
            using T = std::decay_t<decltype(value)>;
            T moved = value;
            if constexpr (std::is_same_v<T, Item::Glyph> || std::is_same_v<T, Item::Text>) {
                moved.at += by;
            } else if constexpr (std::is_same_v<T, Item::Rule> || std::is_same_v<T, Item::Frame>) {
                moved.rect.translate(by);
            } else if constexpr (std::is_same_v<T, Item::Line>) {
                moved.from += by;
                moved.to += by;
            } else {
                // The axis moves along with the children. With about = 10 a child at x = 4 shows
                // at 16; after dx = 3 the values are 13 and 7, and it shows at 19.
                for (Item& child : moved.items)
                    child = offset(child, dx, dy);
                moved.about += dx;
            }
            return {moved};
        },
        item.value);
}

Item coloured(const Item& item, const RGBA& color)
{
    return std::visit(
        [&](const auto& value) -> Item {
            using T = std::decay_t<decltype(value)>;
            T painted = value;
            if constexpr (std::is_same_v<T, Item::Mirrored>) {
                for (Item& child : painted.items)
                    child = coloured(child, color);
            } else if (!painted.color) {
                painted.color = color;
            }
            return {painted};
        },
        item.value);
}

void Box::place(const Box& other, double x, double y)
{
    for (const Item& item : other.items)
        items.push_back(x == 0 && y == 0 ? item : offset(item, x, y));
}

void Box::append(const Box& other)
{
    // The old width is the place where `other` starts, so it must be used before it grows.
    place(other, width, 0);
    width += other.width;
    height = std::max(height, other.height);
    depth = std::max(depth, other.depth);
}

void Box::lower(double d)
{
    if (d == 0)
        return;
    for (Item& item : items)
        item = offset(item, 0, -d);
    if (ink)
        ink->translate(0, -d);
    // The sum stays the same: height 5 and depth 1 lowered by 2 become 3 and 3.
    height -= d;
    depth += d;
}

Box Box::coloured(const RGBA& color) const
{
    Box result = *this;
    for (Item& item : result.items)
        item = math::coloured(item, color);
    return result;
}

}  // namespace verrin::math
