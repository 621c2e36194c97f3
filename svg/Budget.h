#pragma once

// The work counter of one operation over a picture (loading its CSS
// animations, one drawing, one style query): every costly step is charged
// before it runs and skipped once the counter has passed its limit, so no
// picture can make an operation run for long. One budget belongs to one
// operation on one thread; it is never reset. An operation that is no longer
// wanted is stopped the same way: once its stop token is set, the budget is
// over and the work winds down at its next charge.

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <stop_token>

namespace verrin::svg {

class Budget {
public:
    explicit Budget(qint64 limit, std::stop_token stop = {}) : m_limit(limit), m_stop(std::move(stop)) {}
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    qint64 spent() const { return m_spent; }
    qint64 limit() const { return m_limit; }

    // Past the limit (reaching it exactly is still within it), or stopped.
    bool over() const { return m_limit < m_spent || m_stop.stop_requested(); }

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
    std::stop_token m_stop;
};

}  // namespace verrin::svg
