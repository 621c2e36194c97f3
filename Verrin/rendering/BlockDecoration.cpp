#include "Verrin/rendering/BlockDecoration.h"

#include <algorithm>

namespace verrin {

BlockGroup::~BlockGroup()
{
    std::shared_ptr<const BlockGroup> ancestor = std::move(parent);
    // While this was the last owner of an ancestor, take its parent before it
    // goes, so that its destructor finds nothing left to release.
    while (ancestor && ancestor.use_count() == 1) {
        std::shared_ptr<const BlockGroup> next = std::move(const_cast<BlockGroup&>(*ancestor).parent);
        ancestor = std::move(next);
    }
}

std::vector<const BlockGroup*> BlockGroup::chain() const
{
    std::vector<const BlockGroup*> groups;
    for (const BlockGroup* group = this; group; group = group->parent.get())
        groups.push_back(group);
    std::reverse(groups.begin(), groups.end());
    return groups;
}

bool BlockDecoration::isTrivial() const
{
    return std::holds_alternative<Plain>(kind) && bars.empty() && !task && !hasInlineCode;
}

}  // namespace verrin
