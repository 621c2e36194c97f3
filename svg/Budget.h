#pragma once

// The work counter of one operation over a picture (loading its CSS
// animations, one drawing, one style query): every costly step is charged
// before it runs and skipped once the counter has passed its limit, so no
// picture can make an operation run for long. One budget belongs to one
// operation on one thread; it is never reset.

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace verrin::svg {

class Budget {
public:
    explicit Budget(qint64 limit) : m_limit(limit) {}
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    qint64 spent() const { return m_spent; }
    qint64 limit() const { return m_limit; }

    // Past the limit; reaching it exactly is still within it.
    bool over() const { return m_limit < m_spent; }

    // Adds `cost` (a negative cost counts as 0) and answers whether the step
    // may still run. The counter saturates rather than wrapping around.
    bool charge(qint64 cost)
    {
        const qint64 room = std::numeric_limits<qint64>::max() - m_spent;
        m_spent += std::min(std::max<qint64>(cost, 0), room);
        return !over();
    }

private:
    qint64 m_spent = 0;
    qint64 m_limit;
};

}  // namespace verrin::svg
