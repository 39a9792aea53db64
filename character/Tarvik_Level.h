#pragma once
// The level-up rules of a game ("Levels.txt" in its data folder): loading,
// the maximum level per class and the parsing of one value line into items.
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik {

// The class ids that rule entries and maximum levels are keyed by (0..21).
constexpr int ClassIdCount = 22;
extern const std::array<const char*, ClassIdCount> ClassIds;

// One item "key = value" of a value line.
struct tlevel_up_changes {
    std::string key;            // trimmed; the whole item when it has no "="
    std::int32_t field_id = 0;  // index in FieldNames; 0 for "hp_add" and unknown keys
    std::string value;          // text after the first "=", trimmed
    std::int32_t int_value = 0; // value as an integer, -1 when it is none; 0 without "="
};

// Most items a value line can hold.
constexpr int MaxLevelUpChanges = 80;

// The lines of "Levels.txt".
extern StringList LevelRuleLines;
// The items of the value line parsed last, 1..80 (index 0 unused).
extern std::array<tlevel_up_changes, MaxLevelUpChanges + 1> LevelUpChanges;
// The highest level per class id (indexed like ClassIds); 0 = unknown.
extern std::array<std::int32_t, ClassIdCount> MaxLevels;

// (Re)loads dataFolder + "Levels.txt" (dataFolder ends in "/") and the
// maximum levels. A missing file leaves no rules and no maximum levels.
void LoadLevelRules(const std::string& dataFolder);
// Reads the "@ max levels" entry of LevelRuleLines into MaxLevels.
void LoadMaxLevels();
// Fills LevelUpChanges from one value line; returns the items stored (0..80).
int ParseLevelUpChanges(std::string_view line);
// The first index 1..80 of LevelUpChanges with that field id; 0 when none.
int FindChange(std::int32_t fieldId);

} // namespace tarvik
