// Saving the player's files: a save killed mid-way, stale temporary files,
// permissions and links of the replaced file, and a file-size limit. Real
// files and real second processes (forked children that are killed or run
// under a limit).
#include "core/Tarvik_Global.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;

// The names of the temporary files of File ("<name>.tmp<pid>_<n>") beside it.
std::vector<std::string> TemporariesOf(const std::string& file) {
    std::vector<std::string> found;
    const fs::path path(file);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path.parent_path(), error))
        if (entry.path().filename().string().starts_with(path.filename().string() + ".tmp"))
            found.push_back(entry.path().filename().string());
    return found;
}

std::string Contents(const std::string& path) {
    std::string data;
    ReadFileBytes(path, data);
    return data;
}

// A child that saves File over and over is stopped while a temporary file of
// its save exists, then killed there: the temporary file stays behind as a
// killed session leaves it.
bool KillChildMidSave(const std::string& file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string big(4 << 20, 'k');
        for (;;)
            WriteFileAtomic(file, big);
    }
    bool left = false;
    for (int attempt = 0; attempt < 100 && !left; ++attempt) {
        if (!WaitUntil([&] { return !TemporariesOf(file).empty(); }, std::chrono::seconds(20),
                       std::chrono::milliseconds(1)))
            break;
        ::kill(pid, SIGSTOP);
        int status = 0;
        ::waitpid(pid, &status, WUNTRACED);
        left = !TemporariesOf(file).empty();
        if (!left)
            ::kill(pid, SIGCONT);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return left;
}

TEST(Saves, TemporaryFileOfAKilledSaveGoesWithTheNextSave) {
    TempTree tree("killed-save");
    const std::string file = tree.file("Explored.dat", "old");
    ASSERT_TRUE(KillChildMidSave(file));
    ASSERT_FALSE(TemporariesOf(file).empty());

    ASSERT_TRUE(WriteFileAtomic(file, std::string("new")));
    EXPECT_EQ(Contents(file), "new");
    EXPECT_EQ(TemporariesOf(file), std::vector<std::string>{});
}

// The temporary files that killed saves left go the first time this session
// a file of their folder is used, not only when each file is saved again; a
// temporary file of a process that still runs is its save in progress and
// stays. The files themselves are whole.
TEST(Saves, StaleTemporaryFilesGoWhenTheirFolderIsFirstUsed) {
    TempTree tree("first-use");
    const std::string explored = tree.file("SAVE/Explored.dat", "old explored");
    const std::string notes = tree.file("SAVE/Notes.txt", "old notes");
    ASSERT_TRUE(KillChildMidSave(explored));
    ASSERT_TRUE(KillChildMidSave(notes));
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string inProgress = "Tarvik.dat.tmp" + std::to_string(running) + "_1";
    tree.file("SAVE/" + inProgress, "a save in progress");

    StringList lines;
    LoadLines(tree.path() + "SAVE/Notes.txt", lines);
    std::vector<std::string> left = TemporariesOf(explored);
    const std::vector<std::string> notesLeft = TemporariesOf(notes);
    left.insert(left.end(), notesLeft.begin(), notesLeft.end());
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(tree.path() + "SAVE/" + inProgress));
    // Each file is its old self or a whole save of the killed child.
    const std::string whole(4 << 20, 'k');
    const std::string exploredNow = Contents(explored);
    EXPECT_TRUE(exploredNow == "old explored" || exploredNow == whole);
    EXPECT_TRUE(lines == StringList{"old notes"} || lines == StringList{whole});
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

// A temporary file of an earlier process that had this process's id, for
// every number this process might use next, never blocks a save.
TEST(Saves, StaleTemporaryFilesWithThisProcessIdNeverBlockASave) {
    TempTree tree("stale-temp");
    const std::string file = tree.file("Tarvik.dat", "old");
    for (int n = 0; n < 500; ++n)
        tree.file("Tarvik.dat.tmp" + std::to_string(::getpid()) + "_" + std::to_string(n), "x");
    // Names that only look alike are not ours to remove.
    tree.file("Tarvik.dat.tmp_notes");
    tree.file("Other.dat.tmp1_1");

    ASSERT_TRUE(WriteFileAtomic(file, std::string("new")));
    EXPECT_EQ(Contents(file), "new");
    EXPECT_EQ(TemporariesOf(file), std::vector<std::string>{"Tarvik.dat.tmp_notes"});
    EXPECT_TRUE(fs::exists(tree.path() + "Other.dat.tmp1_1"));
}

TEST(Saves, KeepTheReplacedFilesPermissions) {
    TempTree tree("modes");
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        const std::string file = tree.file("mode" + std::to_string(mode), "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileAtomic(file, std::string("new")));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(Contents(file), "new");
    }
}

// A player who keeps a file elsewhere and links it in keeps the link: the
// save writes the link's final target.
TEST(Saves, WriteThroughALinkToItsTarget) {
    TempTree tree("links");
    const std::string real = tree.file("elsewhere/real.dat", "old");
    const struct {
        const char* link;
        std::string target;
    } cases[] = {
        {"relative.dat", "elsewhere/real.dat"},
        {"absolute.dat", real},
        {"chain.dat", "relative.dat"},
    };
    for (const auto& c : cases) {
        const std::string link = tree.path() + c.link;
        fs::create_symlink(c.target, link);
        ASSERT_TRUE(WriteFileAtomic(link, std::string("through ") + c.link)) << c.link;
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
        EXPECT_EQ(fs::read_symlink(link).string(), c.target) << c.link;
        EXPECT_EQ(Contents(real), std::string("through ") + c.link);
        EXPECT_EQ(TemporariesOf(real), std::vector<std::string>{}) << c.link;
    }
    // A link whose target does not exist yet: the target is made.
    const std::string dangling = tree.path() + "dangling.dat";
    fs::create_symlink("elsewhere/new.dat", dangling);
    ASSERT_TRUE(WriteFileAtomic(dangling, std::string("made")));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(Contents(tree.path() + "elsewhere/new.dat"), "made");
}

// Under a file-size limit smaller than the data the save fails, the old file
// stays whole, no temporary file is left and the process goes on.
TEST(Saves, FileSizeLimitFailsTheSaveInsteadOfEndingTheProcess) {
    TempTree tree("fsize");
    const std::string file = tree.file("Notes.txt", "old notes");
    const int status = RunInChild([&] {
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        if (WriteFileAtomic(file, std::string(5000, 'n')))
            return 11;
        if (!WriteFileAtomic(file, std::string(500, 's')))
            return 12; // a save within the limit still works
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents(file), std::string(500, 's'));
    EXPECT_EQ(TemporariesOf(file), std::vector<std::string>{});
}

// The player's files are saved from the shared state of a new process.
class PlayersFiles : public SharedStateTest {};

// Every file of the player goes through the one save helper: a stale
// temporary file of each is gone after its save, and a failed save (the
// file-size limit) is logged.
TEST_F(PlayersFiles, EverySaveOfThePlayersFilesUsesTheSafeReplacement) {
    const struct {
        const char* file;
        std::function<void()> save;
    } saves[] = {
        {"Tarvik.dat", [] { SaveSettings(); }},
        {"Log.txt", [] { WriteLog("A line.", true); }},
        {"Explored.dat", [] { SaveExplored(); }},
        {"Notes.txt", [] { SaveNotes(); }},
    };
    // The id of a process that has ended: its temporary files are stale.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    for (const auto& s : saves) {
        ExeFolder = GameFolder = SaveFolder = tree.path();
        LogLines.clear();
        ChangeNoteLines() = {"#1,2,3", "A", "A note."};
        const std::string file = tree.file(s.file, "old");
        tree.file(std::string(s.file) + ".tmp" + std::to_string(gone) + "_1", "stale");
        s.save();
        EXPECT_EQ(TemporariesOf(file), std::vector<std::string>{}) << s.file;
        EXPECT_NE(Contents(file), "old") << s.file;

        const int status = RunInChild([&] {
            const rlimit limit{2, 2};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            LogLines.clear();
            s.save();
            const std::string failed = Format("Could not write \"%s\".", file);
            for (const std::string& line : LogLines)
                if (line.ends_with(failed))
                    return 0;
            return 1;
        });
        ASSERT_TRUE(WIFEXITED(status)) << s.file << " ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << s.file << ": the failed save is not logged";
    }
}

} // namespace
} // namespace tarvik::test
