#pragma once
// What the benchmark programs measure with: the CPU time of the calling
// thread and percentiles of the measured values.
#include <algorithm>
#include <ctime>
#include <vector>

namespace tarvik::test {

// CPU milliseconds this thread has used.
inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The value at fraction P (0..1) of the sorted values; 0 when there are none.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace tarvik::test
