#include "tests/support/AsyncTest.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace verrin::test {

namespace {

using std::chrono::milliseconds;

// Measures the longest time the event loop went without running its timer.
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
        m_longestStall = std::max(m_longestStall, now - m_lastTick);
        m_lastTick = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    milliseconds m_lastTick{0};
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
