#pragma once

// The blocks an outline page is shown in, one level at a time: each run of
// items without children becomes a grid of cards, each item with children a
// section holding the blocks of its children one level deeper. Items marked
// as comments ("isComment" is "true") are left out with their children.

#include "Verrin/loading/outlines/OPML.h"

#include <vector>

namespace verrin {

struct OutlineBlock {
    enum class Kind { cards, section };

    Kind kind = Kind::cards;
    // Names the block among its level's blocks: a section's own index among
    // the level's items; a run of cards the index of the item before the
    // section that ends it, or the number of items for the run at the end.
    int number = 0;
    // The run's items, or the section's one item; they point into the
    // level's items, which must outlive the block.
    std::vector<const OPML::Outline*> items;

    // The blocks of one level, in order.
    static std::vector<OutlineBlock> of(const std::vector<OPML::Outline>& items);

    // The size of a section's title at a nesting depth (0 for the top
    // level), in page pixels at zoom 1; from depth 3 down titles stay alike.
    static double titleSize(int depth);
};

}  // namespace verrin
