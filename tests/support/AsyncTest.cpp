#include "tests/support/AsyncTest.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace verrin::test {

namespace {

using std::chrono::milliseconds;

// The block limit of the runs of this thread; LoopBlockAllowance raises it.
thread_local milliseconds blockLimit = maxLoopBlock;

// This thread's time on a processor and waiting, runnable, for one: the
// first two fields of Linux's per-thread scheduler statistics. Zero where
// the system does not tell.
struct ThreadTimes {
    milliseconds running{0};
    milliseconds waiting{0};
};

ThreadTimes threadTimes()
{
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return {};
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
    std::fclose(file);
    if (!read)
        return {};
    using std::chrono::duration_cast;
    using std::chrono::nanoseconds;
    return {duration_cast<milliseconds>(nanoseconds(running)), duration_cast<milliseconds>(nanoseconds(waiting))};
}

// The reference workload: strings made, sorted and counted into a map, so
// that allocation and container code, which the sanitizers slow most, weigh
// in it as they do in the code under test.
constexpr int referenceItems = 250;
// Runs of the workload, of which the fastest counts: a busy moment of the
// machine (a cache flushed, another thread on the same core) slows one run,
// rarely all.
constexpr int referenceRuns = 3;

std::chrono::nanoseconds processorTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::size_t referenceWorkload()
{
    std::vector<std::string> words;
    words.reserve(referenceItems);
    for (int i = 0; i < referenceItems; ++i)
        words.push_back(std::to_string((i * 7919) % referenceItems) + "-reference-word");
    std::sort(words.begin(), words.end());
    std::map<std::string, int> counts;
    for (const std::string& word : words)
        ++counts[word.substr(0, word.find('-'))];
    return counts.size();
}

std::chrono::microseconds measureReferenceWork()
{
    std::chrono::nanoseconds fastest = std::chrono::nanoseconds::max();
    for (int run = 0; run < referenceRuns; ++run) {
        const auto start = processorTime();
        // Kept, so that the work cannot be left out.
        volatile std::size_t counted = referenceWorkload();
        static_cast<void>(counted);
        fastest = std::min(fastest, processorTime() - start);
    }
    return std::chrono::ceil<std::chrono::microseconds>(fastest);
}

// Measures, between two runs of the event loop's timer, the longest time the
// thread was blocked (neither on a processor nor waiting for one) and the
// longest it worked. Time waiting for a processor counts as neither: on a
// loaded machine that is the scheduler's doing, not the code's.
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

    // The longest stretches, counting the time since the last tick.
    LoopStall longest()
    {
        note();
        return m_longest;
    }

private:
    void note()
    {
        const milliseconds now(m_clock.elapsed());
        const ThreadTimes times = threadTimes();
        const milliseconds worked = times.running - m_last.running;
        const milliseconds blocked = (now - m_lastTick) - worked - (times.waiting - m_last.waiting);
        m_longest.blocked = std::max(m_longest.blocked, blocked);
        m_longest.worked = std::max(m_longest.worked, worked);
        m_lastTick = now;
        m_last = times;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    milliseconds m_lastTick{0};
    ThreadTimes m_last{threadTimes()};
    LoopStall m_longest;
};

}  // namespace

LoopBlockAllowance::LoopBlockAllowance(milliseconds limit) : m_previous(std::exchange(blockLimit, limit)) {}

LoopBlockAllowance::~LoopBlockAllowance()
{
    blockLimit = m_previous;
}

std::chrono::microseconds referenceWork()
{
    static const std::chrono::microseconds measured = measureReferenceWork();
    return measured;
}

milliseconds loopBlockLimit()
{
    return std::max(blockLimit, std::chrono::ceil<milliseconds>(loopBlockReferences * referenceWork()));
}

milliseconds loopWorkLimit()
{
    return std::max(maxLoopWork, std::chrono::ceil<milliseconds>(loopWorkReferences * referenceWork()));
}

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

    const LoopStall stall = watch.longest();
    const milliseconds mostBlocked = loopBlockLimit();
    const milliseconds mostWorked = loopWorkLimit();
    if (timedOut)
        ADD_FAILURE_AT(where.file_name(), where.line()) << "timed out after " << timeout.count() << " ms";
    if (stall.blocked > mostBlocked)
        ADD_FAILURE_AT(where.file_name(), where.line()) << "the event loop stalled: the thread was blocked for "
                                                        << stall.blocked.count() << " ms (at most "
                                                        << mostBlocked.count() << " ms)";
    if (stall.worked > mostWorked)
        ADD_FAILURE_AT(where.file_name(), where.line()) << "the event loop stalled: the thread worked for "
                                                        << stall.worked.count() << " ms in one go (at most "
                                                        << mostWorked.count() << " ms)";
    return !timedOut;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds timeout, std::source_location where)
{
    return detail::runEventLoop(condition, nullptr, timeout, where);
}

void letTimePass(milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= duration.count(); }, duration + taskTimeout);
}

}  // namespace verrin::test
