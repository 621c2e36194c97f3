#pragma once

// The median and the 99th percentile of per-event times, as the keystroke
// benchmarks report them.

#include <algorithm>
#include <vector>

namespace verrin::bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double percentile99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

}  // namespace verrin::bench
