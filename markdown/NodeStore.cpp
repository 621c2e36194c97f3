#include "markdown/NodeStore.h"

#include <vector>

namespace verrin {

namespace {

// Set when this thread's queue has been destroyed: stores kept until the
// thread ends (or, on the main thread, in static objects) come after it and
// are then destroyed the plain way. Trivially destructible, so still readable.
thread_local bool dismantlingGone = false;

// Destroying a store releases the stores its nodes refer to; those whose last
// owner that was are queued here instead of being destroyed inside it.
struct Dismantling {
    bool active = false;
    std::vector<const NodeStore*> queue;
    ~Dismantling() { dismantlingGone = true; }
};

thread_local Dismantling dismantling;

}  // namespace

void NodeStore::release() const noexcept
{
    if (m_owners.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (dismantlingGone) {
        delete this;
        return;
    }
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
