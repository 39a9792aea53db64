// Which slots the character editor lists and may write to.
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

// One row of the table: the combat flag and the two counts set before the call, and the row count
// the editor must then report.
struct SelectionCase {
    const char* what;
    bool inCombat;
    int partyCount;
    int combatantCount;
    int rows;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.what;
}

class EditorSelection : public ::testing::TestWithParam<SelectionCase> {
  protected:
    void SetUp() override {
        test::ResetSharedState();
        // Every slot from 1 to MaxSlots gets its own nonzero address, so in these tests only the
        // counts, not a missing record, decide which slots are valid.
        for (int slot = 1; slot <= MaxSlots; ++slot)
            Party[slot].address = 0x1000 + 0x100 * slot;
    }
    void TearDown() override { test::ResetSharedState(); }
};

TEST_P(EditorSelection, ListsMembersOrEveryCombatant) {
    const SelectionCase& c = GetParam();
    InCombat = c.inCombat;
    PartyCount = c.partyCount;
    CombatantCount = c.combatantCount;
    // The cases expect PartyCount outside combat and, in combat, the larger of the two counts: 3
    // members and 5 combatants give 5 rows, 4 members and 2 combatants give 4.
    EXPECT_EQ(EditorRowCount(), c.rows) << c.what;
    EXPECT_FALSE(EditorSlotValid(0)) << c.what;
    // With no rows there is no last valid slot to check, and slot 1, as rows plus one, must then
    // be refused.
    if (c.rows > 0) {
        EXPECT_TRUE(EditorSlotValid(c.rows)) << c.what;
    }
    EXPECT_FALSE(EditorSlotValid(c.rows + 1)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditorSelection,
    ::testing::Values(SelectionCase{"outside combat the members", false, 3, 5, 3},
                      SelectionCase{"in combat every combatant", true, 3, 5, 5},
                      SelectionCase{"fewer combatants than members", true, 4, 2, 4},
                      SelectionCase{"no party", false, 0, 0, 0}));

TEST_F(EditorSelection, ASlotWithoutARecordIsNotEditable) {
    PartyCount = 2;
    // A zero address leaves slot 2 without a record, so it is refused even though PartyCount
    // covers it.
    Party[2].address = 0;
    EXPECT_TRUE(EditorSlotValid(1));
    EXPECT_FALSE(EditorSlotValid(2));
}

} // namespace
} // namespace tarvik
