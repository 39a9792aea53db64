// The map notes' costs with big but real "Notes.txt" files, read through the
// real loader from a real save folder: about 1 MiB (3 levels, a note on
// every cell, a line of text each) and the largest file Tarvik accepts
// (as many such levels as fit under NotesFileLimit); then the load alone of
// files at the limit of the shortest lines.
//
//   tarvik_bench_notes [--ticks N]   (runs per figure, default 50)
//
// Reports for each file, as CPU time of this thread (median and 99th
// percentile):
//   - LoadNotes (read, split and index the file);
//   - ParseNotes on a level change;
//   - GetNoteText, as every repaint under the mouse asks it;
//   - SetNote replacing a note, and SetNote adding one;
//   - DeleteNote;
//   - SaveNotes alone (the whole file written and synced on this thread);
// then as wall-clock time, what the main loop's tick waits for:
//   - a note click (SetNote), the file's write left to the notes' writer;
//   - the same click followed by waiting until the file is on disk;
// and the process's peak resident memory.
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "tests/bench/bench_stats.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

namespace tarvik::test {
namespace {

// The notes of one level: a note on every cell, a line of text each.
std::string LevelNotes(int level) {
    std::string notes;
    const std::string text(112, 'n');
    for (int x = 0; x <= 50; ++x)
        for (int y = 0; y <= 50; ++y)
            notes += Format("#%d,%d,%d\r\n%d\r\n", level, x, y, (x * 51 + y) % 999) + "Stairs " +
                     text + "\r\n";
    return notes;
}

// Writes Levels levels of notes, or with Levels 0 as many as fit under
// NotesFileLimit; the number of levels written.
int WriteNotesFile(const std::string& path, int levels) {
    std::ofstream out(path, std::ios::binary);
    std::int64_t size = 0;
    int level = 1;
    for (;; ++level) {
        const std::string notes = LevelNotes(level);
        if (levels > 0 ? level > levels
                       : size + static_cast<std::int64_t>(notes.size()) > NotesFileLimit)
            break;
        out << notes;
        size += static_cast<std::int64_t>(notes.size());
    }
    return level - 1;
}

double WallMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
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

void RunFile(std::uint64_t runs, int wantedLevels) {
    ResetSharedState();
    TempTree tree("bench-notes");
    GameFolder = SaveFolder = tree.path();
    const int Levels = WriteNotesFile(SaveFolder + "Notes.txt", wantedLevels);
    std::printf("\nNotes.txt: %lld bytes, %d levels (limit %lld bytes)\n",
                static_cast<long long>(FileSize(SaveFolder + "Notes.txt")), Levels,
                static_cast<long long>(NotesFileLimit));
    Geo2 = 1;
    Report("LoadNotes", Time(1, [](std::uint64_t) { LoadNotes(); }));
    std::printf("%zu lines\n", NoteLines.size());
    Report("ParseNotes (level change)", Time(runs, [&](std::uint64_t i) {
               Geo2 = static_cast<std::int32_t>(1 + i % static_cast<std::uint64_t>(Levels));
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
    Report("SaveNotes (written here)", Time(runs, [](std::uint64_t) { SaveNotes(); }));
    // Wall clock: one click a second or so, as a player clicks; the write of
    // the click before has ended.
    std::vector<double> click;
    std::vector<double> clickWritten;
    Geo2 = 3;
    ParseNotes();
    for (std::uint64_t i = 0; i < runs; ++i) {
        FinishNotesWrites(false);
        click.push_back(WallMs([&] {
            SetNote(static_cast<int>(i % 51), 9, "W", Format("wall %d", static_cast<int>(i)));
        }));
        FinishNotesWrites(false);
        clickWritten.push_back(WallMs([&] {
            SetNote(static_cast<int>(i % 51), 9, "V", Format("wall %d", static_cast<int>(i)));
            FinishNotesWrites(false);
        }));
    }
    Report("note click, wall (tick waits)", click);
    Report("note click until on disk, wall", clickWritten);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MiB (%zu text bytes read)\n", usage.ru_maxrss / 1024,
                length);
    ResetSharedState();
}

// LoadNotes of files at the limit made of the shortest lines: the most
// lines the limit lets in.
void RunShortLines() {
    for (const char* line : {"#1,2,3\r\n", "\r\n"}) {
        ResetSharedState();
        TempTree tree("bench-notes");
        GameFolder = SaveFolder = tree.path();
        std::string file;
        while (static_cast<std::int64_t>(file.size() + std::strlen(line)) <= NotesFileLimit)
            file += line;
        std::ofstream(SaveFolder + "Notes.txt", std::ios::binary) << file;
        std::printf("\nNotes.txt: %zu bytes of the line \"%s\"\n", file.size(),
                    line[0] == '#' ? "#1,2,3" : "");
        Report("LoadNotes", Time(1, [](std::uint64_t) { LoadNotes(); }));
        std::printf("%zu lines\n", NoteLines.size());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("peak resident memory: %ld MiB\n", usage.ru_maxrss / 1024);
    }
    ResetSharedState();
}

int Run(std::uint64_t runs) {
    RunFile(runs, 3);
    RunFile(runs, 0);
    RunShortLines();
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
