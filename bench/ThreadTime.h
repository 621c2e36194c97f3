#pragma once

// The calling thread's own processor time: on a shared machine a wall-clock
// time also holds other processes' turns.

#include <ctime>

namespace verrin::bench {

inline double threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

}  // namespace verrin::bench
