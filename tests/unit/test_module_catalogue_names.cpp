// The catalogue's text rules: cutting fields, which addresses and archive
// names are taken, and the module folder an archive gets.
#include "modules/Tarvik_ModuleManager_Archive.h"
#include "modules/Tarvik_ModuleManager_Catalogue.h"
#include "modules/Tarvik_ModuleManager_Install.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

// CutField returns the text before the first separator and removes it and that separator from s.
// Traced: "a|b||c" gives "a" and leaves "b||c", then "b" and leaves "|c", then the empty field and
// leaves "c". With no separator left it returns the fallback and leaves s untouched.
TEST(CatalogueText, CutFieldTakesTheTextBeforeTheSeparator) {
    std::string s = "a|b||c";
    EXPECT_EQ(CutField(s, "|", "none"), "a");
    EXPECT_EQ(s, "b||c");
    EXPECT_EQ(CutField(s, "|", "none"), "b");
    EXPECT_EQ(CutField(s, "|", "none"), "");
    EXPECT_EQ(s, "c");
    EXPECT_EQ(CutField(s, "|", "none"), "none");
    EXPECT_EQ(s, "c");
    // CountChar counts every occurrence, so the doubled separator counts twice: three in "a|b||c",
    // none in the empty string.
    EXPECT_EQ(CountChar("a|b||c", '|'), 3);
    EXPECT_EQ(CountChar("", '|'), 0);
}

// A taken path is relative and starts with exactly "pc/modules/". It names a file below that
// folder, not a folder ending in "/". Shell punctuation such as ; & $ ( ) ' passes. The path is
// refused if it has "..", ".", an empty segment, a percent escape, a blank or tab, "?" or "#", a
// backslash, braces, brackets or a byte above ASCII.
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
    // Streaming the path names the failing row, because the loop keeps going after a failure.
    for (const auto& c : cases)
        EXPECT_EQ(IsCataloguePath(c.path), c.taken) << c.path;
}

// The folder is the archive's stem, cut to eight characters and upper-cased, with each character
// outside the accepted set turned into "_". "`touch${IFS}x`;y" is cut to "`touch${" and becomes
// "_TOUCH__". Only ".zip" and ".7z" are accepted, in any case. An empty stem, a leading dot or
// dash, or any folder part gives no folder.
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
        // IsSupportedArchiveName must agree with InstallFolderFor: true exactly when a folder name
        // comes back.
        EXPECT_EQ(IsSupportedArchiveName(c.archive), *c.folder != '\0') << c.archive;
    }
}

// The stem is one to eight letters, digits, "_" or "-", in any case, followed by exactly ".DSN" in
// any case. A blank, a second dot, a slash or a missing stem is refused, and so is a stem of nine
// characters.
TEST(CatalogueText, ModuleFolderNamesAreEightThreeNamesEndingInDsn) {
    for (const char* name : {"ABC.DSN", "abc.dsn", "A.DSN", "ABCDEFGH.DSN", "A_B-C.DSN"})
        EXPECT_TRUE(IsModuleFolderName(name)) << name;
    for (const char* name :
         {".DSN", "ABCDEFGHI.DSN", "A.DSNX", "A B.DSN", "..DSN", "A.DSN.BAK", "A/B.DSN", "DSN"})
        EXPECT_FALSE(IsModuleFolderName(name)) << name;
}

// The accepted set follows 8.3 names: one to eight characters, then optionally one dot and one to
// three more. Lower case and the punctuation $#&'()-@^_`{}~! are allowed. An empty name, a lone
// dot, a trailing dot, two dots, blanks, control bytes, path separators, wildcards, + , ; = [ ]
// and bytes above ASCII are refused.
TEST(CatalogueText, DosNames) {
    for (const char* name : {"GAME001.DAT", "A", "A.B", "ABCDEFGH.XYZ", "$#&'()-@.^_`", "{}~!.X",
                             "game001.dat", "NOEXT"})
        EXPECT_TRUE(IsDosName(name)) << name;
    for (const char* name : {"",     ".",      ".DAT",    "ABCDEFGHI.DAT", "A.ABCD",
                             "A.",   "A.B.C",  "A B.DAT", "BAD\nNAME.DAT", "A/B",
                             "A\\B", "A*.DAT", "A?.DAT",  "A+B.DAT",       "A,B",
                             "A;B",  "A=B",    "A[1]",    "\xe9.DAT",      "Long File Name.txt"})
        EXPECT_FALSE(IsDosName(name)) << name;
    // ShownName replaces each control byte with one "?": the newline, the tab and DEL (0x7f) each
    // become "?", and the other characters are kept.
    EXPECT_EQ(ShownName("BAD\nNAME\t.DAT\x7f"), "BAD?NAME?.DAT?");
}

// "/" and "\" separate folders inside an archive; the first folder whose
// name holds ".dsn" is the module folder; "save" below it marks a save.
TEST(CatalogueText, PathsInsideArchives) {
    // The module folder is upper-cased when its name is a valid folder name ("abc.dsn" gives
    // "ABC.DSN"). Otherwise it is kept as written ("MY MOD.DSN", "OLD.DSN.BAK"). Only the first
    // ".dsn" folder counts, and "save" counts in any case but only below that folder. The name is
    // the last component, so ".." parts vanish, and a trailing separator leaves the name empty.
    const struct {
        const char* path;
        const char* module;
        bool save;
        const char* name;
    } cases[] = {
        {"GAME001.DAT", "", false, "GAME001.DAT"},
        {"art/deep/PIC.BMP", "", false, "PIC.BMP"},
        {"save/SAVGAMA.DAT", "", true, "SAVGAMA.DAT"},
        {"x/abc.dsn/GAME001.DAT", "ABC.DSN", false, "GAME001.DAT"},
        {"x\\ABC.DSN\\Save\\SAVGAMA.DAT", "ABC.DSN", true, "SAVGAMA.DAT"},
        {"save/ABC.DSN/F.DAT", "ABC.DSN", false, "F.DAT"},
        {"ABC.DSN/inner/XYZ.DSN/F.DAT", "ABC.DSN", false, "F.DAT"},
        {"MY MOD.DSN/B.DAT", "MY MOD.DSN", false, "B.DAT"},
        {"OLD.DSN.BAK/B.DAT", "OLD.DSN.BAK", false, "B.DAT"},
        {"..\\..\\UP.DAT", "", false, "UP.DAT"},
        {"ABC.DSN/", "ABC.DSN", false, ""},
    };
    for (const auto& c : cases) {
        const TUnpackedFile f = SplitArchivePath(c.path);
        EXPECT_EQ(f.module, c.module) << c.path;
        EXPECT_EQ(f.save, c.save) << c.path;
        EXPECT_EQ(f.name, c.name) << c.path;
    }
}

} // namespace
} // namespace tarvik
