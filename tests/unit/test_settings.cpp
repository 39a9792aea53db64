// The settings file byte for byte, the session log, the shared-state
// lifecycle and the experience table.
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_XPTable.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"

#include <gtest/gtest.h>

#include <QColor>

#include <sys/stat.h>

namespace tarvik {
namespace {

// Byte helpers of the test's own, written from the file layout.
void PutLe32(Bytes& d, std::size_t at, std::int32_t v) {
    // Stores v little-endian, low byte first: 16777216 (0x01000000) becomes 00 00 00 01 and
    // 536870912 becomes 00 00 00 20. Going through uint32 keeps negative values such as -1006 well
    // defined as their two's-complement bytes.
    auto u = static_cast<std::uint32_t>(v);
    d[at] = u & 0xFF;
    d[at + 1] = (u >> 8) & 0xFF;
    d[at + 2] = (u >> 16) & 0xFF;
    d[at + 3] = (u >> 24) & 0xFF;
}

std::int32_t GetLe32(const Bytes& d, std::size_t at) {
    // Rebuilds the value from the four bytes, low byte first, then casts back to signed, so FF FF
    // FF FF reads as -1.
    return static_cast<std::int32_t>(std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 |
                                     std::uint32_t{d[at + 2]} << 16 |
                                     std::uint32_t{d[at + 3]} << 24);
}

// Writes a length-prefixed string: one length byte, then the characters. Bytes after the last
// character are left as they were, and nothing checks the string against the room it is written
// into.
void PutShortString(Bytes& d, std::size_t at, const std::string& s) {
    d[at] = static_cast<std::uint8_t>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        d[at + 1 + i] = static_cast<std::uint8_t>(s[i]);
    }
}

// Each test gets its own program folder with a clean shared state.
class SharedState : public test::SharedStateTest {
  protected:
    // folder_ ends with "/", as the InitGlobals test shows by stripping it, so file names are
    // appended directly.
    void SetUp() override {
        SharedStateTest::SetUp();
        folder_ = tree.path();
    }

    std::string SettingsPath() const { return folder_ + "Tarvik.dat"; }

    // The defaults, written from the table of the file layout.
    static Bytes DefaultImage() {
        // Layout used throughout: 15 game folders of 201 bytes from 0, 15 titles of 51 bytes from
        // 0x0BC7, two int32 arrays of 15 at 0x0EC4 and 0x0F00, 59 reserved bytes at 0x0F3C, 16
        // cloud-save bytes at 0x0F77, one reserved byte, 12 int32 from 0x0F88, 14 flag bytes from
        // 0x0FB8, 16 names of 51 bytes from 0x0FC6, 2 reserved bytes, then the volume at 0x12F8,
        // ending at 4860.
        Bytes d(4860, 0);
        for (std::size_t s = 0; s < 15; ++s) {
            // Slot s of the loop is slot s + 1 of the settings, whose arrays are indexed from 1.
            PutShortString(d, 0x0BC7 + 51 * s, "DOSBox 0.74");
            PutLe32(d, 0x0EC4 + 4 * s, 16777216);
            PutLe32(d, 0x0F00 + 4 * s, 536870912);
        }
        // The third int32 after 0x0F88 is map_docking.
        PutLe32(d, 0x0F90, 1);
        // The first five flag bytes, map_window_on through show_xp_meter, default to on.
        for (std::size_t at = 0x0FB8; at <= 0x0FBC; ++at) {
            d[at] = 1;
        }
        PutLe32(d, 0x12F8, 100);
        return d;
    }

    std::string folder_;
};

// ---- Settings file ------------------------------------------------------

TEST_F(SharedState, DefaultsSitAtTheirOffsets) {
    // Comparing byte by byte makes a failure name the first offset that differs instead of dumping
    // both images.
    const Bytes image = SettingsToBytes(Settings);
    ASSERT_EQ(image.size(), 4860u);
    const Bytes expected = DefaultImage();
    for (std::size_t at = 0; at < expected.size(); ++at) {
        ASSERT_EQ(image[at], expected[at]) << "offset 0x" << std::hex << at;
    }
    EXPECT_EQ(Settings.dosbox_titles[1], "DOSBox 0.74");
    EXPECT_EQ(Settings.dosbox_titles[15], "DOSBox 0.74");
    EXPECT_EQ(Settings.map_docking, 1);
    EXPECT_EQ(Settings.music_volume, 100);
    EXPECT_EQ(Settings.game_slot, 0);
    EXPECT_EQ(Settings.auto_ammo, 0);
}

// Every byte of the file gets a distinct value, so a field read from the wrong offset, or a byte
// the save does not keep, shows up as a mismatch.
TEST_F(SharedState, EveryFieldReadsFromItsOffsetAndSavesBackIdentical) {
    Bytes d(4860);
    for (std::size_t i = 0; i < d.size(); ++i) {
        d[i] = static_cast<std::uint8_t>(i * 7 + 3); // also the room behind each string
    }
    // The folders must exist on disk, since loading empties any game folder that no longer exists.
    for (int s = 1; s <= 15; ++s) {
        std::string game = folder_ + Format("game%2.2d", s);
        ASSERT_EQ(::mkdir(game.c_str(), 0755), 0);
        PutShortString(d, 201 * (s - 1), game);
        PutShortString(d, 0x0BC7 + 51 * (s - 1), Format("Title %d", s));
        PutLe32(d, 0x0EC4 + 4 * (s - 1), 100 + s);
        PutLe32(d, 0x0F00 + 4 * (s - 1), 200 + s);
    }
    // Cloud saves and names have 16 entries indexed from 0, unlike the 15 game slots indexed from
    // 1.
    for (int s = 0; s <= 15; ++s) {
        d[0x0F77 + s] = static_cast<std::uint8_t>(0x40 + s);
        PutShortString(d, 0x0FC6 + 51 * s, Format("name %d", s));
    }
    // Values in field order from 0x0F88; game_slot 7 is in range, and the negatives check sign
    // handling for map_docking and hud_left.
    const std::int32_t ints[] = {7, 11, -1, 1001, 1002, 1003, 1004, 1, 1005, -1006, 1007, 1008};
    for (std::size_t i = 0; i < std::size(ints); ++i) {
        PutLe32(d, 0x0F88 + 4 * i, ints[i]);
    }
    // Flag i gets 0x10 + i, so a flag read from its neighbour's byte fails.
    for (std::size_t i = 0; i < 14; ++i) {
        d[0x0FB8 + i] = static_cast<std::uint8_t>(0x10 + i);
    }
    PutLe32(d, 0x12F8, 77);
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(), d));

    LoadSettings();

    const TSettings& s = Settings;
    for (int slot = 1; slot <= 15; ++slot) {
        EXPECT_EQ(s.game_folders[slot], folder_ + Format("game%2.2d", slot));
        EXPECT_EQ(s.dosbox_titles[slot], Format("Title %d", slot));
        EXPECT_EQ(s.reserved_0EC4[slot], 100 + slot);
        EXPECT_EQ(s.reserved_0F00[slot], 200 + slot);
    }
    for (int i = 0; i <= 15; ++i) {
        EXPECT_EQ(s.cloud_saves[i], 0x40 + i);
        EXPECT_EQ(s.names[i], Format("name %d", i));
    }
    // Reserved bytes are kept as raw bytes; index 58 is the last of the 59 at 0x0F3C, which ends
    // at 0x0F76.
    EXPECT_EQ(s.reserved_0F3C[0], d[0x0F3C]);
    EXPECT_EQ(s.reserved_0F3C[58], d[0x0F76]);
    EXPECT_EQ(s.reserved_0F87, d[0x0F87]);
    EXPECT_EQ(s.reserved_12F6[1], d[0x12F7]);
    const std::int32_t read[] = {s.game_slot, s.map_cell_size, s.map_docking,      s.map_left,
                                 s.map_top,   s.map_size,      s.hud_title_offset, s.hud_free,
                                 s.hud_width, s.hud_left,      s.hud_top,          s.hud_bottom};
    for (std::size_t i = 0; i < std::size(ints); ++i) {
        EXPECT_EQ(read[i], ints[i]) << "int field " << i;
    }
    const std::uint8_t flags[] = {s.map_window_on, s.world_map_titles, s.show_effects, s.show_icons,
                                  s.show_xp_meter, s.auto_id,          s.fix_stats,    s.fix_drain,
                                  s.editing_mode,  s.hud_on_top,       s.map_on_top,   s.auto_ammo,
                                  s.hud_title_bar, s.map_title_bar};
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        EXPECT_EQ(flags[i], 0x10 + i) << "flag " << i;
    }
    EXPECT_EQ(s.music_volume, 77);
    EXPECT_TRUE(Logged(Format("Settings loaded (\"%s\").", SettingsPath())));

    // Removing the file first proves the save writes every byte, padding included, from memory
    // rather than leaving bytes of the old file.
    ASSERT_TRUE(::unlink(SettingsPath().c_str()) == 0);
    SaveSettings();
    Bytes saved;
    ASSERT_TRUE(ReadFileBytes(SettingsPath(), saved));
    EXPECT_EQ(saved, d);
}

// Slot 10 is stored at 201 * 9, and "/games/frua/" has length 12.
TEST_F(SharedState, ChangedFieldsLandAtTheirOffsets) {
    Settings.game_slot = 10;
    Settings.game_folders[10] = "/games/frua/";
    Settings.names[3] = "Font_3.bmp";
    Settings.auto_ammo = 1;
    Settings.music_volume = 55;
    const Bytes d = SettingsToBytes(Settings);
    EXPECT_EQ(d[0x0F88], 10);
    EXPECT_EQ(d[201 * 9], 12);
    EXPECT_EQ(std::string(d.begin() + 201 * 9 + 1, d.begin() + 201 * 9 + 13), "/games/frua/");
    // names[3] starts at 0x0FC6 + 153 with length 10 for "Font_3.bmp".
    EXPECT_EQ(d[0x0FC6 + 51 * 3], 10);
    EXPECT_EQ(d[0x0FC6 + 51 * 3 + 1], 'F');
    // auto_ammo is flag 11, so its byte is 0x0FB8 + 11 = 0x0FC3.
    EXPECT_EQ(d[0x0FC3], 1);
    EXPECT_EQ(d[0x12F8], 55);
}

// Each title and name slot is 51 bytes, so a string keeps at most 50 characters after its length
// byte.
TEST_F(SharedState, StringsLongerThanTheirRoomAreCut) {
    Settings.dosbox_titles[2] = std::string(70, 'T');
    Settings.names[15] = std::string(60, 'N');
    Bytes d = SettingsToBytes(Settings);
    EXPECT_EQ(d[0x0BC7 + 51], 50);
    EXPECT_EQ(d[0x0FC6 + 51 * 15], 50);
    // names[15] ends exactly at 0x12F6, so a 60-character name cut to 50 must leave the first
    // reserved byte untouched.
    EXPECT_EQ(d[0x12F6], 0); // nothing written past the last name
    // A length byte beyond the capacity reads as the capacity.
    d[0x0BC7] = 200;
    d[0x0FC6] = 255;
    TSettings s;
    ASSERT_TRUE(SettingsFromBytes(d, s));
    EXPECT_EQ(s.dosbox_titles[1].size(), 50u);
    EXPECT_EQ(s.names[0].size(), 50u);
}

// One refused file: its size, the game_slot written into it if the file is long enough to hold it,
// and the reason expected in the log.
struct BadFile {
    std::size_t size;
    std::int32_t gameSlot;
    const char* why;
};

// GoogleTest uses this to print the parameter in test names and failure messages.
void PrintTo(const BadFile& f, std::ostream* os) {
    *os << f.size << " bytes, game_slot " << f.gameSlot;
}

class RefusedSettingsFile : public SharedState, public ::testing::WithParamInterface<BadFile> {};

// The log tells why the file was not taken, and never that the settings
// were loaded from it.
TEST_P(RefusedSettingsFile, LeavesTheDefaultsAndIsLoggedAsNotRead) {
    Bytes d(GetParam().size, 0);
    // Only a file reaching 0x0F90 has room for game_slot and map_cell_size, so the empty file
    // stays all zeros.
    if (d.size() >= 0x0F90) {
        PutLe32(d, 0x0F88, GetParam().gameSlot);
        PutLe32(d, 0x0F8C, 5);
    }
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(), d));
    // Only lines logged by this load are compared, whatever earlier set-up wrote.
    const std::size_t mark = LogLines.size();
    LoadSettings();
    EXPECT_EQ(SettingsToBytes(Settings), DefaultImage());
    EXPECT_EQ(test::LogMessagesOf(
                  StringList(LogLines.begin() + static_cast<std::ptrdiff_t>(mark), LogLines.end())),
              StringList{Format("File \"%s\" not read: %s.", SettingsPath(), GetParam().why)});
}

// 4859 and 4861 are one byte off the size, 0 is empty, and (1 << 20) + 1 is one byte over the
// largest size the loader considers.
INSTANTIATE_TEST_SUITE_P(Files, RefusedSettingsFile,
                         ::testing::Values(BadFile{4859, 3, "it is 4,859 bytes long, not 4,860"},
                                           BadFile{4861, 3, "it is 4,861 bytes long, not 4,860"},
                                           BadFile{0, 0, "it is 0 bytes long, not 4,860"},
                                           BadFile{(1 << 20) + 1, 3,
                                                   "it is larger than 1,048,576 bytes"}));

// A settings file of another size is the player's all the same: the save
// at the end of the session sets it aside beside itself, byte for byte, and
// says so, before it writes the settings of the session; the next save
// writes over its own file only.
TEST_F(SharedState, ASettingsFileOfAnotherSizeIsSetAsideAtTheEnd) {
    // One byte short, so load refuses it, and all 0x01 so the set-aside copy can be checked
    // against it exactly.
    const std::string theirs(4859, '\x01');
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(), theirs));
    LoadSettings();
    EXPECT_EQ(SettingsToBytes(Settings), DefaultImage());
    Settings.game_slot = 2;
    const std::size_t mark = LogLines.size();
    // This save must first rename the refused file to ".refused" and then write a new 4860-byte
    // file.
    SaveSettings();
    EXPECT_EQ(test::LogMessagesOf(
                  StringList(LogLines.begin() + static_cast<std::ptrdiff_t>(mark), LogLines.end())),
              StringList{Format("File \"%s\" set aside as \"%s.refused\"; a new one is written.",
                                SettingsPath(), SettingsPath())});
    std::string aside;
    ASSERT_TRUE(ReadFileBytes(SettingsPath() + ".refused", aside));
    EXPECT_TRUE(aside == theirs) << "the player's file was changed";
    Bytes saved;
    ASSERT_TRUE(ReadFileBytes(SettingsPath(), saved));
    ASSERT_EQ(saved.size(), 4860u);
    EXPECT_EQ(GetLe32(saved, 0x0F88), 2);

    // A nonzero game_slot is what makes DoneGlobals save; hud_left at 0x0FAC, the tenth int32,
    // shows the second save reached disk.
    Settings.hud_left = 5;
    DoneGlobals(); // the end of the session saves again
    // The file being overwritten is now the program's own, so no second copy is set aside.
    EXPECT_FALSE(FileExists(SettingsPath() + ".refused2"));
    ASSERT_TRUE(ReadFileBytes(SettingsPath(), saved));
    EXPECT_EQ(GetLe32(saved, 0x0FAC), 5);
}

// Start-up never uses the stored slot, so a file of the right size naming an
// impossible one is still the player's: folders, titles, docking and options
// are read, and a save writes them back.
class SettingsFileWithImpossibleSlot : public SharedState,
                                       public ::testing::WithParamInterface<std::int32_t> {};

// Every slot value outside 0..15 is read as 0 while the rest of the file is still loaded.
TEST_P(SettingsFileWithImpossibleSlot, IsReadWholeAndSavedBack) {
    Bytes d = DefaultImage();
    PutLe32(d, 0x0F88, GetParam());
    // folder_ exists, so this folder survives the existence check on load.
    PutShortString(d, 0x0000 + 201 * 2, folder_); // game folder of slot 3
    PutShortString(d, 0x0BC7 + 51 * 2, "MyBox");  // emulator title of slot 3
    PutLe32(d, 0x0F90, -1);                       // map docked left
    PutLe32(d, 0x0FAC, 321);                      // hud_left
    // 0x0FBD is flag 5, auto_id.
    d[0x0FBD] = 1;                                // AUTO ID
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(), d));
    LoadSettings();
    EXPECT_EQ(Settings.game_slot, 0);
    EXPECT_EQ(Settings.game_folders[3], folder_);
    EXPECT_EQ(Settings.dosbox_titles[3], "MyBox");
    EXPECT_EQ(Settings.map_docking, -1);
    EXPECT_EQ(Settings.hud_left, 321);
    EXPECT_EQ(Settings.auto_id, 1);

    // After a real slot is set, the saved file must equal the original except for the slot bytes.
    Settings.game_slot = 3; // as start-up sets it
    SaveSettings();
    Bytes saved;
    ASSERT_TRUE(ReadFileBytes(SettingsPath(), saved));
    PutLe32(d, 0x0F88, 3);
    EXPECT_EQ(saved, d);
}

// 16 is one past the top of the range, -1 one below the bottom, and the last two are the int32
// extremes.
INSTANTIATE_TEST_SUITE_P(Slots, SettingsFileWithImpossibleSlot,
                         ::testing::Values(16, -1, 99, 0x7FFFFFFF,
                                           static_cast<std::int32_t>(0x80000000)));

// 15 is the top of the accepted range and is kept as it is.
TEST_F(SharedState, GameSlotFifteenIsAccepted) {
    Bytes d = DefaultImage();
    PutLe32(d, 0x0F88, 15);
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(), d));
    LoadSettings();
    EXPECT_EQ(Settings.game_slot, 15);
}

// A session started with an impossible game number ends at once and saves
// its settings: the file it leaves must still be read back whole at the next
// start, with no game slot in it.
class SavedWithImpossibleSlot : public SharedState,
                                public ::testing::WithParamInterface<std::int32_t> {};

// SaveSettings writes the impossible slot as it stands; only the next load drops it.
TEST_P(SavedWithImpossibleSlot, IsReadBackWithTheOtherSettings) {
    Settings.game_slot = GetParam();
    Settings.hud_left = 123;
    Settings.auto_id = 1;
    SaveSettings();
    // Restoring the defaults first makes sure the values checked afterwards come from the file.
    SetDefaultSettings();
    LoadSettings();
    EXPECT_EQ(Settings.game_slot, 0);
    EXPECT_EQ(Settings.hud_left, 123);
    EXPECT_EQ(Settings.auto_id, 1);
}

INSTANTIATE_TEST_SUITE_P(Slots, SavedWithImpossibleSlot, ::testing::Values(99, 16, -5, 11000));

// A missing file is neither an error nor a load, so nothing is logged at all.
TEST_F(SharedState, NoSettingsFileMeansDefaultsAndNoLoadLine) {
    LoadSettings();
    EXPECT_EQ(SettingsToBytes(Settings), DefaultImage());
    EXPECT_TRUE(LogLines.empty());
}

TEST_F(SharedState, GameFoldersThatNoLongerExistAreForgotten) {
    ::mkdir((folder_ + "kept").c_str(), 0755);
    Bytes d = DefaultImage();
    PutShortString(d, 201 * 0, folder_ + "kept/");
    PutShortString(d, 201 * 4, folder_ + "gone/");
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(), d));
    LoadSettings();
    EXPECT_EQ(Settings.game_folders[1], folder_ + "kept/");
    EXPECT_EQ(Settings.game_folders[5], "");
}

TEST_F(SharedState, SaveSettingsWritesWholeFileAtomically) {
    Settings.game_slot = 4;
    SaveSettings();
    EXPECT_EQ(FileSize(SettingsPath()), 4860);
    // A temporary file left behind by the atomic write would show up in this listing.
    EXPECT_EQ(ListFiles(folder_ + "*"), "Tarvik.dat\r\n"); // no temporary file left
    Bytes d;
    ASSERT_TRUE(ReadFileBytes(SettingsPath(), d));
    EXPECT_EQ(d[0x0F88], 4);
}

TEST_F(SharedState, SaveSettingsWithoutProgramFolderWritesNothing) {
    // Saving does not create the program folder when it is missing, and does not log its absence.
    ExeFolder = folder_ + "missing/";
    SaveSettings();
    EXPECT_FALSE(DirectoryExists(ExeFolder));
    EXPECT_TRUE(LogLines.empty());
}

TEST_F(SharedState, AFailedSaveIsLoggedOnceAndNothingBreaks) {
    // A folder in the place of the file: the rename cannot succeed.
    ASSERT_EQ(::mkdir(SettingsPath().c_str(), 0755), 0);
    SaveSettings();
    // Three header lines come with the first log line, plus the one failure message.
    ASSERT_EQ(LogLines.size(), 4u);
    EXPECT_TRUE(Logged(Format("Could not write \"%s\".", SettingsPath())));
    EXPECT_TRUE(DirectoryExists(SettingsPath()));
    // A second failed save adds one more line and nothing else.
    SaveSettings();
    EXPECT_EQ(LogLines.size(), 5u);
}

// ---- ResetWindowSettings ------------------------------------------------

TEST_F(SharedState, ResetWindowSettingsResetsTheLayoutOnly) {
    // Each layout field is set away from its reset value, and each field that must survive is set
    // away from its default, so both kinds of mistake show.
    TSettings& s = Settings;
    s.hud_free = 1;
    s.hud_title_offset = 9;
    s.hud_left = 10;
    s.hud_top = 11;
    s.hud_bottom = 12;
    s.hud_width = 13;
    s.hud_title_bar = 1;
    s.map_window_on = 0;
    s.map_docking = -1;
    s.map_left = 14;
    s.map_top = 15;
    s.map_size = 16;
    s.map_title_bar = 1;
    // and what must stay
    s.hud_on_top = 1;
    s.map_on_top = 1;
    s.world_map_titles = 0;
    s.show_icons = 0;
    s.auto_id = 1;
    s.fix_stats = 1;
    s.fix_drain = 1;
    s.auto_ammo = 1;
    s.map_cell_size = 21;
    s.game_slot = 3;
    s.music_volume = 40;
    // A copy taken before the reset to compare the kept fields against.
    TSettings before = s;

    ResetWindowSettings();

    // Layout fields return to 0, except map_window_on and map_docking, which return to 1.
    const std::pair<std::int32_t, std::int32_t> reset[] = {
        {s.hud_free, 0},     {s.hud_title_offset, 0}, {s.hud_left, 0},      {s.hud_top, 0},
        {s.hud_bottom, 0},   {s.hud_width, 0},        {s.hud_title_bar, 0}, {s.map_window_on, 1},
        {s.map_docking, 1},  {s.map_left, 0},         {s.map_top, 0},       {s.map_size, 0},
        {s.map_title_bar, 0}};
    for (std::size_t i = 0; i < std::size(reset); ++i) {
        EXPECT_EQ(reset[i].first, reset[i].second) << "field " << i;
    }
    EXPECT_EQ(s.hud_on_top, before.hud_on_top);
    EXPECT_EQ(s.map_on_top, before.map_on_top);
    EXPECT_EQ(s.world_map_titles, before.world_map_titles);
    EXPECT_EQ(s.show_icons, before.show_icons);
    EXPECT_EQ(s.auto_id, before.auto_id);
    EXPECT_EQ(s.fix_stats, before.fix_stats);
    EXPECT_EQ(s.fix_drain, before.fix_drain);
    EXPECT_EQ(s.auto_ammo, before.auto_ammo);
    EXPECT_EQ(s.map_cell_size, before.map_cell_size);
    EXPECT_EQ(s.game_slot, before.game_slot);
    EXPECT_EQ(s.music_volume, before.music_volume);
    EXPECT_FALSE(FileExists(SettingsPath())); // it does not save
}

// ---- Log ----------------------------------------------------------------

TEST_F(SharedState, FirstLogLineBringsTheHeader) {
    // false adds the line to memory only; nothing is written to Log.txt.
    WriteLog("hello", false);
    ASSERT_EQ(LogLines.size(), 4u);
    EXPECT_EQ(LogLines[0], "Tarvik OSMIRE LOG");
    EXPECT_EQ(LogLines[1], "=============");
    EXPECT_EQ(LogLines[2], "");
    // "yyyy-mm-dd  hh:nn:ss", five blanks, the message ('d' is any digit).
    const std::string pattern = "dddd-dd-dd  dd:dd:dd     hello";
    const std::string& line = LogLines[3];
    // A length mismatch fails at once; otherwise each 'd' must be a digit and every other
    // character must match exactly.
    bool matches = line.size() == pattern.size();
    for (std::size_t i = 0; matches && i < pattern.size(); ++i)
        matches = pattern[i] == 'd' ? line[i] >= '0' && line[i] <= '9' : line[i] == pattern[i];
    EXPECT_TRUE(matches) << line;
    WriteLog("second", false);
    EXPECT_EQ(LogLines.size(), 5u);
    EXPECT_FALSE(FileExists(folder_ + "Log.txt"));
}

TEST_F(SharedState, SaveNowWritesTheWholeLog) {
    WriteLog("one", false);
    // true writes the whole log so far, three header lines plus two messages, to Log.txt.
    WriteLog("two", true);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(folder_ + "Log.txt", text));
    EXPECT_EQ(text, JoinLines(LogLines));
    EXPECT_EQ(SplitLines(text).size(), 5u);
    // Each save-now write rewrites the whole file rather than appending, so the file keeps
    // matching the log.
    WriteLog("three", true);
    ASSERT_TRUE(ReadFileBytes(folder_ + "Log.txt", text));
    EXPECT_EQ(SplitLines(text).size(), 6u);
}

TEST_F(SharedState, AnUnwritableLogAddsOneLineAndGoesOn) {
    // A missing program folder makes writing Log.txt fail.
    ExeFolder = folder_ + "missing/";
    WriteLog("fatal", true);
    // Header plus "fatal" plus the failure message: a failed write adds exactly one line, and the
    // session goes on.
    ASSERT_EQ(LogLines.size(), 5u);
    EXPECT_TRUE(Logged(Format("Could not write \"%s\".", ExeFolder + "Log.txt")));
    // The next failure adds its message and one more failure line, giving 7.
    WriteLog("again", true);
    EXPECT_EQ(LogLines.size(), 7u);
}

// ---- Lifecycle ----------------------------------------------------------

TEST_F(SharedState, InitGlobalsStartsTheLogAndLoadsTheSettings) {
    Bytes d = DefaultImage();
    PutLe32(d, 0x12F8, 30);
    ASSERT_TRUE(WriteFileAtomic(SettingsPath(), d));
    // Passing the folder without its trailing "/" checks that InitGlobals adds it.
    InitGlobals(folder_.substr(0, folder_.size() - 1)); // "/" is added
    EXPECT_EQ(ExeFolder, folder_);
    // Header, "Tarvik started." and the settings line, in that order.
    ASSERT_EQ(LogLines.size(), 5u);
    EXPECT_TRUE(LogLines[3].ends_with("     Tarvik started."));
    EXPECT_TRUE(LogLines[4].ends_with(Format("     Settings loaded (\"%s\").", SettingsPath())));
    EXPECT_EQ(Settings.music_volume, 30);
    EXPECT_EQ(ItemRechargeValue, 50);
    const std::int32_t bonus[] = {0, 0, 1, 2, 0, 1, 2, 0, 1, 1, -1, -1};
    // MaxAmmoBonus is indexed by game number from 1 to 12.
    for (int game = 1; game <= 12; ++game) {
        EXPECT_EQ(MaxAmmoBonus[game], bonus[game - 1]) << "game " << game;
    }
    // Releases the shared state InitGlobals built.
    DoneGlobals();
}

TEST_F(SharedState, InitGlobalsCreatesTheSharedBitmaps) {
    InitGlobals(folder_);
    // Both map bitmaps are 100 by 100 and filled with one colour, checked at two opposite corners.
    for (const QImage* map : {&MapRenderBitmap, &MapDisplayBitmap}) {
        EXPECT_EQ(map->size(), QSize(100, 100));
        EXPECT_EQ(map->pixelColor(0, 0), QColor("#A2843E"));
        EXPECT_EQ(map->pixelColor(99, 99), QColor("#A2843E"));
    }
    EXPECT_EQ(EditorIconBitmap.size(), QSize(48, 48));
    // An 8 by 8 grid of 48-pixel icon pictures, indexed from 1.
    for (int slot = 1; slot <= 8; ++slot) {
        for (int picture = 1; picture <= 8; ++picture) {
            ASSERT_EQ(IconPictures[slot][picture].size(), QSize(48, 48));
            ASSERT_EQ(IconPictures[slot][picture].pixelColor(47, 47), QColor("#555555"));
        }
    }
    EXPECT_EQ(DeathBitmaps[1].size(), QSize(48, 48));
    EXPECT_EQ(DeathBitmaps[2].size(), QSize(48, 48));
    for (const auto& list : IconImageLists) {
        EXPECT_TRUE(list.empty());
    }
    // DoneGlobals releases the bitmaps, which read as null afterwards.
    DoneGlobals();
    EXPECT_TRUE(MapRenderBitmap.isNull());
    EXPECT_TRUE(IconPictures[1][1].isNull());
}

TEST_F(SharedState, ProgramFolderIsTheFolderOfTheRunningProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_TRUE(folder.ends_with("/"));
    // The returned folder is where the test binary itself is found.
    EXPECT_TRUE(FileExists(folder + "tarvik_unit_tests"));
}

TEST_F(SharedState, DoneGlobalsSavesOnlyWithAGameSlot) {
    // With game_slot left at 0, DoneGlobals saves nothing and logs nothing.
    InitGlobals(folder_);
    DoneGlobals();
    EXPECT_FALSE(FileExists(SettingsPath()));
    EXPECT_TRUE(LogLines.empty());

    // With a game slot set, DoneGlobals saves the settings file.
    InitGlobals(folder_);
    Settings.game_slot = 2;
    DoneGlobals();
    Bytes d;
    ASSERT_TRUE(ReadFileBytes(SettingsPath(), d));
    ASSERT_EQ(d.size(), 4860u);
    EXPECT_EQ(d[0x0F88], 2);
    // DoneGlobals clears the log lines from InitGlobals without writing Log.txt.
    EXPECT_TRUE(LogLines.empty()); // the old log is given up, not written
    EXPECT_FALSE(FileExists(folder_ + "Log.txt"));
}

// ---- Experience table ---------------------------------------------------

struct XpSpot {
    int row;
    int level;
    std::int32_t value;
};

void PrintTo(const XpSpot& s, std::ostream* os) {
    *os << "row " << s.row << " level " << s.level << " = " << s.value;
}

// Needs no program folder: InitExperienceTable fills the table from built-in values.
class ExperienceSpot : public ::testing::TestWithParam<XpSpot> {};

TEST_P(ExperienceSpot, HoldsTheBuiltInValue) {
    // Rows and levels are indexed from 1; the values below cover levels 1 through 40 of rows 1 to
    // 30.
    InitExperienceTable();
    EXPECT_EQ(ExperienceTable[GetParam().row].thresholds[GetParam().level], GetParam().value)
        << "row " << GetParam().row << " level " << GetParam().level;
}

INSTANTIATE_TEST_SUITE_P(
    BuiltInRows, ExperienceSpot,
    ::testing::Values(
        XpSpot{1, 1, 0}, XpSpot{1, 9, 225001}, XpSpot{1, 10, 450001}, XpSpot{1, 40, 7200001},
        XpSpot{2, 6, 35001}, XpSpot{2, 40, 8000001}, XpSpot{3, 5, 22501}, XpSpot{3, 40, 11250001},
        XpSpot{4, 40, 6600001}, XpSpot{5, 40, 11200001}, XpSpot{6, 40, 10075001},
        XpSpot{7, 13, 1250001}, XpSpot{7, 40, 14750001}, XpSpot{8, 1, 2000}, XpSpot{8, 40, 8000000},
        XpSpot{11, 1, 2000}, XpSpot{11, 40, 8000000}, XpSpot{12, 1, 1500}, XpSpot{14, 40, 7425000},
        XpSpot{15, 1, 2500}, XpSpot{15, 17, 2700000}, XpSpot{15, 18, 3200000},
        XpSpot{15, 40, 14200000}, XpSpot{16, 40, 15000000}, XpSpot{17, 40, 16500000},
        XpSpot{18, 40, 8000000}, XpSpot{19, 1, 2500}, XpSpot{19, 40, 6500000}, XpSpot{20, 1, 0},
        XpSpot{20, 12, 440000}, XpSpot{20, 20, 112640000}, XpSpot{20, 21, 0}, XpSpot{20, 40, 0},
        XpSpot{21, 3, 4000}, XpSpot{21, 4, 0}, XpSpot{21, 5, 16000}, XpSpot{21, 20, 256000000},
        XpSpot{21, 21, 0}, XpSpot{22, 20, 112640000}, XpSpot{23, 20, 112640000}, XpSpot{24, 1, 0},
        XpSpot{24, 4, 6000}, XpSpot{24, 20, 393216000}, XpSpot{24, 40, 0}, XpSpot{25, 1, 0},
        XpSpot{30, 40, 0}));

// Each row holds four texts: class_name, god, order and moon.
TEST(ExperienceTableRows, NamesAndSuffixes) {
    InitExperienceTable();
    const std::array<const char*, 5> rows[] = {{"1", "cleric", "", "", ""},
                                               {"7", "monk", "", "", ""},
                                               {"8", "cleric", "paladine", "", ""},
                                               {"10", "cleric", "kiri-jolith", "", ""},
                                               {"11", "cleric", "mishakal", "", ""},
                                               {"14", "cleric", "shinare", "", ""},
                                               {"15", "knight", "", "crown", ""},
                                               {"17", "knight", "", "rose", ""},
                                               {"18", "mage", "", "", "white"},
                                               {"19", "mage", "", "", "red"},
                                               {"20", "rocketjock", "", "", ""},
                                               {"21", "warrior", "", "", ""},
                                               {"22", "engineer", "", "", ""},
                                               {"23", "rogue", "", "", ""},
                                               {"24", "medic", "", "", ""},
                                               {"25", "", "", "", ""},
                                               {"30", "", "", "", ""}};
    for (const auto& r : rows) {
        // The first column is the row number as text.
        const TExperienceRow& row = ExperienceTable[std::atoi(r[0])];
        EXPECT_EQ(row.class_name, r[1]) << "row " << r[0];
        EXPECT_EQ(row.god, r[2]) << "row " << r[0];
        EXPECT_EQ(row.order, r[3]) << "row " << r[0];
        EXPECT_EQ(row.moon, r[4]) << "row " << r[0];
    }
}

// "Data/Experience.dat" written by hand: row r at 284 * (r - 1), the four
// texts 31 bytes apart, then 40 int32.
Bytes ExperienceFile(std::size_t size) {
    // A row is 4 texts of 31 bytes (124) plus 40 int32 (160), 284 bytes in all, and 30 rows make
    // 8520. Smaller sizes stay all zeros.
    Bytes d(size, 0);
    if (size >= 8520) {
        PutShortString(d, 0, "bard");
        PutShortString(d, 31, "lunitari");
        PutLe32(d, 124, 11);
        PutLe32(d, 124 + 4 * 39, 4040);
        // Row 30's moon text is the fourth text, at 3 * 31 = 93 into the row.
        PutShortString(d, 284 * 29 + 93, "silver");
        PutLe32(d, 284 * 29 + 124 + 4 * 39, -5);
    }
    return d;
}

TEST_F(SharedState, ExperienceFileOfTheRightSizeIsReadThenBuiltInsWin) {
    ::mkdir((folder_ + "Data").c_str(), 0755);
    ASSERT_TRUE(WriteFileAtomic(folder_ + "Data/Experience.dat", ExperienceFile(8520)));
    // LoadSettings, not InitExperienceTable, is what reads Data/Experience.dat.
    InitExperienceTable();
    LoadSettings();
    EXPECT_EQ(ExperienceTable[1].class_name, "bard");
    EXPECT_EQ(ExperienceTable[1].god, "lunitari");
    EXPECT_EQ(ExperienceTable[1].thresholds[1], 11);
    EXPECT_EQ(ExperienceTable[1].thresholds[40], 4040);
    EXPECT_EQ(ExperienceTable[30].moon, "silver");
    EXPECT_EQ(ExperienceTable[30].thresholds[40], -5);
    // Converting the loaded table back to bytes reproduces the file exactly.
    EXPECT_EQ(ExperienceTableToBytes(ExperienceTable), ExperienceFile(8520));
    // Calling InitExperienceTable again puts the built-in values back over the loaded ones.
    InitExperienceTable();
    EXPECT_EQ(ExperienceTable[1].class_name, "cleric");
    EXPECT_EQ(ExperienceTable[1].thresholds[40], 7200001);
}

TEST_F(SharedState, ExperienceFileOfAnotherSizeIsIgnored) {
    ::mkdir((folder_ + "Data").c_str(), 0755);
    // One byte short, so the file is ignored and the built-in values stay.
    ASSERT_TRUE(WriteFileAtomic(folder_ + "Data/Experience.dat", ExperienceFile(8519)));
    InitExperienceTable();
    LoadSettings();
    EXPECT_EQ(ExperienceTable[1].class_name, "cleric");
    EXPECT_EQ(ExperienceTable[2].thresholds[6], 35001);
}

} // namespace
} // namespace tarvik
