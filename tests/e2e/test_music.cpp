// The music player with the real audio library on SDL's silent "dummy"
// output and WAV files the tests write: which folder plays in which
// situation, the order of tracks within a folder, pause and volume keys, the
// configuration file's rules and the module file the player writes.
#include "core/Tarvik_Global.h"
#include "music/Tarvik_Music.h"
#include "tests/support/Bounded.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/Wav.h"
#include "tests/support/Xvfb.h" // WaitUntil

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace tarvik::test {
namespace {

using namespace audio;

std::string Flag(bool value) {
    return value ? "1" : "0";
}

// A fresh session of game 1 ("Pool of Radiance") whose program folder is
// Folder, with the music player started; true when the player is ready.
bool StartPoolOfRadianceMusic(const std::string& folder) {
    ResetSharedState();
    ExeFolder = folder;
    GameData.game_number = 1;
    GameData.game_name = "Pool of Radiance";
    InitMusic();
    return MusicReady;
}

class MusicPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_TRUE(StartPoolOfRadianceMusic(tree_.path()));
    }
    void TearDown() override {
        DoneMusic();
        ResetSharedState();
    }

    std::string Music() const { return tree_.path() + "Music/"; }
    void Config(const std::string& text, const std::string& name = "01. Pool of Radiance.txt") {
        tree_.file("Music/" + name, text);
    }
    // Tracks of Length ms in Music/Folder.
    void Tracks(const std::string& folder, const StringList& names, int length = 40) {
        for (const std::string& name : names)
            ASSERT_TRUE(WriteWav(Music() + folder + name, length));
    }
    // The file of the stream that plays, relative to the music folder.
    std::string Playing() const {
        const std::string path = AudioStreamPath(MusicStream);
        return path.rfind(Music(), 0) == 0 ? path.substr(Music().size()) : path;
    }
    bool Active() const { return MusicStream != 0 && AudioChannelIsActive(MusicStream); }
    // Ticks until the playing track has ended (the player notices on a tick).
    bool WaitForTrackEnd() {
        return WaitUntil([this] { return !Active(); }, std::chrono::seconds(10));
    }

    TempTree tree_{"music"};
};

// ---- Situations ---------------------------------------------------------------

TEST_F(MusicPlayer, EachSituationPlaysItsFolder) {
    Config("// music of game 1\r\n"
           "<subfolder>Sub\\</subfolder>\r\n"
           "<world_folder>\r\n  World\\  \r\n</world_folder>\r\n"
           "<combat_folder>Combat</combat_folder>\r\n"
           "<victory_folder>Victory\\</victory_folder>\r\n"
           "<area_005_folder>Deep\\Dungeon\\</area_005_folder>\r\n"
           "<area_007_folder></area_007_folder>\r\n");
    Tracks("Sub/World/", {"w.wav"}, 2000);
    Tracks("Sub/Combat/", {"c.wav"}, 2000);
    Tracks("Sub/Victory/", {"v.wav"}, 150);
    Tracks("Sub/Deep/Dungeon/", {"d.wav"}, 2000);
    Tracks("Sub/Town/", {"t.wav"}, 2000);
    LoadMusicConfig();
    ASSERT_EQ(WorldMusicFolder, "World/");

    struct Step {
        bool combat, world;
        int geo2;
        bool waitForEnd;     // the track of the last step ends first
        std::string playing; // "" = nothing plays
        bool newTrack;       // a new stream was started on this tick
        int state;
    };
    const Step steps[] = {
        {false, true, 0, false, "Sub/World/w.wav", true, 1},
        {false, true, 0, false, "Sub/World/w.wav", false, 1},
        {true, true, 0, false, "Sub/Combat/c.wav", true, 3},
        {true, false, 0, false, "Sub/Combat/c.wav", false, 3},
        {false, true, 0, false, "Sub/Victory/v.wav", true, 4},
        {false, true, 0, false, "Sub/Victory/v.wav", false, 4},
        {false, true, 0, true, "", false, 0}, // the victory track ended: a tick of silence
        {false, true, 0, false, "Sub/World/w.wav", true, 1},
        {false, false, 5, false, "Sub/Deep/Dungeon/d.wav", true, 2},
        {false, false, 3, false, "Sub/Town/t.wav", true, 2},  // no tag: "Town\"
        {false, false, 7, false, "Sub/Town/t.wav", false, 2}, // empty tag: the music goes on
        {false, false, 3, false, "Sub/Town/t.wav", true, 2},  // a new area, the same folder
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        if (step.waitForEnd) {
            ASSERT_TRUE(WaitForTrackEnd());
        }
        InCombat = step.combat;
        WorldMapShown = step.world;
        Geo2 = step.geo2;
        const AudioStream before = MusicStream;
        TickMusic();
        EXPECT_EQ(MusicState, step.state);
        EXPECT_EQ(Active() ? Playing() : "", step.playing);
        EXPECT_EQ(MusicStream != before, step.newTrack);
        EXPECT_EQ(MusicArea, step.state == 2 ? step.geo2 : 0);
    }
}

TEST_F(MusicPlayer, WithoutVictoryFolderTheCombatTrackEndsThenTheSituationPlays) {
    Config("<world_folder>World\\</world_folder><combat_folder>Combat\\</combat_folder>");
    Tracks("World/", {"w.wav"}, 2000);
    Tracks("Combat/", {"c.wav"}, 150);
    LoadMusicConfig();
    InCombat = true;
    TickMusic();
    ASSERT_EQ(Playing(), "Combat/c.wav");
    InCombat = false;
    WorldMapShown = true;
    TickMusic(); // victory: nothing of its own, the combat track goes on
    EXPECT_EQ(MusicState, 4);
    EXPECT_EQ(Playing(), "Combat/c.wav");
    EXPECT_TRUE(Active());
    ASSERT_TRUE(WaitForTrackEnd());
    TickMusic();
    EXPECT_EQ(MusicState, 0);
    TickMusic();
    EXPECT_EQ(MusicState, 1);
    EXPECT_EQ(Playing(), "World/w.wav");
}

// ---- Tracks within a folder ------------------------------------------------------

TEST_F(MusicPlayer, NeverTheSameTrackTwiceInARowWhereAFolderHoldsTwoOrMore) {
    const std::vector<StringList> folders = {
        {"only.wav"}, {"a.wav", "b.wav"}, {"a.wav", "b.wav", "c.wav", "d.wav"}};
    for (const StringList& names : folders) {
        SCOPED_TRACE(names.size());
        StopMusic();
        const std::string folder = "F" + std::to_string(names.size()) + "/";
        Tracks(folder, names);
        Config("<world_folder>" + folder + "</world_folder>");
        LoadMusicConfig();
        WorldMapShown = true;
        StringList played;
        for (int i = 0; i < 12; ++i) {
            TickMusic();
            ASSERT_TRUE(MusicStream != 0);
            played.push_back(Playing().substr(folder.size()));
            ASSERT_TRUE(WaitForTrackEnd());
        }
        for (std::size_t i = 1; i < played.size(); ++i) {
            if (names.size() == 1) {
                EXPECT_EQ(played[i], "only.wav");
            } else {
                EXPECT_NE(played[i], played[i - 1]) << "track " << i;
            }
        }
        if (names.size() == 2) {
            EXPECT_EQ(played[2], played[0]); // two tracks alternate
        }
        // The folder's entry records the track started last.
        EXPECT_EQ(LastTracks, StringList({"#" + Music() + folder, played.back()}));
    }
}

TEST_F(MusicPlayer, TwoSituationsOfOneFolderShareItsLastTrack) {
    Config("<world_folder>Shared\\</world_folder><area_001_folder>Shared/</area_001_folder>");
    Tracks("Shared/", {"a.wav", "b.wav"}, 2000);
    LoadMusicConfig();
    WorldMapShown = true;
    TickMusic();
    const std::string first = Playing();
    WorldMapShown = false;
    Geo2 = 1;
    TickMusic();
    EXPECT_NE(Playing(), first);
    EXPECT_EQ(LastTracks.size(), 2u);
}

TEST_F(MusicPlayer, EntriesThatDoNotPlayArePassedOverAndAFolderOfNoneIsNotRetried) {
    Config("<world_folder>Mixed\\</world_folder><combat_folder>Bad\\</combat_folder>");
    std::filesystem::create_directories(Music() + "Mixed/a_subfolder.wav");
    tree_.file("Music/Mixed/b_broken.wav", "RIFF but no sound");
    Tracks("Mixed/", {"c_good.wav"}, 60);
    tree_.file("Music/Bad/x.wav", "not a sound");
    LoadMusicConfig();
    WorldMapShown = true;
    for (int i = 0; i < 3; ++i) {
        TickMusic();
        EXPECT_EQ(Playing(), "Mixed/c_good.wav"); // the one track that plays, again and again
        EXPECT_EQ(LastTracks, StringList({"#" + Music() + "Mixed/", "c_good.wav"}));
        ASSERT_TRUE(WaitForTrackEnd());
    }

    InCombat = true;
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_EQ(CurrentMusicFolder, "");
    // Nothing in the folder played: it is not tried again while the
    // situation stays, even when a playable track turns up.
    Tracks("Bad/", {"y.wav"}, 2000);
    for (int i = 0; i < 3; ++i)
        TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_EQ(LastTracks.size(), 2u);
    // The next situation with that folder starts it.
    InCombat = false;
    TickMusic(); // victory: nothing
    TickMusic(); // back to state 0
    InCombat = true;
    TickMusic();
    EXPECT_EQ(Playing(), "Bad/y.wav");
}

TEST_F(MusicPlayer, MissingOrEmptyFoldersLeaveSilence) {
    Config("<world_folder>Nowhere\\</world_folder><combat_folder>Empty\\</combat_folder>");
    std::filesystem::create_directories(Music() + "Empty");
    LoadMusicConfig();
    WorldMapShown = true;
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_EQ(CurrentMusicFolder, "");
    InCombat = true;
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_EQ(CurrentMusicFolder, "");
}

// ---- Keys -------------------------------------------------------------------------

TEST_F(MusicPlayer, PauseStopsAtOnceAndResumesWithAFreshTrack) {
    Config("<world_folder>World\\</world_folder>");
    Tracks("World/", {"a.wav", "b.wav"}, 3000);
    LoadMusicConfig();
    WorldMapShown = true;
    TickMusic();
    const std::string before = Playing();
    TakeMusicKey(MusicKeyEscape);
    EXPECT_TRUE(MusicPaused);
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_EQ(MusicState, 0);
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    TakeMusicKey(MusicKeyEscape);
    EXPECT_FALSE(MusicPaused);
    TickMusic();
    EXPECT_TRUE(Active());
    EXPECT_NE(Playing(), before);
}

TEST_F(MusicPlayer, VolumeKeysStepByOneWithinZeroToHundred) {
    Config("<world_folder>World\\</world_folder>");
    Tracks("World/", {"a.wav"}, 3000);
    LoadMusicConfig();
    struct Case {
        int from;
        std::int32_t key;
        int to;
    };
    const Case cases[] = {{100, MusicKeyUp, 100}, {100, MusicKeyDown, 99}, {99, MusicKeyF2, 100},
                          {50, MusicKeyF1, 49},   {0, MusicKeyDown, 0},    {0, MusicKeyF2, 1},
                          {50, 0x41, 50}};
    for (const Case& c : cases) {
        Settings.music_volume = c.from;
        TakeMusicKey(c.key);
        EXPECT_EQ(Settings.music_volume, c.to) << c.from << " key " << c.key;
    }
    // Changed while nothing plays: the next track starts at that volume.
    Settings.music_volume = 40;
    TakeMusicKey(MusicKeyDown);
    WorldMapShown = true;
    TickMusic();
    EXPECT_FLOAT_EQ(AudioChannelVolume(MusicStream), 0.39f);
    TakeMusicKey(MusicKeyUp);
    TakeMusicKey(MusicKeyUp);
    EXPECT_FLOAT_EQ(AudioChannelVolume(MusicStream), 0.41f);
}

TEST_F(MusicPlayer, AStoredVolumeOutsideTheRangeIsClamped) {
    for (const auto& [stored, clamped] : {std::pair{150, 100}, std::pair{-20, 0}}) {
        DoneMusic();
        Settings.music_volume = stored;
        InitMusic();
        ASSERT_TRUE(MusicReady);
        EXPECT_EQ(Settings.music_volume, clamped);
    }
}

// ---- The configuration file ----------------------------------------------------------

TEST_F(MusicPlayer, ConfigurationValuesFollowTheTagRules) {
    struct Case {
        std::string text;
        std::string world;
    };
    const Case cases[] = {
        {"<world_folder>W\\</world_folder>", "W/"},
        {"<world_folder>\r\n\t W \r\n</world_folder>", "W/"}, // trimmed, "/" added
        {"<world_folder>A\\B</world_folder>", "A/B/"},
        // The first opening tag in the whole file counts, comment or not.
        {"// <world_folder>First</world_folder>\r\n<world_folder>Second</world_folder>", "First/"},
        {"<world_folder>No end", ""},
        {"<World_Folder>Case</World_Folder>", ""},
        {"<world_folder></world_folder>", ""},
    };
    for (const Case& c : cases) {
        Config(c.text);
        LoadMusicConfig();
        EXPECT_EQ(WorldMusicFolder, c.world) << c.text;
        EXPECT_EQ(MusicSubfolder, "");
    }
}

TEST_F(MusicPlayer, TheKitsModuleHasAFileOfItsOwnUnderAPlainName) {
    GameData.frua_module = 1;
    Config("<world_folder>Heirs\\</world_folder>", "HEIRS.DSN.txt");
    Settings.names[0] = "HEIRS.DSN";
    LoadMusicConfig();
    EXPECT_EQ(WorldMusicFolder, "Heirs/");
    for (const std::string name : {"../HEIRS.DSN", "", ".."}) {
        Settings.names[0] = name;
        LoadMusicConfig();
        EXPECT_TRUE(MusicConfigLines.empty()) << name;
        EXPECT_EQ(WorldMusicFolder, "");
    }
}

TEST_F(MusicPlayer, WithoutConfigurationNothingPlays) {
    Tracks("World/", {"a.wav"});
    LoadMusicConfig();
    WorldMapShown = true;
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_EQ(MusicState, 0);
}

// A FIFO named like the configuration or like a track never stalls the tick;
// a configuration above the text limit is refused with a log line naming it.
TEST_F(MusicPlayer, AFifoOrAnOversizedFileIsNeverWaitedForNorReadWhole) {
    const std::string config = Music() + "01. Pool of Radiance.txt";
    tree_.folder("Music");
    ASSERT_TRUE(MakeFifo(config));
    BoundedRun run = RunBounded([] {
        LoadMusicConfig();
        return Format("%d", static_cast<int>(MusicConfigLines.size()));
    });
    EXPECT_TRUE(run.finished) << "loading the configuration waits for a writer";
    EXPECT_EQ(run.output, "0");
    ::unlink(config.c_str());

    Config("<world_folder>World\\</world_folder>\r\n");
    LoadMusicConfig();
    tree_.folder("Music/World");
    ASSERT_TRUE(MakeFifo(Music() + "World/track.wav"));
    WorldMapShown = true;
    run = RunBounded([] {
        TickMusic();
        return std::string(MusicStream != 0 ? "plays" : "silent");
    });
    EXPECT_TRUE(run.finished) << "starting a track waits for a writer";
    EXPECT_EQ(run.output, "silent");

    const std::string head = "<world_folder>World\\</world_folder>\r\n";
    ASSERT_TRUE(MakeSparseFile(config, OutsideTextLimit + 1, head));
    LogLines.clear();
    run = RunBounded([&] {
        LoadMusicConfig();
        bool named = false;
        for (const std::string& line : LogLines)
            named = named || line.find("\"" + config + "\"") != std::string::npos;
        return Format("%d %s", static_cast<int>(MusicConfigLines.size()), Flag(named));
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "0 1");
    EXPECT_LT(run.bytesRead, OutsideTextLimit);
}

// A track the audio library would read whole before it plays (MIDI, a
// tracker module, anything it takes for one) is refused when it is larger
// than its bound: the tick never reads it, the log names it, nothing plays.
// A track of a size such tracks have still plays.
TEST_F(MusicPlayer, AHugeTrackThatIsReadWholeIsRefusedUnread) {
    Config("<world_folder>World\\</world_folder>\r\n");
    LoadMusicConfig();
    tree_.folder("Music/World");
    WorldMapShown = true;
    const struct {
        const char* name;
        std::string head;
    } cases[] = {
        {"track.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14)},
        {"track.mod", std::string(1080, '\0') + "M.K."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Music() + "World");
        tree_.folder("Music/World");
        const std::string track = Music() + "World/" + c.name;
        ASSERT_TRUE(MakeSparseFile(track, std::int64_t{2} << 30, c.head));
        const BoundedRun run = RunBounded([&] {
            TickMusic();
            bool named = false;
            for (const std::string& line : LogLines)
                named = named || (line.find("\"" + track + "\"") != std::string::npos &&
                                  line.find("it is larger than") != std::string::npos);
            return std::string(MusicStream != 0 ? "plays" : "silent") + (named ? " logged" : "");
        });
        ASSERT_TRUE(run.finished) << "starting the track runs on";
        EXPECT_EQ(run.output, "silent logged");
        EXPECT_LT(run.bytesRead, std::int64_t{1} << 20);
        EXPECT_LT(run.memoryGrowth, std::int64_t{64} << 20);
        std::printf("[  figures ] 2 GiB %s: %.4f s, %lld bytes read, peak memory +%lld KiB\n",
                    c.name, run.seconds, static_cast<long long>(run.bytesRead),
                    static_cast<long long>(run.memoryGrowth / 1024));
    }
    // A real-sized MIDI file is not refused for its size.
    const std::string midi = Music() + "World/small.mid";
    std::filesystem::remove_all(Music() + "World");
    tree_.folder("Music/World");
    ASSERT_TRUE(MakeSparseFile(midi, 64 * 1024, std::string("MThd", 4)));
    LogLines.clear();
    StopMusic();
    TickMusic();
    for (const std::string& line : LogLines)
        EXPECT_EQ(line.find("it is larger than"), std::string::npos) << line;
}

// A track the library streams whose chunk or tag claims hundreds of MiB,
// which the library would allocate and read in one go while the tick waits,
// or a WAV of millions of empty chunks, is refused: the log names the track
// and says what it asked for, and the tick reads and holds next to nothing.
TEST_F(MusicPlayer, ATrackThatAsksToReadTooMuchIsRefused) {
    Config("<world_folder>World\\</world_folder>\r\n");
    LoadMusicConfig();
    WorldMapShown = true;
    constexpr std::uint32_t MiB = 1u << 20;
    const struct {
        const char* name;
        std::string head;
        std::int64_t size; // sparse beyond Head
        const char* why;   // in the log line
    } cases[] = {
        {"list.wav", WavHead() + RiffChunk("LIST", 512 * MiB), std::int64_t{513} * MiB,
         "\"LIST\" chunk"},
        {"smpl.wav", WavHead() + RiffChunk("smpl", 512 * MiB), std::int64_t{513} * MiB,
         "\"smpl\" chunk"},
        {"name.aif", AiffHead(22050) + FormChunk("NAME", 512 * MiB), std::int64_t{513} * MiB,
         "\"NAME\" chunk"},
        {"empty_chunks.wav", WavHead(), std::int64_t{64} * MiB, "chunks"},
        // An ID3v2 tag of 256 MiB before the first MPEG frame.
        {"tag.mp3", std::string("ID3\x04\0\0\x7F\x7F\x7F\x7F", 10), std::int64_t{257} * MiB,
         "at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Music() + "World");
        tree_.folder("Music/World");
        const std::string track = Music() + "World/" + c.name;
        ASSERT_TRUE(MakeSparseFile(track, c.size, c.head));
        LogLines.clear();
        StopMusic();
        const BoundedRun run = RunBounded([&] {
            TickMusic();
            bool named = false;
            for (const std::string& line : LogLines)
                named = named || (line.find("\"" + track + "\" refused") != std::string::npos &&
                                  line.find(c.why) != std::string::npos);
            return std::string(MusicStream != 0 ? "plays" : "silent") + (named ? " logged" : "");
        });
        ASSERT_TRUE(run.finished) << "starting the track runs on";
        EXPECT_EQ(run.output, "silent logged");
        EXPECT_LT(run.bytesRead, std::int64_t{2} << 20);
        EXPECT_LT(run.memoryGrowth, std::int64_t{64} << 20);
        std::printf("[  figures ] %s: %.4f s, %lld bytes read, peak memory +%lld KiB\n", c.name,
                    run.seconds, static_cast<long long>(run.bytesRead),
                    static_cast<long long>(run.memoryGrowth / 1024));
    }
}

// Tracks of real sizes are not refused: a WAV with a tag list and a smpl
// chunk of real sizes around its sound, and an AIFF.
TEST_F(MusicPlayer, WavAndAiffTracksOfRealSizesPlay) {
    Config("<world_folder>World\\</world_folder>\r\n");
    LoadMusicConfig();
    WorldMapShown = true;
    constexpr std::uint32_t soundBytes = 22050 * 2; // one second
    std::string tagged = WavHead() + RiffChunk("LIST", 4 + 8 + 24) + "INFO" +
                         RiffChunk("INAM", 24) + std::string("A track of a real size\0\0", 24) +
                         RiffChunk("data", soundBytes) + std::string(soundBytes, '\x10') +
                         RiffChunk("smpl", 60) + std::string(60, '\0');
    const struct {
        const char* name;
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {"tagged.wav", [&](const std::string& path) { return WriteFileAtomic(path, tagged); }},
        {"tone.aif", [](const std::string& path) { return WriteAiff(path, 1000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Music() + "World");
        tree_.folder("Music/World");
        ASSERT_TRUE(c.write(Music() + "World/" + c.name));
        LogLines.clear();
        StopMusic();
        TickMusic();
        EXPECT_EQ(Playing(), std::string("World/") + c.name);
        EXPECT_TRUE(Active());
        ASSERT_TRUE(WaitForTrackEnd());
        for (const std::string& line : LogLines)
            EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }
}

// A folder value that leads outside the music folder (a ".." part, an
// absolute path, a drive) is refused with a log line; nothing outside plays.
TEST_F(MusicPlayer, FolderValuesLeadingOutsideTheMusicFolderAreRefused) {
    ASSERT_TRUE(WriteWav(tree_.path() + "outside/o.wav", 2000));
    Tracks("Inside/", {"i.wav"}, 2000);
    const std::string outside = tree_.path() + "outside/";
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"parent", "..\\outside\\"},
        {"parent inside a path", "Inside\\..\\..\\outside"},
        {"absolute", outside},
        {"drive", "C:\\outside\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string tag : {"world_folder", "area_002_folder", "subfolder"}) {
            SCOPED_TRACE(tag);
            std::string text = "<" + tag + ">" + c.value + "</" + tag + ">\r\n";
            if (tag == "subfolder")
                text += "<world_folder>Inside</world_folder>\r\n";
            Config(text);
            LogLines.clear();
            LoadMusicConfig();
            WorldMapShown = tag != "area_002_folder";
            Geo2 = 2;
            TickMusic();
            EXPECT_FALSE(Playing().starts_with("../") || Playing().starts_with(outside) ||
                         Playing().find("outside") != std::string::npos)
                << Playing();
            bool logged = false;
            for (const std::string& line : LogMessagesOf(LogLines))
                logged = logged || line.find(Trim(c.value)) != std::string::npos;
            EXPECT_TRUE(logged);
            StopMusic();
        }
    }
}

// The configuration's tags are taken when it is loaded; an area change only
// looks its folder up.
TEST_F(MusicPlayer, AreaFoldersAreTakenWhenTheConfigurationIsLoaded) {
    Config("<area_005_folder>Loaded</area_005_folder>\r\n");
    Tracks("Loaded/", {"l.wav"}, 2000);
    Tracks("Changed/", {"c.wav"}, 2000);
    LoadMusicConfig();
    MusicConfigLines = {"<area_005_folder>Changed</area_005_folder>"};
    Geo2 = 5;
    TickMusic();
    EXPECT_EQ(Playing(), "Loaded/l.wav");
}

// ---- The module configuration file --------------------------------------------------------

TEST_F(MusicPlayer, AModuleGetsItsDefaultFileOnceWithOneBlockPerMap) {
    GameData.frua_module = 1;
    DesignsFolder = tree_.folder("DESIGNS/UA") + "/";
    for (const char* map : {"GEO001.DAT", "geo002.dat", "GEO005.DAT", "GEO1000.DAT"})
        tree_.file(std::string("DESIGNS/UA/MYMOD.DSN/") + map, "x");
    tree_.folder("DESIGNS/UA/MYMOD.DSN/GEO003.DAT"); // a folder is no map file
    tree_.folder("Music");
    Settings.names[0] = "MYMOD.DSN";
    WriteModuleMusicConfig();
    std::string written;
    ASSERT_TRUE(ReadFileBytes(Music() + "MYMOD.DSN.txt", written));
    std::string expected = "// FRUA: MYMOD.DSN\r\n\r\n\r\n"
                           "// custom subfolder for this game\r\n"
                           "<subfolder>\r\n</subfolder>\r\n\r\n"
                           "// folder for music files played during world map\r\n"
                           "<world_folder>\r\nWorld\\\r\n</world_folder>\r\n\r\n"
                           "// folder for music files played during combat\r\n"
                           "<combat_folder>\r\nCombat\\\r\n</combat_folder>\r\n\r\n"
                           "// folder for music files played after combat\r\n"
                           "<victory_folder>\r\nVictory\\\r\n</victory_folder>\r\n\r\n";
    for (const char* n : {"001", "002", "005"})
        expected += std::string("\r\n\r\n// geo") + n + ".dat\r\n<area_" + n +
                    "_folder>\r\nTown\\\r\n</area_" + n + "_folder>\r\n";
    EXPECT_EQ(written, expected);

    // The file then serves as the module's configuration.
    LoadMusicConfig();
    EXPECT_EQ(WorldMusicFolder, "World/");
    EXPECT_EQ(MusicSubfolder, "");

    // An existing file is never rewritten.
    tree_.file("Music/MYMOD.DSN.txt", "mine");
    WriteModuleMusicConfig();
    ASSERT_TRUE(ReadFileBytes(Music() + "MYMOD.DSN.txt", written));
    EXPECT_EQ(written, "mine");
}

TEST_F(MusicPlayer, AModuleFileThatCannotBeWrittenIsLoggedAndNothingElseHappens) {
    GameData.frua_module = 1;
    DesignsFolder = tree_.folder("DESIGNS/UA") + "/";
    tree_.folder("DESIGNS/UA/MYMOD.DSN");
    Settings.names[0] = "MYMOD.DSN";
    WriteModuleMusicConfig(); // no "Music" folder
    EXPECT_FALSE(FileExists(Music() + "MYMOD.DSN.txt"));
    EXPECT_EQ(LogMessagesOf(LogLines), StringList({"Could not write music configuration file \"" +
                                                   Music() + "MYMOD.DSN.txt\"."}));
    // A module whose folder does not exist, or a name that is no plain
    // folder name, gets no file.
    tree_.folder("Music");
    for (const std::string name : {"OTHER.DSN", "../MYMOD.DSN"}) {
        Settings.names[0] = name;
        WriteModuleMusicConfig();
    }
    EXPECT_TRUE(std::filesystem::is_empty(Music()));
}

// ---- Lifecycle -------------------------------------------------------------------

TEST_F(MusicPlayer, DoneMusicLeavesThePlayerNotReady) {
    Config("<world_folder>World\\</world_folder>");
    Tracks("World/", {"a.wav"}, 3000);
    LoadMusicConfig();
    WorldMapShown = true;
    TickMusic();
    ASSERT_TRUE(Active());
    DoneMusic();
    EXPECT_FALSE(MusicReady);
    EXPECT_EQ(MusicStream, 0u);
    DoneMusic(); // a second end changes nothing
    TickMusic();
    LoadMusicConfig();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_TRUE(MusicConfigLines.empty());
}

TEST_F(MusicPlayer, TheAudioLibraryLeavesTheSignalHandlersAlone) {
    // The library would take SIGINT and SIGTERM over where their handling is
    // still the default; the program's own handling must stay in charge.
    DoneMusic();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    struct sigaction oldTerm {
    }, oldInt{};
    ASSERT_EQ(sigaction(SIGTERM, &defaults, &oldTerm), 0);
    ASSERT_EQ(sigaction(SIGINT, &defaults, &oldInt), 0);
    InitMusic();
    ASSERT_TRUE(MusicReady);
    struct sigaction term {
    }, interrupt{};
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &interrupt);
    EXPECT_EQ(term.sa_handler, SIG_DFL);
    EXPECT_EQ(interrupt.sa_handler, SIG_DFL);
    DoneMusic();
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
}

TEST(MusicWithoutAudio, NoDeviceLeavesThePlayerNotReadyAndEveryCallHarmless) {
    // The missing driver is this test's alone: the later tests of the same
    // process, and the programs they start, get the dummy driver back.
    const char* const before = std::getenv("SDL_AUDIODRIVER");
    const std::string driver = before ? before : "dummy";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    InitMusic();
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    EXPECT_FALSE(MusicReady);
    MusicState = 2;
    MusicArea = 4;
    CurrentMusicFolder = "World/";
    StopMusic();
    EXPECT_EQ(MusicState, 0);
    EXPECT_EQ(MusicArea, 0);
    EXPECT_EQ(CurrentMusicFolder, "");
    LoadMusicConfig();
    TickMusic();
    Settings.music_volume = 50;
    TakeMusicKey(MusicKeyUp);
    EXPECT_EQ(Settings.music_volume, 50);
    EXPECT_EQ(MusicStream, 0u);
}

// ---- Output device -------------------------------------------------------------------

// An environment variable set for one test and put back after it.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        const char* const before = std::getenv(name);
        if (before != nullptr)
            before_ = before;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (before_)
            setenv(name_, before_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> before_;
};

// Whether the sound in Path (SDL's "disk" output) holds anything but silence.
bool SoundWritten(const std::string& path) {
    Bytes bytes;
    return ReadFileBytes(path, bytes) &&
           std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// Whether the output file stays as it is for long enough that an open
// device would have written several buffers of silence into it.
bool OutputStill(const std::string& path) {
    const std::int64_t before = FileSize(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return FileSize(path) == before;
}

// Starts Pool of Radiance's music in Tree with a world folder of two tracks
// of three seconds, its configuration loaded.
bool StartTwoWorldTracks(const TempTree& tree) {
    if (!StartPoolOfRadianceMusic(tree.path()))
        return false;
    tree.file("Music/01. Pool of Radiance.txt", "<world_folder>World\\</world_folder>");
    if (!WriteWav(tree.path() + "Music/World/a.wav", 3000) ||
        !WriteWav(tree.path() + "Music/World/b.wav", 3000))
        return false;
    LoadMusicConfig();
    return true;
}

TEST(MusicOutput, TheDeviceWorksOnlyWhileATrackPlays) {
    // SDL's "disk" output writes everything the device plays into a file,
    // silence included, for as long as the device is open; it starts the
    // file anew each time the device opens.
    TempTree tree("music-output");
    const std::string sound = tree.path() + "sound.raw";
    const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    const ScopedEnvironment file("SDL_DISKAUDIOFILE", sound);
    ASSERT_TRUE(StartTwoWorldTracks(tree));

    EXPECT_TRUE(OutputStill(sound)) << "the device works before any music plays";

    WorldMapShown = true;
    TickMusic();
    ASSERT_NE(MusicStream, 0u);
    EXPECT_TRUE(WaitUntil([&] { return SoundWritten(sound); })) << "the track is not heard";

    TakeMusicKey(MusicKeyEscape); // pause
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    // The device is let go a while after the music stops, never on the tick.
    EXPECT_TRUE(WaitUntil([] { return !AudioDeviceHeld(); })) << "the device is kept for good";
    EXPECT_TRUE(OutputStill(sound)) << "the device works on while the music is paused";

    TakeMusicKey(MusicKeyEscape); // resume: a fresh track, heard again
    TickMusic();
    ASSERT_NE(MusicStream, 0u);
    EXPECT_TRUE(WaitUntil([&] { return SoundWritten(sound); })) << "the resumed track is not heard";

    // A folder that plays nothing leaves the device alone.
    DoneMusic();
    InitMusic();
    ASSERT_TRUE(MusicReady);
    tree.file("Music/01. Pool of Radiance.txt", "<world_folder>Empty\\</world_folder>");
    std::filesystem::create_directories(tree.path() + "Music/Empty");
    LoadMusicConfig();
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_TRUE(OutputStill(sound)) << "the device works for a folder that plays nothing";
    DoneMusic();
    ResetSharedState();
}

// A pause keeps the output device for a while; a track started meanwhile
// takes the kept device over rather than open it once more. The next pause
// lets it go: once it has closed, nothing works on sound any more.
TEST(MusicOutput, ADeviceTakenBackWhileKeptIsLetGoAfterTheNextPause) {
    TempTree tree("music-kept");
    const std::string sound = tree.path() + "sound.raw";
    const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    const ScopedEnvironment file("SDL_DISKAUDIOFILE", sound);
    ASSERT_TRUE(StartTwoWorldTracks(tree));
    WorldMapShown = true;
    TickMusic();
    ASSERT_NE(MusicStream, 0u);
    // Pause and resume at once. A machine so slow that the keep time ran out
    // between the two finds the device closing; the resume then waits for a
    // later tick, and the pair is tried again.
    bool resumed = false;
    for (int tries = 0; tries < 5 && !resumed; ++tries) {
        TakeMusicKey(MusicKeyEscape); // pause: the device is kept
        TickMusic();
        ASSERT_EQ(MusicStream, 0u);
        TakeMusicKey(MusicKeyEscape); // resume at once
        TickMusic();
        resumed = MusicStream != 0;
        if (!resumed) {
            ASSERT_TRUE(WaitUntil([] { return !AudioDeviceHeld(); }));
        }
    }
    ASSERT_TRUE(resumed) << "the device was never found kept";
    TakeMusicKey(MusicKeyEscape); // pause again
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_TRUE(WaitUntil([] { return !AudioDeviceHeld(); })) << "the device is kept for good";
    EXPECT_TRUE(OutputStill(sound)) << "the device works on after it was let go";
    DoneMusic();
    ResetSharedState();
}

// Closing the output device waits for the device's thread to play out its
// last buffers, and for ever when that thread hangs in a write, as it does
// when the sound server stops taking sound. Neither the stop of the music
// nor a start while the device closes waits for it: the stop returns at
// once, a start while it closes waits for a later tick, and the track starts
// once the device has closed.
TEST(MusicOutput, ClosingTheDeviceNeverHoldsTheTick) {
    // SDL's "disk" output writes into a FIFO that this test reads, or stops
    // reading: the device's thread then waits in its write.
    TempTree tree("music-stuck");
    const std::string fifo = tree.path() + "sound.fifo";
    ASSERT_TRUE(MakeFifo(fifo));
    const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    const ScopedEnvironment file("SDL_DISKAUDIOFILE", fifo);
    tree.file("Music/01. Pool of Radiance.txt",
              "<world_folder>World\\</world_folder><combat_folder>Combat\\</combat_folder>");
    ASSERT_TRUE(WriteWav(tree.path() + "Music/World/a.wav", 3000));
    ASSERT_TRUE(WriteWav(tree.path() + "Music/World/b.wav", 3000));
    ASSERT_TRUE(WriteWav(tree.path() + "Music/Combat/c.wav", 3000));
    const BoundedRun run = RunBounded(
        [&] {
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader < 0 || ::fcntl(reader, F_SETPIPE_SZ, 4096) < 0)
                return std::string("no FIFO");
            std::atomic<bool> draining = true;
            std::atomic<bool> done = false;
            std::thread drain([&] {
                char bytes[65536];
                while (!done) {
                    while (draining && ::read(reader, bytes, sizeof bytes) > 0) {
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            const auto result = [&](const std::string& text) {
                done = true;
                draining = true;
                drain.join();
                return text;
            };
            if (!StartPoolOfRadianceMusic(tree.path()))
                return result("no audio");
            LoadMusicConfig();
            WorldMapShown = true;
            TickMusic();
            if (MusicStream == 0)
                return result("no track");
            draining = false;
            const bool stuck = WaitUntil([&] {
                int queued = 0;
                return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= 4096;
            });
            if (!stuck)
                return result("the device never filled the FIFO");
            std::string output;
            TakeMusicKey(MusicKeyEscape); // pause: the track stops
            TickMusic();
            output += MusicStream == 0 ? "stopped" : "plays on";
            if (!WaitUntil([] { return AudioDeviceClosing(); }))
                return result(output + ", never closed");
            TakeMusicKey(MusicKeyEscape); // resume while the device closes
            TickMusic();
            output += MusicStream == 0 ? ", waits" : ", plays at once";
            InCombat = true; // the situation changes meanwhile: its folder waits
            TickMusic();
            output += MusicStream == 0 ? ", waits" : ", plays at once";
            draining = true;
            if (!WaitUntil([] { return !AudioDeviceHeld(); }))
                return result(output + ", the close never ended");
            TickMusic();
            const std::string path = AudioStreamPath(MusicStream);
            output += AudioChannelIsActive(MusicStream)
                          ? ", plays " + path.substr(path.rfind("Music/") + 6)
                          : ", silent";
            TickMusic();
            output += MusicState == MusicCombat ? " in combat"
                                                : " in state " + std::to_string(MusicState);
            return result(output);
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(run.finished) << "a tick waited for the device to close";
    EXPECT_EQ(run.output, "stopped, waits, waits, plays Combat/c.wav in combat");
}

// ---- Deliverables ------------------------------------------------------------------

// Whether the program file holds Text (the name of a library it needs, or
// of a function it calls from one).
bool ProgramHolds(const std::string& name, const std::string& text) {
    std::string bytes;
    return ReadFileBytes(BuiltDeliverable(name), bytes) && bytes.find(text) != std::string::npos;
}

TEST(MusicDeliverables, OnlyTheFullBuildLinksTheAudioLibrary) {
    EXPECT_TRUE(ProgramHolds("Tarvik_Audio", "libSDL2_mixer"));
    EXPECT_TRUE(ProgramHolds("Tarvik_Audio", "Mix_OpenAudio"));
    for (const std::string name : {"Tarvik_Edit", "Tarvik"}) {
        EXPECT_FALSE(ProgramHolds(name, "libSDL2_mixer")) << name;
        EXPECT_FALSE(ProgramHolds(name, "libSDL2")) << name;
        EXPECT_FALSE(ProgramHolds(name, "Mix_OpenAudio")) << name;
    }
}

} // namespace
} // namespace tarvik::test
