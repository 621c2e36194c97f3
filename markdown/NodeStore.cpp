#include "markdown/NodeStore.h"

#include <vector>

namespace verrin {

namespace {

// Destroying a store releases the stores its nodes refer to; those whose last
// owner that was are queued here instead of being destroyed inside it.
struct Dismantling {
    bool active = false;
    std::vector<const NodeStore*> queue;
};

thread_local Dismantling dismantling;

}  // namespace

void NodeStore::release() const noexcept
{
    if (m_owners.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    dismantling.queue.push_back(this);
    if (dismantling.active)
        return;
    dismantling.active = true;
    while (!dismantling.queue.empty()) {
        const NodeStore* last = dismantling.queue.back();
        dismantling.queue.pop_back();
        delete last;
    }
    dismantling.active = false;
}

}  // namespace verrin
