// The folder helpers of the session.
#include "session/Tarvik_Main.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tarvik::test
