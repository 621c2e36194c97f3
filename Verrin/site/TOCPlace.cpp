#include "Verrin/site/TOCPlace.h"

namespace verrin {

namespace {

// The address at `position` of the reading order, unless it lies outside the
// order or across the start of the dated run from `from`.
std::optional<URL> neighbour(const TOCCollection& collection, int from, int position)
{
    const std::vector<int>& order = collection.order();
    if (position < 0 || position >= int(order.size()))
        return std::nullopt;
    const int start = collection.daysStart();
    if ((from < start) != (position < start))
        return std::nullopt;
    return collection.entries()[order[position]].url;
}

}  // namespace

std::optional<URL> TOCPlace::previous() const
{
    if (!collection || !index)
        return std::nullopt;
    const std::optional<int> position = collection->position(*index);
    return position ? neighbour(*collection, *position, *position - 1) : std::nullopt;
}

std::optional<URL> TOCPlace::next() const
{
    if (!collection || !index)
        return std::nullopt;
    const std::optional<int> position = collection->position(*index);
    return position ? neighbour(*collection, *position, *position + 1) : std::nullopt;
}

}  // namespace verrin
