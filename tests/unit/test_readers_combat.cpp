// The game's combat list as ReadCombatCoordinates takes it once read: entry
// layouts, the entries that end the list, skipped entries, the bounds and
// the combatant count.
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace {

struct Entry {
    int x, y, slot, size;
};

// The list as the game keeps it: Entries, then zero entries up to 80.
Bytes CombatListBytes(const std::vector<Entry>& entries, bool wide) {
    // Each entry takes 6 bytes in the wide layout and 4 otherwise, and the buffer always holds 80
    // entries. For example, two narrow entries fill bytes 0..7 and leave bytes 8..319 zero, and
    // entries beyond the 80th are dropped.
    const int step = wide ? 6 : 4;
    Bytes bytes(static_cast<std::size_t>(80 * step), 0);
    for (std::size_t i = 0; i < entries.size() && i < 80; ++i) {
        const Entry& e = entries[i];
        std::uint8_t* at = bytes.data() + i * step;
        if (wide) {
            // In the wide layout x sits at byte 0, y at 2, slot at 4 and size at 5; with 0xEE in
            // bytes 1 and 3, any case would fail if x or y were read as two bytes.
            at[0] = e.x, at[2] = e.y, at[4] = e.slot, at[5] = e.size;
            at[1] = at[3] = 0xEE; // high bytes the wide layout ignores
        } else {
            at[0] = e.x, at[1] = e.y, at[2] = e.slot, at[3] = e.size;
        }
    }
    return bytes;
}

// Count is the expected CombatantCount; the four bounds are -1 when no entry was taken.
struct CombatCase {
    const char* name;
    int game;
    std::vector<Entry> entries;
    int count;
    int minX, minY, maxX, maxY;
};

void PrintTo(const CombatCase& c, std::ostream* os) {
    *os << c.name;
}

// Every reading of a combat list starts from the shared state of a new process.
class CombatReading : public ::testing::Test {
  protected:
    // Resetting on both sides means a case neither sees nor leaves the combat globals of another
    // case.
    void SetUp() override { test::ResetSharedState(); }
    void TearDown() override { test::ResetSharedState(); }
};

class CombatList : public CombatReading, public ::testing::WithParamInterface<CombatCase> {};
class CombatListBoxes : public CombatReading {};

TEST_P(CombatList, CountAndBounds) {
    const CombatCase& c = GetParam();
    GameData.game_number = static_cast<std::uint8_t>(c.game);
    // Games 7 and 10 use 6-byte entries and every other game number 4, and the list is built in
    // that layout.
    EXPECT_EQ(CombatEntrySize(), (c.game == 7 || c.game == 10) ? 6 : 4);
    ApplyCombatEntries(CombatListBytes(c.entries, c.game == 7 || c.game == 10));
    EXPECT_EQ(CombatantCount, c.count);
    EXPECT_EQ(CombatMinX, c.minX);
    EXPECT_EQ(CombatMinY, c.minY);
    EXPECT_EQ(CombatMaxX, c.maxX);
    EXPECT_EQ(CombatMaxY, c.maxY);
    // The battle area spans the bounds inclusively: in TwoThenSlotZero, x runs from 3 to 5, a
    // width of 3.
    EXPECT_EQ(BattleWidth, c.maxX - c.minX + 1);
    EXPECT_EQ(BattleHeight, c.maxY - c.minY + 1);
    // After the list is applied the cursor has no cell and no combatant.
    EXPECT_EQ(CombatCursorX, -1);
    EXPECT_EQ(CombatCursorY, -1);
    EXPECT_EQ(CursorCombatant, 0);
}

// In TwoThenSlotZero slot 0 ends the list, so {1,1,3,1} is not taken and the bounds come from
// (3,4) and (5,2) alone. CountIsTheLastSlot gives 2, the last slot, not the largest, 4. In game 11
// slot 6 counts 7, but never above 80.
const CombatCase CombatCases[] = {
    {"TwoThenSlotZero", 1, {{3, 4, 1, 1}, {5, 2, 2, 1}, {9, 9, 0, 1}, {1, 1, 3, 1}}, 2, 3, 2, 5, 4},
    {"SizeZeroIsSkipped", 1, {{3, 4, 1, 1}, {40, 20, 2, 0}, {6, 7, 3, 4}}, 3, 3, 4, 6, 7},
    {"XAbove49Ends", 1, {{49, 1, 1, 1}, {50, 1, 2, 1}, {2, 2, 3, 1}}, 1, 49, 1, 49, 1},
    {"YAbove24Ends", 1, {{0, 24, 1, 1}, {1, 25, 2, 1}}, 1, 0, 24, 0, 24},
    {"SlotAbove80Ends", 1, {{1, 1, 80, 1}, {2, 2, 81, 1}}, 80, 1, 1, 1, 1},
    {"SizeAbove5Ends", 1, {{1, 1, 1, 5}, {2, 2, 2, 6}}, 1, 1, 1, 1, 1},
    {"EmptyList", 1, {}, 0, -1, -1, -1, -1},
    {"CountIsTheLastSlot", 3, {{1, 1, 4, 1}, {2, 2, 2, 1}}, 2, 1, 1, 2, 2},
    {"WideLayoutOfGame7", 7, {{10, 11, 1, 2}, {12, 3, 2, 3}}, 2, 10, 3, 12, 11},
    {"WideLayoutOfGame10", 10, {{0, 0, 1, 1}, {7, 8, 0, 1}}, 1, 0, 0, 0, 0},
    {"Game11CountsOneMore", 11, {{1, 1, 1, 1}, {2, 2, 6, 1}}, 7, 1, 1, 2, 2},
    {"Game11EmptyStaysZero", 11, {{1, 1, 0, 1}}, 0, -1, -1, -1, -1},
    {"Game11NeverAbove80", 11, {{1, 1, 80, 1}}, 80, 1, 1, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Entries, CombatList, ::testing::ValuesIn(CombatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CombatListBoxes, SizeCodesGiveTheCombatantsBoxes) {
    GameData.game_number = 1;
    std::vector<Entry> entries;
    for (int code = 1; code <= 5; ++code)
        entries.push_back({code * 3, code, code, code});
    ApplyCombatEntries(CombatListBytes(entries, false));
    // Row 0 is unused so the table is indexed by size code: code 3 gives a box 2 wide and 1 high,
    // code 5 one 3 wide and 2 high.
    const int expected[6][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 2}};
    for (int code = 1; code <= 5; ++code) {
        EXPECT_EQ(Party[code].combat_x, code * 3);
        EXPECT_EQ(Party[code].combat_y, code);
        EXPECT_EQ(Party[code].combat_width, expected[code][0]) << code;
        EXPECT_EQ(Party[code].combat_height, expected[code][1]) << code;
    }
    // Entry 0 takes no combatant, so its box stays 0 by 0.
    EXPECT_EQ(CombatantSizes[0].width, 0);
    EXPECT_EQ(CombatantSizes[0].height, 0);
}

TEST_F(CombatListBoxes, AllEightyEntriesAreTaken) {
    GameData.game_number = 2;
    std::vector<Entry> entries;
    for (int slot = 1; slot <= 80; ++slot)
        entries.push_back({slot % 50, slot % 25, slot, 1});
    ApplyCombatEntries(CombatListBytes(entries, false));
    EXPECT_EQ(CombatantCount, 80);
    EXPECT_EQ(Party[80].combat_x, 30);
    EXPECT_EQ(CombatMinX, 0);
    EXPECT_EQ(CombatMaxX, 49);
    EXPECT_EQ(CombatMaxY, 24);
}

} // namespace
} // namespace tarvik
