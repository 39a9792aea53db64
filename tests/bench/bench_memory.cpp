// Costs of the emulator link against a running DOSBox under Xvfb: the
// signature scan over DOSBox's rw-p memory (fast search and the naive
// byte-by-byte one beside it) and one small ReadGameMemory with its window
// search (time and X round trips per call).
//
// Run: build-dir/tests/bench/tarvik_bench --benchmark_filter=Memory
#include "core/Tarvik_Global.h"
#include "platform/ProcessMemory.h"
#include "platform/X11Windows.h"
#include "tests/support/DosBox.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace tarvik::test {
namespace {

// A pattern that occurs nowhere: every scan walks all of DOSBox's rw-p memory.
const Bytes Absent = {0xF3, 0x19, 0xA4, 0x5D, 0x00, 0xC7, 0x62, 0xEB};
constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

// One DOSBox for all benchmarks of this file, started on first use.
struct Emulator {
    GameDatBuilder game;
    std::unique_ptr<MemoryImage> image;
    Xvfb xvfb;
    std::unique_ptr<DosBox> dosbox;
    bool ready = false;

    Emulator() {
        PlaceSignaturesInImage(game.data());
        image = std::make_unique<MemoryImage>(game.data());
        image->signatures();
        GameData = game.data();
        GameData.game_number = 1;
        UseEmulatorTitle();
        if (!xvfb.Start())
            return;
        dosbox = std::make_unique<DosBox>(
            DosBox::Options{.program = "START", .image = image->fileBytes()});
        const ProcessAddress base = dosbox->StartAndWaitForImage(game.data());
        ready = base != 0 && ScanForSignature("", GameData.identifier_1, 0, 0) != 0 &&
                AttachGameMemory(base);
    }
};

Emulator* TheEmulator() {
    static Emulator emulator;
    return &emulator;
}

std::vector<platform::MemoryRegion> ReadWriteRegions(int pid) {
    std::vector<platform::MemoryRegion> all, rw;
    platform::ReadMemoryRegions(pid, all);
    for (const auto& r : all)
        if (r.permissions == "rw-p")
            rw.push_back(r);
    return rw;
}

// Reads every rw-p region chunk by chunk (overlapping by the pattern's length
// - 1) and searches each chunk with Search; returns the hits.
template <class SearchFunction>
int ScanWith(int pid, const Bytes& pattern, SearchFunction search, std::uint64_t& bytes) {
    platform::ProcessHandle process;
    if (!process.Open(pid))
        return -1;
    Bytes buffer(ChunkBytes + pattern.size());
    int hits = 0;
    bytes = 0;
    for (const auto& region : ReadWriteRegions(pid))
        for (ProcessAddress at = region.start; at < region.end;) {
            const std::size_t want = std::min<std::uint64_t>(ChunkBytes, region.end - at);
            const std::size_t got = process.Read(at, buffer.data(), want);
            bytes += got;
            hits += search(buffer.data(), got, pattern.data(), pattern.size(), 0) >= 0 ? 1 : 0;
            if (got < want || got < pattern.size())
                break;
            at += got - (pattern.size() - 1);
        }
    return hits;
}

bool Ready(benchmark::State& state) {
    if (TheEmulator()->ready)
        return true;
    state.SkipWithError("DOSBox under Xvfb could not be started");
    return false;
}

// No search at all: only the copy out of the emulator, the ceiling of any
// scan that reads another process.
std::int64_t SearchNothing(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t,
                           std::size_t) {
    return -1;
}

// Scans every rw-p region of DOSBox with one search function.
template <auto Search> void MemoryScanWholeRwMemory(benchmark::State& state) {
    if (!Ready(state))
        return;
    std::uint64_t bytes = 0, total = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanWith(TheEmulator()->dosbox->Pid(), Absent, Search, bytes));
        total += bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["MiB_scanned"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(MemoryScanWholeRwMemory<SearchBytes>)
    ->Name("MemoryScanWholeRwMemoryFast")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryScanWholeRwMemory<SearchBytesNaive>)
    ->Name("MemoryScanWholeRwMemoryNaive")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryScanWholeRwMemory<SearchNothing>)
    ->Name("MemoryCopyWholeRwMemoryOnly")
    ->Unit(benchmark::kMillisecond);

// The program's own scan for a signature that is absent: the window search,
// the maps file and every rw-p region.
void MemoryScanForSignatureAbsent(benchmark::State& state) {
    if (!Ready(state))
        return;
    std::uint64_t bytes = 0;
    for (const auto& r : ReadWriteRegions(TheEmulator()->dosbox->Pid()))
        bytes += r.Size();
    const std::string hex = "F3 19 A4 5D 00 C7 62 EB";
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanForSignature("", hex, 0, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(MemoryScanForSignatureAbsent)->Unit(benchmark::kMillisecond);

// The program's own scan for the game's first signature, as the game search
// runs it.
void MemoryScanForSignatureFound(benchmark::State& state) {
    if (!Ready(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanForSignature("", GameData.identifier_1, 0, 0));
}
BENCHMARK(MemoryScanForSignatureFound)->Unit(benchmark::kMillisecond);

// One small read as the main loop makes several per tick: window search
// (remembered window checked), process check, transfer.
void MemoryReadGameMemorySmall(benchmark::State& state) {
    if (!Ready(state))
        return;
    const ProcessAddress at = MemoryBase + static_cast<ProcessAddress>(GameData.identifier_1_pos);
    const std::uint64_t before = platform::XRoundTrips();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadGameMemory(DosBoxTitle, at, 16));
    state.counters["X_round_trips_per_call"] =
        static_cast<double>(platform::XRoundTrips() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(MemoryReadGameMemorySmall)->Unit(benchmark::kMicrosecond);

// The same read before attachment: no process to check against, so every
// call walks the whole window list.
void MemoryReadGameMemoryFullWalk(benchmark::State& state) {
    if (!Ready(state))
        return;
    const ProcessAddress base = MemoryBase;
    const std::int64_t size = GameRegionSize;
    DetachGameMemory();
    const std::uint64_t before = platform::XRoundTrips();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadGameMemory(DosBoxTitle, base + 0x1000, 16));
    state.counters["X_round_trips_per_call"] =
        static_cast<double>(platform::XRoundTrips() - before) /
        static_cast<double>(state.iterations());
    MemoryBase = base;
    GameRegionSize = size;
    AttachedProcessId = TheEmulator()->dosbox->Pid();
}
BENCHMARK(MemoryReadGameMemoryFullWalk)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarvik::test

// The benchmark program's entry point (the only one in tarvik_bench).
BENCHMARK_MAIN();
