// What starting and stopping music costs the tick: hostile WAV and AIFF
// files whose chunks claim hundreds of MiB, each through the real player on
// SDL's silent "dummy" output (one tick that starts the folder's track), and
// the stop of a playing track (the pause key) and the tick of a folder whose
// one WAV the library refuses.
//
//   tarvik_bench_music [--limit SECONDS]   (per case, default 120)
//
// Reports per case the wall time of the tick, the bytes the case read, how
// far the resident memory rose above what it was before, what plays after
// it and whether the log names the track. Each case runs in a child process
// of its own (Bounded.h) and is killed at the limit.
#include "core/Tarvik_Global.h"
#include "music/Tarvik_Music.h"
#include "tests/support/Bounded.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"
#include "tests/support/Wav.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace tarvik::test {
namespace {

constexpr std::uint32_t MiB = 1u << 20;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Whether a log line of this session names Path.
bool Logged(const std::string& path) {
    for (const std::string& line : LogLines)
        if (line.find("\"" + path + "\"") != std::string::npos)
            return true;
    return false;
}

struct FileCase {
    const char* name;
    std::string head;   // the file's first bytes
    std::int64_t size;  // the whole file (sparse beyond Head)
    const char* suffix; // ".wav" or ".aif"
};

int Run(int argc, char** argv) {
    long limit = 120;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
            limit = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::printf("usage: %s [--limit SECONDS]\n", argv[0]);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TempTree tree("bench-music");
    const std::string music = tree.path() + "Music/";
    tree.file("Music/01. Pool of Radiance.txt", "<world_folder>World\\</world_folder>\r\n");
    const auto startPlayer = [&] {
        ResetSharedState();
        ExeFolder = tree.path();
        GameData.game_number = 1;
        GameData.game_name = "Pool of Radiance";
        InitMusic();
        LoadMusicConfig();
        WorldMapShown = true;
        return MusicReady;
    };
    const auto report = [](const char* name, const BoundedRun& run) {
        if (!run.finished) {
            std::printf("%-44s not finished (killed at the limit)\n", name);
            return;
        }
        std::printf("%-44s %s, %lld KiB read, memory +%lld KiB\n", name, run.output.c_str(),
                    static_cast<long long>(run.bytesRead / 1024),
                    static_cast<long long>(run.memoryGrowth / 1024));
        std::fflush(stdout);
    };
    const std::chrono::milliseconds bound(limit * 1000);

    std::string junkChunks = WavHead();
    for (int i = 0; i < (8 << 20); ++i)
        junkChunks += RiffChunk("JUNK", 0);
    const FileCase files[] = {
        {"WAV, 3 s tone (a real track)", {}, 0, ".wav"},
        {"AIFF, 3 s tone (a real track)", {}, 0, ".aif"},
        {"WAV, LIST chunk of 512 MiB", WavHead() + RiffChunk("LIST", 512 * MiB),
         std::int64_t{513} * MiB, ".wav"},
        {"WAV, LIST chunk of 256 KiB", WavHead() + RiffChunk("LIST", MiB / 4),
         static_cast<std::int64_t>(WavHead().size() + 8) + MiB / 4, ".wav"},
        {"WAV, LIST chunk of 1 MiB", WavHead() + RiffChunk("LIST", MiB),
         static_cast<std::int64_t>(WavHead().size() + 8) + MiB, ".wav"},
        {"WAV, LIST chunk of 4 MiB", WavHead() + RiffChunk("LIST", 4 * MiB),
         static_cast<std::int64_t>(WavHead().size() + 8) + 4 * MiB, ".wav"},
        {"WAV, LIST chunk of 16 MiB", WavHead() + RiffChunk("LIST", 16 * MiB),
         static_cast<std::int64_t>(WavHead().size() + 8) + 16 * MiB, ".wav"},
        {"MP3, ID3v2 tag of 1 MiB", std::string("ID3\x04\0\0\0\x40\0\0", 10), std::int64_t{2} * MiB,
         ".mp3"},
        {"MP3, ID3v2 tag of 4 MiB", std::string("ID3\x04\0\0\x02\0\0\0", 10), std::int64_t{5} * MiB,
         ".mp3"},
        {"MP3, ID3v2 tag of 16 MiB", std::string("ID3\x04\0\0\x07\x7F\x7F\x7F", 10),
         std::int64_t{17} * MiB, ".mp3"},
        {"WAV, smpl chunk of 512 MiB", WavHead() + RiffChunk("smpl", 512 * MiB),
         std::int64_t{513} * MiB, ".wav"},
        {"AIFF, NAME chunk of 512 MiB", AiffHead() + FormChunk("NAME", 512 * MiB),
         std::int64_t{513} * MiB, ".aif"},
        {"WAV, 512 MiB of empty chunks", WavHead(), std::int64_t{512} * MiB, ".wav"},
        {"WAV, 8 Mi empty JUNK chunks", junkChunks, static_cast<std::int64_t>(junkChunks.size()),
         ".wav"},
        {"MP3, ID3v2 tag of 256 MiB", std::string("ID3\x04\0\0\x7F\x7F\x7F\x7F", 10),
         std::int64_t{257} * MiB, ".mp3"},
        {"WAV, 'fmt ' of 65535 channels of 32 bits",
         WavHead(65535, 32) + RiffChunk("data", 512 * MiB),
         static_cast<std::int64_t>(WavHead(65535, 32).size() + 8) + 512 * MiB, ".wav"},
    };
    for (const FileCase& c : files) {
        std::filesystem::remove_all(music + "World");
        const std::string track = music + "World/track" + c.suffix;
        bool made = false;
        if (c.size == 0)
            made =
                std::strcmp(c.suffix, ".wav") == 0 ? WriteWav(track, 3000) : WriteAiff(track, 3000);
        else
            made = std::filesystem::create_directories(music + "World") &&
                   MakeSparseFile(track, c.size, c.head);
        if (!made || !startPlayer()) {
            std::printf("%-44s could not be set up\n", c.name);
            continue;
        }
        const BoundedRun run = RunBounded(
            [&] {
                const double took = Seconds([] { UpdateMusic(); });
                // The track opened away from the tick plays a few ticks later.
                TickMusic();
                char text[160];
                std::snprintf(text, sizeof text, "tick %.4f s, %s%s", took,
                              MusicStream != 0 ? "plays" : "silent",
                              Logged(track) ? ", logged" : "");
                return std::string(text);
            },
            bound);
        report(c.name, run);
        DoneMusic();
    }

    // Stopping: a track plays, then the pause key's tick; and the tick of a
    // folder whose only WAV the library refuses (no "fmt " chunk).
    std::filesystem::remove_all(music + "World");
    WriteWav(music + "World/a.wav", 3000);
    if (startPlayer()) {
        const BoundedRun run = RunBounded(
            [] {
                TickMusic();
                const bool played = MusicStream != 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                TakeMusicKey(MusicKeyEscape);
                const double took = Seconds([] { UpdateMusic(); });
                char text[160];
                std::snprintf(text, sizeof text, "tick %.4f s (a track %s)", took,
                              played ? "played before" : "did not play");
                return std::string(text);
            },
            bound);
        report("the pause key while a track plays", run);
        DoneMusic();
    }
    std::filesystem::remove_all(music + "World");
    tree.file("Music/World/frameless.wav", std::string("RIFF\x04\x00\x00\x00WAVE", 12));
    if (startPlayer()) {
        const BoundedRun run = RunBounded(
            [] {
                const double took = Seconds([] { UpdateMusic(); });
                TickMusic();
                char text[160];
                std::snprintf(text, sizeof text, "tick %.4f s, %s", took,
                              MusicStream != 0 ? "plays" : "silent");
                return std::string(text);
            },
            bound);
        report("a folder of one refused (frameless) WAV", run);
        DoneMusic();
    }
    return 0;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    return tarvik::test::Run(argc, argv);
}
