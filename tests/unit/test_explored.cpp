// Explored maps: the 131,800-byte "Explored.dat" of the save folder and its
// image ExploredMaps. Real files in a temporary save folder.
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"

#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

std::uint32_t Int32At(const Bytes& data, std::size_t at) {
    return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
           (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

class ExploredTest : public test::SharedStateTest {
  protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        root_ = tree.path().substr(0, tree.path().size() - 1);
    }
    std::string FilePath() const { return SaveFolder + "Explored.dat"; }
    std::string root_; // the save folder without its trailing "/"
};

TEST_F(ExploredTest, FileLayoutHasExplicitOffsets) {
    ExploredMaps[1].explored[0][0] = 1;
    ExploredMaps[3].explored[7][9] = 1;
    ExploredMaps[3].name = "Cellar";
    ExploredMaps[3].used = 1;
    ExploredMaps[3].key = 0x01020304;
    ExploredMaps[50].explored[50][50] = 1;
    ExploredMaps[50].name = "A name longer than twenty";
    ExploredChanges = 4;
    SaveExplored();
    EXPECT_EQ(ExploredChanges, 0);
    const Bytes data = ReadAll(FilePath());
    ASSERT_EQ(data.size(), 131800u);
    EXPECT_EQ(data[32], 1);
    const std::size_t third = 2 * 2636;
    EXPECT_EQ(data[third + 32 + 7 * 51 + 9], 1);
    EXPECT_EQ(data[third + 32 + 9 * 51 + 7], 0);
    EXPECT_EQ(data[third], 6);
    EXPECT_EQ(std::string(data.begin() + third + 1, data.begin() + third + 7), "Cellar");
    EXPECT_EQ(Int32At(data, third + 24), 1u);
    EXPECT_EQ(Int32At(data, third + 28), 0x01020304u);
    const std::size_t last = 49 * 2636;
    EXPECT_EQ(data[last + 32 + 50 * 51 + 50], 1);
    EXPECT_EQ(data[last], 20); // names are cut to 20 characters
    int set = 0;
    for (std::uint8_t b : data)
        set += b == 1 ? 1 : 0;
    EXPECT_EQ(set, 5); // three cells, the used flag and the key's top byte
}

TEST_F(ExploredTest, LoadReadsWhatSaveWrote) {
    ExploredMaps[2].explored[4][5] = 1;
    ExploredMaps[2].name = "Tower";
    ExploredMaps[2].key = 17;
    SaveExplored();
    ExploredMaps = ExploredBlank;
    LoadExplored();
    EXPECT_EQ(ExploredMaps[2].explored[4][5], 1);
    EXPECT_EQ(ExploredMaps[2].name, "Tower");
    EXPECT_EQ(ExploredMaps[2].key, 17);
    EXPECT_EQ(ExploredToBytes(), ReadAll(FilePath()));
}

TEST_F(ExploredTest, AFileOfAnotherLengthIsIgnored) {
    for (const std::size_t size : {131799u, 131801u, 0u}) {
        WriteAll(FilePath(), Bytes(size, 1));
        ExploredMaps[1].explored[1][1] = 1;
        LoadExplored();
        EXPECT_EQ(ExploredToBytes(), Bytes(131800, 0)) << size;
    }
    SaveExplored();
    EXPECT_EQ(FileSize(FilePath()), 131800);
}

// The log messages written since the log held Mark lines.
StringList LoggedSince(std::size_t mark) {
    return test::LogMessagesOf(
        StringList(LogLines.begin() + static_cast<std::ptrdiff_t>(mark), LogLines.end()));
}

// An "Explored.dat" that cannot be read as the table is named in the log,
// and the player's file is kept byte for byte under another name before the
// next save writes a new one.
TEST_F(ExploredTest, ARefusedFileIsLoggedAndSetAsideBeforeTheNextSave) {
    const struct {
        std::size_t size;
        const char* why;
    } cases[] = {{131801, "it is larger than 131,800 bytes"},
                 {131799, "it is 131,799 bytes long, not 131,800"},
                 {0, "it is 0 bytes long, not 131,800"}};
    for (const auto& c : cases) {
        fs::remove(FilePath() + ".refused");
        Bytes player(c.size);
        for (std::size_t i = 0; i < player.size(); ++i)
            player[i] = static_cast<std::uint8_t>(i * 7 + 1);
        WriteAll(FilePath(), player);
        const std::size_t mark = LogLines.size();
        LoadExplored();
        EXPECT_EQ(ExploredToBytes(), Bytes(131800, 0)) << c.size;
        EXPECT_EQ(LoggedSince(mark),
                  StringList{Format("File \"%s\" not read: %s.", FilePath(), c.why)});
        EXPECT_EQ(ReadAll(FilePath()), player) << "loading leaves the file alone";

        ExploredMaps[4].explored[2][3] = 1;
        SaveExplored();
        SaveExplored();
        EXPECT_EQ(ReadAll(FilePath() + ".refused"), player) << c.size;
        const Bytes saved = ReadAll(FilePath());
        ASSERT_EQ(saved.size(), 131800u);
        EXPECT_EQ(saved[3 * 2636 + 32 + 2 * 51 + 3], 1);
        EXPECT_EQ(LoggedSince(mark).back(),
                  Format("File \"%s\" set aside as \"%s.refused\"; a new one is written.",
                         FilePath(), FilePath()));
    }
}

// A file set aside in an earlier session is never written over: the next
// one takes the next free name, and with no free name left the refused file
// stays as it is and nothing is written over it.
TEST_F(ExploredTest, AFileSetAsideEarlierIsKept) {
    const Bytes earlier(10, 'e');
    WriteAll(FilePath() + ".refused", earlier);
    WriteAll(FilePath(), Bytes(131801, 'p'));
    LoadExplored();
    SaveExplored();
    EXPECT_EQ(ReadAll(FilePath() + ".refused"), earlier);
    EXPECT_EQ(ReadAll(FilePath() + ".refused2"), Bytes(131801, 'p'));
    EXPECT_EQ(FileSize(FilePath()), 131800);

    for (int n = 3; n <= 99; ++n)
        WriteAll(FilePath() + Format(".refused%d", n), earlier);
    WriteAll(FilePath(), Bytes(5, 'q'));
    LoadExplored();
    ExploredChanges = 4;
    SaveExplored();
    EXPECT_EQ(ReadAll(FilePath()), Bytes(5, 'q'));
    EXPECT_EQ(ExploredChanges, 4);
    EXPECT_EQ(LogLines.back().substr(LogLines.back().find("File")),
              Format("File \"%s\" not written: it was refused when read, so it is kept as it "
                     "stands.",
                     FilePath()));
}

// A FIFO in the place of the file is refused without waiting for a writer,
// and moved aside as it is; so is a folder, with what it holds.
TEST_F(ExploredTest, AFifoOrAFolderIsRefusedAndSetAside) {
    const struct {
        const char* what;
        std::function<bool()> make;
        std::function<bool(const std::string&)> is;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(FilePath().c_str(), 0600) == 0; },
         [](const std::string& path) { return fs::is_fifo(path); }},
        {"folder",
         [&] {
             if (!fs::create_directory(FilePath()))
                 return false;
             WriteAll(FilePath() + "/inside", Bytes(3, 'i'));
             return true;
         },
         [](const std::string& path) { return ReadAll(path + "/inside") == Bytes(3, 'i'); }},
    };
    const std::size_t mark = LogLines.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(FilePath());
        fs::remove_all(FilePath() + ".refused");
        ASSERT_TRUE(c.make());
        LoadExplored();
        // The same reason for the same file is logged once a session.
        const StringList logged = LoggedSince(mark);
        EXPECT_EQ(std::count(logged.begin(), logged.end(),
                             Format("File \"%s\" not read: it is not a regular file.", FilePath())),
                  1);
        SaveExplored();
        EXPECT_TRUE(c.is(FilePath() + ".refused"));
        EXPECT_EQ(FileSize(FilePath()), 131800);
    }
}

TEST_F(ExploredTest, NoFileLeavesTheBlankTable) {
    ExploredMaps[9].explored[2][2] = 1;
    LoadExplored();
    EXPECT_EQ(ExploredMaps[9].explored[2][2], 0);
}

TEST_F(ExploredTest, NothingIsWrittenWithoutFolders) {
    ExploredChanges = 5;
    GameFolder.clear();
    SaveExplored();
    EXPECT_FALSE(fs::exists(FilePath()));
    EXPECT_EQ(ExploredChanges, 5);
    GameFolder = root_ + "/";
    SaveFolder = root_ + "/gone/";
    SaveExplored();
    EXPECT_FALSE(fs::exists(SaveFolder));
    EXPECT_EQ(ExploredChanges, 5);
}

TEST_F(ExploredTest, AFailedWriteKeepsTheChangesAndIsLoggedOnce) {
    fs::create_directories(FilePath() + "/blocker");
    const auto logged = [] {
        int n = 0;
        for (const std::string& line : LogLines)
            n += line.find("Explored.dat") != std::string::npos ? 1 : 0;
        return n;
    };
    const int before = logged();
    ExploredChanges = 4;
    SaveExplored();
    ExploredChanges = 5;
    SaveExplored();
    SaveExplored();
    EXPECT_EQ(ExploredChanges, 5);
    EXPECT_EQ(logged(), before + 1);
    fs::remove_all(FilePath());
    SaveExplored();
    EXPECT_EQ(ExploredChanges, 0);
    EXPECT_EQ(FileSize(FilePath()), 131800);
}

TEST_F(ExploredTest, ExploredFromBytesRefusesOtherSizes) {
    ExploredMaps[1].explored[3][3] = 1;
    EXPECT_FALSE(ExploredFromBytes(Bytes(100, 1)));
    EXPECT_EQ(ExploredMaps[1].explored[3][3], 1);
    Bytes image(131800, 0);
    image[2636 + 32 + 51] = 1; // map 2, cell (1, 0)
    image[2636] = 25;          // a length above 20 reads as 20
    EXPECT_TRUE(ExploredFromBytes(image));
    EXPECT_EQ(ExploredMaps[1].explored[3][3], 0);
    EXPECT_EQ(ExploredMaps[2].explored[1][0], 1);
    EXPECT_EQ(ExploredMaps[2].name.size(), 20u);
}

} // namespace
} // namespace tarvik
