#pragma once

// Runs coroutines and waits for conditions inside a local event loop, as
// tests of asynchronous code need.
//
// Every run ends: when the work does not finish within its time-out the
// current test fails and the run returns. A timer ticks meanwhile, and a run
// during which the loop did not reach it because the thread was blocked for
// longer than `loopBlockLimit()`, or worked for longer than `loopWorkLimit()`,
// fails the test as well, since code under test must never hold the thread
// up. Time the thread waited for a processor counts as neither. Both limits
// grow with the machine's slowness, measured by a reference workload, so
// that a sound step on a slow machine does not fail them.
//
//     const std::optional<QByteArray> body = runTask(loadBody(manager, server.url()));
//     ASSERT_TRUE(body);
//
// A task that times out is left suspended; it finishes (and is freed) if what
// it awaits completes later, so a test that expects a time-out lets that
// happen before it ends.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>

namespace verrin::test {

// Only a guard against a hang, so long enough for a sanitizer build on a
// slow, busy machine: a working test takes far less, and a test's verdict
// never depends on how fast the machine is.
constexpr std::chrono::milliseconds taskTimeout{60'000};
// How often the watching timer ticks.
constexpr std::chrono::milliseconds loopTick{10};
// The longest the thread may be blocked (asleep in a call) between two runs
// of the watching timer: loading a TLS backend or starting a network thread
// takes a few tens of milliseconds; blocking waits show up as far more.
constexpr std::chrono::milliseconds maxLoopBlock{500};
// The longest the thread may work in one go between two runs of the timer.
// Under the sanitizers on a slow, busy machine a step of a test's page may
// take several hundred milliseconds of processor time; work that should have
// been split or moved off the thread takes far more.
constexpr std::chrono::milliseconds maxLoopWork{2'000};
// A slower machine or build does the same step in more time, so each limit is
// at least this many times the reference workload's processor time. On the
// machine the limits above were set on, the workload takes about 2.4 ms in
// the sanitized build: the multiples make the limits about what they are
// there, and several times that on a machine several times slower.
constexpr int loopBlockReferences = 210;
constexpr int loopWorkReferences = 840;

// The least processor time, on the calling thread, of a few runs of a fixed
// workload compiled in this build: how fast this machine and build do work.
// Measured once per process.
std::chrono::microseconds referenceWork();

// The longest the thread may be blocked, or work, in one go during a run:
// the larger of the named limit (for blocking, as LoopBlockAllowance raised
// it) and its multiple of the reference workload.
std::chrono::milliseconds loopBlockLimit();
std::chrono::milliseconds loopWorkLimit();

// Raises the longest block a run accepts while it lives, for tests of code
// whose waits belong to a library that blocks by design: a blocking wait for
// another thread that a loaded machine starves shows as the waiting thread
// blocked. Gross stalls still fail.
class LoopBlockAllowance {
public:
    explicit LoopBlockAllowance(std::chrono::milliseconds limit);
    ~LoopBlockAllowance();
    LoopBlockAllowance(const LoopBlockAllowance&) = delete;
    LoopBlockAllowance& operator=(const LoopBlockAllowance&) = delete;

private:
    std::chrono::milliseconds m_previous;
};

// The longest stretches a run saw between two runs of the watching timer.
struct LoopStall {
    std::chrono::milliseconds blocked{0};
    std::chrono::milliseconds worked{0};
};

namespace detail {

// What a run shares with the coroutine that drives its task. The coroutine
// may outlive a run that timed out, so it holds this by shared pointer.
struct TaskRun {
    bool finished = false;
    std::exception_ptr exception;
    QPointer<QEventLoop> loop;

    void finish()
    {
        finished = true;
        if (loop)
            loop->quit();
    }
};

// Runs a local event loop until `isDone()` holds (checked at each tick) or
// `run` finishes, failing the test at `where` on a time-out or a stall.
// Returns whether the work was done.
bool runEventLoop(const std::function<bool()>& isDone, TaskRun* run, std::chrono::milliseconds timeout,
    const std::source_location& where);

template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskRun> run, std::shared_ptr<std::optional<T>> result)
{
    try {
        *result = co_await task;
    } catch (...) {
        run->exception = std::current_exception();
    }
    run->finish();
}

inline QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<TaskRun> run)
{
    try {
        co_await task;
    } catch (...) {
        run->exception = std::current_exception();
    }
    run->finish();
}

}  // namespace detail

// Runs `task` to its end and returns its value (for a Task<void>, true), or
// nothing (false) after failing the test on a time-out. An exception from
// the task is thrown again here.
template<typename T>
auto runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = taskTimeout,
    std::source_location where = std::source_location::current())
    -> std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>
{
    const auto run = std::make_shared<detail::TaskRun>();
    const auto isDone = [run] { return run->finished; };
    if constexpr (std::is_void_v<T>) {
        const QCoro::Task<> driver = detail::drive(std::move(task), run);
        detail::runEventLoop(isDone, run.get(), timeout, where);
        if (run->exception)
            std::rethrow_exception(run->exception);
        return run->finished;
    } else {
        const auto result = std::make_shared<std::optional<T>>();
        const QCoro::Task<> driver = detail::drive(std::move(task), run, result);
        detail::runEventLoop(isDone, run.get(), timeout, where);
        if (run->exception)
            std::rethrow_exception(run->exception);
        return std::move(*result);
    }
}

// Runs the event loop until `condition()` holds, checked at each tick; false
// after failing the test on a time-out.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = taskTimeout,
    std::source_location where = std::source_location::current());

// Lets real time pass with the event loop running: for a test that shows
// something does not happen, such as an answer that must not come late.
void letTimePass(std::chrono::milliseconds duration);

}  // namespace verrin::test
