// The catalogue's text rules: cutting fields, which addresses and archive
// names are taken, and the module folder an archive gets.
#include "modules/Tarvik_ModuleManager.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(CatalogueText, CutFieldTakesTheTextBeforeTheSeparator) {
    std::string s = "a|b||c";
    EXPECT_EQ(CutField(s, "|", "none"), "a");
    EXPECT_EQ(s, "b||c");
    EXPECT_EQ(CutField(s, "|", "none"), "b");
    EXPECT_EQ(CutField(s, "|", "none"), "");
    EXPECT_EQ(s, "c");
    EXPECT_EQ(CutField(s, "|", "none"), "none");
    EXPECT_EQ(s, "c");
    EXPECT_EQ(CountChar("a|b||c", '|'), 3);
    EXPECT_EQ(CountChar("", '|'), 0);
}

TEST(CatalogueText, OnlyPathsOfTheCataloguePatternAreTaken) {
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"pc/modules/mod.zip", true},
        {"pc/modules/sub/mod.7z", true},
        {"pc/modules/a;b&c$(id)'q'.zip", true},
        {"pc/modules/", false},
        {"pc/modules/sub/", false},
        {"pc/module/mod.zip", false},
        {"/pc/modules/mod.zip", false},
        {"http://elsewhere/pc/modules/mod.zip", false},
        {"pc/modules/../mod.zip", false},
        {"pc/modules/./mod.zip", false},
        {"pc/modules//mod.zip", false},
        {"pc/modules/%2e%2e/mod.zip", false},
        {"pc/modules/a%2Fb.zip", false},
        {"pc/modules/a b.zip", false},
        {"pc/modules/a\tb.zip", false},
        {"pc/modules/a.zip?x=1", false},
        {"pc/modules/a.zip#x", false},
        {"pc/modules/a\\b.zip", false},
        {"pc/modules/{a,b}.zip", false},
        {"pc/modules/[1-9].zip", false},
        {"pc/modules/\xe9.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCataloguePath(c.path), c.taken) << c.path;
}

TEST(CatalogueText, ArchiveNamesAndTheirModuleFolders) {
    const struct {
        const char* archive;
        const char* folder; // "" = not supported
    } cases[] = {
        {"mymodule.zip", "MYMODULE.DSN"},
        {"ab.zip", "AB.DSN"},
        {"longername.zip", "LONGERNA.DSN"},
        {"Mod.7z", "MOD.DSN"},
        {"MOD.ZIP", "MOD.DSN"},
        {"my mod.zip", "MY_MOD.DSN"},
        {"a.b.zip", "A_B.DSN"},
        {"`touch${IFS}x`;y.zip", "_TOUCH__.DSN"},
        {"x.rar", ""},
        {"x.tar.gz", ""},
        {"x.zip.exe", ""},
        {".zip", ""},
        {".hidden.zip", ""},
        {"-rf.zip", ""},
        {"../x.zip", ""},
        {"a/b.zip", ""},
        {"a\\b.zip", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstallFolderFor(c.archive), c.folder) << c.archive;
        EXPECT_EQ(IsSupportedArchiveName(c.archive), *c.folder != '\0') << c.archive;
    }
}

TEST(CatalogueText, ModuleFolderNamesAreEightThreeNamesEndingInDsn) {
    for (const char* name : {"ABC.DSN", "abc.dsn", "A.DSN", "ABCDEFGH.DSN", "A_B-C.DSN"})
        EXPECT_TRUE(IsModuleFolderName(name)) << name;
    for (const char* name :
         {".DSN", "ABCDEFGHI.DSN", "A.DSNX", "A B.DSN", "..DSN", "A.DSN.BAK", "A/B.DSN", "DSN"})
        EXPECT_FALSE(IsModuleFolderName(name)) << name;
}

} // namespace
} // namespace tarvik
