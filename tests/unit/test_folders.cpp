// The folder helpers of the session.
#include "session/Tarvik_Main.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tarvik::test {
namespace {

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

// The kit's "START.DAT" rewritten twice within one second (a module picked
// right after the session read the file) is still a newer file, and so is a
// "START.DAT" that appears where there was none.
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
