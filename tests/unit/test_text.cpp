// Format, number conversion, case and trimming, text files, file helpers,
// the shared text utilities and the way from 8-bit text to a widget's text.
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Global_Widgets.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace tarvik {
namespace {

// A fresh folder of its own, removed at the end.
using TempFolder = test::TempTree;

// A failed write records a fatal failure but returns only from this helper, so the calling test
// goes on and its later checks also report the missing file.
void WriteRaw(const std::string& path, const std::string& data) {
    ASSERT_TRUE(WriteFileAtomic(path, data)) << path;
}

// A failed read is a non-fatal failure, and the string is returned as ReadFileBytes left it.
// Callers then compare contents and report the mismatch as well.
std::string ReadRaw(const std::string& path) {
    std::string data;
    EXPECT_TRUE(ReadFileBytes(path, data)) << path;
    return data;
}

// A set makes the listing comparisons ignore the order the names come in. It also merges
// duplicates, so counting lines needs SplitLines directly, as the wildcard test does.
std::set<std::string> NamesOf(const std::string& listing) {
    std::set<std::string> names;
    for (const std::string& line : SplitLines(listing)) {
        names.insert(line);
    }
    return names;
}

// ---- Format -------------------------------------------------------------

struct FormatCase {
    // Format is already called when the parameter list is built, before the test body runs; the
    // test only compares the stored text.
    std::string result;
    std::string expected;
};

// Picked by googletest through argument lookup, so failure messages and parameter descriptions
// show the wanted text instead of a raw byte dump of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << '"' << c.expected << '"';
}

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

// Each row of the table below becomes its own test, so one wrong pattern fails alone and is
// reported with its expected text.
TEST_P(FormatTable, GivesTheExpectedText) {
    EXPECT_EQ(GetParam().result, GetParam().expected);
}

// The rows fix these rules: %x prints upper-case hex, and -1 prints as its 32-bit pattern. A
// precision is a minimum digit count padded with zeros after the sign, so "%3.3d" with -5 gives
// "-005". On strings, "%-30.30s" both pads and cuts to 30 characters. A missing or mismatched
// argument prints nothing for its specifier.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatTable,
    ::testing::Values(
        FormatCase{Format("%d", 42), "42"}, FormatCase{Format("%d", -7), "-7"},
        FormatCase{Format("%d", 0), "0"}, FormatCase{Format("%d", INT_MIN), "-2147483648"},
        FormatCase{Format("%x", 255), "FF"}, FormatCase{Format("%x", 0), "0"},
        FormatCase{Format("%x", 0xABCDEF), "ABCDEF"}, FormatCase{Format("%x", -1), "FFFFFFFF"},
        FormatCase{Format("%2.2d", 5), "05"}, FormatCase{Format("%2.2d", 123), "123"},
        FormatCase{Format("%3.3d", 7), "007"}, FormatCase{Format("%3.3d", -5), "-005"},
        FormatCase{Format("%2.2x", 10), "0A"}, FormatCase{Format("%2.2x", 0x1FF), "1FF"},
        FormatCase{Format("%7.7x", 0x1234), "0001234"}, FormatCase{Format("%2d", 5), " 5"},
        FormatCase{Format("%-16s", "abc"), "abc             "},
        FormatCase{Format("%-16s", "a text longer than sixteen"), "a text longer than sixteen"},
        FormatCase{Format("%-30.30s", "ab"), "ab                            "},
        FormatCase{Format("%-30.30s", "0123456789012345678901234567890123456789"),
                   "012345678901234567890123456789"},
        FormatCase{Format("%.2f", 3.14159), "3.14"}, FormatCase{Format("%.2f", 2.5), "2.50"},
        FormatCase{Format("%.2f", -1.5), "-1.50"}, FormatCase{Format("100%%"), "100%"},
        FormatCase{Format("%d%%", 50), "50%"},
        FormatCase{Format("%s_%d.bmp", "Icon", 3), "Icon_3.bmp"},
        FormatCase{Format("World_%3.3d.bmp", 17), "World_017.bmp"},
        FormatCase{Format("Settings loaded (\"%s\").", "/x/Tarvik.dat"),
                   "Settings loaded (\"/x/Tarvik.dat\")."},
        // Outside text in an argument is never read as a pattern.
        FormatCase{Format("[%s]", "%d %s %x"), "[%d %s %x]"},
        FormatCase{Format("%d %d", 1LL << 40, 2u), "1099511627776 2"},
        // Missing or mismatched arguments print nothing for their specifier.
        FormatCase{Format("a%db"), "ab"}, FormatCase{Format("a%db", "x"), "ab"},
        FormatCase{Format("a%sb", 5), "ab"}, FormatCase{Format("plain"), "plain"},
        FormatCase{Format("volume", 5), "volume"}));

// ---- Numbers ------------------------------------------------------------

struct NumberCase {
    // The same text is given to both StrToIntDef and TryStrToInt, so the two readers must agree on
    // what counts as valid.
    const char* text;
    std::int32_t expected; // with default -99
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" -> " << c.expected;
}

class StrToIntDefTable : public ::testing::TestWithParam<NumberCase> {};

// A row expecting -99 is read as "invalid", so no row may hold a text that really reads -99; such
// a row would demand that TryStrToInt fail. On failure the starting 12345 in value is not checked.
TEST_P(StrToIntDefTable, ReadsOrFallsBack) {
    EXPECT_EQ(StrToIntDef(GetParam().text, -99), GetParam().expected) << GetParam().text;
    std::int32_t value = 12345;
    bool valid = TryStrToInt(GetParam().text, value);
    if (GetParam().expected == -99) {
        EXPECT_FALSE(valid);
    } else {
        EXPECT_TRUE(valid);
        EXPECT_EQ(value, GetParam().expected);
    }
}

// Leading spaces are allowed but tabs and trailing spaces are not. The sign comes before a $, x, X
// or 0x prefix, as in "-$10" giving -16. Hex reads any 32-bit pattern, so "$FFFFFFFF" gives -1,
// while decimal must lie in the int32 range.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntDefTable,
    ::testing::Values(NumberCase{"0", 0}, NumberCase{"123", 123}, NumberCase{"   42", 42},
                      NumberCase{"-17", -17}, NumberCase{"+5", 5}, NumberCase{"007", 7},
                      NumberCase{"$FF", 255}, NumberCase{"$ff", 255}, NumberCase{"x1A", 26},
                      NumberCase{"X1a", 26}, NumberCase{"0x10", 16}, NumberCase{"0X10", 16},
                      NumberCase{"-$10", -16}, NumberCase{"-0x1F", -31},
                      NumberCase{"2147483647", INT32_MAX}, NumberCase{"-2147483648", INT32_MIN},
                      NumberCase{"$7FFFFFFF", INT32_MAX}, NumberCase{"$FFFFFFFF", -1},
                      // invalid: the default applies
                      NumberCase{"", -99}, NumberCase{"   ", -99}, NumberCase{"-", -99},
                      NumberCase{"$", -99}, NumberCase{"0x", -99}, NumberCase{"12a", -99},
                      NumberCase{"12 ", -99}, NumberCase{"1.5", -99}, NumberCase{"abc", -99},
                      NumberCase{"\t5", -99}, NumberCase{"- 5", -99}, NumberCase{"$G1", -99},
                      NumberCase{"2147483648", -99}, NumberCase{"-2147483649", -99},
                      NumberCase{"99999999999999999999", -99}, NumberCase{"$100000000", -99}));

// ---- Case and trimming --------------------------------------------------

TEST(CaseAndTrim, ChangeAsciiLettersOnly) {
    // Only ASCII letters change case; bytes above 127 such as \xC4 and \xD6 pass through unchanged
    // in either direction.
    EXPECT_EQ(LowerCase("AbC-\xC4\xD6"), "abc-\xC4\xD6");
    EXPECT_EQ(UpperCase("abc-\xE4\xF6z"), "ABC-\xE4\xF6Z");
    EXPECT_TRUE(SameText("Strength", "sTRENGTH"));
    EXPECT_FALSE(SameText("ab", "abc"));
    // SameText folds only ASCII case, so \xC4 and \xE4 count as different, and texts of different
    // lengths never match.
    EXPECT_FALSE(SameText("\xC4", "\xE4"));
    EXPECT_EQ(CapitalizeFirst("abc"), "Abc");
    EXPECT_EQ(CapitalizeFirst(""), "");
    EXPECT_EQ(CapitalizeFirst("1a"), "1a");
    // Only an ASCII lower-case first byte is raised; a digit, an 8-bit byte or an empty text comes
    // back as given.
    EXPECT_EQ(CapitalizeFirst("\xE4x"), "\xE4x");
}

TEST(CaseAndTrim, TrimRemovesBytesUpTo32) {
    // Every byte with a code of 32 or less is stripped from both ends, control bytes such as \x01
    // included. Byte \xA0 is above 32 and stays.
    EXPECT_EQ(Trim(" \t ab c\r\n"), "ab c");
    EXPECT_EQ(Trim(std::string("\x01x\x20", 3)), "x");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
}

// Positions count from 1, and 0 means not found. The optional start is 1-based too: starting at 3
// in "abcb" skips the first b and finds the one at 4. A start past the end, or an empty needle,
// gives 0.
TEST(CaseAndTrim, PosIsOneBased) {
    EXPECT_EQ(Pos("b", "abcb"), 2u);
    EXPECT_EQ(Pos("b", "abcb", 3), 4u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Pos("a", "abc", 4), 0u);
}

// ---- Text files ---------------------------------------------------------

TEST(TextLines, SplitAtEveryKindOfLineBreak) {
    // CR LF, a lone CR and a lone LF each end one line. A break at the very end adds no empty
    // line, so "a\r\r\nb" gives a, an empty line, then b.
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (StringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (StringList{"a"}));
    EXPECT_EQ(SplitLines(""), StringList{});
    EXPECT_EQ(SplitLines("\r\n"), (StringList{""}));
    EXPECT_EQ(SplitLines("a\n\nb"), (StringList{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\r\r\nb"), (StringList{"a", "", "b"}));
    // Every line gets CR LF, the last one too, so SplitLines applied to the joined text gives the
    // same list back.
    EXPECT_EQ(JoinLines({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(JoinLines({}), "");
}

// LoadLines replaces the list rather than appending to it, which is why "old" is gone. On a
// missing file it returns false and leaves the list empty.
TEST(TextFiles, SaveAndLoadLinesThroughRealFiles) {
    TempFolder dir;
    const std::string path = dir.path() + "lines.txt";
    ASSERT_TRUE(SaveLines(path, {"one", "", "three"}));
    EXPECT_EQ(ReadRaw(path), "one\r\n\r\nthree\r\n");
    StringList lines{"old"};
    ASSERT_TRUE(LoadLines(path, lines));
    EXPECT_EQ(lines, (StringList{"one", "", "three"}));
    EXPECT_FALSE(LoadLines(dir.path() + "missing.txt", lines));
    EXPECT_TRUE(lines.empty());
}

// Every kind of line break becomes CR LF, and one is added after the last line. An empty text
// gives a zero-byte file, not a lone CR LF. The return value is not checked here.
TEST(TextFiles, SaveTextFileEndsEveryLineWithCrLf) {
    TempFolder dir;
    const std::string path = dir.path() + "t.txt";
    SaveTextFile(path, "a\nb\r\nc\rd");
    EXPECT_EQ(ReadRaw(path), "a\r\nb\r\nc\r\nd\r\n");
    SaveTextFile(path, "");
    EXPECT_EQ(FileSize(path), 0);
}

// The 3-byte second write must leave no trace of the 1000-byte first one. The listing holding only
// data.bin shows that no temporary file stays next to the target.
TEST(TextFiles, WriteFileAtomicReplacesWholeAndLeavesNoTemporaryFile) {
    TempFolder dir;
    const std::string path = dir.path() + "data.bin";
    ASSERT_TRUE(WriteFileAtomic(path, std::string(1000, 'x')));
    ASSERT_TRUE(WriteFileAtomic(path, Bytes{1, 2, 3}));
    EXPECT_EQ(ReadRaw(path), std::string("\x01\x02\x03", 3));
    EXPECT_EQ(NamesOf(ListFiles(dir.path() + "*")), (std::set<std::string>{"data.bin"}));
    // A folder that does not exist: nothing written, false.
    EXPECT_FALSE(WriteFileAtomic(dir.path() + "nope/data.bin", "x"));
    // The target is a folder: the rename fails, the temporary file goes.
    ::mkdir((dir.path() + "folder").c_str(), 0755);
    // Renaming onto an existing folder fails; the unchanged listing shows that the temporary file
    // made for it was removed.
    EXPECT_FALSE(WriteFileAtomic(dir.path() + "folder", "x"));
    EXPECT_EQ(NamesOf(ListFiles(dir.path() + "*")), (std::set<std::string>{"data.bin", "folder"}));
}

// A failed read empties the output, so the 9 put in beforehand is gone. A folder path fails like a
// missing file.
TEST(TextFiles, ReadFileBytesOfMissingFileOrFolderFails) {
    TempFolder dir;
    Bytes bytes{9};
    EXPECT_FALSE(ReadFileBytes(dir.path() + "missing", bytes));
    EXPECT_TRUE(bytes.empty());
    std::string text;
    EXPECT_FALSE(ReadFileBytes(dir.path(), text));
}

// ---- Files and folders --------------------------------------------------

TEST(Files, ExistenceAndSize) {
    // FileExists is false for a folder and DirectoryExists is false for a file. FileSize gives -1
    // for a folder and for a missing path alike. IncludeTrailingSlash turns an empty path into
    // "/".
    TempFolder dir;
    WriteRaw(dir.path() + "f", "12345");
    EXPECT_TRUE(FileExists(dir.path() + "f"));
    EXPECT_FALSE(DirectoryExists(dir.path() + "f"));
    EXPECT_EQ(FileSize(dir.path() + "f"), 5);
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_EQ(FileSize(dir.path()), -1);
    EXPECT_FALSE(FileExists(dir.path() + "g"));
    EXPECT_EQ(FileSize(dir.path() + "g"), -1);
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(DirectoryExists(""));
    EXPECT_EQ(IncludeTrailingSlash("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingSlash("/a/"), "/a/");
    EXPECT_EQ(IncludeTrailingSlash(""), "/");
}

// Each part of the path is matched without regard to case against the names on disk, and a
// trailing slash is kept. When any part is missing, the whole input comes back unchanged:
// "games/pool/missing.exe" keeps its lower-case folders even though they exist as Games/POOL.
TEST(Files, FindPathIgnoringCaseFindsDosNames) {
    TempFolder dir;
    ::mkdir((dir.path() + "Games").c_str(), 0755);
    ::mkdir((dir.path() + "Games/POOL").c_str(), 0755);
    WriteRaw(dir.path() + "Games/POOL/START.EXE", "x");
    EXPECT_EQ(FindPathIgnoringCase(dir.path() + "games/pool/start.exe"),
              dir.path() + "Games/POOL/START.EXE");
    EXPECT_EQ(FindPathIgnoringCase(dir.path() + "GAMES/Pool/"), dir.path() + "Games/POOL/");
    EXPECT_EQ(FindPathIgnoringCase(dir.path() + "Games/POOL/START.EXE"),
              dir.path() + "Games/POOL/START.EXE");
    EXPECT_EQ(FindPathIgnoringCase(dir.path() + "games/pool/missing.exe"),
              dir.path() + "games/pool/missing.exe");
}

// ListFiles returns bare names, not paths, one per CR LF line, and folders count too. Wildcards
// ignore case, so "*.txt" takes b.TXT. "*.*" also takes "sub", which has no dot, and "?" stands
// for exactly one character, which leaves out ab.dat. A missing folder gives an empty text.
TEST(Files, ListFilesMatchesWildcardsAgainstNames) {
    TempFolder dir;
    for (const char* name : {"a.txt", "b.TXT", "c.dat", "ab.dat"}) {
        WriteRaw(dir.path() + name, "x");
    }
    ::mkdir((dir.path() + "sub").c_str(), 0755);
    std::string all = ListFiles(dir.path() + "*");
    EXPECT_EQ(NamesOf(all), (std::set<std::string>{"a.txt", "b.TXT", "c.dat", "ab.dat", "sub"}));
    EXPECT_TRUE(all.ends_with("\r\n"));
    EXPECT_EQ(SplitLines(all).size(), 5u);
    EXPECT_EQ(NamesOf(ListFiles(dir.path() + "*.*")).size(), 5u);
    EXPECT_EQ(NamesOf(ListFiles(dir.path() + "*.txt")), (std::set<std::string>{"a.txt", "b.TXT"}));
    EXPECT_EQ(NamesOf(ListFiles(dir.path() + "?.dat")), (std::set<std::string>{"c.dat"}));
    EXPECT_EQ(NamesOf(ListFiles(dir.path() + "a*")), (std::set<std::string>{"a.txt", "ab.dat"}));
    EXPECT_EQ(ListFiles(dir.path() + "*.png"), "");
    EXPECT_EQ(ListFiles(dir.path() + "nofolder/*"), "");
}

// ---- Shell --------------------------------------------------------------

TEST(Shell, ShellOpenPassesTheWholePathAsOneArgument) {
    // The long folder checks that the path is not cut to a fixed-size buffer. The name with ";
    // touch" would run a second command if the path went through a shell command line.
    TempFolder dir;
    // A folder path well past 200 characters, and a script name that a
    // shell command line would split into two commands.
    std::string folder = dir.path() + std::string(120, 'd') + "/" + std::string(100, 'e') + "/";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    ASSERT_GT(folder.size(), 200u);
    const std::string script = folder + "run me; touch INJECTED.sh";
    WriteRaw(script, "pwd > marker.txt\n");
    ShellOpen(script, "", folder, 0);
    // The shell makes the marker before pwd writes into it: the script is
    // done once the marker holds a whole line.
    std::string marker;
    // The wait ends once the marker holds a full line, or fails after 10 seconds if the script
    // never ran.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return ReadFileBytes(folder + "marker.txt", marker) && marker.ends_with('\n'); },
        std::chrono::seconds(10)));
    // pwd prints the folder without its trailing slash, so matching it shows that ShellOpen ran
    // the script with the given folder as its working folder.
    EXPECT_EQ(SplitLines(marker), StringList{folder.substr(0, folder.size() - 1)});
    // Either file would appear if the script name had been split into words or commands instead of
    // being run as one path.
    EXPECT_FALSE(FileExists(folder + "INJECTED.sh"));
    EXPECT_FALSE(FileExists(folder + "touch"));
}

// ---- The shared utilities ----------------------------------------------

TEST(Utilities, IndexOfIntegerAndText) {
    // The first index of a repeated value is returned, 1 for {3, 5, 5}; an absent value or an
    // empty list gives -1.
    EXPECT_EQ(IndexOfInteger({3, 5, 5}, 5), 1);
    EXPECT_EQ(IndexOfInteger({3, 5}, 4), -1);
    EXPECT_EQ(IndexOfInteger({}, 4), -1);
    // Matching ignores case and takes the first hit, so "strength" finds "Strength" at 2 before
    // the exact "strength" at 3. The empty text matches the empty entry at 0.
    const StringList names{"", "next_character_address", "Strength", "strength"};
    EXPECT_EQ(IndexOfText(names, "STRENGTH"), 2);
    EXPECT_EQ(IndexOfText(names, "strength"), 2);
    EXPECT_EQ(IndexOfText(names, "NEXT_CHARACTER_ADDRESS"), 1);
    EXPECT_EQ(IndexOfText(names, ""), 0);
    EXPECT_EQ(IndexOfText(names, "dexterity"), -1);
}

struct BetweenCase {
    const char* text;
    const char* start;
    const char* end;
    const char* expected;
};

void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class TextBetweenTable : public ::testing::TestWithParam<BetweenCase> {};

// TextBetween takes the first start marker and the first end marker after it. "</a>x<a>y" has no
// end after its start, so it falls back to "def", as an empty marker does. Empty content between
// found markers gives "", not the default.
TEST_P(TextBetweenTable, CutsOrGivesDefault) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, "def"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBetweenTable,
                         ::testing::Values(BetweenCase{"x<a>val</a>y<a>two</a>", "<a>", "</a>",
                                                       "val"},
                                           BetweenCase{"</a>x<a>y", "<a>", "</a>", "def"},
                                           BetweenCase{"no markers", "<a>", "</a>", "def"},
                                           BetweenCase{"<a></a>", "<a>", "</a>", ""},
                                           BetweenCase{"<a>x</a>", "", "</a>", "def"},
                                           BetweenCase{"<a>x</a>", "<a>", "", "def"},
                                           BetweenCase{"[1][2]", "[", "]", "1"}));

// The tag name is formatted with the number first: "area_%3.3d_folder" with 7 looks for
// <area_007_folder>. A name with no specifier ignores the number, as Format drops extra arguments.
TEST(Utilities, TagsOfTheMusicConfiguration) {
    const std::string text = "<x><area_007_folder>dungeon</area_007_folder><volume>80</volume>";
    EXPECT_EQ(GetTagValue("area_%3.3d_folder", 7, text, "none"), "dungeon");
    EXPECT_EQ(GetTagValue("area_%3.3d_folder", 8, text, "none"), "none");
    EXPECT_EQ(GetTagValue("volume", 5, text, "none"), "80");
    EXPECT_EQ(MakeTag("area_%3.3d_folder", 7, "x"), "<area_007_folder>x</area_007_folder>");
    EXPECT_EQ(MakeTag("volume", 3, ""), "<volume></volume>");
}

// Commas go every three digits from the right, and the minus sign stays in front of the first
// group, as in -1,000,000.
TEST(Utilities, FormatThousands) {
    const std::pair<std::int64_t, const char*> cases[] = {{0, "0"},
                                                          {999, "999"},
                                                          {1000, "1,000"},
                                                          {123456, "123,456"},
                                                          {1234567, "1,234,567"},
                                                          {-1234, "-1,234"},
                                                          {-999, "-999"},
                                                          {-123456, "-123,456"},
                                                          {-1000000, "-1,000,000"},
                                                          {2147483647, "2,147,483,647"}};
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(FormatThousands(n), expected) << n;
    }
}

// Characters that paths or shells treat specially are removed, then the text is trimmed and runs
// of spaces are merged. For "a: b / c", dropping ':' and '/' leaves "a b  c", which merges to "a b
// c".
TEST(Utilities, CleanFileName) {
    EXPECT_EQ(CleanFileName("a: b / c"), "a b c");
    EXPECT_EQ(CleanFileName("  <x>y?*  "), "xy");
    EXPECT_EQ(CleanFileName("a\"b|c{d}e\\f"), "abcdef");
    EXPECT_EQ(CleanFileName("Pool of Radiance - Map 1.png"), "Pool of Radiance - Map 1.png");
    EXPECT_EQ(CleanFileName("a     b"), "a b");
}

struct ReplaceCase {
    const char* s;
    const char* oldText;
    const char* newText;
    const char* expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << '"' << c.s << "\" '" << c.oldText << "' -> '" << c.newText << "'";
}

class ReplaceAllTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTable, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceAll(c.s, c.oldText, c.newText), c.expected);
}

// When New does not hold Old, replacing repeats until no Old is left: "aab" with ab→ba gives
// "aba", then "baa". When New holds Old, each Old is replaced once, so "aa" with a→aa ends as
// "aaaa" instead of looping. An empty Old changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTable,
    ::testing::Values(ReplaceCase{"a     b", "  ", " ", "a b"},
                      ReplaceCase{"a  b   c    ", "  ", " ", "a b c "},
                      ReplaceCase{"aXbXc", "X", "-", "a-b-c"}, ReplaceCase{"abc", "", "x", "abc"},
                      ReplaceCase{"abc", "b", "b", "abc"},
                      // a replacement that joins with the text before it
                      ReplaceCase{"xaab", "ab", "b", "xb"},
                      // New holding Old: every Old once, no endless loop
                      ReplaceCase{"a.b.c", ".", "..", "a..b..c"},
                      ReplaceCase{"aa", "a", "aa", "aaaa"}, ReplaceCase{"x y", " ", "  ", "x  y"},
                      ReplaceCase{"", "a", "b", ""},
                      // escapes escaped again, to any depth
                      ReplaceCase{"&amp;amp;amp; &amp;x &", "&amp;", "&", "& &x &"},
                      // each removal joins the text around it
                      ReplaceCase{"aaabbbc", "ab", "", "c"}, ReplaceCase{"abab", "ab", "a", "aa"},
                      ReplaceCase{"ba", "ab", "ba", "ba"}, ReplaceCase{"aab", "ab", "ba", "baa"}));

// Returns the 1-based start of the last occurrence, and overlaps count: "aa" in "aaa" starts last
// at 2. No match or an empty needle gives 0.
TEST(Utilities, LastPos) {
    EXPECT_EQ(LastPos("abcabc", "bc"), 5u);
    EXPECT_EQ(LastPos("aaa", "aa"), 2u);
    EXPECT_EQ(LastPos("abc", "abcd"), 0u);
    EXPECT_EQ(LastPos("", "a"), 0u);
    EXPECT_EQ(LastPos("abc", ""), 0u);
    EXPECT_EQ(LastPos("abc", "abc"), 1u);
}

struct TitleCaseCase {
    const char* input;
    const char* expected;
};

void PrintTo(const TitleCaseCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class TitleCaseTable : public ::testing::TestWithParam<TitleCaseCase> {};

TEST_P(TitleCaseTable, TitleCases) {
    EXPECT_EQ(TitleCase(GetParam().input), GetParam().expected) << GetParam().input;
}

// The rows fix the worked results: underscores become single spaces, outer spaces go, and the byte
// \xB4 becomes an apostrophe. Short joining words stay lower case in the places these rows show.
INSTANTIATE_TEST_SUITE_P(
    WorkedResults, TitleCaseTable,
    ::testing::Values(TitleCaseCase{"POOL_OF_RADIANCE.DSN", "Pool of Radiance.dsn"},
                      TitleCaseCase{"the curse of the azure bonds", "The Curse of the Azure Bonds"},
                      TitleCaseCase{"look up the stars", "Look Up the Stars"},
                      TitleCaseCase{"war - the end", "War - The End"},
                      TitleCaseCase{"plan a", "Plan a"}, TitleCaseCase{"look up", "Look up"},
                      TitleCaseCase{"heir's of the (the) [a] 2nd", "Heir's of the (The) [A] 2nd"},
                      TitleCaseCase{"dr. who", "Dr. who"}, TitleCaseCase{"", ""},
                      TitleCaseCase{"   ", ""},
                      TitleCaseCase{"  GATEWAY TO THE SAVAGE FRONTIER  ",
                                    "Gateway to the Savage Frontier"},
                      TitleCaseCase{"heir\xB4s__tale", "Heir's Tale"},
                      TitleCaseCase{"get up and go on", "Get Up and Go on"},
                      TitleCaseCase{"the a a b", "The a a B"},
                      TitleCaseCase{"c:\\dir.x\\name", "C:\\dir.X\\name"}));

// The games' 8-bit text shown in a widget: one byte a character, each byte
// the character of its own code, and the text ends where the game ends it,
// at its first NUL byte, whether it comes as a C string or a longer buffer.
TEST(EightBitText, EveryByteIsItsOwnCharacterUpToTheFirstNul) {
    // The bytes run from 1 to 255 only, because a NUL would end the text at that point.
    std::string bytes;
    for (int b = 1; b <= 255; ++b)
        bytes.push_back(static_cast<char>(b));
    const QString text = Latin1Text(bytes);
    ASSERT_EQ(text.size(), 255);
    for (int b = 1; b <= 255; ++b)
        EXPECT_EQ(text[b - 1].unicode(), b) << b;
    EXPECT_EQ(Latin1Text("HEIR\xB4S"), QString("HEIR") + QChar(0xB4) + "S");
    // The explicit length 12 keeps the NUL and the bytes after it in the string; the converter
    // must still stop at the NUL, after "ALIAS".
    EXPECT_EQ(Latin1Text(std::string("ALIAS\0\xFF junk", 12)), QString("ALIAS"));
    EXPECT_EQ(Latin1Text(std::string(15, '\0')), QString());
    // And back: every byte as it stood; a character no byte holds is "?".
    EXPECT_EQ(Latin1Bytes(text), bytes);
    // The euro sign, U+20AC, fits in no single byte, so it becomes "?" while the other characters
    // keep their own byte.
    EXPECT_EQ(Latin1Bytes(QString("5 ") + QChar(0x20AC)), "5 ?");
}

} // namespace
} // namespace tarvik
