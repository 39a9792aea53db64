/*
 * Loads a game's level-up rules from its "Levels.txt" into LevelRuleLines and reads the "@ max
 * levels" entry into MaxLevels, indexed like ClassIds. A value line is split at commas into items,
 * and each item is split at its first "=" into a trimmed key and value. Parsed items go into the
 * shared LevelUpChanges array from index 1. Each parse overwrites that array, so LoadMaxLevels
 * replaces whatever line was parsed before it.
 */
#include "character/Tarvik_Level.h"

#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"

namespace tarvik {

// The position of an id here is its index in MaxLevels, so the order must stay in step with
// ClassIdCount and every table indexed by class id.
const std::array<const char*, ClassIdCount> ClassIds = {"-",
                                                        "cleric",
                                                        "cleric_kiri-jolith",
                                                        "cleric_majere",
                                                        "cleric_mishakal",
                                                        "cleric_paladine",
                                                        "cleric_reorx",
                                                        "cleric_shinare",
                                                        "cleric_sirrion",
                                                        "druid",
                                                        "fighter",
                                                        "knight",
                                                        "knight_crown",
                                                        "knight_sword",
                                                        "knight_rose",
                                                        "mage",
                                                        "mage_red",
                                                        "mage_white",
                                                        "monk",
                                                        "paladin",
                                                        "ranger",
                                                        "thief"};

StringList LevelRuleLines;
std::array<tlevel_up_changes, MaxLevelUpChanges + 1> LevelUpChanges;
std::array<std::int32_t, ClassIdCount> MaxLevels{};

void LoadLevelRules(const std::string& dataFolder) {
    // Both are cleared first, so a missing or unreadable file leaves nothing from a previously
    // loaded game.
    MaxLevels.fill(0);
    LevelRuleLines.clear();
    const std::string path = dataFolder + "Levels.txt";
    if (FileExists(path) && LoadLines(path, LevelRuleLines)) {
        LoadMaxLevels();
    }
}

namespace {

// Splits text at the first occurrence of separator into the trimmed parts
// before and after it; false when there is none.
bool SplitAtFirst(std::string_view text, char separator, std::string& before, std::string& after) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return false;
    }
    before = Trim(text.substr(0, at));
    after = Trim(text.substr(at + 1));
    return true;
}

// A value that is not a number gives int_value -1; an item without "=" keeps the int_value 0 of
// the freshly reset entry. Field_id stays 0 when FieldIdOf gives 0 or less.
void ParseItem(const std::string& item, tlevel_up_changes& change) {
    std::string key;
    std::string value;
    if (SplitAtFirst(item, '=', key, value)) {
        change.key = key;
        change.value = value;
        change.int_value = StrToIntDef(value, -1);
    } else {
        change.key = item;
    }
    // "hp_add" is a rule of its own only in this exact spelling; any other
    // key is looked up among the field names.
    if (change.key != "hp_add") {
        const int id = FieldIdOf(change.key);
        if (id > 0) {
            change.field_id = id;
        }
    }
}

} // namespace

int ParseLevelUpChanges(std::string_view line) {
    // The reset matters because FindChange scans all 80 entries, not just the items parsed, so
    // items from a longer earlier line must not linger.
    LevelUpChanges.fill(tlevel_up_changes{});
    int count = 0;
    std::string rest = Trim(line);
    std::string item;
    std::string after;
    // Example: "cleric = 18, mage=20, hp_add" stores 3 items: "cleric"/18, "mage"/20 and "hp_add"
    // with field 0. A trailing comma adds no item, but ",," counts as an empty item. Items after
    // the 80th are dropped.
    while (!rest.empty() && count < MaxLevelUpChanges) {
        ++count;
        if (SplitAtFirst(rest, ',', item, after)) {
            rest = after;
        } else {
            item = rest;
            rest.clear();
        }
        ParseItem(item, LevelUpChanges[count]);
    }
    return count;
}

void LoadMaxLevels() {
    // Starting at size() means a missing header takes the early return below.
    std::size_t header = LevelRuleLines.size();
    for (std::size_t i = 0; i < LevelRuleLines.size(); ++i) {
        if (SameText(LevelRuleLines[i], "@ max levels")) {
            header = i;
            break;
        }
    }
    if (header + 1 >= LevelRuleLines.size()) {
        return; // no entry, or its id line is the last line
    }
    // The value line is the one right after the header. Keys that match no class id are ignored; a
    // repeated class takes its last value.
    const int count = ParseLevelUpChanges(LevelRuleLines[header + 1]);
    for (int n = 1; n <= count; ++n) {
        for (int c = 0; c < ClassIdCount; ++c) {
            if (SameText(LevelUpChanges[n].key, ClassIds[c])) {
                MaxLevels[c] = LevelUpChanges[n].int_value;
                break;
            }
        }
    }
}

int FindChange(std::int32_t fieldId) {
    for (int n = 1; n <= MaxLevelUpChanges; ++n) {
        if (LevelUpChanges[n].field_id == fieldId) {
            return n;
        }
    }
    return 0;
}

} // namespace tarvik
