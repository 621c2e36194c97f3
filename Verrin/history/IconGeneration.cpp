/*
 * Every method takes the same non-recursive mutex, so advance() waits for running work to end, and
 * that work must not call back into the object.
 */
#include "Verrin/history/IconGeneration.h"

namespace verrin {

int IconGeneration::value() const
{
    const std::lock_guard lock(m_lock);
    return m_state;
}

void IconGeneration::advance()
{
    const std::lock_guard lock(m_lock);
    ++m_state;
}

bool IconGeneration::runIfCurrent(int start, const std::function<void()>& work)
{
    const std::lock_guard lock(m_lock);
    if (m_state != start)
        return false;
    work();
    return true;
}

}  // namespace verrin
