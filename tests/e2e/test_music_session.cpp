// The music player inside the real session of the full build: start-up
// starts audio and reads the game's music configuration, the main loop plays
// the area's folder while a party is in the game (real DOSBox), takes the
// HUD's pause and volume keys on its next full tick, and the end of the
// session stops the music and saves the volume with the settings.
#include "music/Tarvik_Music.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DosBox.h"
#include "tests/support/PartyDosBox.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/Wav.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>

namespace tarvik::test {
namespace {

// Game 1 with a party of one, indoors.
GameDatBuilder TownGame() {
    return GameInImage(PartyGameDat(), 1);
}
PartyMember TownMember(const GameDatBuilder& game) {
    CharacterRecord member(game.data());
    member.set(49, 12).set(50, 12).set(54, 1).name("ALIAS");
    return PartyMember(member.bytes());
}
void Indoors(MemoryImage& image, const TGameData& game) {
    image.value(game.indoors_flag_pos, 1, 1);
}

// Starts DOSBox with the town game and its party of one, indoors.
bool LaunchTown(PartyDosBox& party) {
    const GameDatBuilder town = TownGame();
    return party.Launch(
        town, {TownMember(town)},
        [&](MemoryImage& image, std::vector<PartyMember>&) { Indoors(image, town.data()); });
}

// The game's music configuration in Program's "Music/": no map is known, so
// the party stands in area 0, which has no tag of its own and plays "Town\".
void WriteTownMusic(const std::string& program, const TGameData& game, int milliseconds) {
    const std::string music = program + "Music/";
    std::filesystem::create_directories(music);
    ASSERT_TRUE(WriteFileAtomic(music + "01. " + game.game_name + ".txt",
                                std::string("<world_folder>World\\</world_folder>\r\n")));
    ASSERT_TRUE(WriteWav(music + "Town/a.wav", milliseconds));
    ASSERT_TRUE(WriteWav(music + "Town/b.wav", milliseconds));
}

TEST(MusicSession, TheMainLoopPlaysTheAreaAndTakesTheKeysAndTheVolumeIsSaved) {
    // The session finds DOSBox and attaches to it itself.
    PartyDosBox party({.x = {}, .attach = false});
    ASSERT_TRUE(LaunchTown(party));
    const GameDatBuilder& game = *party.game;
    const ProcessAddress base = party.base;

    Session session;
    const std::string music = session.programFolder() + "Music/";
    ASSERT_NO_FATAL_FAILURE(WriteTownMusic(session.programFolder(), game.data(), 5000));
    SetDefaultSettings();
    Settings.music_volume = 60;
    ASSERT_TRUE(WriteFileAtomic(session.programFolder() + "Tarvik.dat", SettingsToBytes(Settings)));
    ASSERT_TRUE(session.Create(1, game));
    ASSERT_TRUE(MusicReady);
    EXPECT_EQ(CountOf(session.Messages(), "Can not initialize audio!"), 0);
    session.form().SearchGame_TimerTimer();
    ASSERT_EQ(MemoryBase, base);

    ASSERT_TRUE(session.RunUntil([] { return MusicStream != 0; }));
    const std::string first = audio::AudioStreamPath(MusicStream);
    EXPECT_TRUE(first == music + "Town/a.wav" || first == music + "Town/b.wav") << first;
    EXPECT_EQ(MusicState, 2);
    EXPECT_FLOAT_EQ(audio::AudioChannelVolume(MusicStream), 0.60f);

    // Keys the HUD left: each is taken once, on the next full tick.
    for (const std::int32_t key : {MusicKeyDown, MusicKeyF1, MusicKeyUp, MusicKeyDown}) {
        PendingHUDKey = key;
        ASSERT_TRUE(session.RunUntil([] { return PendingHUDKey == 0; }));
    }
    EXPECT_EQ(Settings.music_volume, 58);
    EXPECT_FLOAT_EQ(audio::AudioChannelVolume(MusicStream), 0.58f);

    PendingHUDKey = MusicKeyEscape; // pause: the track stops at once
    ASSERT_TRUE(session.RunUntil([] { return PendingHUDKey == 0; }));
    EXPECT_TRUE(MusicPaused);
    EXPECT_EQ(MusicStream, 0u);
    PendingHUDKey = MusicKeyEscape; // resume with the other track of the folder
    ASSERT_TRUE(session.RunUntil([] { return MusicStream != 0; }));
    EXPECT_NE(audio::AudioStreamPath(MusicStream), first);

    EndSession();
    EXPECT_FALSE(MusicReady);
    Bytes saved;
    TSettings stored;
    ASSERT_TRUE(ReadFileBytes(session.programFolder() + "Tarvik.dat", saved));
    ASSERT_TRUE(SettingsFromBytes(saved, stored));
    EXPECT_EQ(stored.music_volume, 58);
}

// Damaged and crafted tracks beside a MIDI track and a tracker module in
// the area's folder, which the audio library would hang or crash on: the
// session runs on, each is passed over with a log line that names it, and
// the MIDI and module tracks play in turn.
TEST(MusicSession, DamagedTracksArePassedOverWithALogLineAndTheOthersPlay) {
    PartyDosBox party({.x = {}, .attach = false});
    ASSERT_TRUE(LaunchTown(party));
    const GameDatBuilder& game = *party.game;

    Session session;
    const std::string music = session.programFolder() + "Music/";
    std::filesystem::create_directories(music + "Town");
    ASSERT_TRUE(WriteFileAtomic(music + "01. " + game.data().game_name + ".txt",
                                std::string("<world_folder>World\\</world_folder>\r\n")));
    StringList damaged;
    for (const auto& cases : {CutShortTracks(), CraftedTracks()})
        for (const SoundCase& c : cases)
            if (std::string(c.expected) != "plays" && *c.expected != '\0') {
                damaged.push_back(music + "Town/" + c.name);
                ASSERT_TRUE(WriteFileAtomic(damaged.back(), c.bytes));
            }
    ASSERT_TRUE(WriteMidi(music + "Town/tone.mid", 300));
    ASSERT_TRUE(WriteMod(music + "Town/tone.mod", 300));
    ASSERT_TRUE(session.Create(1, game));
    ASSERT_TRUE(MusicReady);
    session.form().SearchGame_TimerTimer();
    ASSERT_EQ(MemoryBase, party.base);

    std::set<std::string> played;
    session.AfterEachTick([&] {
        const std::string path = audio::AudioStreamPath(MusicStream);
        if (!path.empty())
            played.insert(path.substr(path.rfind('/') + 1));
    });
    const auto named = [&](const std::string& path) {
        const StringList messages = session.Messages();
        return std::any_of(messages.begin(), messages.end(), [&](const std::string& line) {
            return line.starts_with("Music track \"" + path + "\"");
        });
    };
    const auto allNamed = [&] { return std::all_of(damaged.begin(), damaged.end(), named); };
    EXPECT_TRUE(session.RunUntil(
        [&] {
            return allNamed() && played.count("tone.mid") != 0 && played.count("tone.mod") != 0;
        },
        std::chrono::seconds(120)));
    for (const std::string& path : damaged)
        EXPECT_TRUE(named(path)) << path;
    EXPECT_EQ(played, std::set<std::string>({"tone.mid", "tone.mod"}));
    EndSession();
}

// Whether SDL's "disk" output has written sound that is not silence.
bool SoundWritten(const std::string& path) {
    Bytes bytes;
    return ReadFileBytes(path, bytes) &&
           std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

TEST(MusicSession, SigtermEndsASessionWithMusicInOrder) {
    TarvikOnScreen screen;
    const GameDatBuilder game = TownGame();
    MemoryImage image(game.data());
    image.signatures();
    Indoors(image, game.data());
    LayOutParty(image, game.data(), {TownMember(game)});
    ASSERT_TRUE(screen.StartEmulator(game.data(), image.fileBytes()));
    const std::string& program = screen.program;
    ASSERT_FALSE(game.write(screen.DataFolder("01. Pool of Radiance")).empty());
    ASSERT_NO_FATAL_FAILURE(WriteTownMusic(program, game.data(), 30000));
    const std::string sound = screen.tree.path() + "sound.raw";
    ASSERT_TRUE(screen.StartTarvik({"1", screen.gameFolder}, "Tarvik_Audio",
                                   {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound}));
    ChildProcess& tarvik = screen.tarvik;
    // The game search attaches after 5 s, the party loads, the area's track plays.
    ASSERT_TRUE(WaitUntil([&] { return SoundWritten(sound); }, std::chrono::seconds(60)))
        << "no music; see " << program << "Log.txt";

    ASSERT_EQ(kill(tarvik.Pid(), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return !tarvik.Running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(tarvik.ExitCode(), 0) << "ended by itself, not by the signal";
    const StringList messages = LogMessages(program + "Log.txt");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(CountOf(messages, "Can not initialize audio!"), 0);
    EXPECT_EQ(messages.back(), "Tarvik session ended.");
    EXPECT_EQ(CountOf(messages, "Tarvik session ended."), 1);
    EXPECT_EQ(FileSize(program + "Tarvik.dat"), 4860);
}

} // namespace
} // namespace tarvik::test
