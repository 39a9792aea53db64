// The folder helpers of the session.
#include "core/Tarvik_Global.h"
#include "platform/Files.h"
#include "session/Tarvik_Main.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::test {
namespace {

std::string Contents(const std::string& path) {
    std::string data;
    ReadFileBytes(path, data);
    return data;
}

// Sets or clears a file's immutable flag as chattr does; false when the file
// system or the user cannot.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// A construction-kit module unpacked on Linux with its folders in lower case,
// while the kit names it in upper case ("MOD.DSN" in "START.DAT").
class LowerCaseModule : public SharedStateTest {
  protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        DesignsFolder = IncludeTrailingSlash(tree.folder("DESIGNS/UA"));
        save = IncludeTrailingSlash(tree.folder("DESIGNS/UA/mod.dsn/save"));
        GameData.game_number = 10;
        GameData.frua_module = 1;
    }
    std::string save;
};

TEST_F(LowerCaseModule, ItsMapsNotesAndSavesUseItsOwnFolders) {
    EXPECT_EQ(ModuleFolder("MOD.DSN"), DesignsFolder + "mod.dsn/");
    SaveFolder = ModuleSaveFolder("MOD.DSN");
    ASSERT_EQ(SaveFolder, save);
    LogMissingSaveFolder();
    EXPECT_FALSE(Logged("does not exist."));

    ExploredMaps[1].explored[2][3] = 1;
    ExploredChanges = 1;
    SaveExplored();
    EXPECT_EQ(FileSize(save + "Explored.dat"), 131800);
    EXPECT_EQ(ExploredChanges, 0);
    Geo2 = 1;
    SetNote(2, 3, "A", "cellar");
    FinishNotesWrites(false);
    EXPECT_EQ(Contents(save + "Notes.txt"), "#1,2,3\r\nA\r\ncellar\r\n");
    tree.file("DESIGNS/UA/mod.dsn/save/savgamb.csv", "saved");
    EXPECT_TRUE(CheckNewestSave());
    EXPECT_EQ(NewestSaveSlot, 2);
}

TEST_F(LowerCaseModule, AModuleWithoutASaveFolderGetsTheGamesOneAndALogLine) {
    tree.folder("DESIGNS/UA/new.dsn");
    SaveFolder = ModuleSaveFolder("NEW.DSN");
    EXPECT_EQ(SaveFolder, DesignsFolder + "new.dsn/SAVE/");
    LogMissingSaveFolder();
    EXPECT_TRUE(Logged("Save folder \"" + SaveFolder + "\" does not exist."));
    // A module that is not there at all keeps its name as written.
    EXPECT_EQ(ModuleSaveFolder("GONE.DSN"), DesignsFolder + "GONE.DSN/SAVE/");
}

TEST(ParentFolder, TakesTheFolderAbove) {
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/a/b/", "/a/"}, {"/a/b", "/a/"}, {"/a", "/"}, {"/", "/"}, {"name", "/"}, {"", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
}

TEST(IsPlainPathComponent, AcceptsOneFolderNameOnly) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"HEIRS.DSN", true}, {"My Module", true}, {"..x", true},   {"", false},     {".", false},
        {"..", false},       {"a/b", false},      {"/abs", false}, {"a\\b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainPathComponent(c.name), c.plain) << c.name;
    EXPECT_FALSE(IsPlainPathComponent(std::string("a\0b", 3)));
}

TEST(ListFolderSorted, SortsNamesIgnoringCase) {
    TempTree tree("list");
    tree.file("b.bmp");
    tree.file("A.bmp");
    tree.file("c.txt");
    tree.folder("D.bmp");
    EXPECT_EQ(ListFolderSorted(tree.path() + "*.bmp"), "A.bmp\r\nb.bmp\r\nD.bmp\r\n");
    EXPECT_EQ(ListFolderSorted(tree.path() + "missing/*"), "");
}

TEST(DeleteFolderContents, DeletesMatchingFilesAndWithRecursionSubfolders) {
    TempTree tree("delete");
    tree.file("keep.txt");
    tree.file("a.bat");
    tree.file("sub/deep/b.bat");
    tree.file("sub/c.txt");
    const std::string readOnly = tree.file("locked.bat");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);

    DeleteFolderContents(tree.path(), "*.bat", false);
    EXPECT_FALSE(std::filesystem::exists(tree.path() + "a.bat"));
    EXPECT_FALSE(std::filesystem::exists(readOnly));
    EXPECT_TRUE(std::filesystem::exists(tree.path() + "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(tree.path() + "sub/deep/b.bat"));

    DeleteFolderContents(tree.path(), "*", true);
    EXPECT_TRUE(std::filesystem::is_empty(tree.path()));
}

// Links are never entered: neither the folder being cleared nor a link
// inside it leads the clearing into another tree. A link inside is removed as
// a link when its name matches; the link's target keeps everything.
TEST(DeleteFolderContents, NeverFollowsALink) {
    namespace fs = std::filesystem;
    TempTree tree("links");
    const std::string outside = tree.folder("outside");
    tree.file("outside/precious.txt", "keep");
    tree.file("outside/sub/deep.txt", "keep");
    const std::string target = outside + "precious.txt";
    const struct {
        const char* what;
        std::string folder;     // the folder given to DeleteFolderContents
        const char* linkInside; // a link made inside it ("" = none)
        std::string linkTarget;
    } cases[] = {
        {"folder is a link", tree.path() + "kit/MM_TEMPORARY", "", ""},
        {"folder is a link, with slash", tree.path() + "kit/MM_TEMPORARY/", "", ""},
        {"link to a folder inside", tree.folder("work1"), "linked", outside},
        {"link to a file inside", tree.folder("work2"), "file.txt", target},
    };
    fs::create_directories(tree.path() + "kit");
    fs::create_directory_symlink(outside, tree.path() + "kit/MM_TEMPORARY");
    for (const auto& c : cases) {
        const std::string link = IncludeTrailingSlash(c.folder) + c.linkInside;
        if (*c.linkInside != 0)
            fs::create_symlink(c.linkTarget, link);
        DeleteFolderContents(c.folder, "*", true);
        EXPECT_EQ(Contents(target), "keep") << c.what;
        EXPECT_TRUE(fs::exists(outside + "sub/deep.txt")) << c.what;
        if (*c.linkInside != 0) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << c.what << ": link not removed";
        }
    }
    EXPECT_TRUE(fs::is_symlink(tree.path() + "kit/MM_TEMPORARY")) << "the top link is left alone";
}

// The session's end clears the kit's "MM_TEMPORARY" folder: a link there is
// left alone and its target keeps its files.
TEST(ClearTemporaryFolder, LeavesALinkedWorkFolderAlone) {
    namespace fs = std::filesystem;
    TempTree tree("kit");
    const std::string outside = tree.folder("home");
    tree.file("home/letter.txt", "keep");
    tree.folder("UA");
    fs::create_directory_symlink(outside, tree.path() + "UA/MM_TEMPORARY");
    const std::string kept = Settings.game_folders[GameUnlimitedAdventures];
    Settings.game_folders[GameUnlimitedAdventures] = tree.path() + "UA/";
    ClearTemporaryFolder();
    Settings.game_folders[GameUnlimitedAdventures] = kept;
    EXPECT_EQ(Contents(outside + "letter.txt"), "keep");
}

// A file that refuses to be deleted (immutable: not even root may delete it)
// is deleted on the second try, after its protection is cleared; the same
// for an immutable subfolder's contents and the folder itself.
TEST(DeleteFolderContents, RetriesAFileThatRefusesToGo) {
    namespace fs = std::filesystem;
    TempTree tree("retry");
    const std::string file = tree.file("stuck.bat", "x");
    const std::string inner = tree.file("sub/inner.txt", "x");
    const std::string sub = tree.path() + "sub";
    // Whatever happens, the tree can be removed at the end.
    const struct Unlock {
        std::vector<std::string> paths;
        ~Unlock() {
            for (const std::string& path : paths)
                SetImmutable(path, false);
        }
    } unlock{{sub, inner, file}};
    if (!SetImmutable(file, true))
        GTEST_SKIP() << "this file system or user cannot mark files immutable";
    ASSERT_TRUE(SetImmutable(inner, true));
    ASSERT_TRUE(SetImmutable(sub, true));
    ASSERT_NE(::unlink(file.c_str()), 0) << "the file must refuse a plain delete";

    DeleteFolderContents(tree.path(), "*.bat", false);
    EXPECT_FALSE(fs::exists(file));
    DeleteFolderContents(tree.path(), "*", true);
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_TRUE(fs::is_empty(tree.path()));
}

// The kit's "START.DAT" rewritten twice within one second (a module picked
// right after the session read the file) is still a newer file, and so is a
// "START.DAT" that appears where there was none.
// The one walk over a folder tree: every entry once with its own folder and
// kind, links and FIFOs seen but never entered, a folder passed over on
// request, the walk ended on request.
TEST(WalkFolder, VisitsEveryEntryOnceAndEntersNoLink) {
    TempTree tree("walk");
    tree.file("top.txt", "t");
    tree.file("a/b/deep.txt", "d");
    TempTree outside("walk-outside");
    outside.file("elsewhere.txt", "e");
    std::filesystem::create_directory_symlink(outside.path(), tree.path() + "link");
    ASSERT_EQ(::mkfifo((tree.path() + "pipe").c_str(), 0600), 0);
    const auto walk = [&](const std::string& passOver, bool stopAtFirstFile) {
        std::set<std::string> seen;
        platform::WalkFolder(tree.path(), [&](const std::string& folder, const std::string& name,
                                              platform::EntryKind kind) {
            const char* kinds[] = {"folder", "file", "other"};
            seen.insert(folder.substr(tree.path().size()) + name + " " +
                        kinds[static_cast<int>(kind)]);
            if (kind == platform::EntryKind::File && stopAtFirstFile)
                return platform::WalkNext::Stop;
            return name == passOver ? platform::WalkNext::PassOver : platform::WalkNext::Go;
        });
        return seen;
    };
    EXPECT_EQ(walk("", false),
              (std::set<std::string>{"top.txt file", "a folder", "a/b folder", "a/b/deep.txt file",
                                     "link other", "pipe other"}));
    EXPECT_EQ(walk("a", false),
              (std::set<std::string>{"top.txt file", "a folder", "link other", "pipe other"}));
    std::set<std::string> files;
    for (const std::string& entry : walk("", true))
        if (entry.ends_with(" file"))
            files.insert(entry);
    EXPECT_EQ(files.size(), 1u);
}

TEST(StartDatFileAge, GrowsWithEveryRewriteEvenWithinOneSecond) {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    TempTree tree("startdat");
    const std::string kept = DesignsFolder;
    DesignsFolder = tree.path();
    EXPECT_EQ(StartDatFileAge(), -1);

    const fs::path file = tree.file("start.dat"); // DOS names stand in any case
    EXPECT_GT(StartDatFileAge(), -1) << "a file that appears is newer than none";
    const auto second = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(file));
    const struct {
        std::chrono::milliseconds earlier, later;
    } rewrites[] = {{100ms, 600ms}, {0ms, 1ms}, {999ms, 1000ms}};
    for (const auto& r : rewrites) {
        fs::last_write_time(file, second + r.earlier);
        const std::int64_t before = StartDatFileAge();
        fs::last_write_time(file, second + r.later);
        EXPECT_GT(StartDatFileAge(), before) << r.earlier.count() << " -> " << r.later.count();
    }
    DesignsFolder = kept;
}

} // namespace
} // namespace tarvik::test
