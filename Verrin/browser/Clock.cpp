/*
 * Supplies monotonic time and sleeps that suspend a coroutine on a Qt timer instead of blocking
 * its thread.
 */
#include "Verrin/browser/Clock.h"

#include <QCoro/QCoroTimer>

namespace verrin {

namespace {

class SteadyClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }

    QCoro::Task<> sleep(Duration duration) override
    {
        // The cast drops part milliseconds: 1.9 ms sleeps for 1 ms.
        co_await QCoro::sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
    }
};

}  // namespace

Clock& Clock::steady()
{
    static SteadyClock clock;
    return clock;
}

}  // namespace verrin
