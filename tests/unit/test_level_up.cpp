// The level-up computation, the choice of the next member, the offered mage
// spells, FIX STATS and FIX DRAIN, on records put straight into party slots.
// Without a game the flush fails, so the queue shows what would be written.
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tarvik {
namespace {

using namespace test;

// Member sets this on every record before applying its field map, so a test that wants a member
// who is not ready overrides FieldExperience in that map, as the "without a ready member" test
// does with 100.
constexpr std::int32_t Ready = 5000000; // experience enough for any level here

// SetUp loads the level-up game data before each test. Each test then loads its own rules with
// UseLevelRules, places members with Member, runs the level-up code and reads the outcome from
// PendingWrites, ChangesText and the other globals.
class LevelUpTest : public ::testing::Test {
  protected:
    void SetUp() override { UseLevelUpGame(LevelUpGameDat()); }

    // A member of the given class in a slot (classes evaluated).
    void Member(int slot, int classValue, const std::map<int, int>& fields) {
        // The record is built from the current GameData. A test that switches to the bit-mask game
        // must call UseLevelUpGame before Member, as the spell-bit tests do.
        CharacterRecord r(GameData);
        r.name("ALIAS").set(FieldClass, classValue).set(FieldExperience, Ready);
        // The map is applied after the name, class and experience, so an entry here overrides
        // those defaults.
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        // Each slot gets its own address: slot 1 gets 0x100100 and slot 2 gets 0x100200. The FIX
        // DRAIN tests compare these addresses with the snapshot address to tell whether the
        // snapshot belongs to the same record.
        PlaceMember(slot, r.bytes(), 0x100000 + slot * 0x100);
    }

    // Returns -1 when nothing is queued for the field, so the tests use -1 to mean "not written".
    static std::int32_t Queued(int id) {
        return PendingWrites[id].pending ? PendingWrites[id].value : -1;
    }
    // Ids are collected in ascending order from 1 to FieldCount - 1, so every expected vector the
    // tests compare against must list its fields in id order.
    static std::vector<int> QueuedIds() {
        std::vector<int> ids;
        for (int id = 1; id < FieldCount; ++id) {
            if (PendingWrites[id].pending) {
                ids.push_back(id);
            }
        }
        return ids;
    }
};

// ---- FindNextLevelUp and ComputeLevelUp -------------------------------------------

TEST_F(LevelUpTest, AReadyFighterGetsHitPointsAndTheRuleValues) {
    // A rules text is a "@ class level" header line followed by comma-separated key=value items
    // for that entry. Here the fighter entry for level 5 matches the member, who is at fighter
    // level 4.
    UseLevelRules("@ fighter 05\nhp_add=1d10, save_1=12, thief_2=10\n");
    Member(1, ClassFighter,
           {{FieldLevelFighter, 4},
            {FieldConCurrent, 16},
            {FieldHitPointsMaximum, 30},
            {FieldHitPointsCurrent, 30},
            {FieldHitPointsRolled, 30},
            {FieldSave1, 14},
            {(FieldThief1 + 1), 40}});
    // The three hit-point fields all become 30 + 12 = 42. The 12 is the gain that ChangesText
    // reports for 1d10 at Con 16.
    ASSERT_TRUE(FindNextLevelUp()) << LevelUpErrorText;
    EXPECT_EQ(SelectedCharacter, 1);
    EXPECT_EQ(LevelUpClassSlot, 1);
    EXPECT_EQ(LevelUpTargetLevel, 5);
    EXPECT_EQ(LevelUpClassName, "fighter");
    EXPECT_EQ(Queued(FieldHitPointsMaximum), 42);
    EXPECT_EQ(Queued(FieldHitPointsCurrent), 42);
    EXPECT_EQ(Queued(FieldHitPointsRolled), 42);
    EXPECT_EQ(Queued(FieldSave1), 12);
    EXPECT_EQ(Queued((FieldThief1 + 1)), -1); // lower than the skill it has
    // Each change is one line ending in "\r\n". The thief skill, which was not raised, has no
    // line.
    EXPECT_EQ(ChangesText,
              "+12 Hit Points\r\nSave 1 (paralyzation, poison or death magic) -> 12\r\n");
    EXPECT_TRUE(NewSpellsText.empty());
}

TEST_F(LevelUpTest, AMissingEntryIsReportedAndNothingIsPrepared) {
    UseLevelRules("@ fighter 04\nhp_add=1d10\n");
    Member(1, ClassFighter, {{FieldLevelFighter, 4}});
    // When the entry for the next level is missing, the search fails and the selection stays at 0.
    EXPECT_FALSE(FindNextLevelUp());
    EXPECT_EQ(LevelUpErrorText,
              "Can not find level-up info for id \"@ fighter 05\" in Levels.txt.\r\n");
    EXPECT_EQ(SelectedCharacter, 0);
    EXPECT_EQ(LevelUpClassSlot, 0);
}

TEST_F(LevelUpTest, WithoutAReadyMemberTheTextSaysSo) {
    UseLevelRules("@ fighter 05\nhp_add=1d10\n");
    Member(1, ClassFighter, {{FieldLevelFighter, 4}, {FieldExperience, 100}});
    EXPECT_FALSE(FindNextLevelUp());
    EXPECT_EQ(LevelUpErrorText, "No characters found to level-up!");
}

TEST_F(LevelUpTest, TheClassNeedingLessExperienceGoesFirst) {
    UseLevelRules("@ fighter 06\nsave_1=10\n@ thief 06\nthief_2=50\n");
    Member(1, ClassFighterThief, {{FieldLevelFighter, 5}, {FieldLevelThief, 5}});
    ASSERT_TRUE(FindNextLevelUp());
    // Both classes are at level 5 with Ready experience, so the class whose next level costs less
    // experience is picked.
    EXPECT_EQ(LevelUpClassSlot, 2); // thief: 20,001 against the fighter's 35,001
    EXPECT_EQ(LevelUpClassName, "thief");
    EXPECT_EQ(Queued((FieldThief1 + 1)), 50);
    EXPECT_EQ(Queued(FieldSave1), -1);
}

// Only the fighter entry exists. The test expects the search to succeed with slot 1 prepared, even
// though the thief class has no entry.
TEST_F(LevelUpTest, AFailingLaterClassLeavesTheEarlierOnePrepared) {
    UseLevelRules("@ fighter 06\nsave_1=10\n"); // no entry for the thief
    Member(1, ClassFighterThief, {{FieldLevelFighter, 5}, {FieldLevelThief, 5}, {FieldSave1, 14}});
    ASSERT_TRUE(FindNextLevelUp());
    EXPECT_EQ(SelectedCharacter, 1);
    EXPECT_EQ(LevelUpClassSlot, 1);
    EXPECT_EQ(Queued(FieldSave1), 10);
    EXPECT_EQ(ChangesText, "Save 1 (paralyzation, poison or death magic) -> 10\r\n");
}

TEST_F(LevelUpTest, AClassAtItsMaximumIsNeverChosenAndSkippedMembersArePassedOver) {
    // The "@ max levels" entry caps the fighter at 4, so member 1, already at fighter level 4, has
    // nothing to level.
    UseLevelRules("@ max levels\nfighter=4\n@ fighter 05\nsave_1=10\n@ thief 05\nthief_2=50\n");
    Member(1, ClassFighter, {{FieldLevelFighter, 4}});
    EXPECT_FALSE(FindNextLevelUp());
    Member(2, ClassFighterThief, {{FieldLevelFighter, 1}, {FieldLevelThief, 4}});
    Member(3, ClassFighterThief, {{FieldLevelFighter, 1}, {FieldLevelThief, 4}});
    // The new rules cap the fighter at 1. Both multi-class members are fighter level 1, so only
    // their thief class can advance.
    UseLevelRules("@ fighter 02\nsave_1=10\n@ thief 05\nthief_2=50\n@ max levels\nfighter=1\n");
    for (int s = 2; s <= 3; ++s) {
        PlaceMember(s, CharacterBytes[s], Party[s].address); // max levels again
    }
    // Slot 2 is flagged to be skipped, so the search passes over it and picks member 3, whose
    // record is identical.
    SkipFlags[2] = 1;
    ASSERT_TRUE(FindNextLevelUp());
    EXPECT_EQ(SelectedCharacter, 3);
    EXPECT_EQ(LevelUpClassName, "thief");
}

// ---- Dual-class characters ------------------------------------------------------

TEST_F(LevelUpTest, ADualClassGetsNoHitPointsBeforePassingItsFormerClass) {
    // The member was formerly a fighter of level 5 and is now a mage going from 2 to 3. The
    // expected text says hit points start only at level 6, one above the former level.
    UseLevelRules("@ mage 03\nhp_add=1d4, mage_spells_2=1\n");
    Member(1, ClassMage,
           {{FieldLevelMage, 2},
            {FieldFormerLevelFighter, 5},
            {FieldLevelHighest2, 5},
            {FieldHitPointsMaximum, 40}});
    ASSERT_TRUE(FindNextLevelUp()) << LevelUpErrorText;
    EXPECT_EQ(ChangesText, "Dual-class: was formerly fighter, level 5\r\n"
                           "No Hit Points added until character reaches level 6\r\n"
                           "Mage level 2 spells per day -> 1\r\n");
    EXPECT_EQ(Queued(FieldHitPointsMaximum), -1);
}

TEST_F(LevelUpTest, PassingTheFormerClassRestoresItsValues) {
    // The mage entry gives the new class's gains. The fighter 05 entry supplies the former class's
    // values, restored now that the mage passes level 5.
    UseLevelRules("@ mage 06\nhp_add=1d4, mage_spells_2=2\n"
                  "@ fighter 01\nitem_limits=8, save_1=16\n"
                  "@ fighter 05\nsave_1=11, mage_spells_2=1, item_limits=255\n");
    Member(1, ClassMage,
           {{FieldLevelMage, 5},
            {FieldFormerLevelFighter, 5},
            {FieldLevelHighest2, 5},
            {FieldHitPointsMaximum, 40},
            {FieldItemLimits, 1},
            {182, 1},
            {FieldSave1, 14}});
    ASSERT_TRUE(FindNextLevelUp()) << LevelUpErrorText;
    // The maximum becomes 40 + 4 = 44, matching the "+4 Hit Points" line.
    EXPECT_EQ(Queued(FieldHitPointsMaximum), 44);
    // The existing limit 1 and the former class's item_limits 8 combine to 9. The text names both
    // the mage and the fighter.
    EXPECT_EQ(Queued(FieldItemLimits), 9);
    EXPECT_EQ(Queued(182), 3); // 2 from the mage entry + 1 from the former class, once
    EXPECT_EQ(Queued(FieldSave1), 11);
    EXPECT_EQ(ChangesText, "Dual-class: was formerly fighter, level 5\r\n"
                           "+4 Hit Points\r\n"
                           "Mage level 2 spells per day -> 2\r\n"
                           "\r\nRestoring former class properties:\r\n"
                           "Item usability limits: mage, fighter\r\n"
                           "Save 1 (paralyzation, poison or death magic) -> 11\r\n"
                           "Mage level 2 spells per day -> 3\r\n");
}

// Dice that can not be rolled (a count or sides below 0 or above 255) give no
// hit points at all; the other items of the entry still count.
TEST_F(LevelUpTest, UnusableDiceQueueNoHitPoints) {
    // Each round puts a fresh member into slot 1. Only Save 1 may be queued, and no hit-point line
    // may appear.
    for (const char* dice : {"-1d6", "300d6", "1d-6+2", "1d256"}) {
        UseLevelRules(Format("@ fighter 05\nhp_add=%s, save_1=12\n", dice));
        Member(1, ClassFighter,
               {{FieldLevelFighter, 4},
                {FieldConCurrent, 16},
                {FieldHitPointsMaximum, 30},
                {FieldHitPointsCurrent, 20},
                {FieldHitPointsRolled, 30},
                {FieldSave1, 14}});
        ASSERT_TRUE(FindNextLevelUp()) << LevelUpErrorText;
        EXPECT_EQ(QueuedIds(), std::vector<int>{FieldSave1}) << dice;
        EXPECT_EQ(ChangesText, "Save 1 (paralyzation, poison or death magic) -> 12\r\n") << dice;
    }
}

// A maximum above what the rules let hit points reach is never lowered.
TEST_F(LevelUpTest, HitPointsAboveTheCapAreKept) {
    // The maximum of 300 lies above what the rules let hit points reach, so the test expects an
    // empty queue and an empty ChangesText.
    UseLevelRules("@ fighter 05\nhp_add=1d10\n");
    Member(1, ClassFighter,
           {{FieldLevelFighter, 4},
            {FieldConCurrent, 16},
            {FieldHitPointsMaximum, 300},
            {FieldHitPointsCurrent, 300},
            {FieldHitPointsRolled, 30}});
    ASSERT_TRUE(FindNextLevelUp()) << LevelUpErrorText;
    EXPECT_EQ(QueuedIds(), std::vector<int>{});
    EXPECT_EQ(ChangesText, "");
}

// A rule's result beyond what its one-byte field holds is held at 255, and
// the dialog's line says what will be written; a field that holds 255
// already is left alone. FIX STATS holds its results the same way.
TEST_F(LevelUpTest, RuleResultsBeyondAOneByteFieldAreHeldAt255) {
    // Each case gives one rule, the field it writes, the value expected in the queue (-1 for none)
    // and the exact changes line.
    struct Case {
        const char* what;
        int classValue;
        std::map<int, int> fields;
        const char* rule;
        int field;
        std::int32_t queued; // -1: nothing
        const char* line;
    };
    const Case cases[] = {
        {"thief_1 250 + DEX 18",
         ClassFighterThief,
         {{FieldLevelThief, 4}, {FieldDexCurrent, 18}, {FieldThief1, 60}},
         "thief_1=250",
         FieldThief1,
         255,
         "Thief skill 1 (pick pockets) -> 255\r\n"},
        {"thief_1 at 255 already",
         ClassFighterThief,
         {{FieldLevelThief, 4}, {FieldDexCurrent, 18}, {FieldThief1, 255}},
         "thief_1=250",
         FieldThief1,
         -1,
         ""},
        {"cleric_spells_1 255 + WIS 18",
         ClassCleric,
         {{FieldLevelCleric, 4}, {FieldWisCurrent, 18}, {174, 1}},
         "cleric_spells_1=255",
         174,
         255,
         "Cleric level 1 spells per day -> 255\r\n"},
    };
    for (const Case& c : cases) {
        // Cleric cases get a cleric entry and all other cases a thief entry, both for level 5.
        const char* id = c.classValue == ClassCleric ? "cleric" : "thief";
        UseLevelRules(Format("@ %s 05\n%s\n", id, c.rule));
        Member(1, c.classValue, std::map<int, int>(c.fields));
        ASSERT_TRUE(FindNextLevelUp()) << c.what << ": " << LevelUpErrorText;
        EXPECT_EQ(Queued(c.field), c.queued) << c.what;
        EXPECT_EQ(ChangesText, c.line) << c.what;
    }
    // The member holds cleric level 4 and the entry is for level 4. FIX STATS applies the rules of
    // the level held, not the next one.
    UseLevelRules("@ cleric 04\ncleric_spells_1=255\n");
    Member(1, ClassCleric, {{FieldLevelCleric, 4}, {FieldWisCurrent, 18}, {174, 1}});
    ApplyLevelRulesToParty(); // fails to write without a game: the queue shows it
    EXPECT_EQ(Queued(174), 255);
}

// The commit raises the highest level to the level reached and never lowers
// it: a dual-class character's highest level may lie above its new class.
TEST_F(LevelUpTest, TheCommitNeverLowersTheHighestLevel) {
    UseLevelRules("@ mage 03\nmage_spells_2=1\n");
    // Pairs of a starting highest level and the expected queued value. Highest 2 rises to the new
    // level 3. Highest 3 is already equal and 9 lies above, so neither is written.
    for (const auto& [highest, expected] : std::map<int, int>{{2, 3}, {3, -1}, {9, -1}}) {
        Member(1, ClassMage,
               {{FieldLevelMage, 2}, {FieldLevelHighest1, highest}, {FieldLevelHighest2, 0}});
        ASSERT_TRUE(FindNextLevelUp()) << LevelUpErrorText;
        CommitLevelUp(); // fails without a game; the queue shows what it wrote
        EXPECT_EQ(Queued(FieldLevelHighest1), expected) << "highest level " << highest;
        EXPECT_EQ(Queued(FieldLevelMage), 3);
    }
}

// ---- Keys rules may not change ----------------------------------------------------

TEST_F(LevelUpTest, KeysOutsideALevelUpAreRefusedAndLoggedOnce) {
    // Of these keys only save_1 may change a record. The other seven are refused.
    UseLevelRules("@ fighter 05\nclass=3, npc=1, hostile=1, known_spells=1, "
                  "next_character_address=1, str_current=18, race=2, save_1=12\n");
    LevelRuleLines.push_back("");
    Member(1, ClassFighter, {{FieldLevelFighter, 4}, {FieldSave1, 14}});
    const std::size_t before = LogLines.size();
    // Running the search twice shows that repeated runs do not log the refusals again.
    ASSERT_TRUE(FindNextLevelUp());
    EXPECT_EQ(QueuedIds(), std::vector<int>{FieldSave1});
    ASSERT_TRUE(FindNextLevelUp());
    const auto refusals =
        std::count_if(LogLines.begin() + static_cast<std::ptrdiff_t>(before), LogLines.end(),
                      [](const std::string& line) {
                          return line.find("Levels.txt: the key") != std::string::npos;
                      });
    // Seven: one log line for each refused key across both runs.
    EXPECT_EQ(refusals, 7);
}

// ---- New spells ---------------------------------------------------------------------

TEST_F(LevelUpTest, ASpellBitOfTheRulesIsLearntByItsSpellField) {
    // The member already has field 306 set, so only the spell of field 305 is new and queued.
    UseLevelRules("@ mage 04\nmage_1_01_bit=1, mage_1_02_bit=1\n");
    Member(1, ClassMage, {{FieldLevelMage, 3}, {306, 1}});
    ASSERT_TRUE(FindNextLevelUp());
    EXPECT_EQ(QueuedIds(), std::vector<int>{305});
    EXPECT_EQ(Queued(305), 1);
    EXPECT_EQ(ChangesText, "Mage spell: Magic Missile\r\n");
}

TEST_F(LevelUpTest, ASpellBitOfTheRulesIsQueuedAsABitInBitMaskGames) {
    // The true argument builds a game that keeps known spells as bits in FieldKnownSpells rather
    // than in one field per spell.
    UseLevelUpGame(LevelUpGameDat(true));
    UseLevelRules("@ mage 04\nmage_1_01_bit=1, mage_1_02_bit=1\n");
    Member(1, ClassMage, {{FieldLevelMage, 3}, {FieldKnownSpells, 1 << 9}}); // knows bit 10
    ASSERT_TRUE(FindNextLevelUp());
    // In this game the new spell goes to PendingSpellBits, so no field write is queued.
    EXPECT_TRUE(QueuedIds().empty());
    ASSERT_EQ(PendingSpellBits.size(), 1u);
    EXPECT_EQ(PendingSpellBits[0].bit, 9);
    EXPECT_EQ(ChangesText, "Mage spell: Magic Missile\r\n");
}

TEST_F(LevelUpTest, AMageIsOfferedTheSpellsOfLevelsWithSlots) {
    // The entry gives level-1 slots. Field 306 is known already, so the offer holds only the spell
    // of field 305.
    UseLevelRules("@ mage 04\nmage_spells_1=2\n");
    Member(1, ClassMage, {{FieldLevelMage, 3}, {306, 1}});
    ASSERT_TRUE(FindNextLevelUp());
    EXPECT_EQ(NewSpellsText, "1: Magic Missile\r\n");
    ASSERT_EQ(NewSpellCandidates.size(), 1u);
    EXPECT_EQ(NewSpellCandidates[0].field_id, 305);
}

TEST_F(LevelUpTest, BitMaskGamesOfferEverySpellNotKnownWithItsPlace) {
    UseLevelUpGame(LevelUpGameDat(true));
    UseLevelRules("@ mage 04\nmage_spells_2=1\n");
    Member(1, ClassMage, {{FieldLevelMage, 3}, {181, 1}});
    ASSERT_TRUE(FindNextLevelUp());
    // Every spell not yet known is listed with its level in front. The candidates carry the field,
    // class, spell level and slot.
    EXPECT_EQ(NewSpellsText, "1: Magic Missile\r\n1: Sleep\r\n2: Stinking Cloud\r\n");
    ASSERT_EQ(NewSpellCandidates.size(), 3u);
    EXPECT_EQ(NewSpellCandidates[2].field_id, 320);
    EXPECT_EQ(NewSpellCandidates[2].spell_class, 2);
    EXPECT_EQ(NewSpellCandidates[2].spell_level, 2);
    EXPECT_EQ(NewSpellCandidates[2].spell_slot, 1);
}

TEST_F(LevelUpTest, ARangerIsOfferedSpellsByItsEntryOnly) {
    // The entry for ranger level 9 grants level-2 mage slots, so only the level-2 spell is
    // offered.
    UseLevelRules("@ ranger 09\nmage_spells_2=1\n");
    Member(1, ClassRanger, {{72, 8}, {181, 3}});
    ASSERT_TRUE(FindNextLevelUp()) << LevelUpErrorText;
    EXPECT_EQ(NewSpellsText, "2: Stinking Cloud\r\n");
}

// ---- FIX STATS ----------------------------------------------------------------------

TEST_F(LevelUpTest, FixStatsRaisesTheFieldsOfTheLevelHeld) {
    // The member holds fighter level 5, so the level-5 entry is applied as it stands. The race key
    // is refused.
    UseLevelRules("@ fighter 05\nhp_add=1d10, save_1=11, ac_base=51, thac0_base=45, "
                  "attacks=3, race=2, thief_2=60\n");
    Member(1, ClassFighter,
           {{FieldLevelFighter, 5},
            {FieldSave1, 13},
            {FieldAcBase, 50},
            {FieldAcCurrent, 48},
            {FieldThac0Base, 44},
            {FieldThac0Current, 44},
            {FieldAttacks, 2}});
    ApplyLevelRulesToParty();
    EXPECT_EQ(QueuedIds(), (std::vector<int>{FieldSave1, FieldAcBase, FieldAcCurrent,
                                             FieldThac0Base, FieldThac0Current, FieldAttacks}));
    // The current value moves with its base: AC base 50 → 51, so the current 48 → 49. THAC0 base
    // 44 → 45 takes the current 44 to 45.
    EXPECT_EQ(Queued(FieldAcCurrent), 49);
    EXPECT_EQ(Queued(FieldThac0Current), 45);
    EXPECT_TRUE(PendingSpellBits.empty());
}

TEST_F(LevelUpTest, FixStatsLeavesAMemberWithoutAnEntryUnchanged) {
    // The rules only have a level-6 entry, and the member holds level 5.
    UseLevelRules("@ fighter 06\nsave_1=2\n");
    Member(1, ClassFighter, {{FieldLevelFighter, 5}, {FieldSave1, 13}});
    LevelUpErrorText.clear();
    ApplyLevelRulesToParty();
    EXPECT_TRUE(QueuedIds().empty());
    // A member without an entry is passed over without an error text.
    EXPECT_TRUE(LevelUpErrorText.empty());
}

TEST_F(LevelUpTest, FixStatsRebuildsADualClassSpellsPerDayItHasRulesFor) {
    UseLevelRules("@ mage 06\nmage_spells_2=2\n@ cleric 05\ncleric_spells_3=2\n");
    Member(1, ClassMage,
           {{FieldLevelMage, 6},
            {FieldFormerLevelCleric, 5},
            {FieldLevelHighest1, 6},
            {FieldLevelHighest2, 5},
            {176, 5},
            {177, 3},
            {182, 0}});
    ApplyLevelRulesToParty();
    // Field 176 comes from the mage entry and 182 from the former cleric entry. Both are built up
    // from zero, not from what the record holds.
    EXPECT_EQ(Queued(176), 2); // rebuilt from zero: lower than the edited 5
    EXPECT_EQ(Queued(182), 2);
    EXPECT_EQ(Queued(177), -1); // no rule for it: not zeroed
    EXPECT_EQ(QueuedIds(), (std::vector<int>{176, 182}));
}

// ---- FIX DRAIN -------------------------------------------------------------------------

class FixDrainTest : public LevelUpTest {
  protected:
    // A fighter of level 7 drained to 5: the snapshot holds level 7.
    void DrainedFighter() {
        // Empty rules: FIX DRAIN works from the snapshot or the record's own fields, not from
        // level entries.
        UseLevelRules("");
        Member(1, ClassFighter,
               {{FieldLevelFighter, 7},
                {FieldLevelHighest1, 7},
                {FieldExperience, 70000},
                {FieldHitPointsMaximum, 60},
                {FieldSave1, 10},
                {176, 2}});
        // The level-7 record and its address are saved as the snapshot before the same slot is
        // overwritten with the drained values below.
        CharacterSnapshot[1] = CharacterBytes[1];
        CharacterSnapshotAddress[1] = Party[1].address;
        Member(1, ClassFighter,
               {{FieldLevelFighter, 5},
                {FieldLevelHighest1, 5},
                {FieldExperience, 30000},
                {FieldHitPointsMaximum, 45},
                {FieldSave1, 12},
                {FieldDrainedLevels, 2},
                {99, 15},
                {89 + 2, 7},
                {64, 70000},
                {52, 60}});
        // The party entry's drained count marks the member as drained. FIX DRAIN skips a member
        // whose count is 0.
        Party[1].drained = 2;
    }
};

TEST_F(FixDrainTest, ASnapshotOfTheSameRecordRestoresItsValues) {
    DrainedFighter();
    // The snapshot address matches the record, so the fields differing from the snapshot are
    // queued with the snapshot's values, and the drained count is reset to 0.
    RestoreDrainedLevels();
    EXPECT_EQ(QueuedIds(), (std::vector<int>{FieldHitPointsMaximum, FieldSave1, FieldExperience,
                                             FieldLevelFighter, FieldLevelHighest1,
                                             FieldDrainedLevels, 99, 176}));
    EXPECT_EQ(Queued(FieldLevelFighter), 7);
    EXPECT_EQ(Queued(FieldExperience), 70000);
    EXPECT_EQ(Queued(FieldDrainedLevels), 0);
    EXPECT_TRUE(PendingSpellBits.empty());
}

TEST_F(FixDrainTest, ASnapshotOfAnotherRecordFallsBackToTheHighestLevels) {
    DrainedFighter();
    // With a mismatched address the snapshot is not used. The queued 70000 and 60 equal what the
    // drained record holds in fields 64 and 52.
    CharacterSnapshotAddress[1] = Party[1].address + 0x1000; // another record
    RestoreDrainedLevels();
    EXPECT_EQ(QueuedIds(), (std::vector<int>{FieldHitPointsMaximum, 52, FieldExperience, 64,
                                             FieldLevelFighter, FieldLevelHighest1, 89 + 2}));
    EXPECT_EQ(Queued(FieldLevelFighter), 7);
    EXPECT_EQ(Queued(89 + 2), 0); // only the restored class's mark
    EXPECT_EQ(Queued(FieldExperience), 70000);
    EXPECT_EQ(Queued(FieldHitPointsMaximum), 60);
}

TEST_F(FixDrainTest, AMemberThatIsNotDrainedIsLeftAlone) {
    DrainedFighter();
    // The record still holds the drained values, but the party count is 0, so nothing is queued.
    Party[1].drained = 0;
    RestoreDrainedLevels();
    EXPECT_TRUE(QueuedIds().empty());
}

// FIX STATS and FIX DRAIN select each member in turn for the queue (the
// queue shows they reached member 2), and then put back the character that
// was selected: the one the editor shows and writes.
TEST_F(FixDrainTest, FixStatsAndFixDrainLeaveTheSelectedCharacterAsItWas) {
    struct Case {
        const char* what;
        void (*run)();
        int selected;
        int field; // queued for member 2
        std::int32_t value;
    };
    // Each command runs once with member 1 selected and once with none (0).
    const Case cases[] = {
        {"FIX STATS", ApplyLevelRulesToParty, 1, FieldSave1, 11},
        {"FIX DRAIN", RestoreDrainedLevels, 1, FieldLevelFighter, 7},
        {"FIX STATS", ApplyLevelRulesToParty, 0, FieldSave1, 11},
        {"FIX DRAIN", RestoreDrainedLevels, 0, FieldLevelFighter, 7},
    };
    for (const Case& c : cases) {
        // Each round reloads the game and rebuilds both members, so no state from the previous
        // round carries over.
        UseLevelUpGame(LevelUpGameDat());
        UseLevelRules("@ fighter 05\nsave_1=11\n");
        // Member 1 already holds the entry's Save 1 of 11, so member 2 is the one with something
        // to queue.
        Member(1, ClassFighter, {{FieldLevelFighter, 5}, {FieldSave1, 11}});
        Member(2, ClassFighter, {{FieldLevelFighter, 7}, {FieldLevelHighest1, 7}});
        CharacterSnapshot[2] = CharacterBytes[2];
        CharacterSnapshotAddress[2] = Party[2].address;
        Member(2, ClassFighter,
               {{FieldLevelFighter, 5},
                {FieldLevelHighest1, 5},
                {FieldSave1, 13},
                {FieldDrainedLevels, 2}});
        Party[2].drained = 2;
        SelectedCharacter = c.selected;
        // Clears the writes queued by the Member calls, so the queue holds only what the command
        // itself writes.
        ResetPendingWrites();
        c.run();
        // Member 2's queued value proves the command went on past member 1.
        EXPECT_EQ(Queued(c.field), c.value) << c.what << ": member 2 was not handled";
        EXPECT_EQ(SelectedCharacter, c.selected) << c.what;
    }
}

} // namespace
} // namespace tarvik
