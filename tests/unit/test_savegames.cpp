// Save games and module names: real save files in a temporary save folder,
// real "START.DAT" and "GAME001.DAT" files, file times set by the test.
#include "core/Tarvik_Global.h"
#include "tests/support/SaveGames.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A save file of Size bytes whose bytes at the given positions hold values.
std::string SaveBytes(std::size_t size, std::initializer_list<std::pair<int, int>> values = {}) {
    // The filler is 7, not 0, so a byte the test does not set is never read as a zero; for example
    // {12, 33} puts 33 at byte 12.
    std::string bytes(size, '\x07');
    for (const auto& [at, value] : values)
        bytes[static_cast<std::size_t>(at)] = static_cast<char>(value);
    return bytes;
}

// "yyyy-mm-dd  hh:nn" of a file time in local time, the way a player reads it.
std::string LocalDate(fs::file_time_type time) {
    // The file-clock time goes to system_clock through to_sys, then to local time with the POSIX
    // localtime_r.
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(time));
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    // Two spaces separate date and time, as the save list lines expect.
    std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M", &local);
    return text;
}

class SaveGames : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        UseSaveGameLayout(1, tree);
    }
    void TearDown() override { ResetSharedState(); }
    // A save file written with a given time (seconds after a fixed moment).
    fs::path Save(const std::string& name, std::chrono::seconds at, const std::string& bytes) {
        const fs::path path = tree.file("SAVE/" + name, bytes);
        // Setting each time from Base fixes the order: two files at 50s tie exactly, and a file at
        // 51s is newer than both.
        fs::last_write_time(path, base + at);
        return path;
    }
    TempTree tree{"savegames"};
    // Flooring keeps every set time on a whole second, so equal offsets compare equal.
    const fs::file_time_type base =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - 100h);
};

// A pattern needs exactly one %s; %% stands for a literal percent. Other conversions, two
// placeholders, none, a lone trailing %, a parent folder in either slash style and an empty
// pattern all give an empty name.
TEST(SaveFileName, UsesThePatternWithExactlyOnePlaceholder) {
    const struct {
        const char* pattern;
        const char* name; // empty = refused
    } cases[] = {
        {"SAVGAM%s.DAT", "SAVGAMC.DAT"},
        {"%s.SAV", "C.SAV"},
        {"G%%%s.DAT", "G%C.DAT"},
        {"SAVGAM%n.DAT", ""},
        {"SAVGAM%s%s.DAT", ""},
        {"SAVGAM%d.DAT", ""},
        {"SAVGAM.DAT", ""},
        {"SAVGAM%s.DAT%", ""},
        {"../%s.DAT", ""},
        {"..\\%s.DAT", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveFileName(c.pattern, 'C'), c.name) << c.pattern;
}

TEST_F(SaveGames, NewestSaveCheckNamesTheNewestSlotAndReportsItOnce) {
    EXPECT_FALSE(CheckNewestSave()) << "no save files";
    // With no save found the slot stays 0; slots count from A = 1.
    EXPECT_EQ(NewestSaveSlot, 0);

    Save("SAVGAMB.DAT", 50s, "b");
    Save("savgamd.dat", 50s, "d"); // DOS names stand in any case
    Save("SAVGAMA.DAT", 10s, "a");
    EXPECT_TRUE(CheckNewestSave());
    // B and D both sit at 50s, and B, slot 2, is named over D, slot 4.
    EXPECT_EQ(NewestSaveSlot, 2) << "the lower letter wins a tie";
    // SaveAges of D, written at 50s, is above that of A, written at 10s; slot C has no file and
    // holds -1.
    EXPECT_GT(SaveAges[4], SaveAges[1]);
    EXPECT_EQ(SaveAges[3], -1);
    EXPECT_FALSE(CheckNewestSave()) << "nothing newer since";

    Save("SAVGAMJ.DAT", 51s, "j");
    EXPECT_TRUE(CheckNewestSave());
    // J at 51s is newer than the earlier 50s saves, so slot 10 is reported.
    EXPECT_EQ(NewestSaveSlot, 10);

    ResetParty();
    EXPECT_TRUE(CheckNewestSave()) << "a new party re-reports the newest save";
}

TEST_F(SaveGames, NewestSaveCheckUsesTheGamesExtension) {
    GameData.game_number = 7; // "QCH"
    Save("SAVGAMA.DAT", 10s, "a");
    // For game 7 a .DAT save is not seen at all.
    EXPECT_FALSE(CheckNewestSave());
    Save("SAVGAMC.QCH", 10s, "c");
    EXPECT_TRUE(CheckNewestSave());
    EXPECT_EQ(NewestSaveSlot, 3);

    GameData.game_number = 13; // no extension
    // NewestSaveAge is cleared first, so a false result here comes from the missing extension and
    // not from an earlier report.
    NewestSaveAge = 0;
    EXPECT_FALSE(CheckNewestSave());
    // A save folder that does not exist also gives false.
    SaveFolder = tree.path() + "missing/";
    EXPECT_FALSE(CheckNewestSave());
}

TEST_F(SaveGames, ListShowsSlotsNewestFirstInTheListFormat) {
    const auto b = Save("SAVGAMB.DAT", 50s, SaveBytes(20));
    const auto d = Save("SAVGAMD.DAT", 50s, SaveBytes(20));
    const auto a = Save("SAVGAMA.DAT", 90s, SaveBytes(20));
    Save("SAVGAMK.DAT", 95s, SaveBytes(20)); // no slot of the list
    // A at 90s comes first, then the tie at 50s in letter order, B before D; each line is letter,
    // two spaces, date, two spaces, then an empty title.
    EXPECT_EQ(ListSaveGames(), "A  " + LocalDate(fs::last_write_time(a)) + "  \r\n" + "B  " +
                                   LocalDate(fs::last_write_time(b)) + "  \r\n" + "D  " +
                                   LocalDate(fs::last_write_time(d)) + "  \r\n");
}

TEST_F(SaveGames, ListReadsShortFilesAndTakesTheLastSavesMapState) {
    // Byte 12 holds the ECL value 33 and byte 13 the area value 0.
    Save("SAVGAMA.DAT", 10s, SaveBytes(20, {{12, 33}, {13, 0}}));
    Save("SAVGAMB.DAT", 20s, SaveBytes(12, {{10, 5}, {11, 6}})); // ends before ECL and area
    const std::string list = ListSaveGames();
    EXPECT_EQ(SplitLines(list).size(), 2u);
    EXPECT_EQ(Ecl, 0) << "the last save read (B) ends before the ECL byte";
    EXPECT_FALSE(WorldMapShown);

    // With B gone, only A is read, so its ECL byte and area byte set the map state.
    fs::remove(tree.path() + "SAVE/SAVGAMB.DAT");
    ListSaveGames();
    EXPECT_EQ(Ecl, 33);
    EXPECT_TRUE(WorldMapShown) << "area byte 0: the party was on the world map";

    // A negative area position leaves the world map unshown whatever the area byte holds.
    GameData.save_area_pos = -1;
    ListSaveGames();
    EXPECT_FALSE(WorldMapShown);
}

TEST_F(SaveGames, ListIsEmptyWithoutSavesAndWithARefusedPattern) {
    // No save file gives an empty list.
    EXPECT_EQ(ListSaveGames(), "");
    Save("SAVGAMA.DAT", 10s, SaveBytes(20));
    GameData.save_name_format = "SAVGAM%n.DAT";
    LogLines.clear();
    EXPECT_EQ(ListSaveGames(), "");
    ASSERT_FALSE(LogLines.empty());
    // A refused pattern also gives an empty list, and the log names the pattern.
    EXPECT_NE(LogLines.back().find("SAVGAM%n.DAT"), std::string::npos);
}

TEST_F(SaveGames, KitSavesTakeTheLevelTitleFromTheLevelFile) {
    GameData.frua_module = 1;
    Settings.names[0] = "MYMOD.DSN";
    std::string level(200, '\0');
    // The zero byte after "tower" ends the title, so "junk" never shows; the title is shown with
    // each word capitalised.
    level.replace(142, 20, "the dark tower\0junk", 19);
    tree.file("mymod.dsn/GEO007.DAT", level);
    // Byte 11 of a save picks the level file: 7 reads GEO007.DAT. The folder and file are found
    // although their names differ in case from MYMOD.DSN.
    Save("SAVGAMA.DAT", 10s, SaveBytes(20, {{11, 7}}));
    Save("SAVGAMB.DAT", 20s, SaveBytes(20, {{11, 8}}));       // level file 8 is missing
    tree.file("mymod.dsn/geo008.dat", std::string(156, 'x')); // too short for a title
    const StringList lines = SplitLines(ListSaveGames());
    ASSERT_EQ(lines.size(), 2u);
    // Lines run newest first, so B (20s), whose level file is too short, comes first with an empty
    // title.
    EXPECT_TRUE(lines[0].ends_with("  ")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("  The Dark Tower")) << lines[1];
    EXPECT_EQ(DesignsFolder, GameFolder) << "an empty designs folder becomes the game folder";

    Settings.names[0] = "..";
    // Settings.names[0] set to ".." is no plain folder name, so no level title is read.
    EXPECT_TRUE(SplitLines(ListSaveGames())[1].ends_with("  ")) << "no plain folder name";
}

// A level title fills the 16 bytes from offset 142 without a closing zero
// byte: the list shows all 16 letters, as the automap does, in a level file
// of any length that holds them; a file of 157 bytes holds only 15.
TEST_F(SaveGames, KitLevelTitleOfSixteenLettersIsShownWhole) {
    GameData.frua_module = 1;
    Settings.names[0] = "MYMOD.DSN";
    const struct {
        std::size_t fileSize;
        const char* shown;
    } cases[] = {
        {5786, "Castle Ravenloft"}, {158, "Castle Ravenloft"}, {157, "Castle Ravenlof"}, {156, ""}};
    for (const auto& c : cases) {
        std::string level(c.fileSize, '\0');
        const std::string title = "castle ravenloft";
        // At most fileSize - 142 letters are written: 157 bytes take 15 letters, and 156 bytes
        // take 14 yet show none, as a 156-byte file did above.
        level.replace(142, std::min(title.size(), c.fileSize - 142), title, 0,
                      std::min(title.size(), c.fileSize - 142));
        tree.file("mymod.dsn/geo009.dat", level);
        // The save is rewritten each round with the same time and level byte 9, so only the level
        // file changes.
        Save("SAVGAMA.DAT", 10s, SaveBytes(20, {{11, 9}}));
        const StringList lines = SplitLines(ListSaveGames());
        ASSERT_EQ(lines.size(), 1u) << c.fileSize;
        EXPECT_TRUE(lines[0].ends_with(std::string("  ") + c.shown))
            << c.fileSize << ": " << lines[0];
    }
}

TEST_F(SaveGames, ModuleNameComesFromStartDat) {
    EXPECT_EQ(ReadModuleName(), "") << "missing file";
    EXPECT_EQ(DesignsFolder, GameFolder);
    const std::string name35(35, 'M');
    tree.file("START.DAT", name35 + "XYZ");
    // The name is at most 35 bytes: 38 bytes give the 35 M's.
    EXPECT_EQ(ReadModuleName(), name35);
    tree.file("START.DAT", std::string("HEIRS.DSN\0GARBAGE", 17));
    // A zero byte ends the name before 35 bytes.
    EXPECT_EQ(ReadModuleName(), "HEIRS.DSN");
}

TEST_F(SaveGames, CloudModuleNameFallsBackToTheKitsOwnStartDat) {
    // Game slot 10 uses cloud saves with a kit folder under the temporary tree.
    Settings.game_slot = 10;
    Settings.cloud_saves[10] = 1;
    Settings.game_folders[10] = tree.path() + "kit";
    tree.file("kit/START.DAT", "LOCAL.DSN");
    // With no cloud_saves/start.dat, the kit's own START.DAT gives the name.
    EXPECT_EQ(ReadModuleName(), "LOCAL.DSN");
    tree.file("kit/cloud_saves/start.dat", "CLOUD.DSN");
    // Once cloud_saves/start.dat exists, found although its name is lower case, it gives the name
    // over the kit's file.
    EXPECT_EQ(ReadModuleName(), "CLOUD.DSN");
}

TEST_F(SaveGames, ModuleTitleReadsWhatGame001Holds) {
    DesignsFolder = tree.path();
    EXPECT_EQ(ReadModuleTitle("A.DSN"), "") << "missing file";
    tree.file("A.DSN/game001.dat", std::string("heirs to skull crag\0xx", 22));
    // The title runs to the zero byte, with each word capitalised, and a trailing slash on the
    // module name gives the same result.
    EXPECT_EQ(ReadModuleTitle("A.DSN"), "Heirs to Skull Crag");
    EXPECT_EQ(ReadModuleTitle("A.DSN/"), "Heirs to Skull Crag");
    tree.file("B.DSN/GAME001.DAT", "short"); // under 32 bytes: what is there
    EXPECT_EQ(ReadModuleTitle("B.DSN"), "Short");
    tree.file("GAME001.DAT", "outside");
    // The designs folder itself holds GAME001.DAT, yet ".." and an empty module name both give no
    // title.
    EXPECT_EQ(ReadModuleTitle(".."), "");
    EXPECT_EQ(ReadModuleTitle(""), "");
}

class SaveBackup : public SaveGames {
  protected:
    // The first callback records caption, prompt and default text, puts Answer into the text and
    // returns Ok, where false is a cancel; the second records each message shown.
    SaveBackupDialogs Dialogs(std::string answer, bool ok = true) {
        return {[this, answer, ok](const std::string& caption, const std::string& prompt,
                                   std::string& text) {
                    asked.push_back(caption + "|" + prompt + "|" + text);
                    text = answer;
                    return ok;
                },
                [this](const std::string& message) { shown.push_back(message); }};
    }
    StringList StoredFolders() {
        StringList names;
        std::error_code error;
        // The error_code overload turns a missing SAVE STORAGE into an empty list instead of an
        // exception.
        for (const auto& e : fs::directory_iterator(tree.path() + "SAVE STORAGE", error))
            names.push_back(e.path().filename().string());
        return names;
    }
    StringList asked, shown;
};

TEST_F(SaveBackup, CopiesTheNewestSlotsFilesIntoADatedFolder) {
    GameData.game_number = 8;
    MapTitle = "Ascore";
    Save("SAVGAMA.DAT", 10s, "a");
    Save("SAVGAMC.DAT", 30s, "c");
    Save("CHRDATC1.DAT", 30s, "c1");
    Save("VAULT.C", 30s, "vault");
    Save("CHRDATA1.DAT", 30s, "a1");
    Save("SAVGAMZ.DAT", 90s, "not a slot letter");
    // C at 30s is the newest slot, and SAVGAMZ at 90s is ignored as no slot letter; MapTitle is
    // offered as the default description.
    BackupLatestSave(Dialogs("my/best:save"));
    ASSERT_EQ(asked, StringList{"Backup save slot C|Enter description for save backup|Ascore"});
    const StringList folders = StoredFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The slash and the colon of the answer are dropped from the folder name.
    EXPECT_TRUE(folders[0].ends_with(" - mybestsave")) << folders[0];
    const std::string target = tree.path() + "SAVE STORAGE/" + folders[0] + "/";
    for (const char* name : {"SAVGAMC.DAT", "CHRDATC1.DAT", "VAULT.C"})
        EXPECT_TRUE(fs::exists(target + name)) << name;
    // Only slot C's files are copied: SAVGAMC.DAT, CHRDATC1.DAT and VAULT.C, and none of slot A's.
    EXPECT_FALSE(fs::exists(target + "SAVGAMA.DAT"));
    EXPECT_FALSE(fs::exists(target + "CHRDATA1.DAT"));
    EXPECT_EQ(shown, StringList{"Latest save slot C backupped to folder:\r\n" + target});
}

// Save files in lower case (a game folder copied from elsewhere): the slot
// letter is found ignoring case and asked for upper-cased.
TEST_F(SaveBackup, LowerCaseSaveNamesBackUpTheNewestSlot) {
    Save("savgama.dat", 10s, "a");
    Save("savgamd.dat", 40s, "d");
    Save("chrdatd1.dat", 40s, "d1");
    Save("chrdata1.dat", 40s, "a1");
    BackupLatestSave(Dialogs("lower"));
    ASSERT_EQ(asked, StringList{"Backup save slot D|Enter description for save backup|"});
    const StringList folders = StoredFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string target = tree.path() + "SAVE STORAGE/" + folders[0] + "/";
    for (const char* name : {"savgamd.dat", "chrdatd1.dat"})
        EXPECT_TRUE(fs::exists(target + name)) << name;
    EXPECT_FALSE(fs::exists(target + "savgama.dat"));
    EXPECT_FALSE(fs::exists(target + "chrdata1.dat"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].ends_with(" backupped to folder:\r\n" + target)) << shown[0];
}

TEST_F(SaveBackup, CancelStopsAndNothingToBackUpAsksNothing) {
    // With no save file nothing is asked.
    BackupLatestSave(Dialogs("x"));
    EXPECT_TRUE(asked.empty());
    Save("SAVGAMB.DAT", 10s, "b");
    BackupLatestSave(Dialogs("x", false));
    EXPECT_EQ(asked.size(), 1u);
    // A cancelled answer makes no folder and shows no message.
    EXPECT_TRUE(StoredFolders().empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(SaveBackup, NamesTheFilesItCouldNotCopy) {
    Save("SAVGAMB.DAT", 10s, "b");
    Save("CHRDATB1.DAT", 10s, "b1");
    // A folder standing where a copy goes makes that copy fail: laid into the
    // dated folders of this minute and the next.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& t : {now, now.addSecs(60)}) {
        // The stamp matches the dated folder names, which the backup ends with " - " and the
        // description; two minutes cover a run that crosses a minute.
        const std::string stamp = t.toString(QStringLiteral("yyyy-MM-dd hh-mm")).toStdString();
        tree.folder("SAVE STORAGE/" + stamp + " - first/CHRDATB1.DAT");
    }
    BackupLatestSave(Dialogs("first"));
    ASSERT_EQ(shown.size(), 1u);
    // A failed copy replaces the success message, and the message names only the file that failed.
    EXPECT_EQ(shown[0].find("backupped"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("CHRDATB1.DAT"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("SAVGAMB.DAT"), std::string::npos) << shown[0];
}

TEST_F(SaveBackup, ReportsAStorageFolderThatCannotBeMade) {
    Save("SAVGAMB.DAT", 10s, "b");
    tree.file("SAVE STORAGE", "a file where the folder should be");
    BackupLatestSave(Dialogs("x"));
    EXPECT_TRUE(asked.empty());
    // With a plain file at SAVE STORAGE, no description is asked for, and the message quotes the
    // folder path with its trailing slash.
    EXPECT_EQ(shown, StringList{"Can not create folder \"" + tree.path() + "SAVE STORAGE/\"!"});
}

} // namespace
} // namespace tarvik::test
