#pragma once

// The monotonic clock of the browser model's timed behaviours (the held
// click, the age of a prefetch, the home page's time limit, notices, load
// times). The program uses the steady clock; tests inject one they advance.

#include <QCoro/QCoroTask>

#include <chrono>

namespace verrin {

class Clock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Resumes once `duration` has passed, on the thread's event loop. Never
    // throws; whoever sleeps checks afterwards whether it still should act.
    virtual QCoro::Task<> sleep(Duration duration) = 0;

    // The steady clock, with sleeps on Qt timers.
    static Clock& steady();
};

}  // namespace verrin
