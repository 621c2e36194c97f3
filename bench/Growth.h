#pragma once

// Timing the same step on a page of 1 MiB and of 4 MiB in the same run, in
// wall-clock time and in the calling thread's own processor time (on a
// shared machine a wall-clock time also holds other processes' turns), and
// how it grows: at most 4.4 for four times the page.

#include "bench/Percentiles.h"

#include <benchmark/benchmark.h>

#include "bench/ThreadTime.h"

#include <functional>
#include <vector>

namespace verrin::bench {

struct Timing {
    double nanoseconds = 0;
    double threadNanoseconds = 0;
};

// Times `timed` on `one` and on `four` in each iteration and reports the
// medians ("1MiB_ms", "4MiB_ms", "1MiB_cpu_ms") and their growth ("growth",
// "cpu_growth").
template <class Page>
void reportGrowth(benchmark::State& state, const Page& one, const Page& four,
                  const std::function<Timing(const Page&)>& timed)
{
    std::vector<double> ones, fours, oneThreads, fourThreads;
    for (auto _ : state) {
        const Timing small = timed(one);
        const Timing large = timed(four);
        ones.push_back(small.nanoseconds);
        fours.push_back(large.nanoseconds);
        oneThreads.push_back(small.threadNanoseconds);
        fourThreads.push_back(large.threadNanoseconds);
        state.SetIterationTime((ones.back() + fours.back()) / 1e9);
    }
    state.counters["1MiB_ms"] = median(ones) / 1e6;
    state.counters["4MiB_ms"] = median(fours) / 1e6;
    state.counters["growth"] = median(fours) / median(ones);
    state.counters["1MiB_cpu_ms"] = median(oneThreads) / 1e6;
    state.counters["cpu_growth"] = median(fourThreads) / median(oneThreads);
}

}  // namespace verrin::bench
