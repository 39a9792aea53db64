#pragma once
// Runs a piece of work in a child process (a fork of the test, so it sees the
// test's state) with a time limit, and measures how much it read. For tests
// of readers that must never wait or read much: a reader that would hang on
// a FIFO makes the test fail instead of hanging it, and the bytes it read
// show whether it read a whole large file or only what it needs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::test {

struct BoundedRun {
    // False when the work was still running at the time limit (it was
    // killed) or its process died.
    bool finished = false;
    // What the work returned.
    std::string output;
    // Bytes the work read through read-like system calls (/proc/self/io
    // "rchar"), from its start to its end.
    std::int64_t bytesRead = 0;
    // How long the work took, and how far it raised the process's peak
    // resident memory above what the process held when the work began
    // (VmHWM at the end minus VmRSS at the start): figures for a report,
    // never a timed assertion.
    double seconds = 0;
    std::int64_t memoryGrowth = 0;
};

BoundedRun RunBounded(const std::function<std::string()>& work,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

// Makes a FIFO at Path (nobody ever writes into it); false when it fails.
bool MakeFifo(const std::string& path);
// Makes a sparse file of Size bytes at Path (no disk space used) with Head
// written at its start; false when it fails.
bool MakeSparseFile(const std::string& path, std::int64_t size, const std::string& head = {});
// The same with Pieces written at their offsets (a file of many headers
// between holes: tags, metadata blocks).
bool MakeSparseFile(const std::string& path, std::int64_t size,
                    const std::vector<std::pair<std::int64_t, std::string>>& pieces);

} // namespace tarvik::test
