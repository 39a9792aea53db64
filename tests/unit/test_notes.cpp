// Map notes: "Notes.txt" in the save folder, three lines a note, labels of the
// current level in NoteLabels. Real files in a temporary save folder.
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"

#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// The file as it stands once every note change is written.
std::string ReadWhole(const std::string& path) {
    FinishNotesWrites(false);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

class NotesTest : public test::SharedStateTest {
  protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        root_ = tree.path().substr(0, tree.path().size() - 1);
        Geo2 = 5;
        ParseNotes();
    }
    std::string NotesPath() const { return SaveFolder + "Notes.txt"; }
    std::string root_; // the save folder without its trailing "/"
};

TEST_F(NotesTest, SetNoteWritesThreeLinesEndingInCrLf) {
    SetNote(3, 4, "A", "Stairs down");
    EXPECT_EQ(ReadWhole(NotesPath()), "#5,3,4\r\nA\r\nStairs down\r\n");
    EXPECT_EQ(GetNoteLabel(3, 4), "A");
    EXPECT_EQ(GetNoteText(3, 4), "Stairs down");
    EXPECT_EQ(GetNoteLabel(4, 3), "");
    EXPECT_EQ(GetNoteText(4, 3), "");
}

TEST_F(NotesTest, SettingTwiceReplacesInPlace) {
    SetNote(1, 1, "1", "first");
    SetNote(2, 2, "2", "second");
    SetNote(1, 1, "9", "changed");
    const StringList expected{"#5,1,1", "9", "changed", "#5,2,2", "2", "second"};
    EXPECT_EQ(NoteLines, expected);
    EXPECT_EQ(ReadWhole(NotesPath()), "#5,1,1\r\n9\r\nchanged\r\n#5,2,2\r\n2\r\nsecond\r\n");
    EXPECT_EQ(GetNoteLabel(1, 1), "9");
}

TEST_F(NotesTest, LabelIsCutToThreeThenTrimmed) {
    struct Case {
        std::string label, stored;
    };
    const Case cases[] = {{"ABCD", "ABC"}, {"    X", ""}, {" AB ", "AB"}, {"", ""}, {"  Z", "Z"}};
    int y = 0;
    for (const Case& c : cases) {
        SetNote(0, y, c.label, "  text  ");
        EXPECT_EQ(NoteLines[NoteLines.size() - 2], c.stored) << c.label;
        EXPECT_EQ(NoteLines.back(), "text");
        EXPECT_EQ(GetNoteLabel(0, y), c.stored);
        ++y;
    }
}

TEST_F(NotesTest, ControlBytesCannotBreakTheRecords) {
    SetNote(2, 3, "A\nB", "line one\r\nline two\tend\x7f");
    SetNote(4, 4, "\r", "after");
    const StringList expected{"#5,2,3", "A B", "line one  line two end", "#5,4,4", "", "after"};
    EXPECT_EQ(NoteLines, expected);
    // Loading the file gives the same six lines back: the records held.
    LoadNotes();
    EXPECT_EQ(NoteLines, expected);
    EXPECT_EQ(GetNoteText(4, 4), "after");
    EXPECT_EQ(GetNoteLabel(2, 3), "A B");
}

TEST_F(NotesTest, CellsOutsideTheGridAreIgnored) {
    SetNote(3, 3, "K", "kept");
    const std::string before = ReadWhole(NotesPath());
    const std::pair<int, int> outside[] = {{51, 3}, {3, -1}, {-1, 0}, {0, 51}};
    for (auto [x, y] : outside) {
        SetNote(x, y, "X", "nope");
        DeleteNote(x, y);
        EXPECT_EQ(GetNoteLabel(x, y), "");
        EXPECT_EQ(GetNoteText(x, y), "");
    }
    EXPECT_EQ(ReadWhole(NotesPath()), before);
    EXPECT_EQ(NoteLines.size(), 3u);
}

TEST_F(NotesTest, HeaderWithBlanksShowsLabelButNoText) {
    WriteWhole(NotesPath(), "# 5, 10, 12\r\nQ\r\nspaced\r\n");
    LoadNotes();
    EXPECT_EQ(GetNoteLabel(10, 12), "Q");
    EXPECT_EQ(GetNoteText(10, 12), "");
    SetNote(10, 12, "R", "exact");
    EXPECT_EQ(NoteLines.size(), 6u);
    EXPECT_EQ(NoteLines[3], "#5,10,12");
    EXPECT_EQ(GetNoteText(10, 12), "exact");
    // The later note of the cell wins in the grid.
    EXPECT_EQ(GetNoteLabel(10, 12), "R");
}

TEST_F(NotesTest, NotesOfAnotherLevelWaitForThatLevel) {
    SetNote(1, 2, "A", "level five");
    Geo2 = 7;
    SetNote(1, 2, "B", "level seven");
    EXPECT_EQ(GetNoteLabel(1, 2), "B");
    EXPECT_EQ(NoteLines.size(), 6u);
    Geo2 = 5;
    ParseNotes();
    EXPECT_EQ(GetNoteLabel(1, 2), "A");
    EXPECT_EQ(GetNoteText(1, 2), "level five");
    Geo2 = 9;
    ParseNotes();
    EXPECT_EQ(GetNoteLabel(1, 2), "");
}

TEST_F(NotesTest, UnparsableHeadersAreSkippedAndKept) {
    const std::string text = "#5;1;1\r\nA\r\nno commas\r\n"
                             "#5,x,1\r\nB\r\nnot a number\r\n"
                             "#5,51,0\r\nC\r\noutside\r\n"
                             "#5,$A,2\r\nD\r\nhex cell\r\n"
                             "#5,0,0\r\n";
    WriteWhole(NotesPath(), text);
    LoadNotes();
    int labels = 0;
    for (int x = 0; x <= 50; ++x)
        for (int y = 0; y <= 50; ++y)
            labels += GetNoteLabel(x, y).empty() ? 0 : 1;
    EXPECT_EQ(labels, 1); // only the hexadecimal cell 10 parses
    EXPECT_EQ(GetNoteLabel(10, 2), "D");
    // A last header with no line after it has no label.
    EXPECT_EQ(GetNoteLabel(0, 0), "");
    SaveNotes();
    EXPECT_EQ(ReadWhole(NotesPath()), text);
}

// A text or label that equals a header line is the note's content: only the
// first line of each three-line record is a header.
TEST_F(NotesTest, ALabelLineThatLooksLikeAHeaderIsNoHeader) {
    WriteWhole(NotesPath(), "#5,1,1\r\n#5,2,2\r\nXYZW\r\n");
    LoadNotes();
    EXPECT_EQ(GetNoteLabel(1, 1), "#5,");
    EXPECT_EQ(GetNoteLabel(2, 2), "");
    EXPECT_EQ(GetNoteText(2, 2), "");
}

TEST_F(NotesTest, ATextEqualToAHeaderLeavesTheOtherNotesAlone) {
    SetNote(7, 7, "A", "#5,1,1"); // the text reads like the header of cell (1, 1)
    SetNote(1, 1, "B", "one");    // a note of its own, appended
    EXPECT_EQ(NoteLines, (StringList{"#5,7,7", "A", "#5,1,1", "#5,1,1", "B", "one"}));
    EXPECT_EQ(GetNoteText(1, 1), "one");
    EXPECT_EQ(GetNoteLabel(1, 1), "B");
    EXPECT_EQ(GetNoteText(7, 7), "#5,1,1");

    SetNote(1, 1, "C", "changed"); // replaces the note of (1, 1), not note 7,7's text
    EXPECT_EQ(NoteLines, (StringList{"#5,7,7", "A", "#5,1,1", "#5,1,1", "C", "changed"}));
    DeleteNote(1, 1);
    EXPECT_EQ(NoteLines, (StringList{"#5,7,7", "A", "#5,1,1"}));
    EXPECT_EQ(ReadWhole(NotesPath()), "#5,7,7\r\nA\r\n#5,1,1\r\n");
    EXPECT_EQ(GetNoteLabel(7, 7), "A");
    EXPECT_EQ(GetNoteLabel(1, 1), "");
}

TEST_F(NotesTest, ALabelEqualToAHeaderIsNoNoteOfThatCell) {
    SetNote(2, 2, "X", "two");
    FinishNotesWrites(false);
    WriteWhole(NotesPath(), "#5,4,4\r\n#5,2,2\r\nfour\r\n#5,2,2\r\nX\r\ntwo\r\n");
    LoadNotes();
    EXPECT_EQ(GetNoteText(2, 2), "two");
    DeleteNote(2, 2);
    EXPECT_EQ(NoteLines, (StringList{"#5,4,4", "#5,2,2", "four"}));
    EXPECT_EQ(GetNoteText(4, 4), "four");
}

// A hand-edited file: blank or stray lines before, between and after the
// notes. Notes are found by their header lines wherever they stand; the
// other lines stay in the file untouched.
TEST_F(NotesTest, StrayLinesNeverShiftTheNotesAfterThem) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"blank first line", "\r\n#5,3,4\r\nA\r\nDoor\r\n"},
        {"stray text first", "my notes\r\n#5,3,4\r\nA\r\nDoor\r\n"},
        {"two blank lines between", "#5,1,1\r\nX\r\none\r\n\r\n\r\n#5,3,4\r\nA\r\nDoor\r\n"},
        {"a comment between", "#5,1,1\r\nX\r\none\r\n; cellar\r\n#5,3,4\r\nA\r\nDoor\r\n"},
    };
    for (const Case& c : cases) {
        WriteWhole(NotesPath(), c.file);
        LoadNotes();
        EXPECT_EQ(GetNoteLabel(3, 4), "A") << c.name;
        EXPECT_EQ(GetNoteText(3, 4), "Door") << c.name;
        // Twice on a new cell: one note, found again the second time.
        SetNote(7, 7, "B", "first");
        SetNote(7, 7, "C", "second");
        EXPECT_EQ(ReadWhole(NotesPath()), c.file + "#5,7,7\r\nC\r\nsecond\r\n") << c.name;
        EXPECT_EQ(GetNoteLabel(7, 7), "C") << c.name;
        // Replacing and deleting the note keeps every other line.
        SetNote(3, 4, "D", "Door");
        DeleteNote(7, 7);
        std::string expected = c.file;
        expected.replace(expected.find("\r\nA\r\n"), 5, "\r\nD\r\n");
        EXPECT_EQ(ReadWhole(NotesPath()), expected) << c.name;
    }
}

TEST_F(NotesTest, TenNotesWithABlankLineAfterTheSecondShowAllTen) {
    std::string file;
    for (int i = 1; i <= 10; ++i) {
        file += Format("#5,%d,%d\r\n%d\r\nnote %d\r\n", i, i, i, i);
        if (i == 2)
            file += "\r\n";
    }
    WriteWhole(NotesPath(), file);
    LoadNotes();
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(GetNoteLabel(i, i), Format("%d", i));
        EXPECT_EQ(GetNoteText(i, i), Format("note %d", i));
    }
    EXPECT_EQ(NextNoteLabel(), "11");
}

// The earlier rule, that a label or text reading like a header is the note's
// own content, holds in a file that is not three lines a note from its start.
TEST_F(NotesTest, ATextLikeAHeaderInAShiftedFileDestroysNoOtherNote) {
    const std::string file = "\r\n#5,1,1\r\nA\r\n#5,8,8\r\n#5,2,2\r\nB\r\ntwo\r\n";
    WriteWhole(NotesPath(), file);
    LoadNotes();
    EXPECT_EQ(GetNoteText(1, 1), "#5,8,8");
    EXPECT_EQ(GetNoteLabel(8, 8), "");
    SetNote(8, 8, "C", "eight");
    EXPECT_EQ(ReadWhole(NotesPath()), file + "#5,8,8\r\nC\r\neight\r\n");
    EXPECT_EQ(GetNoteLabel(2, 2), "B");
    EXPECT_EQ(GetNoteText(2, 2), "two");
    EXPECT_EQ(GetNoteLabel(8, 8), "C");
    EXPECT_EQ(GetNoteText(1, 1), "#5,8,8");
}

// A last note cut short (its text, or label and text, missing) gets empty
// lines before anything is appended, so the next header stays a header.
TEST_F(NotesTest, ANoteCutShortAtTheEndIsCompletedNotJoined) {
    struct Case {
        std::string file, afterAppend;
    };
    const Case cases[] = {
        {"#5,1,1\r\nA\r\n", "#5,1,1\r\nA\r\n\r\n#5,2,2\r\nB\r\ntwo\r\n"},
        {"#5,1,1\r\n", "#5,1,1\r\n\r\n\r\n#5,2,2\r\nB\r\ntwo\r\n"},
    };
    for (const Case& c : cases) {
        WriteWhole(NotesPath(), c.file);
        LoadNotes();
        SetNote(2, 2, "B", "two");
        EXPECT_EQ(ReadWhole(NotesPath()), c.afterAppend);
        EXPECT_EQ(GetNoteLabel(2, 2), "B");
        EXPECT_EQ(GetNoteText(2, 2), "two");
        // The cut note itself is completed in place when set.
        WriteWhole(NotesPath(), c.file);
        LoadNotes();
        SetNote(1, 1, "Z", "one");
        EXPECT_EQ(ReadWhole(NotesPath()), "#5,1,1\r\nZ\r\none\r\n");
        DeleteNote(1, 1);
        EXPECT_EQ(ReadWhole(NotesPath()), "");
    }
}

TEST_F(NotesTest, DeleteRemovesTheThreeLines) {
    SetNote(1, 1, "1", "one");
    SetNote(2, 2, "2", "two");
    DeleteNote(1, 1);
    EXPECT_EQ(NoteLines, (StringList{"#5,2,2", "2", "two"}));
    EXPECT_EQ(GetNoteLabel(1, 1), "");
    DeleteNote(7, 7); // no note there: the file is written unchanged
    EXPECT_EQ(ReadWhole(NotesPath()), "#5,2,2\r\n2\r\ntwo\r\n");
    DeleteNote(2, 2);
    FinishNotesWrites(false);
    EXPECT_TRUE(FileExists(NotesPath()));
    EXPECT_EQ(FileSize(NotesPath()), 0);
}

TEST_F(NotesTest, NextNoteLabel) {
    struct Case {
        std::vector<std::string> labels;
        std::string next;
    };
    const Case cases[] = {
        {{"1", "7", "A"}, "8"}, {{"A", "B"}, "3"}, {{}, "1"}, {{"0", "x"}, "3"}, {{"12"}, "13"}};
    for (const Case& c : cases) {
        ChangeNoteLines().clear();
        ParseNotes();
        int x = 0;
        for (const std::string& label : c.labels)
            SetNote(x++, 0, label, "");
        EXPECT_EQ(NextNoteLabel(), c.next);
    }
}

TEST_F(NotesTest, FileRoundTripsByteForByte) {
    const std::string text = "#5,0,0\r\nA\r\nfirst\r\n#3,50,50\r\nB\r\nother level\r\n"
                             "#5,50,50\r\n\r\n\r\n";
    WriteWhole(NotesPath(), text);
    LoadNotes();
    EXPECT_EQ(GetNoteLabel(0, 0), "A");
    EXPECT_EQ(GetNoteText(50, 50), "");
    SaveNotes();
    EXPECT_EQ(ReadWhole(NotesPath()), text);
    // Replacing a note with the same label and text leaves the same bytes.
    SetNote(0, 0, "A", "first");
    EXPECT_EQ(ReadWhole(NotesPath()), text);
}

TEST_F(NotesTest, LoadingFromAMissingSaveFolderForgetsTheOldNotes) {
    SetNote(5, 5, "Z", "old folder");
    SaveFolder = root_ + "/missing/";
    LoadNotes();
    EXPECT_TRUE(NoteLines.empty());
    EXPECT_EQ(GetNoteLabel(5, 5), "");
    // Notes set now stay in memory; nothing is written anywhere.
    SetNote(6, 6, "N", "session only");
    EXPECT_EQ(GetNoteLabel(6, 6), "N");
    EXPECT_FALSE(fs::exists(SaveFolder));
    // The first folder's file is untouched.
    EXPECT_EQ(ReadWhole(root_ + "/Notes.txt"), "#5,5,5\r\nZ\r\nold folder\r\n");
}

TEST_F(NotesTest, LoadingAFolderWithoutNotesEmptiesTheList) {
    SetNote(5, 5, "Z", "old");
    FinishNotesWrites(false);
    fs::remove(NotesPath());
    LoadNotes();
    EXPECT_TRUE(NoteLines.empty());
    EXPECT_EQ(GetNoteLabel(5, 5), "");
}

// The bytes this thread has handed to write() so far (the kernel's count).
std::int64_t BytesThisThreadWrote() {
    std::ifstream in("/proc/thread-self/io");
    std::string key;
    std::int64_t value = 0;
    while (in >> key >> value)
        if (key == "wchar:")
            return value;
    return -1;
}

// A note click on the largest notes a player keeps never writes the file on
// the thread that clicked: the main loop's tick never waits for the disk,
// however big "Notes.txt" is. The file is still written, whole, in order:
// after the last of several quick clicks it holds all of them.
TEST_F(NotesTest, ANoteClickLeavesTheWritingToAnotherThread) {
    std::string file;
    const std::string text(100, 't');
    // As many levels with a note on every cell as the file may hold.
    for (int level = 1;; ++level) {
        std::string notes;
        for (int x = 0; x <= 50; ++x)
            for (int y = 0; y <= 50; ++y)
                notes += Format("#%d,%d,%d\r\n%d\r\n", level, x, y, x) + text + "\r\n";
        if (static_cast<std::int64_t>(file.size() + notes.size()) > NotesFileLimit)
            break;
        file += notes;
    }
    WriteWhole(NotesPath(), file);
    LoadNotes();
    ASSERT_FALSE(NotesFileRefused);
    ASSERT_GE(NoteLines.size(), std::size_t{90000});
    ASSERT_GE(BytesThisThreadWrote(), 0) << "no write count for this thread";

    const std::int64_t before = BytesThisThreadWrote();
    SetNote(1, 1, "A", "first");    // a note replaced
    SetNote(50, 50, "B", "second"); // a note added
    DeleteNote(2, 2);               // a note removed
    const std::int64_t written = BytesThisThreadWrote() - before;
    EXPECT_LT(written, 4096) << "the clicking thread wrote the notes itself";

    FinishNotesWrites(false);
    std::string expected = file;
    const auto change = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from.substr(0, 12);
        expected.replace(at, from.size(), to);
    };
    change("#5,1,1\r\n1\r\n" + text + "\r\n", "#5,1,1\r\nA\r\nfirst\r\n");
    change("#5,50,50\r\n50\r\n" + text + "\r\n", "#5,50,50\r\nB\r\nsecond\r\n");
    change("#5,2,2\r\n2\r\n" + text + "\r\n", "");
    const std::string saved = ReadWhole(NotesPath());
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "the file holds the three changes and nothing else";
}

TEST_F(NotesTest, AFailedWriteIsLoggedOnce) {
    // A folder in the file's place makes the rename fail, even for root.
    fs::create_directories(NotesPath() + "/blocker");
    const auto logged = [] {
        int n = 0;
        for (const std::string& line : LogLines)
            n += line.find("Notes.txt") != std::string::npos ? 1 : 0;
        return n;
    };
    const int before = logged();
    // Each note change is written away from the tick: the test waits for
    // the writes as the next load or the end of the session does.
    SetNote(1, 1, "A", "one");
    FinishNotesWrites(false);
    SetNote(2, 2, "B", "two");
    FinishNotesWrites(false);
    EXPECT_EQ(logged(), before + 1);
    EXPECT_EQ(NoteLines.size(), 6u); // the notes stay in memory
    fs::remove_all(NotesPath());
    SetNote(3, 3, "C", "three");
    EXPECT_EQ(ReadWhole(NotesPath()).substr(0, 8), "#5,1,1\r\n");
    // After a success a new failure is reported again.
    fs::remove(NotesPath());
    fs::create_directories(NotesPath() + "/blocker");
    DeleteNote(3, 3);
    FinishNotesWrites(false);
    EXPECT_EQ(logged(), before + 2);
}

// Notes clicked while the writer is still busy (a slow disk): each newer
// text takes the place of the one waiting, and the file ends up holding the
// last click's notes, not an older or an empty text.
TEST_F(NotesTest, TheNewestNotesTakeThePlaceOfTextsStillWaiting) {
    HoldNotesWrites(true);
    SetNote(1, 1, "A", "first");
    SetNote(1, 1, "B", "second");
    SetNote(1, 1, "C", "third");
    const bool writtenWhileHeld = fs::exists(NotesPath());
    HoldNotesWrites(false);
    EXPECT_FALSE(writtenWhileHeld) << "the writer was not held";
    EXPECT_EQ(ReadWhole(NotesPath()), "#5,1,1\r\nC\r\nthird\r\n");
}

// A note clicked while the disk is full is written at the end of the
// session once the space has come back; the failure was logged once.
TEST_F(NotesTest, NotesThatFailedAreWrittenAgainAtTheEnd) {
    // A folder in the file's place makes the rename fail, as a full disk
    // makes the write fail.
    fs::create_directories(NotesPath() + "/blocker");
    SetNote(1, 1, "A", "the well");
    FinishNotesWrites(false);
    EXPECT_TRUE(Logged(Format("Could not write \"%s\".", NotesPath())));
    fs::remove_all(NotesPath()); // the space comes back
    DoneGlobals();
    std::ifstream in(NotesPath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "#5,1,1\r\nA\r\nthe well\r\n");
}

// The last note click's write fails while the session ends: the failure is
// in the log file written at the end, not only in the lines given up.
TEST_F(NotesTest, ALastWriteThatFailsIsInTheSavedLog) {
    fs::create_directories(NotesPath() + "/blocker");
    SetNote(1, 1, "A", "the well");
    DoneGlobals();
    std::ifstream in(ExeFolder + "Log.txt", std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find(Format("Could not write \"%s\".", NotesPath())), std::string::npos) << log;
}

} // namespace
} // namespace tarvik

namespace tarvik {
namespace {

// What the notes show, worked out the plain way from the lines alone: every
// note found by walking the lines from the top (a header takes the two lines
// after it), the first exact header of a cell gives its text, the last note
// with a label line its label.
struct Shown {
    std::map<std::pair<int, int>, std::string> labels, texts;
    bool operator==(const Shown&) const = default;
};

Shown ShownByWalking(const StringList& lines, int level) {
    Shown shown;
    for (std::size_t i = 0; i < lines.size();) {
        const std::string header = Trim(lines[i]);
        int l = 0, x = 0, y = 0;
        char c1 = 0, c2 = 0;
        std::istringstream in(header.substr(std::min<std::size_t>(1, header.size())));
        const bool parsed = header.starts_with("#") && (in >> l >> c1 >> x >> c2 >> y) &&
                            c1 == ',' && c2 == ',' && in.peek() == EOF;
        if (!parsed) {
            ++i;
            continue;
        }
        const std::size_t size = std::min<std::size_t>(3, lines.size() - i);
        if (l == level && x >= 0 && x <= 50 && y >= 0 && y <= 50) {
            if (size >= 2)
                shown.labels[{x, y}] = lines[i + 1].substr(0, 3);
            if (lines[i] == Format("#%d,%d,%d", l, x, y) && !shown.texts.contains({x, y}))
                shown.texts[{x, y}] = size == 3 ? lines[i + 2] : "";
        }
        i += size;
    }
    std::erase_if(shown.labels, [](const auto& entry) { return entry.second.empty(); });
    std::erase_if(shown.texts, [](const auto& entry) { return entry.second.empty(); });
    return shown;
}

Shown ShownByTheProgram() {
    Shown shown;
    for (int x = 0; x <= 50; ++x)
        for (int y = 0; y <= 50; ++y) {
            if (!GetNoteLabel(x, y).empty())
                shown.labels[{x, y}] = GetNoteLabel(x, y);
            if (!GetNoteText(x, y).empty())
                shown.texts[{x, y}] = GetNoteText(x, y);
        }
    return shown;
}

// Many changes on a hand-edited file (stray lines, headers with blanks, a
// header of another level, a note cut short at the end), level changes
// between them: after each one the labels and texts are those a walk over the
// lines finds, and the file holds the lines.
TEST_F(NotesTest, EveryChangeShowsWhatTheLinesHold) {
    WriteWhole(NotesPath(), "stray\r\n#5,1,1\r\nA\r\none\r\n# 5, 2, 2\r\nB\r\nblank\r\n"
                            "#7,1,1\r\nS\r\nseven\r\n\r\n#5,3,3\r\nC\r\nthree\r\n#5,1,1\r\nD");
    LoadNotes();
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % range);
    };
    for (int step = 0; step < 400; ++step) {
        const int x = next(6), y = next(6);
        switch (next(10)) {
        case 0:
            Geo2 = 5 + 2 * next(2);
            ParseNotes();
            break;
        case 1:
        case 2:
            DeleteNote(x, y);
            break;
        default:
            SetNote(x, y, Format("%d", step), next(3) == 0 ? "" : Format("text %d", step));
        }
        ASSERT_EQ(ShownByTheProgram(), ShownByWalking(NoteLines, Geo2)) << "step " << step;
    }
    const StringList lines = NoteLines;
    LoadNotes();
    EXPECT_EQ(NoteLines, lines);
}

// Lines changed from outside the note routines are seen by the next lookup.
TEST_F(NotesTest, LinesChangedFromOutsideAreFoundAgain) {
    SetNote(1, 1, "A", "one");
    ChangeNoteLines() = {"#5,2,2", "B", "two"};
    ParseNotes();
    EXPECT_EQ(GetNoteText(1, 1), "");
    EXPECT_EQ(GetNoteText(2, 2), "two");
    EXPECT_EQ(GetNoteLabel(2, 2), "B");
    SetNote(2, 2, "C", "changed");
    EXPECT_EQ(NoteLines, (StringList{"#5,2,2", "C", "changed"}));
}

} // namespace
} // namespace tarvik
