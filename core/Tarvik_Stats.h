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
constexpr int FieldClass = 26;
constexpr int FieldFlags1 = 30;
constexpr int FieldFlags2 = 31;
constexpr int FieldHitPointsMaximum = 49;
constexpr int FieldHitPointsCurrent = 50;
constexpr int FieldEnabled = 54;
constexpr int FieldExperience = 63;
constexpr int FieldLevelCleric = 68; // first of the nine level_<class> fields
constexpr int FieldLevelFighter = 70;
constexpr int FieldFormerLevelCleric = 77; // first of the nine former_level_<class>
constexpr int FieldFormerLevelKnight = 85; // last of them
constexpr int FieldLevelHighest1 = 86;
constexpr int FieldLevelHighest2 = 87;
constexpr int FieldHighestLevelCleric = 89; // first of the nine highest_level_<class>
constexpr int FieldDrainedLevels = 98;
constexpr int FieldKnight = 100;
constexpr int FieldGod = 101;
constexpr int FieldRobe = 102;
constexpr int FieldQuickfight = 143;
constexpr int FieldNumberOfItems = 147;
constexpr int FieldNpc = 149;
constexpr int FieldHostile = 150;
constexpr int FieldIconHead = 155;
constexpr int FieldIconBody = 156;
constexpr int FieldIconSize = 157;
constexpr int FieldIconColor1Weapon = 158; // first of the icon colour fields
constexpr int FieldIcon = 170;
constexpr int FieldMagicResistance = 173;
constexpr int FieldKnownSpells = 198;
constexpr int FieldMemorizedSpells = 199;

// The field id of a name compared ignoring ASCII letter case (the index that
// IndexOfText would give in FieldNames); -1 when no field has that name. An
// empty name gives 0, like the empty entry 0. Looks the name up in a table
// built once, without copying or lower-casing the 800 names per call.
int FieldIdOf(std::string_view name);

} // namespace tarvik
