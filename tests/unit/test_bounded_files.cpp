// Every file is read with a bound and written only inside its folder: a
// hostile file (a 2 GiB sparse file, a FIFO) put where Tarvik reads its
// settings, its notes, a game definition, a module's info file, the module
// catalogue or a save slot is refused through the real reader, at once and
// with a log line, and what was refused is never written over; a link that
// leads out of its folder is never written through.
#include "core/Tarvik_Global.h"
#include "modules/Tarvik_ModuleManager_Catalogue.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "platform/Files.h"
#include "tests/support/Bounded.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/SaveGames.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t MiB = std::int64_t{1} << 20;
constexpr std::int64_t Hostile = std::int64_t{2} << 30; // 2 GiB

// Whether the log holds a line that names Path and holds Words.
bool Logged(const std::string& path, const std::string& words) {
    for (const std::string& line : LogLines)
        if (line.find("\"" + path + "\"") != std::string::npos &&
            line.find(words) != std::string::npos)
            return true;
    return false;
}

std::string Flag(bool value) {
    return value ? "1" : "0";
}

// The time and the memory a hostile read took, for the report.
void Report(const std::string& what, const BoundedRun& run) {
    std::printf("[  figures ] %s: %.4f s, %lld bytes read, peak memory +%lld KiB\n", what.c_str(),
                run.seconds, static_cast<long long>(run.bytesRead),
                static_cast<long long>(run.memoryGrowth / 1024));
    ::testing::Test::RecordProperty(what, Format("%d us, +%d KiB",
                                                 static_cast<std::int64_t>(run.seconds * 1e6),
                                                 run.memoryGrowth / 1024));
}

class BoundedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        UseSaveGameLayout(1, tree);
        ExeFolder = tree.folder("Tarvik");
        DataFolder = tree.folder("DATA");
        DesignsFolder = tree.folder("DESIGNS/UA");
        tree.folder("DESIGNS/UA/ABC.DSN");
        Settings.game_folders[GameUnlimitedAdventures] = tree.folder("KIT");
        tree.folder("KIT/MM_TEMPORARY");
        Geo2 = 1;
    }
    void TearDown() override { ResetSharedState(); }

    // One reader and the file it reads.
    struct Reader {
        const char* name;
        std::string path;
        std::string head; // what the file begins with: a file the reader would take
        std::function<std::string()> read;
        const char* refused; // what the reader makes of a file it refuses
        // The reader logs a FIFO too (the module library passes over an
        // entry that is no file of its own without a word).
        bool fifoLogged = true;
    };
    std::vector<Reader> Readers() const {
        GameDatBuilder game;
        const Bytes gameDat = game.bytes();
        return {
            {"Tarvik.dat", ExeFolder + "Tarvik.dat", std::string(4860, '\0'),
             [] {
                 LoadSettings();
                 return Format("%d %d", Settings.music_volume, Settings.map_docking);
             },
             "100 1"},
            {"Game.dat", DataFolder + "Game.dat", std::string(gameDat.begin(), gameDat.end()),
             [] { return Flag(LoadGameData(DataFolder)); }, "0"},
            {"Notes.txt", SaveFolder + "Notes.txt", "#1,2,3\r\nAB\r\nthe well\r\n",
             [] {
                 LoadNotes();
                 return Format("%d '%s'", static_cast<int>(NoteLines.size()), GetNoteLabel(2, 3));
             },
             "0 ''"},
            {"MM_INFO.TXT", DesignsFolder + "ABC.DSN/MM_INFO.TXT", "u\r\nabc.zip\r\nTitle\r\n",
             [] { return ReadInstalledModule("ABC.DSN").file; }, "", false},
            {"Modules.txt", ModuleWorkFolder() + ModuleListFile,
             "<pre>pc/modules/a.zip|a.zip|A|4|5|6|7|8|9|2001-01-01|d\r\n</pre>",
             [kit = Settings.game_folders[GameUnlimitedAdventures]] {
                 // A settings file read before may have named another kit.
                 Settings.game_folders[GameUnlimitedAdventures] = kit;
                 ParseModuleList();
                 return Format("%d", static_cast<int>(CatalogueModules.size()));
             },
             "0", false},
        };
    }

    TempTree tree{"bounded"};
};

// A 2 GiB file and a FIFO where each reader looks are refused before
// anything of them is read: the reader ends at once with what it makes of
// no file, the log names the file, and neither the bytes read nor the
// memory grow with the file.
TEST_F(BoundedFiles, AHugeFileOrAFifoIsRefusedBeforeItIsRead) {
    for (const Reader& reader : Readers()) {
        for (const bool fifo : {false, true}) {
            const std::string what = std::string(reader.name) + (fifo ? " FIFO" : " 2 GiB");
            SCOPED_TRACE(what);
            ::unlink(reader.path.c_str());
            ASSERT_TRUE(fifo ? MakeFifo(reader.path)
                             : MakeSparseFile(reader.path, Hostile, reader.head));
            const std::string words = fifo ? "it is not a regular file" : "it is larger than";
            const BoundedRun run = RunBounded(
                [&] {
                    const std::string result = reader.read();
                    return result + (Logged(reader.path, words) ? " logged" : "");
                },
                std::chrono::seconds(10));
            ASSERT_TRUE(run.finished) << "the reader waits or runs on";
            const bool logged = !fifo || reader.fifoLogged;
            EXPECT_EQ(run.output, std::string(reader.refused) + (logged ? " logged" : ""));
            EXPECT_LT(run.bytesRead, MiB);
            EXPECT_LT(run.memoryGrowth, 64 * MiB);
            Report(what, run);
        }
        // The same file of a size its format takes is read.
        ::unlink(reader.path.c_str());
        ASSERT_TRUE(MakeSparseFile(reader.path, static_cast<std::int64_t>(reader.head.size()),
                                   reader.head));
        EXPECT_NE(reader.read(), reader.refused) << reader.name;
    }
}

// Notes as large as a player's real ones, and many times more, still load:
// 4 MiB of notes of 200 characters (some 20,000 notes) is the most taken;
// one note more is refused and named in the log.
TEST_F(BoundedFiles, BigButRealNotesStillLoad) {
    std::string notes;
    for (int i = 0;; ++i) {
        const std::string note = Format("#%d,%d,%d\r\nN\r\n", i % 200, i % 51, (i / 51) % 51) +
                                 std::string(200, 'x') + "\r\n";
        if (static_cast<std::int64_t>(notes.size() + note.size()) > 4 * MiB)
            break;
        notes += note;
    }
    tree.file("SAVE/Notes.txt", notes);
    LoadNotes();
    EXPECT_FALSE(NotesFileRefused);
    EXPECT_GT(NoteLines.size(), 55000u);

    tree.file("SAVE/Notes.txt", notes + "#1,2,3\r\nN\r\n" + std::string(200, 'x') + "\r\n");
    LogLines.clear();
    LoadNotes();
    EXPECT_TRUE(NotesFileRefused);
    EXPECT_TRUE(NoteLines.empty());
    EXPECT_TRUE(Logged(SaveFolder + "Notes.txt", "not read: it is larger than 4,194,304 bytes"));
}

// A settings file or a notes file that was refused keeps the defaults (or
// no notes) for the session and is never written over: the player's file
// stays as it stands, and the log says why it was not written. A settings
// file within the bound but of another size is ignored, set aside and
// replaced.
TEST_F(BoundedFiles, ARefusedSettingsOrNotesFileIsNotWrittenOver) {
    const std::string settings = ExeFolder + "Tarvik.dat";
    ASSERT_TRUE(MakeSparseFile(settings, Hostile, "mine"));
    LoadSettings();
    EXPECT_TRUE(SettingsFileRefused);
    Settings.hud_left = 77;
    SaveSettings();
    EXPECT_EQ(FileSize(settings), Hostile);
    EXPECT_TRUE(Logged(settings, "not written: it was refused when read"));

    tree.file("Tarvik/Tarvik.dat", std::string(4859, '\x01'));
    LoadSettings();
    EXPECT_FALSE(SettingsFileRefused);
    EXPECT_EQ(Settings.music_volume, 100);
    SaveSettings();
    EXPECT_EQ(FileSize(settings), 4860);
    EXPECT_EQ(FileSize(settings + ".refused"), 4859);

    const std::string notes = SaveFolder + "Notes.txt";
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "2 GiB");
        ::unlink(notes.c_str());
        ASSERT_TRUE(fifo ? MakeFifo(notes) : MakeSparseFile(notes, Hostile, "#1,0,0\r\nA\r\n"));
        LoadNotes();
        SetNote(4, 5, "B", "kept in memory");
        EXPECT_EQ(GetNoteText(4, 5), "kept in memory");
        struct stat st {};
        ASSERT_EQ(::lstat(notes.c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), fifo);
        if (!fifo) {
            EXPECT_EQ(st.st_size, Hostile);
        }
        EXPECT_TRUE(Logged(notes, "not written: it was refused when read"));
    }
    // Another save folder's notes are written again.
    ::unlink(notes.c_str());
    LoadNotes();
    SetNote(4, 5, "B", "saved");
    FinishNotesWrites(false);
    EXPECT_EQ(FileSize(notes), 18);
}

// A file the reader opened is read only as far as it reached when opened:
// bytes that a writer adds meanwhile are not read, nor copied.
TEST_F(BoundedFiles, AFileIsReadOnlyAsFarAsItReachedWhenOpened) {
    const std::string path = tree.file("growing.bin", std::string(100, 'a'));
    const platform::OutsideFile file(path);
    ASSERT_TRUE(file.isOpen());
    {
        FILE* out = std::fopen(path.c_str(), "ab");
        ASSERT_NE(out, nullptr);
        std::fputs(std::string(5000, 'b').c_str(), out);
        std::fclose(out);
    }
    ASSERT_EQ(FileSize(path), 5100);
    const struct {
        std::int64_t offset;
        std::size_t count;
        std::size_t got;
    } cases[] = {{0, 8192, 100}, {60, 8192, 40}, {100, 10, 0}, {0, 30, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Format("%d + %d", c.offset, static_cast<std::int64_t>(c.count)));
        std::string bytes;
        ASSERT_TRUE(file.ReadAt(c.offset, c.count, bytes));
        EXPECT_EQ(bytes, std::string(c.got, 'a'));
    }
    const std::string copy = tree.path() + "copy.bin";
    ASSERT_TRUE(platform::CopyFile(file, copy));
    EXPECT_EQ(FileSize(copy), 100);
}

// The backup of the newest save slot: a FIFO in the slot is refused without
// waiting for a writer, a 2 GiB file without reading it; both are named in
// the message and the log, and the slot's other files are copied.
TEST_F(BoundedFiles, ABackupNeverWaitsForAFifoNorCopiesAHugeFile) {
    const std::string save = SaveFolder;
    for (const bool fifo : {false, true}) {
        const std::string what = std::string("backup of a ") + (fifo ? "FIFO" : "2 GiB") + " save";
        SCOPED_TRACE(what);
        fs::remove_all(save);
        tree.folder("SAVE");
        tree.file("SAVE/CHRDATA1.DAT", "character");
        const std::string huge = save + "SAVGAMA.DAT";
        ASSERT_TRUE(fifo ? MakeFifo(huge) : MakeSparseFile(huge, Hostile, "save"));
        const std::string description = fifo ? "fifo" : "huge";
        const BoundedRun run = RunBounded(
            [&] {
                std::string message;
                SaveBackupDialogs dialogs;
                dialogs.inputQuery = [&](const std::string&, const std::string&,
                                         std::string& text) {
                    text = description;
                    return true;
                };
                dialogs.showMessage = [&](const std::string& m) { message = m; };
                BackupLatestSave(dialogs);
                const bool named = message.find("not copied") != std::string::npos &&
                                   message.find("SAVGAMA.DAT") != std::string::npos;
                return Flag(named) + Flag(Logged(huge, "not read"));
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(run.finished) << "the backup waits or runs on";
        EXPECT_EQ(run.output, "11");
        EXPECT_LT(run.bytesRead, MiB);
        EXPECT_LT(run.memoryGrowth, 64 * MiB);
        Report(what, run);
        int copied = 0;
        for (const auto& entry : fs::recursive_directory_iterator(GameFolder + "SAVE STORAGE")) {
            if (entry.path().filename() == "SAVGAMA.DAT")
                ADD_FAILURE() << "the refused file was copied";
            copied += entry.path().filename() == "CHRDATA1.DAT" ? 1 : 0;
        }
        EXPECT_EQ(copied, fifo ? 2 : 1);
    }
}

// ---- Writes stay inside their folder -----------------------------------------

// One write of one of Tarvik's files, and where it lands.
struct Writer {
    const char* name;
    const char* file; // relative to the save folder or the program folder
    bool program;     // in the program folder (else the save folder)
    std::function<void()> write;
};

const Writer Writers[] = {
    {"Notes.txt", "Notes.txt", false,
     [] {
         SetNote(1, 2, "X", "note");
         FinishNotesWrites(false);
     }},
    {"Explored.dat", "Explored.dat", false, [] { SaveExplored(); }},
    {"Tarvik.dat", "Tarvik.dat", true, [] { SaveSettings(); }},
};

// A link whose target lies outside its folder is not written through: the
// target keeps its bytes, the link stays, and the log names the link and
// its target. A link to a file inside the same folder is written through.
TEST_F(BoundedFiles, ALinkOutOfItsFolderIsNeverWrittenThrough) {
    const std::string victim = tree.file("elsewhere/victim.txt", "precious");
    for (const Writer& w : Writers) {
        SCOPED_TRACE(w.name);
        const std::string folder = w.program ? ExeFolder : SaveFolder;
        const std::string link = folder + w.file;
        fs::remove(link);
        fs::create_symlink(victim, link);
        w.write();
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(victim, bytes));
        EXPECT_EQ(bytes, "precious");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(Logged(link, "outside its folder"));

        const std::string inside =
            tree.file(std::string(w.program ? "Tarvik/" : "SAVE/") + "kept/" + w.file, "old");
        fs::remove(link);
        fs::create_symlink(inside, link);
        w.write();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_NE(FileSize(inside), 3) << "a link inside the folder is written through";
    }
}

// A save folder that is itself a link (the folder is resolved first) keeps
// taking its notes and explored maps.
TEST_F(BoundedFiles, ASaveFolderThatIsALinkIsWrittenInto) {
    const std::string real = tree.folder("real-save");
    fs::remove_all(SaveFolder);
    fs::create_symlink(real, tree.path() + "SAVE");
    for (const Writer& w : Writers) {
        if (w.program)
            continue;
        SCOPED_TRACE(w.name);
        w.write();
        EXPECT_GT(FileSize(real + w.file), 0);
    }
}

// A backup into a folder that already holds a link named like a file of the
// slot does not write through the link; the link's target keeps its bytes.
TEST_F(BoundedFiles, ABackupDoesNotWriteThroughALinkInItsFolder) {
    const std::string victim = tree.file("elsewhere/victim.txt", "precious");
    tree.file("SAVE/SAVGAMB.DAT", "new save");
    std::string message;
    SaveBackupDialogs dialogs;
    dialogs.inputQuery = [](const std::string&, const std::string&, std::string& text) {
        text = "same";
        return true;
    };
    dialogs.showMessage = [&](const std::string& m) { message = m; };
    // The folder the backup will name (this minute's or, should the minute
    // turn meanwhile, the next's) already holds the link.
    std::vector<std::string> links;
    for (int minute : {0, 1}) {
        const std::string stamp = QDateTime::currentDateTime()
                                      .addSecs(60 * minute)
                                      .toString(QStringLiteral("yyyy-MM-dd hh-mm"))
                                      .toStdString();
        const std::string folder = tree.folder("SAVE STORAGE/" + stamp + " - same");
        links.push_back(folder + "SAVGAMB.DAT");
        fs::create_symlink(victim, links.back());
    }
    BackupLatestSave(dialogs);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(victim, bytes));
    EXPECT_EQ(bytes, "precious");
    EXPECT_NE(message.find("not copied"), std::string::npos) << message;
    EXPECT_TRUE(Logged(links[0], "outside its folder") || Logged(links[1], "outside its folder"));
}

} // namespace
} // namespace tarvik::test
