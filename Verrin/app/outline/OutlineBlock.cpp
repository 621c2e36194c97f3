/*
 * Groups one level's items in a single pass, collecting childless ones in a run that the next
 * section or the end of the level closes.
 */
#include "Verrin/app/outline/OutlineBlock.h"

#include <algorithm>
#include <array>
#include <utility>

namespace verrin {

std::vector<OutlineBlock> OutlineBlock::of(const std::vector<OPML::Outline>& items)
{
    std::vector<OutlineBlock> blocks;
    std::vector<const OPML::Outline*> run;
    const auto closeRun = [&](int number) {
        if (!run.empty())
            blocks.push_back({Kind::cards, number, std::exchange(run, {})});
    };
    for (int index = 0; index < int(items.size()); ++index) {
        const OPML::Outline& item = items[size_t(index)];
        // A comment does not close the run: cards on both sides of it share one grid.
        if (item.attributes.value(QStringLiteral("isComment")) == u"true")
            continue;
        if (item.children.empty()) {
            run.push_back(&item);
            continue;
        }
        // For card, card, section, card the blocks are numbered 1, 2 and 4.
        closeRun(index - 1);
        blocks.push_back({Kind::section, index, {&item}});
    }
    closeRun(int(items.size()));
    return blocks;
}

double OutlineBlock::titleSize(int depth)
{
    // Index 0 would be the page title's size, which has no depth of its own.
    static constexpr std::array<double, 6> sizes{32, 25, 20, 17, 15, 15};
    // Depth 0 gives 25, depth 3 and beyond 15.
    return sizes[size_t(std::clamp(depth + 1, 1, 5))];
}

}  // namespace verrin
