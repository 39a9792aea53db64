// The map notes' costs with a big but real "Notes.txt" (about 20 MiB: 60
// levels, a note on every cell, a line of text each), read through the real
// loader from a real save folder.
//
//   tarvik_bench_notes [--ticks N]   (runs per figure, default 50)
//
// Reports, as CPU time of this thread (median and 99th percentile):
//   - LoadNotes (read, split and index the file);
//   - ParseNotes on a level change;
//   - GetNoteText, as every repaint under the mouse asks it;
//   - SetNote replacing a note, and SetNote adding one (each saves the file);
//   - DeleteNote (saves the file);
//   - SaveNotes alone, the part of the last three that writes the file;
// and the process's peak resident memory.
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "tests/bench/bench_stats.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace tarvik::test {
namespace {

constexpr int Levels = 60;

void WriteNotesFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string text(112, 'n');
    for (int level = 1; level <= Levels; ++level)
        for (int x = 0; x <= 50; ++x)
            for (int y = 0; y <= 50; ++y)
                out << Format("#%d,%d,%d\r\n%d\r\n", level, x, y, (x * 51 + y) % 999) << "Stairs "
                    << text << "\r\n";
}

void Report(const char* what, const std::vector<double>& ms) {
    std::printf("%-34s median %9.3f ms  p99 %9.3f ms  (%zu runs)\n", what, Percentile(ms, 0.5),
                Percentile(ms, 0.99), ms.size());
}

std::vector<double> Time(std::uint64_t runs, const std::function<void(std::uint64_t)>& work) {
    std::vector<double> ms;
    for (std::uint64_t i = 0; i < runs; ++i) {
        const double start = ThreadCpuMs();
        work(i);
        ms.push_back(ThreadCpuMs() - start);
    }
    return ms;
}

int Run(std::uint64_t runs) {
    ResetSharedState();
    TempTree tree("bench-notes");
    GameFolder = SaveFolder = tree.path();
    WriteNotesFile(SaveFolder + "Notes.txt");
    std::printf("Notes.txt: %lld bytes\n",
                static_cast<long long>(FileSize(SaveFolder + "Notes.txt")));
    Geo2 = 1;
    Report("LoadNotes", Time(1, [](std::uint64_t) { LoadNotes(); }));
    std::printf("%zu lines\n", NoteLines.size());
    Report("ParseNotes (level change)", Time(runs, [](std::uint64_t i) {
               Geo2 = static_cast<std::int32_t>(1 + i % Levels);
               ParseNotes();
           }));
    Geo2 = 30;
    ParseNotes();
    std::size_t length = 0;
    Report("GetNoteText", Time(runs * 100, [&](std::uint64_t i) {
               length +=
                   GetNoteText(static_cast<int>(i % 51), static_cast<int>(i / 51 % 51)).size();
           }));
    Report("SetNote (replace)", Time(runs, [](std::uint64_t i) {
               SetNote(static_cast<int>(i % 51), 7, "R",
                       Format("replaced %d", static_cast<int>(i)));
           }));
    Geo2 = Levels + 1; // a level without notes: each SetNote adds one
    ParseNotes();
    Report("SetNote (new note)", Time(runs, [](std::uint64_t i) {
               SetNote(static_cast<int>(i % 51), static_cast<int>(i / 51 % 51), "N", "new");
           }));
    Geo2 = 2;
    ParseNotes();
    Report("DeleteNote", Time(runs, [](std::uint64_t i) {
               DeleteNote(static_cast<int>(i % 51), static_cast<int>(i / 51 % 51));
           }));
    Report("SaveNotes", Time(runs, [](std::uint64_t) { SaveNotes(); }));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MiB (%zu text bytes read)\n", usage.ru_maxrss / 1024,
                length);
    ResetSharedState();
    return 0;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    std::uint64_t runs = 50;
    int exitCode = 0;
    if (!tarvik::test::ReadTicksOption(argc, argv, runs, exitCode))
        return exitCode;
    return tarvik::test::Run(runs);
}
