// The 800 character field names and the lookup of a field id by name.
#include "core/Tarvik_Stats.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace tarvik {
namespace {

// Ids run from 0 to 799, and entry 0 is the empty name, which is why FieldIdOf("") later answers 0
// rather than -1.
TEST(FieldNames, HasEightHundredEntriesWithEmptyEntryZero) {
    ASSERT_EQ(FieldNames.size(), 800u);
    EXPECT_EQ(FieldNames[0], "");
}

struct NamedId {
    int id;
    const char* name;
};

// Both parts are printed, so a failing case is named by its id and expected name.
void PrintTo(const NamedId& c, std::ostream* os) {
    *os << c.id << " " << c.name;
}

// One test body runs over two tables of id and name: spot checks at the edges of groups, and the
// named Field constants.
class FieldNameAt : public ::testing::TestWithParam<NamedId> {};

TEST_P(FieldNameAt, IsTheListedName) {
    // at() rather than [] turns an id past 799 into an exception, which fails that case instead of
    // reading out of range.
    EXPECT_EQ(FieldNames.at(GetParam().id), GetParam().name);
}

// The ids picked mark where groups begin and end. From 200 on, the spell slots take 15 ids per
// spell level: cleric has 7 levels up to 304, mage 9 levels from 305 to 439, druid 3 levels from
// 440 to 484 and special 1 level from 485 to 499. Ids 500 to 799 repeat them with "_bit", so
// mage_9_15 at 439 comes back at 739. Below 200, per-class fields come in runs of nine, such as
// level_cleric at 68 to level_knight at 76.
INSTANTIATE_TEST_SUITE_P(
    SpotChecks, FieldNameAt,
    ::testing::Values(
        NamedId{1, "next_character_address"}, NamedId{5, "combat_address"},
        NamedId{6, "equipped_weapon_address"}, NamedId{18, "equipped_bolt_address"},
        NamedId{19, "hands_equipped"}, NamedId{22, "name"}, NamedId{31, "flags_2"},
        NamedId{32, "str_original"}, NamedId{39, "str_exc_original"}, NamedId{40, "str_current"},
        NamedId{47, "str_exc_current"}, NamedId{50, "hit_points_current"}, NamedId{55, "save_1"},
        NamedId{62, "save_8"}, NamedId{63, "experience"}, NamedId{67, "able_to_train"},
        NamedId{68, "level_cleric"}, NamedId{76, "level_knight"},
        NamedId{77, "former_level_cleric"}, NamedId{85, "former_level_knight"},
        NamedId{86, "level_highest_1"}, NamedId{88, "level_undead"},
        NamedId{89, "highest_level_cleric"}, NamedId{97, "highest_level_knight"},
        NamedId{98, "drained_levels"}, NamedId{102, "robe"}, NamedId{103, "thief_1"},
        NamedId{110, "thief_8"}, NamedId{111, "jewelry"}, NamedId{113, "coins_platinum"},
        NamedId{120, "coins_credit"}, NamedId{121, "ac_base"}, NamedId{141, "current_modifier_2"},
        NamedId{157, "icon_size"}, NamedId{158, "icon_color1_weapon"},
        NamedId{160, "icon_color1_hair"}, NamedId{166, "icon_color2_face"},
        NamedId{169, "icon_color2_leg"}, NamedId{170, "icon"}, NamedId{173, "magic_resistance"},
        NamedId{174, "cleric_spells_1"}, NamedId{180, "cleric_spells_7"},
        NamedId{181, "mage_spells_1"}, NamedId{189, "mage_spells_9"},
        NamedId{190, "druid_spells_1"}, NamedId{196, "druid_spells_7"},
        NamedId{197, "special_spells_1"}, NamedId{198, "known_spells"},
        NamedId{199, "memorized_spells"}, NamedId{200, "cleric_1_01"}, NamedId{214, "cleric_1_15"},
        NamedId{215, "cleric_2_01"}, NamedId{304, "cleric_7_15"}, NamedId{305, "mage_1_01"},
        NamedId{439, "mage_9_15"}, NamedId{440, "druid_1_01"}, NamedId{484, "druid_3_15"},
        NamedId{485, "special_1_01"}, NamedId{499, "special_1_15"}, NamedId{500, "cleric_1_01_bit"},
        NamedId{604, "cleric_7_15_bit"}, NamedId{605, "mage_1_01_bit"},
        NamedId{799, "special_1_15_bit"}));

// Each named field id constant stands at its own name in FieldNames.
INSTANTIATE_TEST_SUITE_P(
    NamedConstants, FieldNameAt,
    ::testing::Values(
        NamedId{FieldNextCharacterAddress, "next_character_address"},
        NamedId{FieldEffectsAddress, "effects_address"},
        NamedId{FieldItemsAddress, "items_address"}, NamedId{FieldSpellsAddress, "spells_address"},
        NamedId{FieldCombatAddress, "combat_address"}, NamedId{FieldName, "name"},
        NamedId{FieldRace, "race"}, NamedId{FieldClass, "class"}, NamedId{FieldFlags1, "flags_1"},
        NamedId{FieldFlags2, "flags_2"}, NamedId{FieldHitPointsMaximum, "hit_points_maximum"},
        NamedId{FieldHitPointsCurrent, "hit_points_current"}, NamedId{FieldEnabled, "enabled"},
        NamedId{FieldExperience, "experience"}, NamedId{FieldLevelCleric, "level_cleric"},
        NamedId{FieldLevelFighter, "level_fighter"},
        NamedId{FieldFormerLevelCleric, "former_level_cleric"},
        NamedId{FieldFormerLevelKnight, "former_level_knight"},
        NamedId{FieldLevelHighest1, "level_highest_1"},
        NamedId{FieldLevelHighest2, "level_highest_2"},
        NamedId{FieldHighestLevelCleric, "highest_level_cleric"},
        NamedId{FieldDrainedLevels, "drained_levels"}, NamedId{FieldKnight, "knight"},
        NamedId{FieldGod, "god"}, NamedId{FieldRobe, "robe"},
        NamedId{FieldQuickfight, "quickfight"}, NamedId{FieldNumberOfItems, "number_of_items"},
        NamedId{FieldNpc, "npc"}, NamedId{FieldHostile, "hostile"},
        NamedId{FieldIconHead, "icon_head"}, NamedId{FieldIconBody, "icon_body"},
        NamedId{FieldIconSize, "icon_size"}, NamedId{FieldIconColor1Weapon, "icon_color1_weapon"},
        NamedId{FieldIcon, "icon"}, NamedId{FieldMagicResistance, "magic_resistance"},
        NamedId{FieldKnownSpells, "known_spells"}, NamedId{FieldGender, "gender"},
        NamedId{FieldAlignment, "alignment"}, NamedId{FieldAge, "age"},
        NamedId{FieldStrOriginal, "str_original"}, NamedId{FieldStrCurrent, "str_current"},
        NamedId{FieldIntCurrent, "int_current"}, NamedId{FieldWisCurrent, "wis_current"},
        NamedId{FieldDexCurrent, "dex_current"}, NamedId{FieldConCurrent, "con_current"},
        NamedId{FieldChaCurrent, "cha_current"}, NamedId{FieldTchCurrent, "tch_current"},
        NamedId{FieldStrExcCurrent, "str_exc_current"},
        NamedId{FieldHitPointsRolled, "hit_points_rolled"}, NamedId{FieldHighestHps, "highest_hps"},
        NamedId{FieldStatus, "status"}, NamedId{FieldSave1, "save_1"},
        NamedId{FieldSave8, "save_8"}, NamedId{FieldHighestExperience, "highest_experience"},
        NamedId{FieldAbleToTrain, "able_to_train"}, NamedId{FieldLevelPaladin, "level_paladin"},
        NamedId{FieldDrainedHps, "drained_hps"}, NamedId{FieldThief1, "thief_1"},
        NamedId{FieldJewelry, "jewelry"}, NamedId{FieldGems, "gems"},
        NamedId{FieldCoinsPlatinum, "coins_platinum"}, NamedId{FieldCoinsSteel, "coins_steel"},
        NamedId{FieldCoinsCredit, "coins_credit"}, NamedId{FieldAcBase, "ac_base"},
        NamedId{FieldAcCurrent, "ac_current"}, NamedId{FieldThac0Base, "thac0_base"},
        NamedId{FieldThac0Current, "thac0_current"}, NamedId{FieldAttacks, "attacks"},
        NamedId{FieldAttacks2, "attacks_2"}, NamedId{FieldUnarmedRolls, "unarmed_rolls"},
        NamedId{FieldUnarmedDice, "unarmed_dice"},
        NamedId{FieldUnarmedModifier, "unarmed_modifier"},
        NamedId{FieldUnarmedRolls2, "unarmed_rolls_2"},
        NamedId{FieldUnarmedDice2, "unarmed_dice_2"},
        NamedId{FieldUnarmedModifier2, "unarmed_modifier_2"},
        NamedId{FieldCurrentRolls, "current_rolls"}, NamedId{FieldCurrentDice, "current_dice"},
        NamedId{FieldCurrentModifier, "current_modifier"},
        NamedId{FieldCurrentRolls2, "current_rolls_2"}, NamedId{FieldMovementBase, "movement_base"},
        NamedId{FieldItemLimits, "item_limits"},
        NamedId{FieldIconColor2Weapon, "icon_color2_weapon"},
        NamedId{FieldClericSpells1, "cleric_spells_1"},
        NamedId{FieldMemorizedSpells, "memorized_spells"}, NamedId{FieldLevelMage, "level_mage"},
        NamedId{FieldLevelThief, "level_thief"}, NamedId{FieldLevelKnight, "level_knight"},
        NamedId{FieldFormerLevelFighter, "former_level_fighter"},
        NamedId{FieldFormerLevelPaladin, "former_level_paladin"},
        NamedId{FieldFormerLevelRanger, "former_level_ranger"},
        NamedId{FieldHighestLevelFighter, "highest_level_fighter"},
        NamedId{FieldMageSpells1, "mage_spells_1"}, NamedId{FieldMageSpell101, "mage_1_01"},
        NamedId{FieldMageSpell101 + 15, "mage_2_01"}));

// From id 1 on, every name must be non-empty, unique and free of upper-case letters and spaces.
// Uniqueness lets each name map back to one id, and since all entries are in lower case, a lookup
// that ignores case still finds at most one match.
TEST(FieldNames, AreUniqueLowerCaseAndNonEmptyFromIdOne) {
    std::set<std::string> seen;
    for (std::size_t id = 1; id < FieldNames.size(); ++id) {
        const std::string& name = FieldNames[id];
        EXPECT_FALSE(name.empty()) << id;
        EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
        for (char c : name) {
            // The cast to unsigned char keeps std::isupper defined for bytes above 127, which are
            // negative where plain char is signed.
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;
            EXPECT_NE(c, ' ') << name;
        }
    }
}

// Each of the 300 spell names at 200 to 499 has a twin exactly 300 ids later with "_bit" added,
// for example cleric_1_01 at 200 and cleric_1_01_bit at 500. Moving either block out of step
// breaks this.
TEST(FieldNames, BitNamesFollowTheSpellNames) {
    // At id 499, id + 300 reaches 799, the last entry, so the loop never reads past the table.
    for (int id = 200; id <= 499; ++id) {
        EXPECT_EQ(FieldNames[id + 300], FieldNames[id] + "_bit");
    }
}

// The loop starts at 0, so the empty name must also map back to id 0. If a name were duplicated,
// the lookup could return only one of its ids, and the other would fail here.
TEST(FieldIdOf, FindsEveryNameAtItsIndex) {
    for (std::size_t id = 0; id < FieldNames.size(); ++id) {
        EXPECT_EQ(FieldIdOf(FieldNames[id]), static_cast<int>(id));
    }
}

// Lookup matches the whole name and ignores case. "Mage_9_15_Bit" finds 739 (mage_9_15 at 439 plus
// 300), while the prefix "hit_points" finds nothing and gives -1 instead of matching
// hit_points_current.
TEST(FieldIdOf, IgnoresLetterCaseAndRejectsUnknownNames) {
    EXPECT_EQ(FieldIdOf("HIT_POINTS_CURRENT"), 50);
    EXPECT_EQ(FieldIdOf("Mage_9_15_Bit"), 739);
    EXPECT_EQ(FieldIdOf("hit_points"), -1);
    EXPECT_EQ(FieldIdOf("hit_points_current "), -1); // no trimming here
    EXPECT_EQ(FieldIdOf(""), 0);
}

} // namespace
} // namespace tarvik
