#pragma once
// What the benchmark programs measure with: the CPU time of the calling
// thread and percentiles of the measured values.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Reads the only option "--ticks N" into Ticks. False, with the usage
// printed, for anything else; ExitCode is then 0 for "--help", else 2.
inline bool ReadTicksOption(int argc, char** argv, std::uint64_t& ticks, int& exitCode) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            ticks = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::printf("usage: %s [--ticks N]\n", argv[0]);
            exitCode = std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
            return false;
        }
    }
    return true;
}

} // namespace tarvik::test
