// The readers against the real emulator: DOSBox runs the test DOS program,
// which holds a party with effects and items, a position and a combat list
// in DOS memory. Tarvik's readers read them and write into that memory as
// the player's options ask.
#include "tests/e2e/test_readers_world.h"
#include "tests/support/TempTree.h"

#include <filesystem>

namespace tarvik::test {
namespace {

// Game offsets where the test program's memory holds the indoor position and the combat list.
// SetUp stores them in the game definition's indoor_pos and combat_pos, so the readers look
// exactly there.
constexpr std::int64_t IndoorPos = GameOffsetOf(0x30000);
constexpr std::int64_t CombatPos = GameOffsetOf(0x30100);

// Each test starts a virtual display and clears the readers' shared globals. It then builds a game
// definition pointing at the offsets above and prepares a memory image. The test fills that image
// before Run hands it to DOSBox.
class ReadersInDosBox : public ::testing::Test {
  protected:
    void SetUp() override {
        // DOSBox needs a display to start, so a failed Xvfb start ends the test here rather than
        // in Run.
        ASSERT_TRUE(xvfb.Start());
        ResetSharedState();
        UseEmulatorTitle();
        game.set([](TGameData& g) {
            g.indoor_pos = static_cast<std::int32_t>(IndoorPos);
            g.combat_pos = static_cast<std::int32_t>(CombatPos);
        });
        // The readers consult the global GameData, so it gets the same definition the image is
        // laid out from.
        GameData = game.data();
        image = std::make_unique<MemoryImage>(GameData);
        image->signatures();
    }
    // Clearing again on the way out keeps globals set by one test from leaking into the next.
    void TearDown() override { ResetSharedState(); }
    // Starts DOSBox with the image and attaches to its memory.
    void Run() {
        dosbox = std::make_unique<DosBox>(DosBox::Options{.image = image->fileBytes()});
        const ProcessAddress base = dosbox->StartAndWaitForImage(GameData);
        // A base of 0 means the image was never found in the emulator's memory; the log file path
        // is printed to show why.
        ASSERT_NE(base, 0u) << "see " << dosbox->LogFile();
        // ScanProcessId is set before attaching so AttachGameMemory works on this DOSBox process.
        ScanProcessId = dosbox->Pid();
        ASSERT_TRUE(AttachGameMemory(base));
    }
    // Returns count bytes at a game offset, or empty Bytes on a short read. A failed read
    // therefore compares unequal instead of handing back whatever ReadBuffer held before.
    Bytes Memory(std::int64_t offset, int count) {
        if (ReadGameMemory(DosBoxTitle, MemoryBase + offset, count) != count)
            return {};
        return ReadBuffer;
    }

    Xvfb xvfb;
    GameDatBuilder game = ReaderGame(1);
    std::unique_ptr<MemoryImage> image;
    std::unique_ptr<DosBox> dosbox;
};

TEST_F(ReadersInDosBox, PartyEffectsItemsAndTheAutomaticPasses) {
    const int size = GameData.effect_size;
    // Three effect records, each linked by the far pointer in its last four bytes. The third has
    // code 0x45, which no entry of EffectNames names.
    const auto effects = image->chain(
        0, {EffectRecord(size, 2, 0), EffectRecord(size, 1, 300), EffectRecord(size, 0x45, 3)},
        size - 4);
    // Item records are linked at byte 42 in game 1.
    const auto items = image->chain(0,
                                    {ItemRecord(GameData, {.type = 73, .amount = 7}),
                                     ItemRecord(GameData, {.type = 20, .unidentified = 1}),
                                     ItemRecord(GameData, {.type = 73, .bonus = 1, .amount = 7})},
                                    42);
    CharacterRecord member(GameData);
    member.name("ALIAS").set(50, 12).set(54, 1);
    PointField(member, GameData, 2, effects.front());
    PointField(member, GameData, 3, items.front());
    // The member is the only record of the character chain at first_ptr.
    const auto records = image->chain(GameData.first_ptr, {member.bytes()}, 0);
    Run();
    CharacterRecord loaded(GameData);
    loaded.bytes() = Memory(records[0], GameData.character_size);
    // Proves DOSBox holds exactly the built record, so later failures lie in the readers and not
    // in loading the image.
    ASSERT_EQ(loaded.bytes(), member.bytes());
    // Sets the state party loading would leave behind: the member's bytes, its process address, a
    // count of one and the effect names.
    CharacterBytes[1] = loaded.bytes();
    Party[1].address = MemoryBase + static_cast<ProcessAddress>(records[0]);
    PartyCount = 1;
    EffectNames = {"- held", "bless"};

    ASSERT_TRUE(ReadEffects());
    // Only the two named records are listed; the 0x45 record is dropped from the list.
    EXPECT_EQ(EffectLists[1], (StringList{"- held (300)", "bless"}));
    EXPECT_EQ(Party[1].held, 1);
    // The unnamed record is still kept as read, and the slot after the last record stays zero.
    EXPECT_EQ(EffectBytes[1][2][0], 0x45);
    EXPECT_EQ(EffectBytes[1][3][0], 0);

    Settings.auto_id = 1;
    Settings.auto_ammo = 1;
    ReadItems();
    EXPECT_EQ(ItemCounts[1], 3);
    const ItemFields f = ItemFieldsOf(GameData);
    // Item 0 is type 73 with bonus 0 and amount 7, so AUTO-AMMO refills it to 50; item 1 loses its
    // unidentified flag to AUTO ID.
    EXPECT_EQ(Memory(items[0] + f.amount, 1), Bytes{50});
    EXPECT_EQ(Memory(items[1] + f.unidentified, 1), Bytes{0});
    EXPECT_EQ(Memory(items[2] + f.amount, 1), Bytes{7}); // bonus 1 is too much in game 1
}

TEST_F(ReadersInDosBox, WalkingFourNewCellsWritesExploredDat) {
    TempTree tree("readers-dosbox");
    SaveFolder = tree.folder("SAVE") + "/";
    GameFolder = tree.path();
    const std::string file = SaveFolder + "Explored.dat";
    // The position bytes give facing 4, which every later read must keep while x and y change.
    image->put(IndoorPos, {0, 0, 4});
    Run();
    CurrentMapIndex = 7;
    MapWidth = 20;
    MapHeight = 12;
    ExploreHoldUsed = true;
    const std::pair<int, int> walk[] = {{19, 11}, {18, 11}, {18, 10}, {17, 10}};
    // Explored.dat must not exist after the first three new cells and must exist after the fourth.
    for (int step = 0; step < 4; ++step) {
        const auto [x, y] = walk[step];
        ASSERT_TRUE(WriteIndoorPosition(x, y));
        ASSERT_TRUE(ReadIndoorPosition());
        EXPECT_EQ(IndoorFacing, 4);
        EXPECT_EQ(std::filesystem::exists(file), step == 3) << step;
    }
    Bytes data;
    ASSERT_TRUE(ReadFileBytes(file, data));
    // The file holds 50 blocks of 2636 bytes, 50 × 2636 = 131800.
    ASSERT_EQ(data.size(), 131800u);
    // Map 7 uses block 6. For example, cell (19,11) sits at 6*2636 + 32 + 19*51 + 11 = 16828.
    for (const auto& [x, y] : walk)
        EXPECT_EQ(data[6 * 2636 + 32 + x * 51 + y], 1);
    // A cell outside the map is no position.
    ASSERT_TRUE(WriteIndoorPosition(20, 3));
    EXPECT_FALSE(ReadIndoorPosition());
    EXPECT_EQ(IndoorX, 0);
    // The folders point into the temporary tree, so they are cleared before it goes away.
    SaveFolder.clear();
    GameFolder.clear();
}

TEST_F(ReadersInDosBox, CombatListAndTheEmulatorGoingAway) {
    // Entries of four bytes: {4,5,1,1}, {9,9,2,4} and an all-zero third entry, where the count
    // stops at two.
    image->put(CombatPos, {4, 5, 1, 1, 9, 9, 2, 4, 0, 0, 0, 0});
    Run();
    ASSERT_TRUE(ReadCombatCoordinates());
    EXPECT_EQ(CombatantCount, 2);
    // The expected sizes match the spans of the two entries: width 9-4+1 = 6 and height 9-5+1 = 5.
    EXPECT_EQ(BattleWidth, 6);
    EXPECT_EQ(BattleHeight, 5);
    EXPECT_EQ(Party[2].combat_width, 2);
    dosbox->Kill();
    // With the process gone, the read fails and records the error text the HUD shows.
    EXPECT_FALSE(ReadCombatCoordinates());
    EXPECT_EQ(LastReadError, "ERROR WHILE READING COMBAT COORDINATES!");
}

} // namespace
} // namespace tarvik::test
