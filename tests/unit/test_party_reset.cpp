// ResetParty empties the party and the state that follows its situation.
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Memory.h"
#include "core/map/Tarvik_Map.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

// Puts a nonzero value into every part of the party's state that ResetParty is meant to clear,
// then checks each one after a single call; slots 1, 8 and 80 and index 2 sample several places in
// the per-slot arrays.
TEST(ResetParty, EmptiesThePartyAndItsSituation) {
    PartyCount = 6;
    PendingPartySize = 4;
    Party[3].address = 0x1234;
    Party[3].name = "ALIAS";
    Party[3].levels[2] = 9;
    Party[80].hit_points_current = 5;
    // The chained assignment sets all six flags true, so the single EXPECT_FALSE over their
    // disjunction fails if any one survives the reset.
    InCombat = WasInCombat = PartyGone = WorldMapShown = DemoRunning = MapReloadRequest = true;
    IndoorX = IndoorY = IndoorFacing = WorldX = WorldY = 3;
    LastMarkedX = LastMarkedY = LastMarkedMapIndex = 2;
    CombatCursorX = CombatCursorY = 4;
    CurrentMapIndex = Geo1 = Geo2 = Ecl = 7;
    LastReadError = "ERROR WHILE READING MONSTER DATA!";
    MapMissCount = ExploredChanges = ExploreHoldCounter = 9;
    MapRereadPending = ExploreHoldUsed = true;
    MapDataAddress = 0x5000;
    PlaneAddresses[2] = 0x6000;
    MapDisplayMode = 1;
    MostEffectLines = 5;
    // Each sampled slot gets data in all four per-slot tables, so a reset that skips a table or a
    // slot shows up below.
    for (int s : {1, 8, 80}) {
        ExtraBytes[s] = {1, 2};
        ExtraBlockAddresses[s] = 0x7000;
        EffectBytes[s][0][0] = 0x45;
        CharacterSnapshot[s] = {3};
    }
    SpellSnapshot[8] = {5, 6};
    EffectLists[8] = {"- held"};
    CharacterBytes[2] = {9, 9, 9};

    ResetParty();

    EXPECT_EQ(PartyCount, 0);
    EXPECT_EQ(PendingPartySize, 0);
    EXPECT_EQ(Party[3].address, 0u);
    EXPECT_EQ(Party[3].name, "");
    EXPECT_EQ(Party[3].levels[2], 0);
    EXPECT_EQ(Party[80].hit_points_current, 0);
    EXPECT_FALSE(InCombat || WasInCombat || PartyGone || WorldMapShown || DemoRunning ||
                 MapReloadRequest);
    // Each sum stands for several zero checks at once; every term was given a positive value
    // before the reset.
    EXPECT_EQ(IndoorX + IndoorY + IndoorFacing + WorldX + WorldY, 0);
    EXPECT_EQ(LastMarkedX + LastMarkedY + LastMarkedMapIndex, 0);
    // The combat cursor's empty value is -1, not 0, unlike the other coordinates checked by sum.
    EXPECT_EQ(CombatCursorX, -1);
    EXPECT_EQ(CombatCursorY, -1);
    EXPECT_EQ(CurrentMapIndex + Geo1 + Geo2 + Ecl, 0);
    EXPECT_EQ(LastReadError, "");
    EXPECT_EQ(MapMissCount + ExploredChanges + ExploreHoldCounter + MapDisplayMode, 0);
    EXPECT_FALSE(MapRereadPending || ExploreHoldUsed);
    EXPECT_EQ(MapDataAddress, 0u);
    EXPECT_EQ(PlaneAddresses[2], 0u);
    EXPECT_EQ(MostEffectLines, 0);
    for (int s : {1, 8, 80}) {
        EXPECT_TRUE(ExtraBytes[s].empty());
        EXPECT_EQ(ExtraBlockAddresses[s], 0u);
        EXPECT_EQ(EffectBytes[s][0][0], 0);
        EXPECT_TRUE(CharacterSnapshot[s].empty());
    }
    EXPECT_TRUE(SpellSnapshot[8].empty());
    EXPECT_TRUE(EffectLists[8].empty());
    // CharacterBytes is the one table here that ResetParty leaves as it was.
    EXPECT_EQ(CharacterBytes[2], (Bytes{9, 9, 9})); // the next refresh overwrites them
}

} // namespace
} // namespace tarvik

namespace tarvik {
namespace {

// A load whose records cannot be read keeps nothing of the previous party:
// no raw bytes from which spells could be stored or decoded.
class LoadParty : public test::SharedStateTest {};

// Three slots are filled with raw character bytes and spell snapshots before loading, and
// afterwards every one must be empty.
TEST_F(LoadParty, StartsFromEmptyRawBytes) {
    GameData.game_number = 1; // a game, but no emulator attached
    PartyCount = 3;
    for (int s = 1; s <= 3; ++s) {
        CharacterBytes[s] = {1, 2, 3, 4};
        SpellSnapshot[s] = {5, 6};
    }
    tarvik::LoadParty(); // the fixture's name hides the routine's
    for (int s = 1; s <= 3; ++s) {
        EXPECT_TRUE(CharacterBytes[s].empty()) << s;
        EXPECT_TRUE(SpellSnapshot[s].empty()) << s;
        // A slot's address must also come back as 0 when its record could not be read.
        EXPECT_EQ(Party[s].address, 0u) << s;
    }
}

} // namespace
} // namespace tarvik
