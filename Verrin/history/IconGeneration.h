#pragma once

// The counter that invalidates icon work started before the user forgot the
// site icons. The fetch writes a cache file only while holding the lock and
// only when the counter still has the value it started with; forgetting
// moves the counter on under the same lock before it deletes files, so no
// stale file is written after a forget has begun.

#include <functional>
#include <mutex>

namespace verrin {

class IconGeneration {
public:
    int value() const;
    void advance();
    // Runs `work` under the lock when the counter still is `start`; answers whether it ran.
    bool runIfCurrent(int start, const std::function<void()>& work);

private:
    mutable std::mutex m_lock;
    int m_state = 0;
};

}  // namespace verrin
