// The emulator link against the real DOSBox 0.74-3 under Xvfb: the game
// window by title and program name, the memory base by both signatures,
// writes that read back at their DOS addresses, and a crashed emulator.
#include "core/Tarvik_Global.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/DosBox.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarvik::test {
namespace {

// A far pointer in the image at linear 0x30000 points to a record at linear
// 0x4567A (segment 0x4567, offset 0x000A).
constexpr std::uint32_t PointerLinear = 0x30000;
constexpr std::uint32_t RecordLinear = 0x4567A;
const Bytes RecordBytes = {0xDE, 0xAD, 0xBE, 0xEF, 0x42};

class DosBoxLink : public ::testing::Test {
  protected:
    void SetUp() override {
        PlaceSignaturesInImage(game.data());
        image.signatures()
            .put(GameOffsetOf(PointerLinear), {0x0A, 0x00, 0x67, 0x45})
            .put(GameOffsetOf(RecordLinear), RecordBytes);
        ResetSharedState();
        GameData = game.data();
        GameData.game_number = 1; // runs as START
        UseEmulatorTitle();
        ASSERT_TRUE(xvfb.Start());
        dosbox = &box.emplace(DosBox::Options{.program = "START", .image = image.fileBytes()});
        harnessBase = dosbox->StartAndWaitForImage(game.data());
        ASSERT_NE(harnessBase, 0u) << "see " << dosbox->LogFile();
    }
    void TearDown() override { ResetSharedState(); }

    // The game search's base search.
    ProcessAddress SearchBase() { return SearchMemoryBase(); }

    GameDatBuilder game;
    MemoryImage image{game.data()};
    Xvfb xvfb;
    std::optional<DosBox> box;
    DosBox* dosbox = nullptr;
    ProcessAddress harnessBase = 0;
};

TEST_F(DosBoxLink, GameWindowIsFoundByTitleAndProgramName) {
    const GameWindowHandle window = FindGameWindow(DosBoxTitle);
    EXPECT_EQ(window, dosbox->Window());
    EXPECT_NE(GameWindowTitle.find("DOSBox 0.74-3, Cpu speed:"), std::string::npos);
    EXPECT_NE(GameWindowTitle.find("Program:    START"), std::string::npos);

    GameData.game_number = 4; // a game that runs as GAME
    EXPECT_EQ(FindGameWindow(DosBoxTitle), 0u);
    EXPECT_EQ(GameWindowTitle, "");
    EXPECT_EQ(FindWindowByTitle(DosBoxTitle), window);
    EXPECT_EQ(DOSBoxWindowTitle, dosbox->Title());

    GameData.game_number = 1;
    ASSERT_TRUE(GetGameWindowRect());
    EXPECT_GE(GameWindowWidth, 320);
    EXPECT_GE(GameWindowHeight, 200);
}

TEST_F(DosBoxLink, MemoryBaseIsFoundByBothSignatures) {
    const ProcessAddress base = SearchBase();
    ASSERT_EQ(base, harnessBase);
    ASSERT_TRUE(AttachGameMemory(base));
    EXPECT_EQ(AttachedProcessId, dosbox->Pid());
    // 16 MiB of emulated memory lie between DOS address 0 and the mapping's end.
    EXPECT_GE(GameRegionSize, std::int64_t{16} << 20);
    EXPECT_EQ(FindInGameRegion(RecordBytes), GameOffsetOf(RecordLinear));
}

TEST_F(DosBoxLink, WrittenBytesReadBackAtTheirDosAddress) {
    ASSERT_TRUE(AttachGameMemory(SearchBase()));
    const std::uint32_t segment = 0x5000, offset = 0x0123;
    const ProcessAddress at = MemoryBase + 32 + segment * 16 + offset;
    const Bytes written = {0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(WriteGameBytes(DosBoxTitle, at, written), 5);
    ASSERT_EQ(WriteGameValue(DosBoxTitle, at + 5, 0xBEEF, 2), 2);
    ASSERT_EQ(ReadGameMemory(DosBoxTitle, at, 7), 7);
    EXPECT_EQ(ReadBuffer, Bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0xEF, 0xBE}));

    // The same place through a far pointer as the game stores it
    // (offset word, segment word) and read big-endian from its 4 bytes.
    const std::uint32_t stored =
        (offset & 0xFF) << 24 | (offset >> 8) << 16 | (segment & 0xFF) << 8 | segment >> 8;
    EXPECT_EQ(FarPointerToAddress(stored), at);

    // A far pointer the image holds, followed to its record.
    ASSERT_EQ(ReadGameMemory(DosBoxTitle, MemoryBase + GameOffsetOf(PointerLinear), 4), 4);
    const ProcessAddress record = BufferPointerAddress(0);
    EXPECT_EQ(record, MemoryBase + GameOffsetOf(RecordLinear));
    ASSERT_EQ(ReadGameMemory(DosBoxTitle, record, 5), 5);
    EXPECT_EQ(ReadBuffer, RecordBytes);
}

TEST_F(DosBoxLink, KilledEmulatorFailsTheNextReadCleanly) {
    ASSERT_TRUE(AttachGameMemory(SearchBase()));
    ASSERT_EQ(ReadGameMemory(DosBoxTitle, MemoryBase + GameOffsetOf(RecordLinear), 5), 5);
    const Bytes before = ReadBuffer;

    dosbox->Kill();
    EXPECT_EQ(ReadGameMemory(DosBoxTitle, MemoryBase + GameOffsetOf(RecordLinear), 5), 0);
    EXPECT_EQ(ReadBuffer, before);
    EXPECT_FALSE(
        MatchSignatureAt("", GameData.identifier_1,
                         MemoryBase + static_cast<ProcessAddress>(GameData.identifier_1_pos)));
    EXPECT_EQ(WriteGameValue(DosBoxTitle, MemoryBase + GameOffsetOf(RecordLinear), 1, 1), 0);
    // Its window goes with it.
    EXPECT_TRUE(WaitUntil([] { return FindGameWindow(DosBoxTitle) == 0; }));
    EXPECT_FALSE(GetGameWindowRect());
}

} // namespace
} // namespace tarvik::test
