#pragma once
// The level-up rules of a game ("Levels.txt" in its data folder): loading,
// the maximum level per class, the parsing of one value line into items and
// the evaluation of each rule for the selected character (dice, hit points,
// class tests, ability and race adjustments, whether a value improves the
// character, the line that describes a change); then the level-up itself,
// FIX STATS and FIX DRAIN (Tarvik_Level_LevelUp.cpp).
//
// Every evaluation works on Party[SelectedCharacter] through GetFieldValue
// and on the values queued so far in PendingWrites.
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// maximum levels, skipping a UTF-8 byte-order mark. Hit dice that can not be
// used or are not wholly read are logged with their line. A missing file
// leaves no rules and no maximum levels.
void LoadLevelRules(const std::string& dataFolder);
// The line after line Index of LevelRuleLines that holds anything: any run of
// line ends (CR CR LF, blank lines) ends one line, so an id line's values
// are on the next line that is not blank. LevelRuleLines.size() when none.
std::size_t NextRuleLine(std::size_t index);
// Whether a line of the rules is the id line Id ("@ max levels", "@ fighter
// 02"): letter case and blanks around it do not count.
bool IsIdLine(const std::string& line, std::string_view id);
// Reads the "@ max levels" entry of LevelRuleLines into MaxLevels; a value
// that is not a number is kept as -1 and logged with its line.
void LoadMaxLevels();
// Fills LevelUpChanges from one value line; returns the items stored (0..80).
int ParseLevelUpChanges(std::string_view line);
// The first index 1..80 of LevelUpChanges with that field id; 0 when none.
int FindChange(std::int32_t fieldId);

// ---- Rule evaluation ---------------------------------------------------------

// A dice value: its maximum is rolls x sides + modifier. Dice whose count or
// sides lie outside 0..255, or whose modifier does not fit, are not usable:
// nothing is rolled for them. A part of the text that is no number counts
// as its default (1 die, 1 side, modifier 0); such dice are not wholly read
// ("2d4+1d6" counts as 2d4). Dice without a number of sides ("3d", "d",
// "2d+1") count as one-sided dice and are marked sideless, so that the load
// can name them.
struct TDice {
    std::uint8_t rolls = 0;
    std::uint8_t sides = 0;
    std::int16_t modifier = 0;
    bool usable = true;
    bool whole = true;
    bool sideless = false;
};

// The class slot 1..3 of SelectedCharacter being levelled; 0 = every class.
extern std::int32_t LevelUpClassSlot;
// The change lines for the level-up dialog, each ending in CR LF.
extern std::string ChangesText;

extern const std::array<std::int32_t, 11> ConstitutionHitPointBonus;       // constitution 15..25
extern const std::array<std::array<std::int32_t, 4>, 6> WisdomBonusSpells; // wisdom 13..18+
extern const std::array<std::array<std::int32_t, 8>, 17> DexterityThiefAdjustments; // 9..25
extern const std::array<const char*, 12> ThiefRaceNames;
extern const std::array<std::array<std::int32_t, 8>, 12> RaceThiefAdjustments;
extern const std::array<const char*, 6> SaveNames;       // 1..5
extern const std::array<const char*, 9> ThiefSkillNames; // 1..8

// "N d S + M" and its variants (lower-case "d" only; blanks and tabs
// anywhere); anything else is the constant it reads as (0 when it is no
// number).
TDice ParseDice(std::string_view text);
std::int32_t DiceMaximum(const TDice& dice);
bool DiceIsConstant(const TDice& dice);

// The hit points a level-up adds by the dice text (always the maximum roll,
// with the constitution bonus, shared between classes); at least 1, and never
// so many that the field would pass 255 (then possibly 0, never below).
// Dice that are not usable give 0.
std::int32_t HitPointsToAdd(int fieldId, std::string_view diceText);

// Class tests on the levelled class, or on every class when the slot is 0.
bool IsCleric();
bool IsFighterType();
bool IsThief();
bool IsMageType();

// The rule value adjusted for dexterity and race (thief skills) or wisdom
// (cleric spells per day 1..4). Relative adds it to the value the field will
// have: the queued value when one is queued, else the current one.
std::int32_t AdjustedRuleValue(int fieldId, std::int32_t ruleValue, bool relative);
// Whether writing NewValue improves the character, given its current value
// and the value queued so far.
bool IsImprovement(int fieldId, std::int32_t newValue);
// Appends the line that describes the change to ChangesText.
void DescribeChange(int fieldId, std::int32_t value);
// Half attacks as text with a point: 3 gives "1.5", 4 gives "2".
std::string AttackText(std::int32_t halfAttacks);

// Whether a rule of "Levels.txt" may change the field: only what a level-up
// changes (hit points, saves, experience markers, levels, thief skills,
// armour class and THAC0, attacks, movement, item limits, spells per day,
// the spells' own fields and bits). Pointers, the name, race, class,
// abilities, npc/hostile and the spell lists are not.
bool RuleMayChange(int fieldId);
// Logs once per loaded file that the key names a field rules may not change.
void ReportRefusedRuleKey(const std::string& key);

// ---- Level-up, FIX STATS and FIX DRAIN ---------------------------------------

// One mage spell offered at a level-up: its own field (200..499) and, in
// bit-mask games, its place in the spell tables.
struct TNewSpellCandidate {
    std::int32_t field_id = 0;
    std::int32_t spell_class = 0;
    std::int32_t spell_level = 0;
    std::int32_t spell_slot = 0;
};

// The mage's row in the spell tables (cleric 1, mage 2, druid 3, special 4).
constexpr int MageSpellClass = 2;

// The level the class in LevelUpClassSlot reaches; 0 = none.
extern std::int32_t LevelUpTargetLevel;
// The class word of that slot ("fighter").
extern std::string LevelUpClassName;
// Why no level-up could be prepared (lines ending in CR LF).
extern std::string LevelUpErrorText;
// The offered mage spells, lines "level: name" ending in CR LF; row i of
// NewSpellCandidates belongs to line i.
extern std::string NewSpellsText;
extern std::vector<TNewSpellCandidate> NewSpellCandidates;
// The items of the target level's entry (later lookups overwrite LevelUpChanges).
extern std::array<tlevel_up_changes, MaxLevelUpChanges + 1> TargetLevelChanges;
// Party members 1..8 passed over in the current level-up round.
extern std::array<std::uint8_t, MaxPartyMembers + 1> SkipFlags;

// Fields that FIX STATS rebuilds and FIX DRAIN restores, in their order.
extern const std::array<int, 28> FixStatsFields;
extern const std::array<int, 38> FixDrainFields;

// The id line "@ <class id> <level>" of a level entry. A line of the file is
// that id line when it equals the id, letter case and blanks around it
// ignored.
std::string LevelEntryId(std::string_view classId, int level);
// Parses the entry of the class id and level into LevelUpChanges: the number
// of items, or -1 when the entry is missing (no id line, or it is the last).
int FindLevelEntry(std::string_view classId, int level);

// Queues the level-up of SelectedCharacter's class LevelUpClassSlot to
// LevelUpTargetLevel and describes it in ChangesText; writes nothing.
bool ComputeLevelUp();
// Queues the new class level and what goes with it for the prepared
// level-up and writes the queue into the game; true when it was written.
bool CommitLevelUp();
// Chooses the next party member and class that may level up (skipping
// SkipFlags) and prepares it; false with LevelUpErrorText when none.
bool FindNextLevelUp();
// Prepares the level-up of one member's class as FindNextLevelUp would,
// from the records as last read (no refresh): false, with nothing selected,
// when that class may not advance now or nothing can be prepared.
bool PrepareLevelUpOf(int member, int classSlot);
// Fills NewSpellsText and NewSpellCandidates for the prepared level-up.
void ListNewSpells();
// The current armour class (THAC0) follows a queued new base by the same
// step when that improves it.
void QueueCurrentFollowingBase(int baseId, int currentId);
// FIX STATS: raises every member's values to what the rules give for the
// levels it holds, and writes them into the game.
void ApplyLevelRulesToParty();
// FIX DRAIN: restores drained members' levels and what goes with them.
void RestoreDrainedLevels();

} // namespace tarvik
