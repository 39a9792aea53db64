#pragma once
// The shared file through which the round-trip counter (xcount_preload.cpp,
// loaded into the measured program) hands its counts to the benchmark.
#include <cstdint>

namespace tarvik::test {

struct XCountFile {
    std::uint64_t roundTrips = 0; // waits for the server's answer to a request
};

} // namespace tarvik::test
