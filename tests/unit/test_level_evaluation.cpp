// Rule evaluation of "Levels.txt": the entry lookup, the dice grammar, hit
// points, the class tests, the ability and race adjustments, IsImprovement
// and the change lines.
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvik {
namespace {

using namespace test;

// Fixture for the rule evaluation tests: the functions under test read global state such as
// GameData, SelectedCharacter and LevelUpClassSlot, and this fixture sets that state up.
class LevelEvaluation : public ::testing::Test {
  protected:
    // Runs before each test, so every test starts from the game data that LevelUpGameDat() builds.
    // SavesAtZeroImproveInBitMaskGames installs LevelUpGameDat(true) over it.
    void SetUp() override { UseLevelUpGame(LevelUpGameDat()); }

    // A member in slot 1 of the given class with the given fields; it is
    // the selected character, levelling the given class slot.
    void Member(int classValue, const std::map<int, int>& fields, int classSlot = 1) {
        // The record is built against GameData, so it must come after SetUp has installed the
        // game.
        CharacterRecord r(GameData);
        r.name("ALIAS").set(FieldClass, classValue);
        // The fields are applied after the class is set, so an entry for FieldClass in the map
        // would replace classValue.
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        // Each call writes slot 1 again. A test can therefore call Member twice to switch
        // characters, as ThiefSkillsFollowDexterityAndRace does.
        PlaceMember(1, r.bytes(), 0x100000);
        SelectedCharacter = 1;
        // A slot of 1 or 2 picks one class of a multi-class member;
        // ClassTestsLookAtTheLevelledClassOrAtAll also sets 0.
        LevelUpClassSlot = classSlot;
    }
};

// ---- The entry lookup ----------------------------------------------------------

struct LookupCase {
    const char* title;
    const char* file;
    const char* classId;
    int level;
    // Otherwise this is the number of comma items on the value line: "a=1,b=2" gives 2, and the
    // first "@ mage 03" entry in the table gives 1.
    int items; // -1 = missing
};

// Lets gtest show the case title for a failing parameter instead of the raw struct bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.title;
}

class EntryLookup : public LevelEvaluation, public ::testing::WithParamInterface<LookupCase> {};

// The table covers case and surrounding blanks on the id line, and line ends skipped before the
// value line. An id with no value line after it, or only blank lines after it, gives -1.
TEST_P(EntryLookup, FindsIdLinesIgnoringCaseAndBlanksAndTakesTheNextLine) {
    const LookupCase& c = GetParam();
    UseLevelRules(c.file);
    EXPECT_EQ(FindLevelEntry(c.classId, c.level), c.items) << c.title;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryLookup,
    ::testing::Values(
        LookupCase{"capital F matches", "@ Fighter 02\nsave_1=13\n", "fighter", 2, 1},
        LookupCase{"leading blank matches", " @ fighter 02\nsave_1=13\n", "fighter", 2, 1},
        LookupCase{"trailing blanks match", "@ fighter 02 \t\nsave_1=13\n", "fighter", 2, 1},
        LookupCase{"id on the last line is missing", "x\n@ fighter 02", "fighter", 2, -1},
        LookupCase{"two-digit level", "@ cleric_majere 10\na=1,b=2\n", "cleric_majere", 10, 2},
        LookupCase{"first match wins", "@ mage 03\nsave_1=1\n@ mage 03\nsave_1=1,save_2=2\n",
                   "mage", 3, 1},
        LookupCase{"only line ends after the id", "@ thief 04\n\r\n\r", "thief", 4, -1},
        LookupCase{"values after a run of line ends", "@ thief 04\r\r\n\nsave_1=1,save_2=2",
                   "thief", 4, 2},
        LookupCase{"other level", "@ fighter 02\nsave_1=13\n", "fighter", 3, -1}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The level is always written with two digits: 2 becomes "02" and 10 stays "10".
TEST_F(LevelEvaluation, EntryIdPadsTheLevelToTwoDigits) {
    EXPECT_EQ(LevelEntryId("fighter", 2), "@ fighter 02");
    EXPECT_EQ(LevelEntryId("cleric_majere", 10), "@ cleric_majere 10");
}

// ---- Dice ---------------------------------------------------------------------

struct DiceCase {
    const char* text;
    int maximum;
    bool constant;
    // Defaults to true, so only the OutOfRange cases spell it out.
    bool usable = true;
};

void PrintTo(const DiceCase& c, std::ostream* os) {
    *os << "\"" << c.text << "\"";
}

class Dice : public ::testing::TestWithParam<DiceCase> {};

// Unusable dice are only checked for the flag; their maximum and constancy are not compared.
TEST_P(Dice, MaximumAndConstancy) {
    const DiceCase& c = GetParam();
    const TDice d = ParseDice(c.text);
    EXPECT_EQ(d.usable, c.usable) << c.text;
    if (c.usable) {
        EXPECT_EQ(DiceMaximum(d), c.maximum) << c.text;
        EXPECT_EQ(DiceIsConstant(d), c.constant) << c.text;
    }
}

// Maximum is count times sides plus the modifier. For example, "2d4+1" gives 2*4+1 = 9, "3+1d4"
// gives 3+4 = 7 and "d8-2" gives 8-2 = 6. A capital D is not read as the dice letter, so "2D6" and
// "1D6" give a maximum of 0 and count as constant. Blanks and tabs between the parts are ignored.
INSTANTIATE_TEST_SUITE_P(
    Grammar, Dice,
    ::testing::Values(DiceCase{"1d10", 10, false}, DiceCase{"2d4+1", 9, false},
                      DiceCase{"d6", 6, false}, DiceCase{"3+1d4", 7, false},
                      DiceCase{"1d4-1", 3, false}, DiceCase{"2", 2, true}, DiceCase{"2D6", 0, true},
                      DiceCase{" 2 d 8 + 2 ", 18, false}, DiceCase{"d8-2", 6, false},
                      DiceCase{"junk", 0, true}, DiceCase{"d6", 6, false}, DiceCase{"1D6", 0, true},
                      DiceCase{"0d0+0", 0, true}, DiceCase{"1d6\t+2", 8, false},
                      DiceCase{"\t2\td\t4 ", 8, false}, DiceCase{"255d255", 65025, false}));

// A count or sides below 0 or above 255 make the dice unusable; they are
// never cut to 8 bits.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, Dice,
    ::testing::Values(DiceCase{"-1d6", 0, false, false}, DiceCase{"300d6", 0, false, false},
                      DiceCase{"256d6", 0, false, false}, DiceCase{"1d256", 0, false, false},
                      DiceCase{"1d-6+2", 0, false, false}, DiceCase{"2+-3d6", 0, false, false}));

// A text ending in "d" after N reads as N one-sided dice, "d" alone as one;
// a modifier still counts.
INSTANTIATE_TEST_SUITE_P(NoSides, Dice,
                         ::testing::Values(DiceCase{"3d", 3, false}, DiceCase{"d", 1, false},
                                           DiceCase{" 3 d ", 3, false}, DiceCase{"3d+2", 5, false},
                                           DiceCase{"d-1", 0, false}, DiceCase{"2+3d", 5, false}));

// A part that is no number counts as its default and marks the dice as not
// wholly read; dice read to their last character are whole.
TEST(DiceWholeness, TextLeftUnreadIsNoticed) {
    // Every case here is usable, and the whole flag is checked apart from that. "2d4+1d6" stops
    // after 2d4, which gives 8 and not whole, while "1dx" gives a maximum of 1.
    const struct {
        const char* text;
        bool whole;
        int maximum;
    } cases[] = {{"2d4+1d6", false, 8},     {"2D6", false, 0},  {"junk", false, 0},
                 {"x+1d4", false, 4},       {"1d6+", false, 6}, {"1dx", false, 1},
                 {"1d10", true, 10},        {"3+1d4", true, 7}, {"d6", true, 6},
                 {" 2 d 8 - 2 ", true, 14}, {"3d", true, 3},    {"", true, 0}};
    for (const auto& c : cases) {
        const TDice d = ParseDice(c.text);
        EXPECT_EQ(d.whole, c.whole) << c.text;
        EXPECT_TRUE(d.usable) << c.text;
        EXPECT_EQ(DiceMaximum(d), c.maximum) << c.text;
    }
}

// ---- Hit points ----------------------------------------------------------------

struct HitPointCase {
    const char* title;
    int classValue;
    int classSlot;
    int con;
    // The member's hit point maximum before this level. Together with the roll, it decides how
    // much room remains below 255.
    int maximum;
    const char* dice;
    int expected;
};

void PrintTo(const HitPointCase& c, std::ostream* os) {
    *os << c.title;
}

class HitPoints : public LevelEvaluation, public ::testing::WithParamInterface<HitPointCase> {};

// Every case gives the member fighter level 3 and mage level 3, so a multi-class member levels
// either slot with the same levels.
TEST_P(HitPoints, MaximumRollWithConstitutionSharedBetweenClasses) {
    const HitPointCase& c = GetParam();
    Member(c.classValue,
           {{FieldConCurrent, c.con},
            {FieldHitPointsMaximum, c.maximum},
            {FieldLevelFighter, 3},
            {FieldLevelMage, 3}},
           c.classSlot);
    EXPECT_EQ(HitPointsToAdd(FieldHitPointsMaximum, c.dice), c.expected) << c.title;
}

// Worked numbers from the titles. A fighter with con 17 gets 10+3 = 13, while a mage's bonus is
// cut to 2, giving 12. A fighter/mage halves the sum: (10+3)/2 = 6.5 gives 6 and (10+2)/2 = 6.
// With 1d5 and con 16 the sum is (5+2)/2 = 3.5, which gives 4. Constant dice get no constitution
// bonus.
INSTANTIATE_TEST_SUITE_P(
    Table, HitPoints,
    ::testing::Values(
        HitPointCase{"fighter con 17", ClassFighter, 1, 17, 20, "1d10", 13},
        HitPointCase{"mage con 17: bonus cut to 2", ClassMage, 1, 17, 20, "1d10", 12},
        HitPointCase{"fighter/mage levelling fighter: 6.5 to 6", ClassFighterMage, 1, 17, 20,
                     "1d10", 6},
        HitPointCase{"fighter/mage levelling mage: 12 / 2", ClassFighterMage, 2, 17, 20, "1d10", 6},
        HitPointCase{"fighter/mage 1d5, con 16: 3.5 to 4", ClassFighterMage, 1, 16, 20, "1d5", 4},
        HitPointCase{"constant: no constitution bonus", ClassFighter, 1, 17, 20, "2", 2},
        HitPointCase{"zero gives one", ClassFighter, 1, 10, 20, "0", 1},
        HitPointCase{"capped at 255", ClassFighter, 1, 10, 250, "10", 5},
        HitPointCase{"at 255 adds nothing", ClassFighter, 1, 10, 255, "1d8", 0},
        HitPointCase{"up to 255 exactly", ClassFighter, 1, 10, 245, "10", 10},
        HitPointCase{"one short of the cap", ClassFighter, 1, 10, 246, "10", 9},
        HitPointCase{"above 255 adds nothing and takes nothing", ClassFighter, 1, 16, 300, "1d10",
                     0},
        HitPointCase{"far above 255 too", ClassFighter, 1, 10, 1000, "5", 0},
        HitPointCase{"unusable dice add nothing", ClassFighter, 1, 16, 20, "-1d6", 0},
        HitPointCase{"a tab is a blank", ClassFighter, 1, 10, 20, "1d6\t+2", 8},
        HitPointCase{"a negative roll never takes hit points", ClassFighter, 1, 10, 20, "1d4-9", 1},
        HitPointCase{"con 14 gives no bonus", ClassFighter, 1, 14, 20, "1d10", 10},
        HitPointCase{"con 16 fighter", ClassFighter, 1, 16, 30, "1d10", 12}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- Class tests -----------------------------------------------------------------

TEST_F(LevelEvaluation, ClassTestsLookAtTheLevelledClassOrAtAll) {
    // With slot 1 the tests see only the cleric, with slot 2 only the fighter, and with slot 0
    // every class of the member.
    Member(ClassClericFighter, {{FieldLevelCleric, 2}, {FieldLevelFighter, 2}}, 1);
    EXPECT_TRUE(IsCleric());
    EXPECT_FALSE(IsFighterType());
    LevelUpClassSlot = 2;
    EXPECT_FALSE(IsCleric());
    EXPECT_TRUE(IsFighterType());
    LevelUpClassSlot = 0;
    EXPECT_TRUE(IsCleric());
    EXPECT_TRUE(IsFighterType());
    EXPECT_FALSE(IsThief());
    EXPECT_FALSE(IsMageType());
    // A ranger passes both the fighter-type and the mage-type test.
    Member(ClassRanger, {{FieldLevelHighest1, 2}}, 1);
    EXPECT_TRUE(IsFighterType());
    EXPECT_TRUE(IsMageType());
}

// ---- Adjusted rule values -----------------------------------------------------------

TEST_F(LevelEvaluation, ThiefSkillsFollowDexterityAndRace) {
    // A human with dexterity 17 sees the skill rise from 30 to 35. A halfling with dexterity 12
    // sees field FieldThief1 + 7 fall from 25 to 20.
    Member(ClassFighterThief, {{FieldDexCurrent, 17}, {FieldRace, 0}, {FieldLevelThief, 2}}, 2);
    EXPECT_EQ(AdjustedRuleValue(FieldThief1, 30, false), 35); // human, dexterity 17
    Member(ClassFighterThief, {{FieldDexCurrent, 12}, {FieldRace, 3}, {FieldLevelThief, 2}}, 2);
    EXPECT_EQ(AdjustedRuleValue((FieldThief1 + 7), 25, false), 20); // halfling, dexterity 12
    // Switching to the fighter slot of the same member gives the value back unadjusted.
    LevelUpClassSlot = 1;                                           // the fighter: no adjustment
    EXPECT_EQ(AdjustedRuleValue((FieldThief1 + 7), 25, false), 25);
}

// With wisdom 16, field 175 goes from 3 to 5. Field 177 stays at 3 until wisdom is high enough,
// then rises to 4. A fighter gets no wisdom adjustment.
TEST_F(LevelEvaluation, ClericSpellsFollowWisdom) {
    Member(ClassCleric, {{FieldWisCurrent, 16}, {FieldLevelCleric, 3}});
    EXPECT_EQ(AdjustedRuleValue(175, 3, false), 5);
    EXPECT_EQ(AdjustedRuleValue(177, 3, false), 3); // level 4 needs wisdom 18
    Member(ClassCleric, {{FieldWisCurrent, 25}, {FieldLevelCleric, 3}});
    EXPECT_EQ(AdjustedRuleValue(177, 3, false), 4);
    Member(ClassFighter, {{FieldWisCurrent, 16}, {FieldLevelFighter, 3}});
    EXPECT_EQ(AdjustedRuleValue(175, 3, false), 3);
}

// With true, the rule value is relative: it is added to the queued value if one exists, otherwise
// to the current field value, and never to both.
TEST_F(LevelEvaluation, RelativeValuesAddToTheQueuedValueOnce) {
    Member(ClassFighter, {{FieldLevelFighter, 3}, {182, 2}});
    EXPECT_EQ(AdjustedRuleValue(182, 1, true), 3); // current 2 + 1
    ASSERT_TRUE(QueueFieldWrite(182, 4));
    EXPECT_EQ(AdjustedRuleValue(182, 1, true), 5); // queued 4 + 1, not 2 + 4 + 1
}

// ---- IsImprovement ---------------------------------------------------------------

TEST_F(LevelEvaluation, SavesImproveDownwardsOtherFieldsUpwards) {
    // Saves improve only when the new value is lower, so 14 to 12 improves and 14 to 14 does not.
    // After 11 is queued, 12 is compared with 11 rather than 14. Thief skills improve only
    // upwards. Fields 0 and 800 never improve, and 146 always does.
    Member(ClassFighter, {{FieldLevelFighter, 3}, {FieldSave1, 14}, {FieldThief1, 20}});
    EXPECT_TRUE(IsImprovement(FieldSave1, 12));
    EXPECT_FALSE(IsImprovement(FieldSave1, 14));
    ASSERT_TRUE(QueueFieldWrite(FieldSave1, 11));
    EXPECT_FALSE(IsImprovement(FieldSave1, 12));
    EXPECT_TRUE(IsImprovement(FieldSave1, 10));
    EXPECT_FALSE(IsImprovement(FieldThief1, 15));
    EXPECT_TRUE(IsImprovement(FieldThief1, 25));
    EXPECT_FALSE(IsImprovement(FieldThief1, -5));
    EXPECT_FALSE(IsImprovement(0, 5));
    EXPECT_FALSE(IsImprovement(800, 5));
    EXPECT_TRUE(IsImprovement(146, 0)); // item limits: always
}

TEST_F(LevelEvaluation, SpellLevelsNeedWisdomOrIntelligence) {
    // Field 179 improves with wisdom 17 but not 16, and field 180 does not improve even with 17.
    // Field 189 follows intelligence, improving at 18 but not at 17.
    Member(ClassCleric, {{FieldLevelCleric, 9}, {FieldWisCurrent, 16}, {FieldIntCurrent, 18}});
    EXPECT_FALSE(IsImprovement(179, 2));
    EXPECT_TRUE(IsImprovement(189, 1));
    Member(ClassCleric, {{FieldLevelCleric, 9}, {FieldWisCurrent, 17}, {FieldIntCurrent, 17}});
    EXPECT_TRUE(IsImprovement(179, 2));
    EXPECT_FALSE(IsImprovement(180, 2));
    EXPECT_FALSE(IsImprovement(189, 1));
}

// Mage spells per day of levels 5..9 need intelligence 10, 12, 14, 16, 18;
// the levels below need nothing.
TEST_F(LevelEvaluation, MageSpellLevelsNeedTheirIntelligence) {
    // Field to the intelligence it needs; 0 means any intelligence in the loop's range of 3 to 19
    // passes.
    const std::map<int, int> needs = {{181, 0},  {184, 0},  {185, 10}, {186, 12},
                                      {187, 14}, {188, 16}, {189, 18}};
    for (int intelligence = 3; intelligence <= 19; ++intelligence) {
        Member(ClassMage, {{FieldLevelMage, 12}, {FieldIntCurrent, intelligence}});
        for (const auto& [field, need] : needs) {
            EXPECT_EQ(IsImprovement(field, 1), intelligence >= need)
                << "field " << field << ", intelligence " << intelligence;
        }
    }
}

TEST_F(LevelEvaluation, AKnownSpellIsNoImprovement) {
    // Field 305 is already 1, so setting it again is no improvement, while the unset field 306 is.
    Member(ClassMage, {{FieldLevelMage, 3}, {305, 1}});
    EXPECT_FALSE(IsImprovement(305, 2));
    EXPECT_TRUE(IsImprovement(306, 1));
}

TEST_F(LevelEvaluation, SavesAtZeroImproveInBitMaskGames) {
    // In the game that LevelUpGameDat(true) builds, a save of 0 still counts as improved by 13,
    // although 13 is higher.
    UseLevelUpGame(LevelUpGameDat(true));
    Member(ClassFighter, {{FieldLevelFighter, 3}, {FieldSave1, 0}});
    EXPECT_TRUE(IsImprovement(FieldSave1, 13));
}

// ---- DescribeChange ------------------------------------------------------------------

struct ChangeCase {
    int field;
    int value;
    const char* line;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << "field " << c.field << " = " << c.value;
}

class ChangeLines : public LevelEvaluation, public ::testing::WithParamInterface<ChangeCase> {};

// The line DescribeChange appends for a mage member.
std::string LineOf(int field, int value) {
    // ChangesText is global and DescribeChange appends to it, so clearing it first leaves only
    // this call's line.
    ChangesText.clear();
    DescribeChange(field, value);
    return ChangesText;
}

TEST_P(ChangeLines, ReadAsTheDialogShowsThem) {
    const ChangeCase& c = GetParam();
    Member(ClassMage, {{FieldLevelMage, 3}});
    // Each non-empty line ends in CR LF; an empty expected line, such as field 193, means nothing
    // is appended.
    EXPECT_EQ(LineOf(c.field, c.value), std::string(c.line) + (*c.line ? "\r\n" : ""));
}

TEST_F(LevelEvaluation, ChangeLinesDoNotFollowAGermanLocale) {
    Member(ClassMage, {{FieldLevelMage, 3}});
    TempTree tree;
    // Both lines are taken while the German locale is set, where a locale-following format would
    // print "1,5". The classic locale is restored before any expectation.
    const bool cLibrary = UseGermanLocale(tree.path());
    const std::string attacks = LineOf(126, 3);
    const std::string armour = LineOf(121, 56);
    RestoreClassicLocale();
    EXPECT_TRUE(cLibrary) << "the C library's German locale could not be made";
    EXPECT_EQ(attacks, "Attacks -> 1.5 per round\r\n");
    EXPECT_EQ(armour, "AC -> 4\r\n");
}

// Some raw values are shown converted: AC 56 reads as 4, THAC0 45 reads as 15, and attacks 3 read
// as 1.5 per round. Spell fields name the spell instead of a number.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeLines,
    ::testing::Values(ChangeCase{121, 56, "AC -> 4"}, ChangeCase{124, 45, "THAC0 -> 15"},
                      ChangeCase{126, 3, "Attacks -> 1.5 per round"},
                      ChangeCase{126, 4, "Attacks -> 2 per round"},
                      ChangeCase{55, 13, "Save 1 (paralyzation, poison or death magic) -> 13"},
                      ChangeCase{59, 9, "Save 5 (spell) -> 9"},
                      ChangeCase{144, 12, "Movement -> 12"},
                      ChangeCase{105, 30, "Thief skill 3 (find / remove traps) -> 30"},
                      ChangeCase{176, 2, "Cleric level 3 spells per day -> 2"},
                      ChangeCase{182, 1, "Mage level 2 spells per day -> 1"},
                      ChangeCase{190, 1, "Druid level 1 spells per day -> 1"},
                      ChangeCase{49, 35, "Hit points maximum -> 35"},
                      ChangeCase{305, 1, "Mage spell: Magic Missile"},
                      ChangeCase{146, 3, "Item limits -> 3"}, ChangeCase{193, 1, ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The value is halved: an odd count gets ".5" and an even one a whole number, with 0 giving "0".
TEST(AttackText, HalvesWithAPoint) {
    EXPECT_EQ(AttackText(3), "1.5");
    EXPECT_EQ(AttackText(4), "2");
    EXPECT_EQ(AttackText(1), "0.5");
    EXPECT_EQ(AttackText(0), "0");
}

// ---- Keys rules may not change ------------------------------------------------------

TEST_F(LevelEvaluation, RulesChangeOnlyLevelUpFields) {
    // These ids must never be changed by a rule line.
    for (int id : {1, 4, 18, 21, 22, 24, 26, 41, 53, 54, 149, 150, 198, 199}) {
        EXPECT_FALSE(RuleMayChange(id)) << id;
    }
    // These ids may be changed, including 499, 500 and 799.
    for (int id : {49,  50,  51,  55,  63,  67,  70,  86,  97,  103, 121,
                   124, 126, 144, 146, 174, 196, 200, 499, 500, 799}) {
        EXPECT_TRUE(RuleMayChange(id)) << id;
    }
}

} // namespace
} // namespace tarvik
