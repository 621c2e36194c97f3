/*
 * Checks runTask, waitUntil and the stall limits with small coroutines that end late, block the
 * loop, use the processor or throw. Where a helper has to report a failure,
 * EXPECT_NONFATAL_FAILURE catches the report. It accepts exactly one failure, so the expectation
 * written inside it must hold as well.
 */
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support_selftest/Fetch.h"

#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

QCoro::Task<QByteArray> bodyOf(QNetworkAccessManager& manager, QUrl url)
{
    const Fetched fetched = co_await fetch(manager, QNetworkRequest(url));
    co_return fetched.body;
}

// The count changes only after the pause, which shows whether the task ran to its end. It is held
// by reference and must outlive the task, even one that runTask has given up on.
QCoro::Task<int> sleepThenCount(std::chrono::milliseconds pause, int& count)
{
    co_await QCoro::sleepFor(pause);
    co_return ++count;
}

// How far past a limit a stall goes, so that the check sees it on any
// machine: the limits already grow with the machine's slowness.
constexpr std::chrono::milliseconds stallPastLimit{300};

QCoro::Task<> blockAfterAwait(std::chrono::milliseconds block)
{
    // This await returns control to the event loop, so the sleep after it blocks a running loop
    // and not the call that started the task.
    co_await QCoro::sleepFor(10ms);
    QThread::msleep(block.count());
}

// Works on the processor, without sleeping, for longer than a loop may stall.
QCoro::Task<> spinAfterAwait()
{
    co_await QCoro::sleepFor(10ms);
    // This clock advances only while the thread runs on a processor, so a busy machine cannot
    // shorten the work done.
    const auto processorTime = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    // With a limit of 200 ms, for example, this would be 500 ms of processor time.
    const auto spin = loopWorkLimit() + stallPastLimit;
    const auto start = processorTime();
    while (processorTime() - start < spin) {
    }
}

QCoro::Task<int> throwAfterAwait()
{
    co_await QCoro::sleepFor(10ms);
    throw std::runtime_error("failed in the task");
}

}  // namespace

TEST(AsyncTest, RunsTaskThatAwaitsReply)
{
    Answer answer = textAnswer("awaited");
    // Keeps the reply pending at first, so the task has to be resumed by the event loop.
    answer.delay = 100ms;
    LoopbackServer server({Route{"GET", "/", std::nullopt, answer, {}}});
    const auto manager = makeManager();
    EXPECT_EQ(runTask(bodyOf(*manager, server.url())), QByteArray("awaited"));
}

TEST(AsyncTest, ReportsTimeOut)
{
    int count = 0;
    // The limit of 50 ms passes well before the pause of 300 ms ends, so the count is still 0
    // afterwards.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(runTask(sleepThenCount(300ms, count), 50ms)), "timed out after 50 ms");
    EXPECT_EQ(count, 0);
    // The abandoned task still ends, once its timer fires.
    EXPECT_TRUE(waitUntil([&] { return count == 1; }));
}

TEST(AsyncTest, ReportsStalledLoop)
{
    const auto block = loopBlockLimit() + stallPastLimit;
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(runTask(blockAfterAwait(block))), "the event loop stalled");
    // Time waiting for a processor is left out, time spent on one is not.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(runTask(spinAfterAwait())), "the event loop stalled");
}

TEST(AsyncTest, TheStallLimitsGrowWithTheReferenceWork)
{
    const auto reference = referenceWork();
    EXPECT_GT(reference, 0us);
    EXPECT_EQ(referenceWork(), reference) << "measured once per process";
    // Rounds up to whole milliseconds: 1,200 µs becomes 2 ms.
    const auto inMilliseconds = [](auto duration) { return std::chrono::ceil<std::chrono::milliseconds>(duration); };
    // The fixed limit is a floor; the measured work counts only where its multiple is larger.
    EXPECT_EQ(loopWorkLimit(), std::max(maxLoopWork, inMilliseconds(loopWorkReferences * reference)));
    EXPECT_EQ(loopBlockLimit(), std::max(maxLoopBlock, inMilliseconds(loopBlockReferences * reference)));
    const auto raised = loopBlockLimit() + 1'000ms;
    const LoopBlockAllowance allowance(raised);
    EXPECT_EQ(loopBlockLimit(), raised);
}

TEST(AsyncTest, AnAllowanceRaisesTheBlockLimitForItsScopeOnly)
{
    const auto block = loopBlockLimit() + stallPastLimit;
    {
        // Lies 1,000 ms above the block, which leaves room for a sleep that lasts longer than
        // asked.
        const LoopBlockAllowance allowance(block + 1'000ms);
        EXPECT_TRUE(runTask(blockAfterAwait(block)));
    }
    // The same block is reported again, which shows that the end of the scope took the allowance
    // back.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(runTask(blockAfterAwait(block))), "the event loop stalled");
}

TEST(AsyncTest, CarriesExceptionsOut)
{
    EXPECT_THROW(runTask(throwAfterAwait()), std::runtime_error);
}

TEST(AsyncTest, WaitsUntilCondition)
{
    bool fired = false;
    QTimer::singleShot(50ms, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }));
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(waitUntil([] { return false; }, 50ms)), "timed out");
}
