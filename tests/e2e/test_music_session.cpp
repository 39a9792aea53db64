// The music player inside the real session of the full build: start-up
// starts audio and reads the game's music configuration, the main loop plays
// the area's folder while a party is in the game (real DOSBox), takes the
// HUD's pause and volume keys on its next full tick, and the end of the
// session stops the music and saves the volume with the settings.
#include "music/Tarvik_Music.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/PartyImage.h"
#include "tests/support/Wav.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvik::test {
namespace {

TEST(MusicSession, TheMainLoopPlaysTheAreaAndTakesTheKeysAndTheVolumeIsSaved) {
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.Start());
    GameDatBuilder game = GameInImage(PartyGameDat(), 1);
    MemoryImage image(game.data());
    image.signatures().value(game.data().indoors_flag_pos, 1, 1);
    CharacterRecord member(game.data());
    member.set(49, 12).set(50, 12).set(54, 1).name("ALIAS");
    LayOutParty(image, game.data(), {PartyMember(member.bytes())});
    DosBox dosbox({.program = "START", .image = image.fileBytes()});
    const ProcessAddress base = dosbox.StartAndWaitForImage(game.data());
    ASSERT_NE(base, 0u) << "see " << dosbox.LogFile();

    Session session;
    const std::string music = session.programFolder() + "Music/";
    std::filesystem::create_directories(music);
    // No map is known: area 0, which has no tag of its own, plays "Town\".
    ASSERT_TRUE(WriteFileAtomic(music + "01. " + game.data().game_name + ".txt",
                                std::string("<world_folder>World\\</world_folder>\r\n")));
    ASSERT_TRUE(WriteWav(music + "Town/a.wav", 5000));
    ASSERT_TRUE(WriteWav(music + "Town/b.wav", 5000));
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

} // namespace
} // namespace tarvik::test
