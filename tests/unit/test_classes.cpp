// Classes, levels and spells derived from raw character bytes, and the kept
// memorized-spell lists. The bytes are put into CharacterBytes directly.
#include "core/Tarvik_Global_Classes.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Stats.h"
#include "core/Tarvik_XPTable.h"
#include "core/character/Tarvik_Level.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <map>
#include <string_view>

namespace tarvik {
namespace {

using test::CharacterRecord;
using test::GameDatBuilder;
using test::MemorizedSize;
using test::PartyCharacterSize;
using test::PartyGameDat;

// Walks ClassIds in order and gives the position of the first entry equal to Id, or -1 when none
// matches; the tests use that position to index MaxLevels, so a "fighter" missing from ClassIds
// would index MaxLevels with -1.
int ClassIdIndexOf(std::string_view id) {
    for (int i = 0; i < ClassIdCount; ++i) {
        if (id == ClassIds[i]) {
            return i;
        }
    }
    return -1;
}

// Each test starts from the game that PartyGameDat builds and a party of two, and TearDown resets
// the shared globals so that MaxLevels, LevelUpReady, the snapshots and the party never carry over
// into the next test.
class ClassesTest : public ::testing::Test {
  protected:
    void SetUp() override { Load(PartyGameDat()); }
    void TearDown() override { test::ResetSharedState(); }

    // Starts anew with the game B and a party of two.
    void Load(const GameDatBuilder& b) {
        // The reset comes first so that a test calling Load again with a changed builder starts
        // without the party bytes, snapshots and flags of the load before.
        test::ResetSharedState();
        GameData = b.data();
        ValueNames = b.lines();
        // The experience table is built only after GameData and ValueNames hold the new game,
        // which is the order every test gets through Load.
        InitExperienceTable();
        // Slots 1 and 2 are members; slot 3, used by MonsterGetsOnlyItsFirstClass, lies beyond
        // this count.
        PartyCount = 2;
    }

    // Puts a record into a slot as if it had just been read.
    void Place(int slot, const CharacterRecord& r) {
        // A nonzero address marks the slot as filled, since EmptySlotIsLeftAlone expects a slot
        // with address 0 to be passed over; slot 2, for example, gets 0x100200.
        Party[slot].address = 0x100000 + slot * 0x100;
        CharacterBytes[slot] = r.bytes();
        // Zero padding brings the bytes to character_size + extra_size, the length a full read
        // would give; bytes a test writes past the record, such as PartyCharacterSize + 0x10, land
        // in this padding.
        CharacterBytes[slot].resize(GameData.character_size + GameData.extra_size, 0);
        // Experience is taken back from the record's own bytes, so a case's experience has to be
        // set before Place.
        Party[slot].experience = GetFieldValue(slot, FieldExperience);
    }

    // The record is laid out for the GameData loaded at the time of the call, so one made after a
    // second Load follows that game's fields.
    CharacterRecord Record() { return CharacterRecord(GameData); }
};

// ---- EvaluateClasses, table-driven -----------------------------------------

struct ClassCase {
    // Used as the test's name through the name generator below and by PrintTo, so each title has
    // to be unique and made of letters, digits or underscores.
    const char* title;
    int classValue;
    // Every pair is written into the record after the class and the experience, so one of these
    // entries for FieldExperience would override the experience member.
    std::map<int, int> fields; // field id -> value (levels, suffixes)
    std::int32_t experience;
    bool krynn;
    int game;
    // Expected:
    int classCount;
    // Index 0 is never checked; slots 1 to 3 are compared, so a fourth class can never be
    // expected.
    std::array<const char*, 4> ids;
    std::array<int, 4> levels;
    std::array<int, 4> xpNeeded;
    // In every case it is the smallest need among the counted classes: FighterMage needs 35001 and
    // 22501 and expects 22501, FourClassesKeepThree expects 3001 out of 3001, 4001 and 5001.
    int nextLevelXp;
    int levelStartXp;
    // Ready exactly when the experience reaches the next need: 30000 against 35001 is not ready,
    // 35001 against 35001 is; a need of 0, as for the bard, never makes the character ready, even
    // with 999999.
    bool ready;
};

// Googletest prints a parameter through this function, so a failure shows only the case's title
// instead of the whole struct's bytes.
void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.title;
}

// Each case runs with ClassesTest's SetUp and TearDown, so every row starts from a freshly loaded
// game and a cleared LevelUpReady.
class EvaluateClassesTable : public ClassesTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(EvaluateClassesTable, ClassesLevelsAndExperience) {
    const ClassCase& c = GetParam();
    // The rules and the game number are set before the record is built and evaluated, as both
    // change the outcome: the Krynn rows get suffixed ids and Game3PaladinAtFourteen gets that
    // game's needs.
    GameData.krynn_rules = c.krynn ? 1 : 0;
    GameData.game_number = static_cast<std::uint8_t>(c.game);
    CharacterRecord r = Record();
    r.set(FieldClass, c.classValue).set(FieldExperience, c.experience);
    for (const auto& [id, value] : c.fields) {
        r.set(id, value);
    }
    // Slot 1 lies within PartyCount, so every class of the case is counted.
    Place(1, r);
    EvaluateClasses(1);
    const tcharacter& p = Party[1];
    EXPECT_EQ(p.class_count, c.classCount);
    // k runs from 1 because the class arrays begin at 1; FourClassesKeepThree sets four levels and
    // expects cleric, fighter and mage in slots 1 to 3, with the thief dropped.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.class_ids[k], c.ids[k]);
        EXPECT_EQ(p.levels[k], c.levels[k]);
        EXPECT_EQ(p.xp_needed[k], c.xpNeeded[k]);
    }
    EXPECT_EQ(p.next_level_xp, c.nextLevelXp);
    EXPECT_EQ(p.level_start_xp, c.levelStartXp);
    EXPECT_EQ(p.ready_to_level, c.ready ? 1 : 0);
    // The global flag has to match this one slot's flag, which holds only because SetUp clears it
    // for every case.
    EXPECT_EQ(LevelUpReady, c.ready);
}

// The Krynn rows show the suffixes: god 2 gives "cleric_majere", knight 3 "knight_rose" and robe 2
// "mage_red", while god 0 gives plain "cleric"; MissingLevelFieldUsesHighest takes the monk's
// level 6 from FieldLevelHighest1.
INSTANTIATE_TEST_SUITE_P(Cases, EvaluateClassesTable,
                         ::testing::Values(ClassCase{"SingleFighter",
                                                     test::ClassFighter,
                                                     {{FieldLevelFighter, 5}},
                                                     30000,
                                                     false,
                                                     1,
                                                     1,
                                                     {"", "fighter", "", ""},
                                                     {0, 5, 0, 0},
                                                     {0, 35001, 0, 0},
                                                     35001,
                                                     18001,
                                                     false},
                                           ClassCase{"FighterReady",
                                                     test::ClassFighter,
                                                     {{FieldLevelFighter, 5}},
                                                     35001,
                                                     false,
                                                     1,
                                                     1,
                                                     {"", "fighter", "", ""},
                                                     {0, 5, 0, 0},
                                                     {0, 35001, 0, 0},
                                                     35001,
                                                     18001,
                                                     true},
                                           ClassCase{"FighterMage",
                                                     test::ClassFighterMage,
                                                     {{FieldLevelFighter, 5}, {FieldLevelMage, 4}},
                                                     20000,
                                                     false,
                                                     1,
                                                     2,
                                                     {"", "fighter", "mage", ""},
                                                     {0, 5, 4, 0},
                                                     {0, 35001, 22501, 0},
                                                     22501,
                                                     18001,
                                                     false},
                                           ClassCase{"FourClassesKeepThree",
                                                     test::ClassFourClasses,
                                                     {{FieldLevelCleric, 2},
                                                      {FieldLevelFighter, 2},
                                                      {FieldLevelMage, 2},
                                                      {FieldLevelThief, 2}},
                                                     0,
                                                     false,
                                                     1,
                                                     3,
                                                     {"", "cleric", "fighter", "mage"},
                                                     {0, 2, 2, 2},
                                                     {0, 3001, 4001, 5001},
                                                     3001,
                                                     2501,
                                                     false},
                                           ClassCase{"KrynnClericOfMajere",
                                                     test::ClassCleric,
                                                     {{FieldLevelCleric, 3}, {FieldGod, 2}},
                                                     0,
                                                     true,
                                                     4,
                                                     1,
                                                     {"", "cleric_majere", "", ""},
                                                     {0, 3, 0, 0},
                                                     {0, 15250, 0, 0},
                                                     15250,
                                                     7500,
                                                     false},
                                           ClassCase{"KrynnKnightOfTheRose",
                                                     test::ClassKnight,
                                                     {{FieldLevelKnight, 2}, {FieldKnight, 3}},
                                                     12000,
                                                     true,
                                                     4,
                                                     1,
                                                     {"", "knight_rose", "", ""},
                                                     {0, 2, 0, 0},
                                                     {0, 12000, 0, 0},
                                                     12000,
                                                     5000,
                                                     true},
                                           ClassCase{"KrynnRedRobeMage",
                                                     test::ClassMage,
                                                     {{FieldLevelMage, 1}, {FieldRobe, 2}},
                                                     0,
                                                     true,
                                                     4,
                                                     1,
                                                     {"", "mage_red", "", ""},
                                                     {0, 1, 0, 0},
                                                     {0, 5000, 0, 0},
                                                     5000,
                                                     2500,
                                                     false},
                                           ClassCase{"DashGodIsNoSuffix",
                                                     test::ClassCleric,
                                                     {{FieldLevelCleric, 1}, {FieldGod, 0}},
                                                     0,
                                                     true,
                                                     4,
                                                     1,
                                                     {"", "cleric", "", ""},
                                                     {0, 1, 0, 0},
                                                     {0, 1501, 0, 0},
                                                     1501,
                                                     0,
                                                     false},
                                           ClassCase{"Game3PaladinAtFourteen",
                                                     test::ClassPaladin,
                                                     {{FieldLevelPaladin, 14}},
                                                     0,
                                                     false,
                                                     3,
                                                     1,
                                                     {"", "paladin", "", ""},
                                                     {0, 14, 0, 0},
                                                     {0, 2460001, 0, 0},
                                                     2460001,
                                                     2100001,
                                                     false},
                                           ClassCase{"MissingLevelFieldUsesHighest",
                                                     test::ClassMonk,
                                                     {{FieldLevelHighest1, 6}},
                                                     0,
                                                     false,
                                                     1,
                                                     1,
                                                     {"", "monk", "", ""},
                                                     {0, 6, 0, 0},
                                                     {0, 98001, 0, 0},
                                                     98001,
                                                     47501,
                                                     false},
                                           ClassCase{"UnknownClassHasNoExperience",
                                                     test::ClassBard,
                                                     {{FieldLevelHighest1, 3}},
                                                     999999,
                                                     false,
                                                     1,
                                                     1,
                                                     {"", "bard", "", ""},
                                                     {0, 3, 0, 0},
                                                     {0, 0, 0, 0},
                                                     0,
                                                     0,
                                                     false}),
                         [](const ::testing::TestParamInfo<ClassCase>& info) {
                             // The title becomes the name googletest shows for the case, in place
                             // of its index.
                             return std::string(info.param.title);
                         });

// A character in a slot past PartyCount keeps only its first class, fighter at level 4, with no
// experience need, and it does not set LevelUpReady even with two classes in its bytes.
TEST_F(ClassesTest, MonsterGetsOnlyItsFirstClass) {
    CharacterRecord r = Record();
    r.set(FieldClass, test::ClassFighterThief).set(FieldLevelFighter, 4).set(FieldLevelThief, 5);
    // Set again here, so that slot 3 lies beyond the count whatever Load did before.
    PartyCount = 2;
    Place(3, r);
    EvaluateClasses(3);
    EXPECT_EQ(Party[3].class_count, 1);
    EXPECT_EQ(Party[3].class_names[1], "fighter");
    EXPECT_EQ(Party[3].levels[1], 4);
    EXPECT_EQ(Party[3].class_names[2], "");
    EXPECT_EQ(Party[3].levels[2], 0);
    EXPECT_EQ(Party[3].xp_needed[1], 0);
    EXPECT_FALSE(LevelUpReady);
}

TEST_F(ClassesTest, ClassAtItsMaximumIsNeverReadyNorCounted) {
    // Caps fighters at level 8 through the class's position in ClassIds.
    MaxLevels[ClassIdIndexOf("fighter")] = 8;
    CharacterRecord r = Record();
    r.set(FieldClass, test::ClassFighterMage).set(FieldLevelFighter, 8).set(FieldLevelMage, 4);
    r.set(FieldExperience, 300000); // enough for both classes' next level
    Place(1, r);
    EvaluateClasses(1);
    const tcharacter& p = Party[1];
    // The fighter, at its cap, is marked as having reached it and is left out of the smallest
    // need, so only the mage's 22501 counts and 300000 makes the character ready.
    EXPECT_EQ(p.max_levels[1], 8);
    EXPECT_EQ(p.max_level_reached[1], 1);
    EXPECT_EQ(p.max_level_reached[2], 0);
    EXPECT_EQ(p.next_level_xp, 22501); // the mage's need only
    EXPECT_EQ(p.ready_to_level, 1);    // by the mage

    CharacterRecord single = Record();
    single.set(FieldClass, test::ClassFighter).set(FieldLevelFighter, 8);
    single.set(FieldExperience, 9999999);
    // Slot 1 has just set the flag, so it is cleared here to show that slot 2 alone does not set
    // it again.
    LevelUpReady = false;
    Place(2, single);
    EvaluateClasses(2);
    EXPECT_EQ(Party[2].ready_to_level, 0);
    // With its only class at the cap there is no need at all, and even 9999999 experience does not
    // make the character ready.
    EXPECT_EQ(Party[2].next_level_xp, 0);
    EXPECT_FALSE(LevelUpReady);
}

// Evaluating the same slot again after the class narrows to a fighter alone must clear slots 2 and
// 3, not leave the cleric and mage values of the earlier evaluation.
TEST_F(ClassesTest, ClassesNotSetAnyMoreAreCleared) {
    CharacterRecord r = Record();
    r.set(FieldClass, test::ClassFourClasses).set(FieldLevelCleric, 2).set(FieldLevelFighter, 2);
    r.set(FieldLevelMage, 2);
    Place(1, r);
    EvaluateClasses(1);
    ASSERT_EQ(Party[1].class_count, 3);
    // Only the class changes; the level fields of the cleric and the mage stay in the bytes and
    // still must not count.
    r.set(FieldClass, test::ClassFighter);
    Place(1, r);
    EvaluateClasses(1);
    EXPECT_EQ(Party[1].class_count, 1);
    for (int k = 2; k <= 3; ++k) {
        EXPECT_EQ(Party[1].class_names[k], "");
        EXPECT_EQ(Party[1].class_ids[k], "");
        EXPECT_EQ(Party[1].levels[k], 0);
        EXPECT_EQ(Party[1].xp_needed[k], 0);
    }
}

// The field gets a length of 0, so the game has no FieldLevelHighest1 for a bard to take its level
// from; no class is counted, and the former class is not filled in either, though
// FieldLevelHighest2 and a former fighter level are set.
TEST_F(ClassesTest, NoLevelAnywhereStopsWithoutFormerClass) {
    GameDatBuilder b = PartyGameDat();
    b.field(FieldLevelHighest1, 0, 0); // the game has no level_highest_1
    Load(b);
    CharacterRecord r = Record();
    r.set(FieldClass, test::ClassBard).set(FieldLevelHighest2, 4).set(FieldFormerLevelFighter, 4);
    Place(1, r);
    EvaluateClasses(1);
    EXPECT_EQ(Party[1].class_count, 0);
    EXPECT_EQ(Party[1].former_class_name, "");
    EXPECT_EQ(Party[1].former_level, 0);
}

// A mage of level 5 with FieldLevelHighest2 at 4 and a former fighter level of 4 names fighter as
// its former class, at level 4.
TEST_F(ClassesTest, DualClassNamesItsFormerClass) {
    CharacterRecord r = Record();
    r.set(FieldClass, test::ClassMage).set(FieldLevelMage, 5).set(FieldLevelHighest2, 4);
    r.set(FieldFormerLevelFighter, 4);
    Place(1, r);
    EvaluateClasses(1);
    EXPECT_EQ(Party[1].former_level, 4);
    EXPECT_EQ(Party[1].former_class_name, "fighter");
    EXPECT_EQ(Party[1].former_class_id, "fighter");
}

// Under Krynn rules the former cleric's id carries the god's suffix, "cleric_majere" for god 2;
// with god 0 the id ends in a bare underscore, unlike DashGodIsNoSuffix, where the current class
// takes no suffix at all.
TEST_F(ClassesTest, KrynnFormerClericCarriesItsGodEvenWhenEmpty) {
    GameData.krynn_rules = 1;
    CharacterRecord r = Record();
    r.set(FieldClass, test::ClassFighter).set(FieldLevelFighter, 3).set(FieldLevelHighest2, 2);
    r.set(FieldFormerLevelCleric, 2).set(FieldGod, 2);
    Place(1, r);
    EvaluateClasses(1);
    EXPECT_EQ(Party[1].former_class_name, "cleric");
    EXPECT_EQ(Party[1].former_class_id, "cleric_majere");
    r.set(FieldGod, 0); // "-"
    Place(1, r);
    EvaluateClasses(1);
    EXPECT_EQ(Party[1].former_class_id, "cleric_");
}

// Slot 1 with address 0, slot 0 and slot 81 are all passed over: slot 1's class_count keeps its 7.
TEST_F(ClassesTest, EmptySlotIsLeftAlone) {
    Party[1].class_count = 7;
    Party[1].address = 0;
    EvaluateClasses(1);
    EvaluateClasses(0);
    EvaluateClasses(81);
    EXPECT_EQ(Party[1].class_count, 7);
}

// ---- DecodeSpells ------------------------------------------------------------

class DecodeSpellsTest : public ClassesTest {
  protected:
    // A cleric with 3 first-level and 2 second-level spells per day.
    CharacterRecord Cleric() {
        // Fields 174 and 175 give 3 and 2 first- and second-level spells per day, and field 181
        // gives 1 first-level spell in the second spell group (spells_per_day[2][1]).
        CharacterRecord r = Record();
        r.set(FieldClass, test::ClassCleric).set(174, 3).set(175, 2).set(181, 1);
        return r;
    }
};

TEST_F(DecodeSpellsTest, PerFieldGameKnowsSpellsByTheirOwnFields) {
    CharacterRecord r = Cleric();
    // In a game with a field for each spell, field 200 set to 1 marks the first first-level spell
    // as known and field 201 set to 0 the second as unknown; known_spells mirrors what was read.
    r.set(200, 1).set(201, 0);
    Place(1, r);
    DecodeSpells(1);
    const tcharacter& p = Party[1];
    EXPECT_EQ(p.known_spells_read[1][1][1], 1);
    EXPECT_EQ(p.known_spells_read[1][1][2], 0);
    EXPECT_EQ(p.known_spells[1][1][1], 1);
    EXPECT_EQ(p.spells_per_day[1][1], 3);
    EXPECT_EQ(p.spells_per_day[1][2], 2);
    EXPECT_EQ(p.spells_per_day[2][1], 1);
    EXPECT_EQ(p.spells_per_day[3][1], -1); // druid_spells_1: no such field in this game
    EXPECT_EQ(p.spells_per_day[4][2], -1); // special_spells_2: no such field name
}

TEST_F(DecodeSpellsTest, BitMaskGameReadsTheKnownSpellBits) {
    // Bit numbers count from 1, starting at byte 0x70 as this test lays the bytes out: 10 is mask
    // 0x02 of byte 0x71, which is set, 11 is mask 0x04, which is clear, and the third number
    // points past the record's bytes, so that spell is not known either.
    GameData.spell_bitmask = 1;
    GameData.spell_bits[2][1][3] = 10;                                  // bit 1 of the second byte
    GameData.spell_bits[2][1][4] = 11;                                  // bit 2 of the second byte
    GameData.spell_bits[2][1][5] = 8 * (PartyCharacterSize - 0x70) + 1; // beyond the bytes
    CharacterRecord r = Cleric();
    r.bytes()[0x71] = 0x02;
    Place(1, r);
    DecodeSpells(1);
    EXPECT_EQ(Party[1].known_spells_read[2][1][3], 1);
    EXPECT_EQ(Party[1].known_spells_read[2][1][4], 0);
    EXPECT_EQ(Party[1].known_spells_read[2][1][5], 0);
    EXPECT_EQ(Party[1].known_spells_read[1][1][1], 0); // no bit number: not known
}

TEST_F(DecodeSpellsTest, MemorizedCodesCountAndSkipZeroAndInvalid) {
    CharacterRecord r = Cleric();
    // Zeros and the invalid 200 are skipped; the three 5s and the 6 are all first-level spells of
    // group 1 and make 4 against 3 per day, giving -1 to memorize, while the 9 fills group 2's one
    // first-level spell, leaving 0.
    const std::uint8_t list[MemorizedSize] = {5, 5, 0, 6, 9, 200, 7, 0, 0, 0, 0, 5};
    std::copy(std::begin(list), std::end(list), r.bytes().begin() + test::MemorizedOffset);
    Place(1, r);
    DecodeSpells(1);
    const tcharacter& p = Party[1];
    EXPECT_EQ(p.memorized_read[1][1][1], 3);
    EXPECT_EQ(p.memorized_read[1][1][2], 1);
    EXPECT_EQ(p.memorized_read[2][1][3], 1);
    EXPECT_EQ(p.spells_to_memorize[1][1], 3 - 4);
    EXPECT_EQ(p.spells_to_memorize[1][2], 2);
    EXPECT_EQ(p.spells_to_memorize[2][1], 0);
    // The working memorized counts start as a copy of what was read.
    EXPECT_EQ(p.memorized, p.memorized_read);
}

TEST_F(DecodeSpellsTest, EmptyListLeavesEverythingToMemorize) {
    GameDatBuilder b = PartyGameDat();
    // The list gets a length of 0, so the 5 in its first byte is never read.
    b.field(199, test::MemorizedOffset, 0);
    Load(b);
    CharacterRecord r = Cleric();
    r.bytes()[test::MemorizedOffset] = 5;
    Place(1, r);
    // A count left from an earlier decode must be cleared, not kept, when the list is empty; with
    // nothing memorized, every spell per day is still to memorize.
    Party[1].memorized_read[1][1][1] = 4; // left from an earlier decode
    DecodeSpells(1);
    EXPECT_EQ(Party[1].memorized_read[1][1][1], 0);
    EXPECT_EQ(Party[1].spells_to_memorize, Party[1].spells_per_day);
}

TEST_F(DecodeSpellsTest, ListIsBoundedByTheRawBytes) {
    GameDatBuilder b = PartyGameDat();
    // The list's length of 200 runs past the record, but only its first two bytes exist; the 5 and
    // the 6 are each counted once, and reading stops at the end of the raw bytes.
    b.field(199, PartyCharacterSize - 2, 200); // runs far past the record
    Load(b);
    CharacterRecord r = Cleric();
    r.bytes()[PartyCharacterSize - 2] = 5;
    r.bytes()[PartyCharacterSize - 1] = 6;
    Place(1, r);
    DecodeSpells(1);
    EXPECT_EQ(Party[1].memorized_read[1][1][1], 1);
    EXPECT_EQ(Party[1].memorized_read[1][1][2], 1);
}

TEST_F(DecodeSpellsTest, SpaceRulesOrShortBytesDecodeNothing) {
    CharacterRecord r = Cleric();
    r.set(200, 1);
    Place(1, r);
    // With space rules on, the known spell in field 200 is not decoded.
    GameData.space_rules = 1;
    DecodeSpells(1);
    EXPECT_EQ(Party[1].known_spells_read[1][1][1], 0);
    GameData.space_rules = 0;
    // One byte short of character_size + extra_size is enough for nothing to be decoded; the first
    // call has already left the entry at 0, so the second check shows it is not set again.
    CharacterBytes[1].pop_back();
    DecodeSpells(1);
    EXPECT_EQ(Party[1].known_spells_read[1][1][1], 0);
}

// ---- StoreSpells -----------------------------------------------------------

TEST_F(ClassesTest, StoreSpellsKeepsEachMembersList) {
    // Codes 1 to 12 make the copy's order visible: the first byte must be 1 and the twelfth 12.
    CharacterRecord r = Record();
    for (int i = 0; i < test::MemorizedSize; ++i) {
        r.bytes()[test::MemorizedOffset + i] = static_cast<std::uint8_t>(i + 1);
    }
    Place(1, r);
    Place(2, Record());
    // The bytes now end three bytes into the list, so slot 2's list cannot be read, and its
    // earlier snapshot {9, 9} must stay as it is.
    CharacterBytes[2].resize(test::MemorizedOffset + 3); // too short for the list
    SpellSnapshot[2] = {9, 9};
    StoreSpells();
    ASSERT_EQ(SpellSnapshot[1].size(), static_cast<std::size_t>(test::MemorizedSize));
    EXPECT_EQ(SpellSnapshot[1][0], 1);
    EXPECT_EQ(SpellSnapshot[1][11], 12);
    EXPECT_EQ(SpellSnapshot[2], (Bytes{9, 9})); // left alone
}

TEST_F(ClassesTest, StoreSpellsInTheExtraBlockNeedsTheBlock) {
    GameDatBuilder b = PartyGameDat();
    // The game gets a 0x40-byte extra block after the record, and the list is put 0x10 bytes into
    // it, 4 bytes long.
    b.set([](TGameData& g) { g.extra_size = 0x40; });
    b.field(199, PartyCharacterSize + 0x10, 4);
    Load(b);
    for (int slot = 1; slot <= 2; ++slot) {
        Place(slot, Record());
        CharacterBytes[slot][PartyCharacterSize + 0x10] = 7;
    }
    // Only slot 1 has an extra block address; slot 2 gets a list of 4 zeros, though its padded
    // bytes hold the same 7.
    ExtraBlockAddresses[1] = 0x200000;
    ExtraBlockAddresses[2] = 0;
    StoreSpells();
    EXPECT_EQ(SpellSnapshot[1], (Bytes{7, 0, 0, 0}));
    EXPECT_EQ(SpellSnapshot[2], (Bytes{0, 0, 0, 0})); // sized, nothing copied
}

// In a game with extra blocks, a member without one has its list sized but
// not copied, wherever the list lies.
TEST_F(ClassesTest, StoreSpellsOfAMemberWithoutTheGamesExtraBlockKeepsZeros) {
    // Here the list stays at MemorizedOffset inside the record itself, yet the member without an
    // extra block still gets only zeros of the list's size.
    GameDatBuilder b = PartyGameDat();
    b.set([](TGameData& g) { g.extra_size = 0x40; });
    Load(b);
    for (int slot = 1; slot <= 2; ++slot) {
        CharacterRecord r = Record();
        r.bytes()[test::MemorizedOffset] = 7;
        Place(slot, r);
    }
    ExtraBlockAddresses[1] = 0x200000;
    ExtraBlockAddresses[2] = 0;
    StoreSpells();
    ASSERT_EQ(SpellSnapshot[1].size(), static_cast<std::size_t>(test::MemorizedSize));
    EXPECT_EQ(SpellSnapshot[1][0], 7);
    EXPECT_EQ(SpellSnapshot[2], Bytes(test::MemorizedSize, 0));
}

} // namespace
} // namespace tarvik
