// Backing up, restoring and patching the construction kit: a kit folder built
// by the test (tests/support/KitFolder.h), real module folders and patch
// tables, and the files compared byte for byte afterwards.
#include "core/Tarvik_Global.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "modules/Tarvik_ModuleManager_Patching.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/KitFolder.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;

// The size the kit's program file is built with, so offsets 0 through 0x1FFF lie inside it and
// 0x2000 is the first offset past its end, as the patch cases use.
constexpr int ProgramSize = 0x2000;

// Searches every collected log line for the text as a substring and stops at the first match;
// tests clear LogLines first when a message must come from the call that follows.
bool Logged(const std::string& text) {
    for (const std::string& line : LogLines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Each test starts from reset shared state, with the game folder setting, the designs, data and
// program folders all inside a fresh temporary tree, and the kit's files written to disk; TearDown
// resets again so no setting leaks into the next test.
class KitPatching : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        Settings.game_folders[10] = kit.root();
        DesignsFolder = tree.folder("KIT/DESIGNS/UA");
        DataFolder = tree.folder("DATA");
        ExeFolder = tree.path();
        kit.write();
    }
    void TearDown() override { ResetSharedState(); }
    // A module folder of the designs folder with the given files.
    std::string Module(const std::string& name, const std::map<std::string, std::string>& files) {
        for (const auto& [file, contents] : files)
            tree.file("KIT/DESIGNS/UA/" + name + "/" + file, contents);
        return tree.folder("KIT/DESIGNS/UA/" + name);
    }
    // A map from relative path to contents for the whole kit, leaving out the backup folder, so it
    // can be compared with an expected map in one assertion.
    std::map<std::string, std::string> KitFiles() {
        return FolderSnapshot(kit.root(), "MM_BACKUP");
    }
    std::string Program() { return ReadBytes(kit.path("", "CKIT.EXE")); }
    std::string StartDat() { return ReadBytes(DesignsFolder + "START.DAT"); }

    // Declared before kit because members are initialised in declaration order, and kit's
    // initialiser calls tree.folder.
    TempTree tree{"kit"};
    KitFolder kit{tree.folder("KIT"), ProgramSize};
};

// ---- Patch tables ---------------------------------------------------------

struct PatchCase {
    // Used as the test's printed description and, reduced to letters, digits and underscores, as
    // its name.
    const char* what;
    // The table text handed to PatchConstructionKit.
    const char* table;
    int result;
    std::vector<std::pair<int, int>> bytes; // offsets whose byte is then the value
    // Whether the program file is expected to be replaced on disk, checked through the hard link's
    // count.
    bool rewritten;
};

// Lets googletest print only the description of a failing case instead of the whole table and byte
// list.
void PrintTo(const PatchCase& c, std::ostream* os) {
    *os << c.what;
}

// Worked cases: "1a 0b Cc" writes 0xCC at offset 0x1A, yet "abc 00 01" counts as skipped like a
// ";" line; "0" stops reading, so "not read" is never parsed; "5 00 05" expects the byte at offset
// 5 to be 0x05 already, so the file is left alone.
const PatchCase PatchCases[] = {
    {"first line bad", "12AB 00\r\n10 00 01\r\n", 1, {}, false},
    // Every line is read before anything is written.
    {"good line then bad line", "12AB 00 FF\r\n12AC 00\r\n", 2, {}, false},
    {"comments and blank lines skipped",
     ";note\r\nabc 00 01\r\n\r\n   \r\n10 00 01",
     0,
     {{0x10, 0x01}},
     true},
    {"a line 0 ends the table", "10 00 01\r\n0\r\n11 00 02\r\nnot read", 0, {{0x10, 0x01}}, true},
    {"new byte equal to the old one", "5 00 05\r\n", 0, {}, false},
    {"old byte not compared", "10 77 01\r\n", 0, {{0x10, 0x01}}, true},
    {"new byte 100 is bad", "10 00 100\r\n", 1, {}, false},
    {"old byte 100 is bad", "10 100 00\r\n", 1, {}, false},
    {"two blanks between fields", "10  00 01\r\n", 1, {}, false},
    {"offset at the file's length", "2000 00 01\r\n", 1, {}, false},
    {"last byte of the file", "1FFF 00 01\r\n", 0, {{0x1FFF, 0x01}}, true},
    {"FFFFFFFF is no offset", "FFFFFFFF 00 01\r\n", 1, {}, false},
    {"FFFFFFFF is no byte", "10 FFFFFFFF 01\r\n", 1, {}, false},
    {"negative offset", "80000000 00 01\r\n", 1, {}, false},
    {"nothing may follow the new byte", "10 00 01 02\r\n", 1, {}, false},
    {"lower case after the first character", "1a 0b Cc\r\n", 0, {{0x1A, 0xCC}}, true},
    {"blanks and tabs trimmed", "  \t10 00 01\t \n", 0, {{0x10, 0x01}}, true},
    {"LF line ends", "10 00 01\n11 00 02\n", 0, {{0x10, 0x01}, {0x11, 0x02}}, true},
    {"not hexadecimal", "10 0G 01\r\n", 1, {}, false},
};

// Gives each patch case the full kit fixture.
class PatchTable : public KitPatching, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(PatchTable, ChangesExactlyTheExpectedBytes) {
    const PatchCase& c = GetParam();
    const std::string before = Program();
    // A second name for the file: replacing the file (a temporary file
    // renamed into place) leaves the program with one name, an untouched
    // file keeps both.
    fs::create_hard_link(kit.path("", "CKIT.EXE"), tree.path() + "program.link");
    EXPECT_EQ(PatchConstructionKit(c.table), c.result);
    // The expected program is the bytes from before with only the listed offsets overwritten, so
    // any other change to the file fails the comparison.
    std::string expected = before;
    for (const auto& [offset, value] : c.bytes)
        expected[static_cast<std::size_t>(offset)] = static_cast<char>(value);
    EXPECT_EQ(Program(), expected);
    // A count of 1 means the program was replaced by a new file and the link kept the old one; a
    // count of 2 means no replacement took place.
    EXPECT_EQ(fs::hard_link_count(kit.path("", "CKIT.EXE")), c.rewritten ? 1u : 2u);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// e.g. "offset at the file's length" becomes offset_at_the_file_s_length.
INSTANTIATE_TEST_SUITE_P(Cases, PatchTable, ::testing::ValuesIn(PatchCases), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// A missing program gives -1, and the attempt does not create the file.
TEST_F(KitPatching, PatchingWithoutTheProgramGivesMinusOne) {
    fs::remove(kit.path("", "CKIT.EXE"));
    EXPECT_EQ(PatchConstructionKit("10 00 01"), -1);
    EXPECT_FALSE(fs::exists(kit.path("", "CKIT.EXE")));
}

// The link's target holds ProgramSize bytes, so offset 0x10 lies inside it and the -1 can come
// only from the program being a link.
TEST_F(KitPatching, APatchedProgramThatIsALinkIsNotFollowed) {
    const std::string outside = tree.file("outside.bin", std::string(ProgramSize, 'x'));
    fs::remove(kit.path("", "CKIT.EXE"));
    fs::create_symlink(outside, kit.path("", "CKIT.EXE"));
    EXPECT_EQ(PatchConstructionKit("10 00 01"), -1);
    EXPECT_EQ(ReadBytes(outside), std::string(ProgramSize, 'x'));
}

// ---- Backup and restore ---------------------------------------------------

TEST_F(KitPatching, BackupHoldsEveryOriginalAndIsMarkedWhole) {
    ASSERT_EQ(OriginalKitFiles().size(), 53u);
    // The first call copies every original file into the backup folder and logs that it is making
    // backups.
    ASSERT_TRUE(BackupOriginalFiles());
    EXPECT_TRUE(Logged("Making backups of original FRUA files."));
    for (const KitFileName& file : OriginalKitFiles())
        EXPECT_EQ(ReadBytes(kit.root() + "MM_BACKUP/" + file.folder + file.name),
                  kit.original(file.folder, file.name))
            << file.folder << file.name;
    // The marker file is what marks the backup as whole; the second call sees it, copies nothing
    // and logs that the backups already exist.
    EXPECT_TRUE(fs::is_regular_file(kit.root() + "MM_BACKUP/" + BackupMarkerName));
    LogLines.clear();
    ASSERT_TRUE(BackupOriginalFiles());
    EXPECT_TRUE(Logged("Backups of original files already exist."));
}

// The module files show the rules: "ckit.cfg" lands on DISK1/CKIT.CFG whatever its case,
// README.TXT is not a kit file and is ignored, DQK5.XMI fills both ADDQ5.XMI and RODQ5.XMI, and
// DIFF.TBL sets byte 0x10 to 0xAA.
TEST_F(KitPatching, ActivationChangesExactlyTheExpectedFilesAndRestoreUndoesIt) {
    const auto originals = KitFiles();
    ASSERT_TRUE(BackupOriginalFiles());
    Module("TEST.DSN", {{"ckit.cfg", "module config"},
                        {"PICA.TLB", "module picture"},
                        {"DQK5.XMI", "module music 5"},
                        {"README.TXT", "not a kit file"},
                        {"DIFF.TBL", "; raise a byte\r\n10 00 AA\r\n"}});
    Settings.names[0] = "TEST.DSN";
    ASSERT_TRUE(RestoreOriginalFiles());
    // Restoring leaves no module named: START.DAT holds 35 zero bytes.
    EXPECT_EQ(StartDat(), std::string(35, '\0'));
    ASSERT_TRUE(ApplyModuleHacks());

    auto expected = originals;
    expected["DISK1/CKIT.CFG"] = "module config";
    expected["DISK2/PICA.TLB"] = "module picture";
    expected["DISK1/ADDQ5.XMI"] = "module music 5";
    expected["DISK1/RODQ5.XMI"] = "module music 5";
    expected["CKIT.EXE"][0x10] = '\xAA';
    // The 8-character name plus 27 zeros fills the same 35 bytes.
    expected["DESIGNS/UA/START.DAT"] = std::string("TEST.DSN") + std::string(27, '\0');
    // The module's own files sit under the designs folder, so they are part of the kit snapshot
    // both after activation and after restore.
    for (const auto& [file, contents] : FolderSnapshot(DesignsFolder + "TEST.DSN", ""))
        expected["DESIGNS/UA/TEST.DSN/" + file] = contents;
    EXPECT_EQ(KitFiles(), expected);

    ASSERT_TRUE(RestoreOriginalFiles());
    expected = originals;
    expected["DESIGNS/UA/START.DAT"] = std::string(35, '\0');
    for (const auto& [file, contents] : FolderSnapshot(DesignsFolder + "TEST.DSN", ""))
        expected["DESIGNS/UA/TEST.DSN/" + file] = contents;
    EXPECT_EQ(KitFiles(), expected);
}

// After activation has replaced TITLE.TLB and patched byte 0x20, the next backup call finds the
// marker and must not copy the patched files over the originals.
TEST_F(KitPatching, PatchedFilesNeverReachTheBackup) {
    ASSERT_TRUE(BackupOriginalFiles());
    Module("TEST.DSN", {{"TITLE.TLB", "module title"}, {"DIFF.TBL", "20 00 01"}});
    Settings.names[0] = "TEST.DSN";
    ASSERT_TRUE(ApplyModuleHacks());
    const auto backup = FolderSnapshot(kit.root() + "MM_BACKUP", "");
    // Every later start checks the backup and copies nothing into it.
    ASSERT_TRUE(BackupOriginalFiles());
    EXPECT_EQ(FolderSnapshot(kit.root() + "MM_BACKUP", ""), backup);
    EXPECT_EQ(ReadBytes(kit.root() + "MM_BACKUP/DISK1/TITLE.TLB"),
              kit.original("DISK1/", "TITLE.TLB"));
    EXPECT_EQ(ReadBytes(kit.root() + "MM_BACKUP/CKIT.EXE"), kit.original("", "CKIT.EXE"));
}

// With the marker present, a missing backup file makes the call fail and log the path; it is not
// copied again from the kit, which may already be patched.
TEST_F(KitPatching, AMissingBackupIsReportedOnceTheBackupIsMarkedWhole) {
    ASSERT_TRUE(BackupOriginalFiles());
    fs::remove(kit.root() + "MM_BACKUP/DISK2/SPRIT.TLB");
    const auto backup = FolderSnapshot(kit.root() + "MM_BACKUP", "");
    EXPECT_FALSE(BackupOriginalFiles());
    EXPECT_TRUE(Logged("Backup file \"" + kit.root() + "MM_BACKUP/DISK2/SPRIT.TLB\" is missing!"));
    EXPECT_EQ(FolderSnapshot(kit.root() + "MM_BACKUP", ""), backup);
}

// Without the marker, the backup counts as unfinished: the missing GEO.GLB is copied again and the
// left-over ITEM.DAT is overwritten with the original.
TEST_F(KitPatching, AnUnfinishedBackupIsTakenAgainFromTheKit) {
    ASSERT_TRUE(BackupOriginalFiles());
    fs::remove(kit.root() + "MM_BACKUP/" + BackupMarkerName);
    fs::remove(kit.root() + "MM_BACKUP/DISK3/GEO.GLB");
    std::ofstream(kit.root() + "MM_BACKUP/DISK1/ITEM.DAT") << "left over";
    LogLines.clear();
    ASSERT_TRUE(BackupOriginalFiles());
    EXPECT_TRUE(Logged("Making backups of original FRUA files."));
    for (const KitFileName& file : OriginalKitFiles())
        EXPECT_EQ(ReadBytes(kit.root() + "MM_BACKUP/" + file.folder + file.name),
                  kit.original(file.folder, file.name));
}

// Every backup file is checked before any is copied back, so a missing STRG.GLB leaves the kit
// fully patched rather than half restored.
TEST_F(KitPatching, RestoreWithAMissingBackupChangesNothing) {
    ASSERT_TRUE(BackupOriginalFiles());
    Module("TEST.DSN", {{"STRG.GLB", "module strings"}, {"DQK1.XMI", "module music"}});
    Settings.names[0] = "TEST.DSN";
    ASSERT_TRUE(ApplyModuleHacks());
    fs::remove(kit.root() + "MM_BACKUP/DISK3/STRG.GLB");
    const auto patched = KitFiles();
    EXPECT_FALSE(RestoreOriginalFiles());
    EXPECT_TRUE(Logged("Backup file \"" + kit.root() + "MM_BACKUP/DISK3/STRG.GLB\" is missing!"));
    EXPECT_EQ(KitFiles(), patched);
}

// No marker is written, so the next start tries the whole backup again.
TEST_F(KitPatching, AMissingKitFileStopsTheBackup) {
    fs::remove(kit.path("DISK2/", "PICA.TLB"));
    EXPECT_FALSE(BackupOriginalFiles());
    EXPECT_TRUE(Logged("Original FRUA file \"DISK2/PICA.TLB\" does not exist! Can not make a "
                       "backup! Closing Tarvik!"));
    EXPECT_FALSE(fs::exists(kit.root() + "MM_BACKUP/" + BackupMarkerName));
}

// A kit file that is a link makes the backup fail; neither the marker nor a copy of the link's
// target is written.
TEST_F(KitPatching, ALinkInTheKitIsNeitherBackedUpNorFollowed) {
    const std::string outside = tree.file("outside.cfg", "outside");
    fs::remove(kit.path("DISK1/", "CKIT.CFG"));
    fs::create_symlink(outside, kit.path("DISK1/", "CKIT.CFG"));
    EXPECT_FALSE(BackupOriginalFiles());
    EXPECT_FALSE(fs::exists(kit.root() + "MM_BACKUP/" + BackupMarkerName));
    EXPECT_FALSE(fs::exists(kit.root() + "MM_BACKUP/DISK1/CKIT.CFG"));
}

// Restore fails instead of copying through the link, and the link itself is still in the kit
// afterwards, as the unchanged snapshot shows.
TEST_F(KitPatching, RestoreDoesNotWriteThroughALinkInTheKit) {
    ASSERT_TRUE(BackupOriginalFiles());
    const std::string outside = tree.file("outside.tlb", "outside");
    fs::remove(kit.path("DISK1/", "TITLE.TLB"));
    fs::create_symlink(outside, kit.path("DISK1/", "TITLE.TLB"));
    const auto before = KitFiles();
    EXPECT_FALSE(RestoreOriginalFiles());
    EXPECT_EQ(ReadBytes(outside), "outside");
    EXPECT_EQ(KitFiles(), before);
}

// The linked MENU.TLB is skipped, so the kit keeps its original, while the regular GAME.GLB beside
// it is copied.
TEST_F(KitPatching, AModuleFileThatIsALinkIsNotCopied) {
    ASSERT_TRUE(BackupOriginalFiles());
    const std::string outside = tree.file("secret.txt", "secret");
    const std::string module = Module("TEST.DSN", {{"GAME.GLB", "module game"}});
    fs::create_symlink(outside, module + "MENU.TLB");
    Settings.names[0] = "TEST.DSN";
    ASSERT_TRUE(ApplyModuleHacks());
    EXPECT_EQ(ReadBytes(kit.path("DISK3/", "MENU.TLB")), kit.original("DISK3/", "MENU.TLB"));
    EXPECT_EQ(ReadBytes(kit.path("DISK3/", "GAME.GLB")), "module game");
}

// A folder in place of GEO.GLB makes the copy fail; START.DAT keeps the empty contents the kit was
// written with, since the name is not written after a failed copy.
TEST_F(KitPatching, AnUnwritableTargetFailsTheActivation) {
    ASSERT_TRUE(BackupOriginalFiles());
    Module("TEST.DSN", {{"GEO.GLB", "module geo"}});
    fs::remove(kit.path("DISK3/", "GEO.GLB"));
    fs::create_directory(kit.path("DISK3/", "GEO.GLB"));
    Settings.names[0] = "TEST.DSN";
    EXPECT_FALSE(ApplyModuleHacks());
    EXPECT_TRUE(Logged("Error while copying file"));
    EXPECT_EQ(StartDat(), "");
}

// No backup was made, so this message shows the module folder is checked first.
TEST_F(KitPatching, AMissingModuleFolderFailsTheActivation) {
    Settings.names[0] = "GONE.DSN";
    EXPECT_FALSE(ApplyModuleHacks());
    EXPECT_TRUE(Logged("Module folder \"" + DesignsFolder +
                       "GONE.DSN/\" does not exists! Closing Tarvik!"));
}

// The table's second line has no new byte; START.DAT keeps the zeros that restore wrote.
TEST_F(KitPatching, ABadLineOfTheModulesTableFailsTheActivation) {
    ASSERT_TRUE(BackupOriginalFiles());
    Module("TEST.DSN", {{"DIFF.TBL", "10 00 01\r\n11 00\r\n"}});
    Settings.names[0] = "TEST.DSN";
    ASSERT_TRUE(RestoreOriginalFiles());
    EXPECT_FALSE(ApplyModuleHacks());
    EXPECT_TRUE(
        Logged("Error while patching CKIT.EXE (line 2 in file \"DIFF.TBL\")! Closing Tarvik!"));
    EXPECT_EQ(StartDat(), std::string(35, '\0'));
}

// A "CKIT.EXE" that cannot be written (here: a file-size limit below its
// size, in a child process) is a failure: -1, the activation stops with its
// message, and the program stays as it was.
TEST_F(KitPatching, AProgramThatCannotBeWrittenFailsThePatch) {
    // Set up in the parent, so the child inherits the backup, the module and the settings.
    ASSERT_TRUE(BackupOriginalFiles());
    Module("TEST.DSN", {{"DIFF.TBL", "10 00 01\r\n"}});
    Settings.names[0] = "TEST.DSN";
    const int status = RunInChild([&] {
        // Soft and hard limit both 1000 bytes, below the program's 0x2000, so writing the program
        // fails in the child only and the parent can still read and compare files.
        const rlimit limit{1000, 1000};
        // Each return code names the step that went wrong, so the parent's exit-status check shows
        // which one; 0 means all four held.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        if (PatchConstructionKit("11 00 02\r\n") != -1)
            return 11;
        if (ApplyModuleHacks())
            return 12;
        if (!Logged("Error while patching CKIT.EXE! Closing Tarvik!"))
            return 13;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Neither failed write in the child changed the program the parent reads.
    EXPECT_EQ(Program(), kit.original("", "CKIT.EXE"));
}

// An activation checks every table before it writes anything: a bad line in
// any of them, or a missing module or backup, leaves the kit and "START.DAT"
// exactly as they were (here: another module active).
TEST_F(KitPatching, AFailedActivationLeavesTheKitAsItWas) {
    ASSERT_TRUE(BackupOriginalFiles());
    Module("OLD.DSN", {{"PICB.TLB", "old picture"}, {"DIFF.TBL", "40 00 11\r\n"}});
    Module("NEW.DSN", {{"PICC.TLB", "new picture"}, {"DIFF.TBL", "41 00 22\r\n"}});
    Module("BAD.DSN", {{"PICD.TLB", "bad picture"}, {"DIFF.TBL", "42 00 33\r\n43 00\r\n"}});
    std::string failure;
    Settings.names[0] = "OLD.DSN";
    // ActivateModule fills failure with its message; here OLD.DSN becomes the active state every
    // later failure must leave in place.
    ASSERT_TRUE(ActivateModule(failure)) << failure;
    const auto active = KitFiles();
    ASSERT_EQ(active.at("DISK2/PICB.TLB"), "old picture");
    // 7 characters of name plus 28 zeros fill the same 35 bytes.
    ASSERT_EQ(StartDat(), std::string("OLD.DSN") + std::string(28, '\0'));
    const struct {
        const char* module;
        const char* table; // the data folder's "Patches/z.tbl", "" for none
        std::string failure;
    } cases[] = {
        {"NEW.DSN", "50 00 01\r\n50 00\r\n",
         "Error while patching CKIT.EXE (line 2 in file \"z.tbl\")! Closing Tarvik!"},
        {"NEW.DSN", "2000 00 01\r\n",
         "Error while patching CKIT.EXE (line 1 in file \"z.tbl\")! Closing Tarvik!"},
        {"BAD.DSN", "",
         "Error while patching CKIT.EXE (line 2 in file \"DIFF.TBL\")! Closing Tarvik!"},
        {"GONE.DSN", "",
         "Module folder \"" + DesignsFolder + "GONE.DSN/\" does not exists! Closing Tarvik!"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the module and table of the case that produced it.
        SCOPED_TRACE(c.module + std::string(" ") + c.table);
        // Each case starts without a patch folder, so a table from the previous case cannot take
        // part; a missing folder is accepted, as a later test shows.
        fs::remove_all(DataFolder + "Patches");
        if (*c.table != '\0')
            tree.file("DATA/Patches/z.tbl", c.table);
        Settings.names[0] = c.module;
        EXPECT_FALSE(ActivateModule(failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_TRUE(Logged(c.failure));
        // The kit still holds OLD.DSN's picture and patched byte.
        EXPECT_EQ(KitFiles(), active);
    }

    // A backup gone missing: found before the kit is touched.
    fs::remove_all(DataFolder + "Patches");
    const std::string sprit = kit.root() + "MM_BACKUP/DISK2/SPRIT.TLB";
    const std::string saved = ReadBytes(sprit);
    fs::remove(sprit);
    Settings.names[0] = "NEW.DSN";
    EXPECT_FALSE(ActivateModule(failure));
    EXPECT_EQ(failure, "Backup file \"" + sprit + "\" is missing! Closing Tarvik!");
    EXPECT_EQ(KitFiles(), active);
    // Puts the backup file back in binary mode so the next step starts with a whole backup.
    std::ofstream(sprit, std::ios::binary) << saved;

    // "START.DAT" that can not be written, found only at the end: the kit
    // goes back to its originals and the link is left as it was.
    const std::string outside = tree.file("outside.dat", "outside");
    // A link in place of START.DAT makes only the final write fail, after the kit has already been
    // restored.
    fs::remove(DesignsFolder + "START.DAT");
    fs::create_symlink(outside, DesignsFolder + "START.DAT");
    EXPECT_FALSE(ActivateModule(failure));
    EXPECT_EQ(failure, "Can not write file \"" + DesignsFolder + "START.DAT\"! Closing Tarvik!");
    auto files = KitFiles();
    // rfind with position 0 is a starts-with test; entries under DESIGNS/ or starting with "../"
    // are dropped before comparing the rest with the originals.
    std::erase_if(files, [](const auto& entry) {
        return entry.first.rfind("DESIGNS/", 0) == 0 || entry.first.rfind("../", 0) == 0;
    });
    // Neither OLD.DSN's nor NEW.DSN's files remain: the kit is back to its originals.
    EXPECT_TRUE(files == kit.originals());
    EXPECT_EQ(ReadBytes(outside), "outside");
    EXPECT_TRUE(fs::is_symlink(DesignsFolder + "START.DAT"));
}

// ---- Music copies ---------------------------------------------------------

struct MusicCase {
    // Names of the files the module holds.
    std::vector<std::string> moduleFiles;
    std::string addq; // which module file DISK1's ADDQ2.XMI then holds
    // Which module file DISK1's RODQ2.XMI then holds.
    std::string rodq;
};

// Prints the module's file list for a failing case.
void PrintTo(const MusicCase& c, std::ostream* os) {
    *os << "module files:";
    for (const std::string& file : c.moduleFiles)
        *os << " " << file;
}

class MusicRules : public KitPatching, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(MusicRules, CopiesTheExpectedMusic) {
    const MusicCase& c = GetParam();
    ASSERT_TRUE(BackupOriginalFiles());
    std::map<std::string, std::string> files;
    // Each module file holds "module " plus its own name, so the copied contents show which file
    // was the source.
    for (const std::string& name : c.moduleFiles)
        files[name] = "module " + name;
    Module("MUSIC.DSN", files);
    Settings.names[0] = "MUSIC.DSN";
    ASSERT_TRUE(ApplyModuleHacks());
    EXPECT_EQ(ReadBytes(kit.path("DISK1/", "ADDQ2.XMI")), "module " + c.addq);
    EXPECT_EQ(ReadBytes(kit.path("DISK1/", "RODQ2.XMI")), "module " + c.rodq);
    // The module has only number-2 music files, so ADDQ1.XMI must keep its original.
    EXPECT_EQ(ReadBytes(kit.path("DISK1/", "ADDQ1.XMI")), kit.original("DISK1/", "ADDQ1.XMI"));
}

// DQK2.XMI alone fills both targets; an ADDQ2.XMI or RODQ2.XMI beside it fills both targets
// instead of DQK2.XMI; with all three, each target gets its own file; the lower-case name is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, MusicRules,
    ::testing::Values(MusicCase{{"DQK2.XMI"}, "DQK2.XMI", "DQK2.XMI"},
                      MusicCase{{"DQK2.XMI", "RODQ2.XMI"}, "RODQ2.XMI", "RODQ2.XMI"},
                      MusicCase{{"DQK2.XMI", "ADDQ2.XMI"}, "ADDQ2.XMI", "ADDQ2.XMI"},
                      MusicCase{{"ADDQ2.XMI"}, "ADDQ2.XMI", "ADDQ2.XMI"},
                      MusicCase{{"RODQ2.XMI"}, "RODQ2.XMI", "RODQ2.XMI"},
                      MusicCase{{"DQK2.XMI", "ADDQ2.XMI", "RODQ2.XMI"}, "ADDQ2.XMI", "RODQ2.XMI"},
                      MusicCase{{"dqk2.xmi"}, "dqk2.xmi", "dqk2.xmi"}),
    [](const auto& info) {
        // Joins the file names without their extensions with '_' and appends the case index, e.g.
        // the second case becomes DQK2_RODQ2_1.
        std::string name;
        for (const std::string& file : info.param.moduleFiles)
            name += (name.empty() ? "" : "_") + file.substr(0, file.find('.'));
        return name + "_" + std::to_string(info.index);
    });

// ---- The program's own patch tables -----------------------------------------

TEST_F(KitPatching, NoOrEmptyPatchFolderLetsActivationGoOn) {
    // Both a missing and an empty Patches folder count as success and leave the program as it was.
    EXPECT_TRUE(ApplyPatchFolder());
    tree.folder("DATA/Patches");
    EXPECT_TRUE(ApplyPatchFolder());
    EXPECT_EQ(Program(), kit.original("", "CKIT.EXE"));
}

// A.tbl applies before b.tbl, so b's 0x02 overwrites A's 0x01 at offset 0x30; notes.txt is not a
// table, so offset 0x32 stays untouched.
TEST_F(KitPatching, PatchTablesApplyInSortedOrder) {
    tree.file("DATA/Patches/b.tbl", "30 00 02\r\n");
    tree.file("DATA/Patches/A.tbl", "30 00 01\r\n31 00 01\r\n");
    tree.file("DATA/Patches/notes.txt", "32 00 01\r\n");
    ASSERT_TRUE(ApplyPatchFolder());
    std::string expected = kit.original("", "CKIT.EXE");
    expected[0x30] = 0x02;
    expected[0x31] = 0x01;
    EXPECT_EQ(Program(), expected);
}

TEST_F(KitPatching, ABadPatchTableNamesItsFileAndLine) {
    tree.file("DATA/Patches/one.tbl", "30 00 01\r\n;\r\n30 00\r\n");
    EXPECT_FALSE(ApplyPatchFolder());
    EXPECT_TRUE(
        Logged("Error while patching CKIT.EXE (line 3 in file \"one.tbl\")! Closing Tarvik!"));
}

// ---- START.DAT --------------------------------------------------------------

TEST_F(KitPatching, StartDatHoldsTheNameAndZeros) {
    // 9 characters plus 26 zeros make 35 bytes; the 40-character name is cut to 35; an empty name
    // gives 35 zeros and logs nothing.
    Settings.names[0] = "HEIRS.DSN";
    ASSERT_TRUE(WriteModuleName("HEIRS.DSN"));
    EXPECT_EQ(StartDat(), std::string("HEIRS.DSN") + std::string(26, '\0'));
    const std::string longName(40, 'N');
    ASSERT_TRUE(WriteModuleName(longName));
    EXPECT_EQ(StartDat(), std::string(35, 'N'));
    LogLines.clear();
    ASSERT_TRUE(WriteModuleName(""));
    EXPECT_EQ(StartDat(), std::string(35, '\0'));
    EXPECT_TRUE(LogLines.empty());
}

// START.DAT as a link makes the write fail, the target keeps its contents and the failure is
// logged.
TEST_F(KitPatching, StartDatIsNotWrittenThroughALink) {
    const std::string outside = tree.file("outside.dat", "outside");
    fs::create_symlink(outside, DesignsFolder + "START.DAT");
    EXPECT_FALSE(WriteModuleName(""));
    EXPECT_EQ(ReadBytes(outside), "outside");
    EXPECT_TRUE(Logged("Can not write file"));
}

} // namespace
} // namespace tarvik::test
