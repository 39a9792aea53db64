#include "core/character/Tarvik_Level.h"

#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace tarvik {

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

namespace {
// Keys already reported as refused since the rules were loaded.
std::set<std::string> ReportedRuleKeys;
} // namespace

namespace {

// Editors on other systems often save text with a UTF-8 byte-order mark; it
// would make the first line unequal to every id.
void SkipByteOrderMark(StringList& lines) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (!lines.empty() && lines.front().starts_with(mark)) {
        lines.front().erase(0, mark.size());
    }
}

void ReportUnusableDice();

} // namespace

void LoadLevelRules(const std::string& dataFolder) {
    ReportedRuleKeys.clear();
    MaxLevels.fill(0);
    LevelRuleLines.clear();
    const std::string path = dataFolder + "Levels.txt";
    if (FileExists(path) && LoadOutsideLines(path, LevelRuleLines)) {
        SkipByteOrderMark(LevelRuleLines);
        LoadMaxLevels();
        ReportUnusableDice();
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
    LevelUpChanges.fill(tlevel_up_changes{});
    int count = 0;
    std::string rest = Trim(line);
    std::string item;
    std::string after;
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

namespace {

// A maximum level below 0 keeps the class from levelling; without a line
// here the player would only read that nobody of that class may level up.
void ReportStoppedClass(int line, const tlevel_up_changes& item) {
    if (item.int_value >= 0) {
        return;
    }
    std::string why;
    std::int32_t value = 0;
    if (ReadStrToInt(item.value, value) == NumberText::TooLarge) {
        why = "is a number too large";
    } else if (item.int_value == -1 && StrToIntDef(item.value, 0) != -1) {
        why = "is not a number";
    } else {
        why = "is below 0";
    }
    WriteLog(Format("Levels.txt line %d: the maximum level of %s, \"%s\", %s; that class can "
                    "not level up.",
                    line, item.key, item.value, why),
             false);
}

} // namespace

std::size_t NextRuleLine(std::size_t index) {
    std::size_t next = index + 1;
    while (next < LevelRuleLines.size() && Trim(LevelRuleLines[next]).empty()) {
        ++next;
    }
    return std::min(next, LevelRuleLines.size());
}

bool IsIdLine(const std::string& line, std::string_view id) {
    return SameText(Trim(line), id);
}

void LoadMaxLevels() {
    std::size_t header = LevelRuleLines.size();
    for (std::size_t i = 0; i < LevelRuleLines.size(); ++i) {
        if (IsIdLine(LevelRuleLines[i], "@ max levels")) {
            header = i;
            break;
        }
    }
    const std::size_t values = header < LevelRuleLines.size() ? NextRuleLine(header) : header;
    if (values >= LevelRuleLines.size()) {
        return; // no entry, or nothing follows its id line
    }
    const int count = ParseLevelUpChanges(LevelRuleLines[values]);
    for (int n = 1; n <= count; ++n) {
        const tlevel_up_changes& item = LevelUpChanges[n];
        for (int c = 0; c < ClassIdCount; ++c) {
            if (SameText(item.key, ClassIds[c])) {
                MaxLevels[c] = item.int_value;
                ReportStoppedClass(static_cast<int>(values) + 1, item);
                break;
            }
        }
    }
}

namespace {

// How dice that were read count, written as the rules write them ("2d4+1").
std::string DiceText(const TDice& dice) {
    if (DiceIsConstant(dice)) {
        return Format("%d", dice.modifier);
    }
    std::string text = Format("%dd%d", dice.rolls, dice.sides);
    if (dice.modifier != 0) {
        text += dice.modifier > 0 ? Format("+%d", dice.modifier) : Format("%d", dice.modifier);
    }
    return text;
}

// Every hit-dice item of a value line (the line after an id line) whose dice
// can not be used, or are not wholly read, is named once when the rules
// load: the level-up adds no hit points for the first and only what was read
// for the second.
void ReportUnusableDice() {
    for (std::size_t id = 0; id < LevelRuleLines.size(); ++id) {
        // Only an id line looks past the blank lines after it, so each blank
        // line is passed over once at most, however many the file holds.
        if (!Trim(LevelRuleLines[id]).starts_with("@")) {
            continue;
        }
        const std::size_t i = NextRuleLine(id);
        if (i >= LevelRuleLines.size()) {
            continue;
        }
        const int count = ParseLevelUpChanges(LevelRuleLines[i]);
        for (int n = 1; n <= count; ++n) {
            const tlevel_up_changes& item = LevelUpChanges[n];
            if (item.key != "hp_add") {
                continue;
            }
            const TDice dice = ParseDice(item.value);
            if (!dice.usable) {
                WriteLog(Format("Levels.txt line %d: the dice \"%s\" can not be used (dice and "
                                "sides must be 0 to 255); no hit points are added for them.",
                                static_cast<int>(i) + 1, item.value),
                         false);
            } else if (dice.sideless) {
                WriteLog(Format("Levels.txt line %d: the dice \"%s\" have no number of sides; "
                                "they count as %s.",
                                static_cast<int>(i) + 1, item.value, DiceText(dice)),
                         false);
            } else if (!dice.whole) {
                WriteLog(Format("Levels.txt line %d: the dice \"%s\" are not wholly read; they "
                                "count as %s.",
                                static_cast<int>(i) + 1, item.value, DiceText(dice)),
                         false);
            }
        }
    }
    LevelUpChanges.fill(tlevel_up_changes{});
}

} // namespace

int FindChange(std::int32_t fieldId) {
    for (int n = 1; n <= MaxLevelUpChanges; ++n) {
        if (LevelUpChanges[n].field_id == fieldId) {
            return n;
        }
    }
    return 0;
}

// ---- Rule evaluation ---------------------------------------------------------

std::int32_t LevelUpClassSlot = 0;
std::string ChangesText;

const std::array<std::int32_t, 11> ConstitutionHitPointBonus = {1, 2, 3, 4, 5, 5, 6, 6, 6, 7, 7};

const std::array<std::array<std::int32_t, 4>, 6> WisdomBonusSpells = {{
    {1, 0, 0, 0}, // 13
    {2, 0, 0, 0}, // 14
    {2, 1, 0, 0}, // 15
    {2, 2, 0, 0}, // 16
    {2, 2, 1, 0}, // 17
    {2, 2, 1, 1}, // 18..25
}};

const std::array<std::array<std::int32_t, 8>, 17> DexterityThiefAdjustments = {{
    {-15, -10, -10, -20, -10, 0, 0, 0}, // 9
    {-10, -5, -10, -15, -5, 0, 0, 0},   // 10
    {-5, 0, -5, -10, 0, 0, 0, 0},       // 11
    {0, 0, 0, -5, 0, 0, 0, 0},          // 12
    {0, 0, 0, 0, 0, 0, 0, 0},           // 13
    {0, 0, 0, 0, 0, 0, 0, 0},           // 14
    {0, 0, 0, 0, 0, 0, 0, 0},           // 15
    {0, 5, 0, 0, 0, 0, 0, 0},           // 16
    {5, 10, 0, 5, 5, 0, 0, 0},          // 17
    {10, 15, 5, 10, 10, 0, 0, 0},       // 18
    {15, 20, 10, 12, 12, 0, 0, 0},      // 19
    {20, 25, 15, 15, 15, 0, 0, 0},      // 20
    {25, 30, 30, 18, 18, 0, 0, 0},      // 21
    {30, 35, 30, 20, 20, 0, 0, 0},      // 22
    {35, 40, 30, 23, 23, 0, 0, 0},      // 23
    {40, 45, 35, 25, 25, 0, 0, 0},      // 24
    {45, 50, 40, 30, 30, 0, 0, 0},      // 25
}};

const std::array<const char*, 12> ThiefRaceNames = {
    "human",          "dwarf", "hill dwarf", "mountain dwarf", "elf",      "qualinesti elf",
    "silvanesti elf", "gnome", "half-elf",   "half-orc",       "halfling", "kender"};

const std::array<std::array<std::int32_t, 8>, 12> RaceThiefAdjustments = {{
    {0, 0, 0, 0, 0, 0, 0, 0},      // human
    {0, 10, 15, 0, 0, 0, -10, -5}, // dwarf
    {0, 10, 15, 0, 0, 0, -10, -5}, // hill dwarf
    {0, 10, 15, 0, 0, 0, -10, -5}, // mountain dwarf
    {5, -5, 0, 5, 10, 5, 0, 0},    // elf
    {5, -5, 0, 5, 10, 5, 0, 0},    // qualinesti elf
    {5, -5, 0, 5, 10, 5, 0, 0},    // silvanesti elf
    {0, 5, 10, 5, 5, 10, -15, 0},  // gnome
    {10, 0, 0, 0, 5, 0, 0, 0},     // half-elf
    {0, 0, 0, 0, 0, 0, 0, 0},      // half-orc
    {5, 5, 5, 10, 15, 5, -15, -5}, // halfling
    {5, 5, 5, 10, 15, 5, -15, -5}, // kender
}};

const std::array<const char*, 6> SaveNames = {"",
                                              "paralyzation, poison or death magic",
                                              "petrification or polymorph",
                                              "rod, staff or wand",
                                              "breath weapon",
                                              "spell"};

const std::array<const char*, 9> ThiefSkillNames = {"",
                                                    "pick pockets",
                                                    "open locks",
                                                    "find / remove traps",
                                                    "move silently",
                                                    "hide in shadows",
                                                    "hear noise",
                                                    "climb walls",
                                                    "read languages"};

namespace {

std::int32_t Value(int fieldId) {
    return GetFieldValue(SelectedCharacter, fieldId);
}

bool ValidSelection() {
    return SelectedCharacter >= 1 && SelectedCharacter <= MaxSlots;
}

// The class test on the levelled class, or on any class when none is chosen.
bool ClassIs(std::initializer_list<const char*> names) {
    if (!ValidSelection()) {
        return false;
    }
    const tcharacter& c = Party[SelectedCharacter];
    const auto matches = [&](const std::string& name) {
        for (const char* n : names) {
            if (name == n) {
                return true;
            }
        }
        return false;
    };
    if (LevelUpClassSlot >= 1 && LevelUpClassSlot <= 3) {
        return matches(c.class_names[LevelUpClassSlot]);
    }
    return matches(c.class_names[1]) || matches(c.class_names[2]) || matches(c.class_names[3]);
}

// The queued value of a field, 0 when nothing is queued.
std::int32_t Queued(int fieldId) {
    return PendingWrites[fieldId].pending ? PendingWrites[fieldId].value : 0;
}

} // namespace

namespace {

// A number part of a dice text; Fallback when the part is empty or no
// number, and a part that is there but no number marks the dice not wholly
// read.
std::int32_t DicePart(std::string_view part, std::int32_t fallback, TDice& dice) {
    std::int32_t value = fallback;
    if (!part.empty() && !TryStrToInt(part, value)) {
        dice.whole = false;
        value = fallback;
    }
    return value;
}

} // namespace

TDice ParseDice(std::string_view text) {
    TDice dice;
    std::string t;
    for (char ch : Trim(text)) {
        if (ch != ' ' && ch != '\t') {
            t += ch;
        }
    }
    const auto fits = [](std::int32_t value, std::int32_t low, std::int32_t high) {
        return value >= low && value <= high;
    };
    std::size_t d = t.find('d');
    if (d == std::string::npos) {
        const std::int32_t constant = DicePart(t, 0, dice);
        dice.usable = fits(constant, INT16_MIN, INT16_MAX);
        dice.modifier = dice.usable ? static_cast<std::int16_t>(constant) : 0;
        return dice;
    }
    std::int32_t rolls = 1;
    std::int32_t modifier = 0;
    if (d != 0) {
        const std::size_t plus = t.find('+');
        if (plus != std::string::npos && plus < d) {
            modifier = DicePart(std::string_view(t).substr(0, plus), 0, dice);
            t.erase(0, plus + 1);
            d = t.find('d');
        }
        rolls = DicePart(std::string_view(t).substr(0, d), 1, dice);
    }
    t.erase(0, d + 1);
    std::size_t sign = t.find('+');
    if (sign == std::string::npos) {
        sign = t.find('-');
    }
    const std::string_view sidesText = std::string_view(t).substr(0, sign);
    // "3d", "d" or "2d+1" name no sides: they count as one-sided dice, as
    // rules files have always been read, and the load names them.
    dice.sideless = sidesText.empty();
    const std::int32_t sides = DicePart(sidesText, 1, dice);
    if (sign != std::string::npos) {
        modifier = DicePart(std::string_view(t).substr(sign), 0, dice);
    }
    // Never cut to 8 or 16 bits: "-1d6" would roll 255 dice.
    if (!fits(rolls, 0, 255) || !fits(sides, 0, 255) || !fits(modifier, INT16_MIN, INT16_MAX)) {
        dice.usable = false;
        return dice;
    }
    dice.rolls = static_cast<std::uint8_t>(rolls);
    dice.sides = static_cast<std::uint8_t>(sides);
    dice.modifier = static_cast<std::int16_t>(modifier);
    return dice;
}

std::int32_t DiceMaximum(const TDice& dice) {
    return dice.rolls * dice.sides + dice.modifier;
}

bool DiceIsConstant(const TDice& dice) {
    return dice.rolls == 0 && dice.sides == 0;
}

std::int32_t HitPointsToAdd(int fieldId, std::string_view diceText) {
    const TDice dice = ParseDice(diceText);
    if (!dice.usable) {
        return 0;
    }
    std::int32_t h = DiceMaximum(dice);
    if (!DiceIsConstant(dice)) {
        const std::int32_t con = Value(FieldConCurrent);
        if (con >= 15 && con <= 25) {
            std::int32_t bonus = ConstitutionHitPointBonus[static_cast<std::size_t>(con - 15)];
            if (bonus > 2 && !IsFighterType()) {
                bonus = 2;
            }
            h += bonus;
        }
    }
    const std::int32_t classes = ValidSelection() ? Party[SelectedCharacter].class_count : 0;
    if (classes > 1) {
        h = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(h) / classes));
    }
    if (h < 1) {
        h = 1; // a level always adds a hit point; a negative roll adds none less
    }
    const std::int32_t current = Value(fieldId);
    if (h + current > 255) {
        h = std::max(255 - current, 0);
    }
    return h;
}

bool IsCleric() {
    return ClassIs({"cleric"});
}
bool IsFighterType() {
    return ClassIs({"fighter", "paladin", "ranger"});
}
bool IsThief() {
    return ClassIs({"thief"});
}
bool IsMageType() {
    return ClassIs({"mage", "ranger"});
}

std::int32_t AdjustedRuleValue(int fieldId, std::int32_t ruleValue, bool relative) {
    if (fieldId < 1 || fieldId >= FieldCount) {
        return ruleValue;
    }
    std::int32_t r = 0;
    if (relative) {
        // Added to the value the field is going to have: the queued one when
        // a value is queued (it already includes the current value), else
        // the current one.
        r = PendingWrites[fieldId].pending ? PendingWrites[fieldId].value
                                           : std::max(Value(fieldId), 0);
    }
    r += ruleValue;
    if (fieldId >= 103 && fieldId <= 110 && IsThief()) {
        const std::size_t k = static_cast<std::size_t>(fieldId - 103);
        const std::int32_t dex = Value(FieldDexCurrent);
        if (dex >= 9 && dex <= 25) {
            r += DexterityThiefAdjustments[static_cast<std::size_t>(dex - 9)][k];
        }
        const std::string race = GetFieldText(SelectedCharacter, FieldRace);
        for (std::size_t i = 0; i < ThiefRaceNames.size(); ++i) {
            if (SameText(race, ThiefRaceNames[i])) {
                r += RaceThiefAdjustments[i][k];
                break;
            }
        }
        return r;
    }
    if (fieldId >= 174 && fieldId <= 177 && IsCleric()) {
        const std::int32_t wis = Value(FieldWisCurrent);
        if (wis >= 13 && wis <= 25) {
            r += WisdomBonusSpells[static_cast<std::size_t>(std::min(wis, 18) - 13)]
                                  [static_cast<std::size_t>(fieldId - 174)];
        }
    }
    return r;
}

namespace {

// The wisdom or intelligence that a spell level of spells per day needs.
bool SpellLevelAllowed(int fieldId) {
    switch (fieldId) {
    case 179:
        return Value(FieldWisCurrent) >= 17;
    case 180:
        return Value(FieldWisCurrent) >= 18;
    case 185:
        return Value(FieldIntCurrent) >= 10;
    case 186:
        return Value(FieldIntCurrent) >= 12;
    case 187:
        return Value(FieldIntCurrent) >= 14;
    case 188:
        return Value(FieldIntCurrent) >= 16;
    case 189:
        return Value(FieldIntCurrent) >= 18;
    default:
        return true;
    }
}

// Whether the character knows the spell of a spell field (200..499) as read
// from the game; a descriptor without a valid spell counts as known, so that
// nothing is written for it.
bool SpellFieldKnown(int fieldId) {
    const FieldDescriptor& d = GameData.field_table[fieldId];
    if (d.spell_class < 1 || d.spell_class > SpellClassCount || d.spell_level < 1 ||
        d.spell_level > SpellLevelCount || d.spell_slot < 1 || d.spell_slot > SpellSlotCount) {
        return true;
    }
    return Party[SelectedCharacter].known_spells_read[d.spell_class][d.spell_level][d.spell_slot] !=
           0;
}

} // namespace

bool IsImprovement(int fieldId, std::int32_t newValue) {
    if (fieldId < 1 || fieldId >= FieldCount || !ValidSelection()) {
        return false;
    }
    const std::int32_t current = Value(fieldId);
    const std::int32_t queued = Queued(fieldId);
    if (!SpellLevelAllowed(fieldId)) {
        return false;
    }
    if (fieldId >= 200 && fieldId <= 499 && SpellFieldKnown(fieldId)) {
        return false;
    }
    if (newValue < 0) {
        return false;
    }
    if (fieldId == FieldItemLimits) {
        return true;
    }
    if (fieldId >= 55 && fieldId <= 59) { // saving throws: lower is better
        const bool better = newValue < current && (newValue < queued || queued == 0);
        return better || (GameData.spell_bitmask != 0 && current == 0);
    }
    return newValue > current && newValue > queued;
}

std::string AttackText(std::int32_t halfAttacks) {
    // Built by hand: the text never follows the system's number format.
    const std::int64_t whole = std::llabs(static_cast<std::int64_t>(halfAttacks));
    std::string text = halfAttacks < 0 ? "-" : "";
    text += std::to_string(whole / 2);
    if (whole % 2 != 0) {
        text += ".5";
    }
    return text;
}

namespace {

std::string SpellLine(int fieldId) {
    const std::string name = GetFieldText(SelectedCharacter, fieldId);
    const int base = fieldId >= 500 ? fieldId - 300 : fieldId;
    if (base >= 200 && base <= 304) {
        return Format("Cleric spell: %s", name);
    }
    if (base >= 305 && base <= 439) {
        return Format("Mage spell: %s", name);
    }
    if (base >= 440 && base <= 484) {
        return Format("Druid spell: %s", name);
    }
    if (fieldId >= 485 && fieldId <= 499) {
        return Format("Special spell: %s", name);
    }
    return Format("Special mage spell: %s", name); // 785..799
}

std::string ChangeLine(int fieldId, std::int32_t value) {
    if (fieldId >= 55 && fieldId <= 59) {
        return Format("Save %d (%s) -> %d", fieldId - 54, SaveNames[fieldId - 54], value);
    }
    if (fieldId == FieldThac0Base) {
        return Format("THAC0 -> %d", 60 - value);
    }
    if (fieldId == FieldAcBase) {
        return Format("AC -> %d", 60 - value);
    }
    if (fieldId == FieldAttacks || fieldId == FieldAttacks2) {
        return Format("Attacks -> %s per round", AttackText(value));
    }
    if (fieldId == FieldMovementBase) {
        return Format("Movement -> %d", value);
    }
    if (fieldId >= 103 && fieldId <= 110) {
        return Format("Thief skill %d (%s) -> %d", fieldId - 102, ThiefSkillNames[fieldId - 102],
                      value);
    }
    if (fieldId >= 174 && fieldId <= 180) {
        return Format("Cleric level %d spells per day -> %d", fieldId - 173, value);
    }
    if (fieldId >= 181 && fieldId <= 189) {
        return Format("Mage level %d spells per day -> %d", fieldId - 180, value);
    }
    if (fieldId >= 190 && fieldId <= 192) {
        return Format("Druid level %d spells per day -> %d", fieldId - 189, value);
    }
    if (fieldId >= 200) {
        return SpellLine(fieldId);
    }
    const std::string name = ReplaceAll(CapitalizeFirst(FieldNames[fieldId]), "_", " ");
    return Format("%s -> %d", name, value);
}

} // namespace

void DescribeChange(int fieldId, std::int32_t value) {
    if (fieldId < 1 || fieldId >= FieldCount || GameData.field_table[fieldId].size == 0) {
        return;
    }
    ChangesText += ChangeLine(fieldId, value) + "\r\n";
}

bool RuleMayChange(int fieldId) {
    const auto in = [fieldId](int first, int last) { return fieldId >= first && fieldId <= last; };
    return in(49, 52) ||   // hit points
           in(55, 62) ||   // saving throws
           in(63, 67) ||   // experience markers
           in(68, 97) ||   // levels, former and highest levels
           in(103, 110) || // thief skills
           in(121, 127) || // armour class, THAC0, attacks
           in(134, 135) || // current attacks
           in(144, 146) || // movement, item limits
           in(174, 197) || // spells per day
           in(200, 799);   // the spells' own fields and known-spell bits
}

void ReportRefusedRuleKey(const std::string& key) {
    if (ReportedRuleKeys.insert(LowerCase(key)).second) {
        WriteLog(Format("Levels.txt: the key \"%s\" names a field that level-up rules may not "
                        "change; it is ignored.",
                        key),
                 false);
    }
}

} // namespace tarvik
