// Music tracks through the real audio library on SDL's silent "dummy"
// output: the formats the library reads whole before it plays them (MIDI,
// tracker modules), files cut short, and crafted WAV and AIFF files that the
// library cannot take. A start that could hang or crash runs in a child with
// a time limit, so that a fault fails the test instead of ending or holding
// it.
#include "core/Tarvik_Global.h"
#include "music/Tarvik_Music.h"
#include "tests/support/Bounded.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/Wav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tarvik::test {
namespace {

using namespace audio;

class MusicTracks : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ResetSharedState();
        ExeFolder = tree_.path();
        GameData.game_number = 1;
        GameData.game_name = "Pool of Radiance";
        InitMusic();
        ASSERT_TRUE(MusicReady);
        tree_.file("Music/01. Pool of Radiance.txt", "<world_folder>World\\</world_folder>");
        LoadMusicConfig();
        WorldMapShown = true;
    }
    void TearDown() override {
        DoneMusic();
        ResetSharedState();
    }

    // Makes Bytes the one track of the world's folder; its full path.
    std::string OnlyTrack(const std::string& name, const std::string& bytes) {
        std::filesystem::remove_all(tree_.path() + "Music/World");
        const std::string path = tree_.file("Music/World/" + name, bytes);
        LogLines.clear();
        return path;
    }
    static bool Active() { return MusicStream != 0 && AudioChannelIsActive(MusicStream); }
    // The log lines that say a track was refused.
    static StringList Refusals() {
        StringList lines;
        for (const std::string& line : LogMessagesOf(LogLines))
            if (line.find("refused") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    TempTree tree_{"music-tracks"};
};

// The library reads a MIDI file or a tracker module whole and lets go of the
// file while it opens it, yet plays it for a long time after: the track
// plays, stops, starts again, plays to its end and starts once more, and no
// refusal is made up on the way. Under AddressSanitizer any use of the file's
// reader after the library let go of it ends the test.
TEST_F(MusicTracks, MidiAndModuleTracksPlayStopAndPlayAgain) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"tone.mid", MidiBytes(300)},
        {"tone.mod", ModBytes(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopMusic();
        const std::string path = OnlyTrack(c.name, c.bytes);
        UpdateMusic();
        ASSERT_TRUE(Active());
        EXPECT_EQ(AudioStreamPath(MusicStream), path);
        StopMusic(); // what the library asked of the file is looked at here
        EXPECT_EQ(MusicStream, 0u);
        UpdateMusic();
        ASSERT_TRUE(Active());
        const AudioStream first = MusicStream;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Active() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(Active()) << "the track never ends";
        UpdateMusic(); // the folder's one track again
        EXPECT_TRUE(Active());
        EXPECT_NE(MusicStream, first);
        EXPECT_EQ(Refusals(), StringList());
    }
}

// Starts the world's track in a child with a time limit: "plays" or
// "silent", and ", refused: " and the reason when the log says why the track
// was refused.
std::string StartInChild() {
    const BoundedRun run = RunBounded(
        [] {
            UpdateMusic();
            std::string result =
                MusicStream != 0 && AudioChannelIsActive(MusicStream) ? "plays" : "silent";
            for (const std::string& line : LogLines)
                if (const std::size_t at = line.find(" refused: "); at != std::string::npos)
                    result.append(",").append(line, at);
            return result;
        },
        std::chrono::seconds(20));
    return run.finished ? run.output : "never returned, or died";
}

// A file cut short in a chunk's header: the library asks for more bytes than
// are left and goes on from where its read left it, as with a file. A 15-byte
// AIFF and a real one with one stray byte at its end are opened in
// milliseconds: the first is not played, the second is.
TEST_F(MusicTracks, AFileCutShortInAChunkHeaderIsOpenedAtOnce) {
    for (const SoundCase& c : CutShortTracks()) {
        SCOPED_TRACE(c.name);
        OnlyTrack(c.name, c.bytes);
        EXPECT_EQ(StartInChild(), c.expected);
    }
}

// Files the audio library crashes on, or reads beyond what it allocated: the
// start returns, nothing plays and the log says why the track was refused.
// The same chunks in shapes the library can take play.
TEST_F(MusicTracks, ChunksTheLibraryCannotTakeAreRefused) {
    for (const SoundCase& c : CraftedTracks()) {
        SCOPED_TRACE(c.name);
        OnlyTrack(c.name, c.bytes);
        const std::string result = StartInChild();
        if (*c.expected == '\0') {
            EXPECT_EQ(result, "plays");
        } else {
            EXPECT_TRUE(result.starts_with("silent, refused: ")) << result;
            EXPECT_NE(result.find(c.expected), std::string::npos) << result;
        }
    }
}

} // namespace
} // namespace tarvik::test
