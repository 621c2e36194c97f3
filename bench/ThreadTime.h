#pragma once

// The calling thread's own processor time: on a shared machine it counts the
// work done, where the wall clock also counts the waits for a processor and
// other processes' turns.

#include <ctime>

namespace verrin::bench {

inline double threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

inline double threadMilliseconds()
{
    return threadNanoseconds() / 1e6;
}

}  // namespace verrin::bench
