#pragma once
// The 800 character field names. A field id 1..799 is an index into
// FieldNames; Levels.txt keys, the editor and the class evaluation name
// fields by these texts. Entry 0 is empty.
#include "core/Tarvik_Types.h"

#include <string_view>

namespace tarvik {

// FieldNames[id] for id 0..799 (800 entries). Built during static
// initialisation: use it only at run time, not from other static initialisers.
extern const StringList FieldNames;

// Field ids the code uses by number, named after their FieldNames entry.
constexpr int FieldNextCharacterAddress = 1;
constexpr int FieldEffectsAddress = 2;
constexpr int FieldItemsAddress = 3;
constexpr int FieldSpellsAddress = 4; // far pointer to the extra block
constexpr int FieldCombatAddress = 5;
constexpr int FieldName = 22;
constexpr int FieldRace = 24;
constexpr int FieldGender = 25;
constexpr int FieldClass = 26;
constexpr int FieldAlignment = 28;
constexpr int FieldAge = 29;
constexpr int FieldFlags1 = 30;
constexpr int FieldFlags2 = 31;
constexpr int FieldStrOriginal = 32; // first of the eight <ability>_original
// The eight <ability>_current fields, in the order of FieldNames.
constexpr int FieldStrCurrent = 40;
constexpr int FieldIntCurrent = 41;
constexpr int FieldWisCurrent = 42;
constexpr int FieldDexCurrent = 43;
constexpr int FieldConCurrent = 44;
constexpr int FieldChaCurrent = 45;
constexpr int FieldTchCurrent = 46;
constexpr int FieldStrExcCurrent = 47;
constexpr int FieldHitPointsMaximum = 49;
constexpr int FieldHitPointsCurrent = 50;
constexpr int FieldHitPointsRolled = 51;
constexpr int FieldHighestHps = 52;
constexpr int FieldStatus = 53;
constexpr int FieldEnabled = 54;
constexpr int FieldSave1 = 55;
constexpr int FieldSave8 = 62;
constexpr int FieldExperience = 63;
constexpr int FieldHighestExperience = 64;
constexpr int FieldAbleToTrain = 67;
constexpr int FieldLevelCleric = 68; // first of the nine level_<class> fields
constexpr int FieldLevelFighter = 70;
constexpr int FieldLevelPaladin = 71;
constexpr int FieldLevelMage = 73;
constexpr int FieldLevelThief = 74;
constexpr int FieldLevelKnight = 76;       // last of them
constexpr int FieldFormerLevelCleric = 77; // first of the nine former_level_<class>
constexpr int FieldFormerLevelFighter = 79;
constexpr int FieldFormerLevelPaladin = 80;
constexpr int FieldFormerLevelRanger = 81;
constexpr int FieldFormerLevelKnight = 85; // last of them
constexpr int FieldLevelHighest1 = 86;
constexpr int FieldLevelHighest2 = 87;
constexpr int FieldHighestLevelCleric = 89; // first of the nine highest_level_<class>
constexpr int FieldHighestLevelFighter = 91;
constexpr int FieldDrainedLevels = 98;
constexpr int FieldDrainedHps = 99;
constexpr int FieldKnight = 100;
constexpr int FieldGod = 101;
constexpr int FieldRobe = 102;
constexpr int FieldThief1 = 103; // first of thief_1 .. thief_8
constexpr int FieldJewelry = 111;
constexpr int FieldGems = 112;
constexpr int FieldCoinsPlatinum = 113; // first of the eight coins_<metal>
constexpr int FieldCoinsSteel = 115;
constexpr int FieldCoinsCredit = 120; // last of them
constexpr int FieldAcBase = 121;
constexpr int FieldAcCurrent = 122;
constexpr int FieldThac0Base = 124;
constexpr int FieldThac0Current = 125;
constexpr int FieldAttacks = 126;
constexpr int FieldAttacks2 = 127;
constexpr int FieldUnarmedRolls = 128;
constexpr int FieldUnarmedDice = 129;
constexpr int FieldUnarmedModifier = 130;
constexpr int FieldUnarmedRolls2 = 131;
constexpr int FieldUnarmedDice2 = 132;
constexpr int FieldUnarmedModifier2 = 133;
constexpr int FieldCurrentRolls = 136;
constexpr int FieldCurrentDice = 137;
constexpr int FieldCurrentModifier = 138;
constexpr int FieldCurrentRolls2 = 139;
constexpr int FieldQuickfight = 143;
constexpr int FieldMovementBase = 144;
constexpr int FieldItemLimits = 146;
constexpr int FieldNumberOfItems = 147;
constexpr int FieldNpc = 149;
constexpr int FieldHostile = 150;
constexpr int FieldIconHead = 155;
constexpr int FieldIconBody = 156;
constexpr int FieldIconSize = 157;
constexpr int FieldIconColor1Weapon = 158; // first of the icon colour fields
constexpr int FieldIconColor2Weapon = 164;
constexpr int FieldIcon = 170;
constexpr int FieldMagicResistance = 173;
constexpr int FieldClericSpells1 = 174; // first of the spells-per-day fields
constexpr int FieldMageSpells1 = 181;   // first of mage_spells_1 .. mage_spells_9
constexpr int FieldKnownSpells = 198;
constexpr int FieldMemorizedSpells = 199;
// mage_1_01, the first of the mage's spell fields: 15 slots a spell level
// (mage_2_01 is FieldMageSpell101 + 15).
constexpr int FieldMageSpell101 = 305;

// The field id of a name compared ignoring ASCII letter case (the index that
// IndexOfText would give in FieldNames); -1 when no field has that name. An
// empty name gives 0, like the empty entry 0. Looks the name up in a table
// built once, without copying or lower-casing the 800 names per call.
int FieldIdOf(std::string_view name);

} // namespace tarvik
