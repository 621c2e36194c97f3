#include "tests/support/AsyncTest.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace verrin::test {

namespace {

using std::chrono::milliseconds;

// How long this thread has waited, runnable, for a processor: the second
// field of Linux's per-thread scheduler statistics. Zero where the system
// does not tell.
milliseconds runnableWait()
{
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return milliseconds(0);
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
    std::fclose(file);
    return read ? std::chrono::duration_cast<milliseconds>(std::chrono::nanoseconds(waiting)) : milliseconds(0);
}

// Measures the longest time the event loop went without running its timer,
// leaving out the time the thread waited for a processor: on a loaded
// machine that is the scheduler's doing, not a block in the code.
class LoopWatch {
public:
    explicit LoopWatch(const std::function<void()>& onTick)
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this, onTick] {
            note();
            onTick();
        });
        m_timer.start(loopTick);
    }

    // The longest stall, counting the time since the last tick.
    milliseconds longestStall()
    {
        note();
        return m_longestStall;
    }

private:
    void note()
    {
        const milliseconds now(m_clock.elapsed());
        const milliseconds waited = runnableWait();
        m_longestStall = std::max(m_longestStall, (now - m_lastTick) - (waited - m_lastWaited));
        m_lastTick = now;
        m_lastWaited = waited;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    milliseconds m_lastTick{0};
    milliseconds m_lastWaited{runnableWait()};
    milliseconds m_longestStall{0};
};

}  // namespace

bool detail::runEventLoop(const std::function<bool()>& isDone, TaskRun* run, milliseconds timeout,
    const std::source_location& where)
{
    QEventLoop loop;
    if (run)
        run->loop = &loop;
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        timedOut = true;
        loop.quit();
    });
    deadline.start(timeout);
    LoopWatch watch([&] {
        if (isDone())
            loop.quit();
    });
    if (!isDone())
        loop.exec();
    if (run)
        run->loop = nullptr;

    const milliseconds stall = watch.longestStall();
    if (timedOut)
        ADD_FAILURE_AT(where.file_name(), where.line()) << "timed out after " << timeout.count() << " ms";
    if (stall > maxLoopStall)
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "the event loop stalled for " << stall.count() << " ms (at most " << maxLoopStall.count() << " ms)";
    return !timedOut;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds timeout, std::source_location where)
{
    return detail::runEventLoop(condition, nullptr, timeout, where);
}

}  // namespace verrin::test
