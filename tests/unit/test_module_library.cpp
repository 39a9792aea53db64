// The module library: module folders of the designs folder, their info files
// and titles, the rows of the main window's list, file listings and folders.
#include "core/Tarvik_Global.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;

// The fixture sets DesignsFolder to DESIGNS/UA inside the temporary tree. Later paths are appended
// to it directly, so the folder it returns ends in a separator.
class ModuleLibrary : public SharedStateTest {
  protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        DesignsFolder = tree.folder("DESIGNS/UA");
    }
    // A module folder with the given files (relative path -> contents).
    std::string Module(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& files = {}) {
        // The folder is made even when no files are given, so the tests can create empty module
        // folders; the function returns the folder's path.
        const std::string folder = tree.folder("DESIGNS/UA/" + name);
        for (const auto& [file, contents] : files)
            tree.file("DESIGNS/UA/" + name + "/" + file, contents);
        return folder;
    }
    static StringList Sorted(const std::string& listText) {
        // Listings come back as newline-separated text in directory order, so they are split and
        // sorted before comparing.
        StringList lines = SplitLines(listText);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// A GAME001.DAT whose first 32 bytes hold Title and zeros.
std::string Game001(const std::string& title, std::size_t size = 600) {
    // Game001 returns a zero-filled buffer of size bytes with the title copied to its start. A
    // title longer than size is cut to size, so the buffer's length never changes.
    std::string bytes(size, '\0');
    bytes.replace(0, std::min(title.size(), size), title.substr(0, size));
    return bytes;
}

// ---- One module folder ------------------------------------------------------

struct InfoCase {
    const char* what;
    const char* folder;
    std::vector<std::pair<std::string, std::string>> files;
    // expected.folder is set per case from folder, so the table does not repeat the folder name.
    tmodule expected; // folder is filled in by the test
};

// The values follow the line order of an info file. resize pads the missing values with empty
// strings and drops any beyond twelve. title_key and search_text keep tmodule's defaults, so every
// case also checks that reading leaves those two fields as they are by default.
tmodule Fields(std::vector<std::string> values) {
    values.resize(12);
    tmodule m;
    m.url = values[0];
    m.file = values[1];
    m.title = values[2];
    m.column_4 = values[3];
    m.author = values[4];
    m.level = values[5];
    m.equipment = values[6];
    m.hacked = values[7];
    m.dungeons = values[8];
    m.date = values[9];
    m.year = values[10];
    m.description = values[11];
    return m;
}

// Every other field keeps its default, so a case built this way requires all fields but the title
// (and the folder) to stay empty.
tmodule TitleOnly(const char* title) {
    tmodule m;
    m.title = title;
    return m;
}

// The texts the kit's own two designs show without an info file.
tmodule KitDesign(const char* title, const char* level, const char* equipment) {
    tmodule m;
    m.title = title;
    m.author = "MicroMagic, Inc.";
    m.level = level;
    m.equipment = equipment;
    m.hacked = "Not Hacked";
    m.dungeons = "?";
    m.year = "1993";
    return m;
}

// gtest prints a failing parameter through this overload, so the case's description shows instead
// of raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.what;
}

// The lines end in CRLF, and the twelfth has no line end, so a missing final line end must still
// yield the last field.
const char* const TwelveLines = "http://x/pc/modules/a.zip\r\na.zip\r\nA Title\r\nc4\r\nAnn\r\n"
                                "3-5\r\nlow\r\nHacked\r\n12\r\n2001-05-06\r\n2001\r\nLong story";

// The cases show the order of sources. A non-empty info file fills the fields line by line, and a
// single empty line still counts. Without one, the exact upper-case names HEIRS.DSN and
// TUTORIAL.DSN take the built-in texts. Otherwise the title comes from GAME001.DAT, cut at 32
// bytes or at the first zero and put in title case ("THE LOST MINE" gives "The Lost Mine", forty
// A's give "A" and 31 "a"). Otherwise it stays empty.
const InfoCase InfoCases[] = {
    {"twelve lines fill every field",
     "ABC.DSN",
     {{"MM_INFO.TXT", TwelveLines}},
     Fields({"http://x/pc/modules/a.zip", "a.zip", "A Title", "c4", "Ann", "3-5", "low", "Hacked",
             "12", "2001-05-06", "2001", "Long story"})},
    {"five lines leave the rest empty",
     "ABC.DSN",
     {{"MM_INFO.TXT", "u\r\nf\r\nt\r\nc\r\nauthor\r\n"}},
     Fields({"u", "f", "t", "c", "author"})},
    {"lines after the twelfth are ignored",
     "ABC.DSN",
     {{"MM_INFO.TXT", std::string(TwelveLines) + "\r\nthirteen\r\nfourteen"}},
     Fields({"http://x/pc/modules/a.zip", "a.zip", "A Title", "c4", "Ann", "3-5", "low", "Hacked",
             "12", "2001-05-06", "2001", "Long story"})},
    {"LF line ends", "ABC.DSN", {{"MM_INFO.TXT", "u\nf\nt\n"}}, Fields({"u", "f", "t"})},
    {"info lines win over the built-in texts",
     "HEIRS.DSN",
     {{"MM_INFO.TXT", "u\r\nf\r\nMy Heirs\r\n"}},
     Fields({"u", "f", "My Heirs"})},
    {"one empty line is a line: the title stays empty",
     "HEIRS.DSN",
     {{"MM_INFO.TXT", "\r\n"}},
     Fields({})},
    {"empty info file of HEIRS.DSN: built-in texts",
     "HEIRS.DSN",
     {{"MM_INFO.TXT", ""}},
     KitDesign("Heirs to Skull Crag", "6-7", "+1")},
    {"no info file in TUTORIAL.DSN: built-in texts",
     "TUTORIAL.DSN",
     {},
     KitDesign("Tutorial Design", "?", "?")},
    {"built-in name in lower case takes the title of its GAME001.DAT",
     "heirs.dsn",
     {{"GAME001.DAT", Game001("MY OWN HEIRS")}},
     TitleOnly("My Own Heirs")},
    {"empty info file: the title of GAME001.DAT",
     "ABC.DSN",
     {{"MM_INFO.TXT", ""}, {"GAME001.DAT", Game001("THE LOST MINE")}},
     TitleOnly("The Lost Mine")},
    {"no info file and no GAME001.DAT: only the folder", "ABC.DSN", {}, TitleOnly("")},
    {"GAME001.DAT shorter than a title: what is there",
     "ABC.DSN",
     {{"GAME001.DAT", "SHORT TALE"}},
     TitleOnly("Short Tale")},
    {"GAME001.DAT of no bytes", "ABC.DSN", {{"GAME001.DAT", ""}}, TitleOnly("")},
    {"title cut at 32 bytes without a zero",
     "ABC.DSN",
     {{"GAME001.DAT", std::string(40, 'A')}},
     TitleOnly("Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")},
};

class ModuleInfo : public ModuleLibrary, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(ModuleInfo, FillsTheEntryOfTheFolder) {
    const InfoCase& c = GetParam();
    Module(c.folder, c.files);
    tmodule expected = c.expected;
    expected.folder = c.folder;
    const tmodule m = ReadInstalledModule(c.folder);
    // All fields are compared as one vector, so a mismatch shows every field of the entry at once.
    const std::vector<std::string> got{m.url,      m.folder, m.file,  m.title,       m.title_key,
                                       m.column_4, m.author, m.level, m.equipment,   m.hacked,
                                       m.dungeons, m.date,   m.year,  m.description, m.search_text};
    const std::vector<std::string> want{
        expected.url,       expected.folder,      expected.file,       expected.title,
        expected.title_key, expected.column_4,    expected.author,     expected.level,
        expected.equipment, expected.hacked,      expected.dungeons,   expected.date,
        expected.year,      expected.description, expected.search_text};
    EXPECT_EQ(got, want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleInfo, ::testing::ValuesIn(InfoCases));

// MM_INFO.TXT is a symbolic link to a file outside the module, so it is ignored and the title
// falls back to GAME001.DAT.
TEST_F(ModuleLibrary, InfoFileThatIsALinkIsNotRead) {
    const std::string outside = tree.file("outside.txt", "u\r\nf\r\nSecret\r\n");
    Module("ABC.DSN", {{"GAME001.DAT", Game001("REAL TITLE")}});
    fs::create_symlink(outside, DesignsFolder + "ABC.DSN/MM_INFO.TXT");
    EXPECT_EQ(ReadInstalledModule("ABC.DSN").title, "Real Title");
}

// ---- The designs folder -----------------------------------------------------

TEST_F(ModuleLibrary, ModuleFoldersAreFoldersWhoseNamesHoldDsn) {
    // Only real folders whose names contain "dsn" in any case are listed, so "OLD.DSN.BAK" is
    // included. A plain file named FILE.DSN and a link to a folder elsewhere are left out.
    Module("HEIRS.DSN");
    Module("mine.dsn");
    Module("OLD.DSN.BAK");
    Module("NOTES");
    tree.file("DESIGNS/UA/FILE.DSN", "a file");
    tree.file("DESIGNS/UA/START.DAT", std::string(35, '\0'));
    const std::string outside = tree.folder("ELSEWHERE.DSN");
    fs::create_symlink(outside, DesignsFolder + "LINK.DSN");
    EXPECT_EQ(Sorted(ListModuleFolders(DesignsFolder)),
              (StringList{"HEIRS.DSN", "OLD.DSN.BAK", "mine.dsn"}));
    // The folder may be given without its trailing "/".
    EXPECT_EQ(Sorted(ListModuleFolders(tree.path() + "DESIGNS/UA")),
              (StringList{"HEIRS.DSN", "OLD.DSN.BAK", "mine.dsn"}));
    // A designs folder that does not exist gives an empty text rather than a failure.
    EXPECT_EQ(ListModuleFolders(tree.path() + "MISSING"), "");
}

// Three folders give four entries because index 0 is kept apart. The modules from index 1 on are
// sorted by folder name ignoring case: ALPHA, beta, Gamma.
TEST_F(ModuleLibrary, InstalledModulesAreSortedIgnoringCaseFromIndexOne) {
    Module("beta.dsn");
    Module("ALPHA.DSN");
    Module("Gamma.DSN");
    BuildInstalledModules();
    ASSERT_EQ(InstalledModules.size(), 4u);
    EXPECT_EQ(InstalledModules[1].folder, "ALPHA.DSN");
    EXPECT_EQ(InstalledModules[2].folder, "beta.dsn");
    EXPECT_EQ(InstalledModules[3].folder, "Gamma.DSN");
}

// Without any module folder even index 0 is absent. InstalledModuleRows then overwrites whatever
// selection it was given (here 7) with -1.
TEST_F(ModuleLibrary, NoModuleFolderGivesAnEmptyListWithoutSelection) {
    Module("NOTES");
    BuildInstalledModules();
    EXPECT_TRUE(InstalledModules.empty());
    int selected = 7;
    EXPECT_TRUE(InstalledModuleRows(selected).empty());
    EXPECT_EQ(selected, -1);
}

// ---- The list's rows ----------------------------------------------------------

struct RowCase {
    const char* folder;
    const char* title;
    const char* line;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.folder << " / " << c.title;
}

// Each row is the folder cut or padded to twelve characters, three blanks, then the title cut or
// padded to 32, 47 characters in all. "LONGFOLDERNAME.DSN" shows as "LONGFOLDERNA". Percent signs
// are copied as text.
const RowCase RowCases[] = {
    {"HEIRS.DSN", "Heirs to Skull Crag", "HEIRS.DSN      Heirs to Skull Crag             "},
    {"A.DSN", "", "A.DSN                                          "},
    {"LONGFOLDERNAME.DSN", "T", "LONGFOLDERNA   T                               "},
    {"X.DSN", "A title that is longer than thirty-two characters",
     "X.DSN          A title that is longer than thir"},
    {"B.DSN", "%s %d 100%", "B.DSN          %s %d 100%                      "},
};

class ModuleRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ModuleRow, FolderPaddedToTwelveThreeBlanksTitleToThirtyTwo) {
    tmodule m;
    m.folder = GetParam().folder;
    m.title = GetParam().title;
    EXPECT_EQ(ModuleListLine(m), GetParam().line);
    EXPECT_EQ(ModuleListLine(m).size(), 47u);
}

INSTANTIATE_TEST_SUITE_P(Lines, ModuleRow, ::testing::ValuesIn(RowCases));

TEST_F(ModuleLibrary, RowsAreSortedByTheirTextAndKeepTheirFolders) {
    Module("zeta.dsn", {{"MM_INFO.TXT", "u\r\nf\r\nLast\r\n"}});
    Module("ALPHA.DSN", {{"MM_INFO.TXT", "u\r\nf\r\nFirst\r\n"}});
    Module("TWELVECHARS.DSN1", {{"MM_INFO.TXT", "u\r\nf\r\nLong One\r\n"}});
    Module("TWELVECHARS.DSN2", {{"MM_INFO.TXT", "u\r\nf\r\nLong Two\r\n"}});
    Module("Mid.dsn");
    // Settings.names[0] names the active module, whose row becomes the selection.
    Settings.names[0] = "TWELVECHARS.DSN2";
    BuildInstalledModules();
    int selected = -1;
    const std::vector<ModuleListRow> rows = InstalledModuleRows(selected);
    std::vector<std::pair<std::string, std::string>> got;
    for (const ModuleListRow& row : rows)
        got.emplace_back(row.line, row.folder);
    // Rows are sorted by their shown text, so the padded rows sort as shown. Both TWELVECHARS
    // folders show as "TWELVECHARS.", and their titles decide their order.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"ALPHA.DSN      First                           ", "ALPHA.DSN"},
        {"Mid.dsn                                        ", "Mid.dsn"},
        {"TWELVECHARS.   Long One                        ", "TWELVECHARS.DSN1"},
        {"TWELVECHARS.   Long Two                        ", "TWELVECHARS.DSN2"},
        {"zeta.dsn       Last                            ", "zeta.dsn"},
    };
    EXPECT_EQ(got, expected);
    // Two rows whose text shows the same folder still name their own.
    EXPECT_EQ(selected, 3);
}

TEST_F(ModuleLibrary, ActiveModuleIsSelectedByItsExactName) {
    Module("HEIRS.DSN");
    Module("MINE.DSN");
    Settings.names[0] = "MINE.DSN";
    BuildInstalledModules();
    int selected = -1;
    InstalledModuleRows(selected);
    // MINE.DSN is the second row after sorting, so selected is 1.
    EXPECT_EQ(selected, 1);
    Settings.names[0] = "mine.dsn";
    InstalledModuleRows(selected);
    // The match is case-sensitive. Each call also resets selected, so the earlier 1 does not carry
    // over.
    EXPECT_EQ(selected, -1);
    Settings.names[0] = "GONE.DSN";
    InstalledModuleRows(selected);
    EXPECT_EQ(selected, -1);
}

// ---- Files and folders --------------------------------------------------------

TEST_F(ModuleLibrary, FilesRecursiveListsEveryRegularFileAndNoLink) {
    // The argument is a folder followed by the pattern "*.*". Full paths of regular files are
    // returned from every depth. Empty folders add nothing, and neither a link to a folder nor a
    // link to a file is followed or listed.
    const std::string work = tree.folder("WORK");
    tree.file("WORK/top.txt", "1");
    tree.file("WORK/mod.dsn/GAME001.DAT", "2");
    tree.file("WORK/mod.dsn/save/SAVGAMA.CSV", "3");
    tree.folder("WORK/empty");
    const std::string outside = tree.folder("OUTSIDE");
    tree.file("OUTSIDE/secret.txt", "4");
    fs::create_symlink(outside, work + "linked");
    fs::create_symlink(tree.path() + "OUTSIDE/secret.txt", work + "mod.dsn/link.txt");
    EXPECT_EQ(Sorted(ListFilesRecursive(work + "*.*")),
              (StringList{work + "mod.dsn/GAME001.DAT", work + "mod.dsn/save/SAVGAMA.CSV",
                          work + "top.txt"}));
    // A missing folder gives an empty text.
    EXPECT_EQ(ListFilesRecursive(tree.path() + "MISSING/*.*"), "");
}

TEST_F(ModuleLibrary, EnsureFoldersMakesMissingFoldersWithTheirParents) {
    const std::string a = tree.path() + "KIT/MM_BACKUP/";
    const std::string b = tree.path() + "KIT/DEEP/ER/MM_TEMPORARY";
    // The paths are accepted with or without a trailing "/", and missing parents such as DEEP/ER
    // are made too.
    EXPECT_TRUE(EnsureFolders({a, b}));
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_TRUE(fs::is_directory(b));
    // Folders that already exist, and an empty list, both count as success.
    EXPECT_TRUE(EnsureFolders({a}));
    EXPECT_TRUE(EnsureFolders({}));
    // Success must not log the closing message, whether or not anything was logged.
    EXPECT_TRUE(LogLines.empty() || !Logged("Closing Tarvik!"));
}

TEST_F(ModuleLibrary, EnsureFoldersStopsAtAFileOrLinkInAFoldersPlace) {
    const std::string file = tree.file("KIT/BLOCKED", "x");
    const std::string later = tree.path() + "KIT/LATER/";
    // A file where a folder should be makes the call fail at once. The message quotes the path as
    // given, and the entries after it are never made.
    EXPECT_FALSE(EnsureFolders({file + "/", later}));
    EXPECT_TRUE(Logged("Can not create folder \"" + file + "/\"! Closing Tarvik!"));
    EXPECT_FALSE(fs::exists(later)) << "the folders after the failing one are left";

    const std::string outside = tree.folder("OUTSIDE");
    fs::create_symlink(outside, tree.path() + "KIT/LINKED");
    // A symbolic link where a folder should be is refused as well, even though it points to a real
    // folder.
    EXPECT_FALSE(EnsureFolders({tree.path() + "KIT/LINKED/"}));
}

} // namespace
} // namespace tarvik::test
