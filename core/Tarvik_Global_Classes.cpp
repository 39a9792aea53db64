#include "core/Tarvik_Global_Classes.h"

#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Stats.h"
#include "core/Tarvik_XPTable.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "core/character/Tarvik_Level.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace tarvik {

namespace {

constexpr int MaxClasses = 3;
constexpr std::size_t FormerLevelPrefixLength = 13; // "former_level_"

const char* const SpellClassNames[SpellClassCount + 1] = {"", "cleric", "mage", "druid", "special"};

// A value name, "-" counting as none.
std::string SuffixText(int slot, int fieldId) {
    std::string text = GetFieldText(slot, fieldId);
    return text == "-" ? std::string() : text;
}

// The value of a field named by text; -1 when no field has that name.
std::int32_t FieldValueByName(int slot, std::string_view name) {
    const int id = FieldIdOf(name);
    return id > 0 ? GetFieldValue(slot, id) : -1;
}

// The god, order and moon that make a class id, as texts of the slot.
struct tclass_suffixes {
    std::string god, order, moon;
    const std::string& For(std::string_view className) const {
        static const std::string none;
        if (className == "cleric") {
            return god;
        }
        if (className == "mage") {
            return moon;
        }
        if (className == "knight") {
            return order;
        }
        return none;
    }
};

int ClassIdIndex(std::string_view classId) {
    for (int i = 0; i < ClassIdCount; ++i) {
        if (SameText(ClassIds[i], classId)) {
            return i;
        }
    }
    return -1;
}

// The experience row of a class with its suffix texts; nullptr when none.
// An empty class name matches nothing (rows 25..30 are empty).
const TExperienceRow* FindExperienceRow(const std::string& className,
                                        const tclass_suffixes& suffixes) {
    if (className.empty()) {
        return nullptr;
    }
    const std::string god = className == "cleric" ? suffixes.god : std::string();
    const std::string order = className == "knight" ? suffixes.order : std::string();
    const std::string moon = className == "mage" ? suffixes.moon : std::string();
    for (int row = 1; row <= ExperienceRowCount; ++row) {
        const TExperienceRow& r = ExperienceTable[row];
        if (r.class_name == className && r.god == god && r.order == order && r.moon == moon) {
            return &r;
        }
    }
    return nullptr;
}

// Maximum level, experience figures and readiness of class k of a member.
void EvaluateClassExperience(tcharacter& c, int k, const tclass_suffixes& suffixes) {
    const int idIndex = ClassIdIndex(c.class_ids[k]);
    c.max_levels[k] = idIndex >= 0 ? MaxLevels[idIndex] : 0;
    c.max_level_reached[k] = c.max_levels[k] > 0 && c.levels[k] == c.max_levels[k] ? 1 : 0;
    const TExperienceRow* row = FindExperienceRow(c.class_names[k], suffixes);
    if (row == nullptr) {
        c.xp_needed[k] = 0; // an unknown class has no experience figures
        return;
    }
    const std::int32_t level = c.levels[k];
    if (level >= 0 && level <= ExperienceLevelCount - 1) {
        c.xp_needed[k] = row->thresholds[level + 1];
        if (GameData.game_number == GameSecretOfTheSilverBlades && c.class_names[k] == "paladin" &&
            level == 14) {
            c.xp_needed[k] = 2460001;
        }
        if (!c.max_level_reached[k] && (c.next_level_xp == 0 || c.xp_needed[k] < c.next_level_xp)) {
            c.next_level_xp = c.xp_needed[k];
        }
    }
    if (level >= 1 && level <= ExperienceLevelCount &&
        (c.level_start_xp == 0 || c.level_start_xp < row->thresholds[level])) {
        c.level_start_xp = row->thresholds[level];
    }
    if (!c.max_level_reached[k] && c.xp_needed[k] <= c.experience) {
        c.ready_to_level = 1;
        LevelUpReady = true;
    }
}

// The former class of a dual-class character.
void EvaluateFormerClass(int slot, tcharacter& c, const tclass_suffixes& suffixes) {
    c.former_level = GetFieldValue(slot, FieldLevelHighest2);
    if (c.former_level <= 0) {
        return;
    }
    for (int id = FieldFormerLevelCleric; id <= FieldFormerLevelKnight; ++id) {
        if (GetFieldValue(slot, id) > 0) {
            c.former_class_name = FieldNames[id].substr(FormerLevelPrefixLength);
            c.former_class_id = c.former_class_name;
            const std::string& n = c.former_class_name;
            if (GameData.krynn_rules && (n == "cleric" || n == "mage" || n == "knight")) {
                c.former_class_id += "_" + suffixes.For(n);
            }
            return;
        }
    }
}

// Clears the values of classes k..3, which this evaluation did not set.
void ClearClassesFrom(tcharacter& c, int k) {
    for (; k <= MaxClasses; ++k) {
        c.class_names[k].clear();
        c.class_ids[k].clear();
        c.levels[k] = 0;
        c.max_levels[k] = 0;
        c.xp_needed[k] = 0;
        c.max_level_reached[k] = 0;
    }
}

// The "/"-separated parts of a class text, at most three, empty ones left out.
StringList ClassParts(std::string_view text) {
    StringList parts;
    std::size_t start = 0;
    while (start <= text.size() && parts.size() < MaxClasses) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= MaxSlots;
}

} // namespace

void EvaluateClasses(int slot) {
    if (!ValidSlot(slot) || Party[slot].address == 0) {
        return;
    }
    tcharacter& c = Party[slot];
    c.class_count = 0;
    c.next_level_xp = 0;
    c.level_start_xp = 0;
    c.ready_to_level = 0;
    c.former_class_name.clear();
    c.former_class_id.clear();
    c.former_level = 0;
    const tclass_suffixes suffixes{SuffixText(slot, FieldGod), SuffixText(slot, FieldKnight),
                                   SuffixText(slot, FieldRobe)};
    const bool monster = slot > PartyCount;
    bool levelMissing = false;
    for (const std::string& part : ClassParts(GetFieldText(slot, FieldClass))) {
        std::int32_t level = FieldValueByName(slot, "level_" + part);
        if (level == -1) {
            level = GetFieldValue(slot, FieldLevelHighest1);
        }
        if (level == -1) {
            levelMissing = true;
            break;
        }
        const int k = ++c.class_count;
        c.class_names[k] = part;
        c.levels[k] = level;
        const std::string& suffix = suffixes.For(part);
        c.class_ids[k] = suffix.empty() ? part : part + "_" + suffix;
        if (monster) {
            c.max_levels[k] = 0;
            c.max_level_reached[k] = 0;
            c.xp_needed[k] = 0;
            break;
        }
        EvaluateClassExperience(c, k, suffixes);
    }
    ClearClassesFrom(c, c.class_count + 1);
    if (!monster && !levelMissing) {
        EvaluateFormerClass(slot, c, suffixes);
    }
}

namespace {

// Spells per day of every class and level; also the count not yet memorized.
void DecodeSpellsPerDay(int slot, tcharacter& c) {
    for (int cl = 1; cl <= SpellClassCount; ++cl) {
        for (int lv = 1; lv <= SpellLevelCount; ++lv) {
            const std::int32_t v =
                FieldValueByName(slot, Format("%s_spells_%d", SpellClassNames[cl], lv));
            c.spells_per_day[cl][lv] = v;
            c.spells_to_memorize[cl][lv] = v;
        }
    }
}

// Whether bit number b (1-based) of the known-spell mask is set; a byte
// beyond the raw bytes counts as not set.
bool KnownBitSet(const Bytes& raw, std::int32_t maskOffset, std::int32_t b) {
    const std::int64_t index = static_cast<std::int64_t>(maskOffset) + (b - 1) / 8;
    if (maskOffset < 0 || index >= static_cast<std::int64_t>(raw.size())) {
        return false;
    }
    return (raw[static_cast<std::size_t>(index)] >> ((b - 1) % 8)) & 1;
}

bool SpellKnown(int slot, int cl, int lv, int s) {
    if (GameData.spell_bitmask || GameData.frua_module) {
        const std::int32_t b = GameData.spell_bits[cl][lv][s];
        const FieldDescriptor& mask = GameData.field_table[FieldKnownSpells];
        return b > 0 && mask.size > 0 && KnownBitSet(CharacterBytes[slot], mask.offset, b);
    }
    const std::int32_t id = GameData.spell_field_ids[cl][lv][s];
    return id > 0 && id < FieldCount && GetFieldValue(slot, id) > 0;
}

// The memorized-spell list: one spell code per byte, bounded by the raw bytes.
void DecodeMemorized(int slot, tcharacter& c) {
    const FieldDescriptor& list = GameData.field_table[FieldMemorizedSpells];
    const Bytes& raw = CharacterBytes[slot];
    if (list.size == 0 || list.offset < 0) {
        return;
    }
    const std::size_t first = static_cast<std::size_t>(list.offset);
    for (std::size_t i = first; i < first + list.size && i < raw.size(); ++i) {
        const int code = raw[i];
        if (code == 0 || code > SpellCodeCount) {
            continue;
        }
        const TSpellCode& sc = GameData.spell_code_table[code];
        if (sc.spell_class < 1 || sc.spell_class > SpellClassCount || sc.spell_level < 1 ||
            sc.spell_level > SpellLevelCount || sc.spell_slot < 1 ||
            sc.spell_slot > SpellSlotCount) {
            continue;
        }
        c.memorized_read[sc.spell_class][sc.spell_level][sc.spell_slot] += 1;
        c.spells_to_memorize[sc.spell_class][sc.spell_level] -= 1;
    }
}

} // namespace

void DecodeSpells(int slot) {
    if (!ValidSlot(slot) || GameData.space_rules) {
        return;
    }
    const std::int64_t rawSize =
        static_cast<std::int64_t>(GameData.character_size) + GameData.extra_size;
    if (static_cast<std::int64_t>(CharacterBytes[slot].size()) < rawSize) {
        return;
    }
    tcharacter& c = Party[slot];
    DecodeSpellsPerDay(slot, c);
    for (int cl = 1; cl <= SpellClassCount; ++cl) {
        for (int lv = 1; lv <= SpellLevelCount; ++lv) {
            for (int s = 1; s <= SpellSlotCount; ++s) {
                c.memorized_read[cl][lv][s] = 0;
                c.known_spells_read[cl][lv][s] = SpellKnown(slot, cl, lv, s) ? 1 : 0;
            }
        }
    }
    DecodeMemorized(slot, c);
    c.known_spells = c.known_spells_read;
    c.memorized = c.memorized_read;
}

namespace {

// Where the memorized-spell list lies: in the record, or in the extra block
// when the game has one and the field's offset lies beyond the record. A list
// that straddles the two is neither (the two lie apart in game memory).
enum class SpellListPlace { None, Record, ExtraBlock };

struct tspell_list {
    SpellListPlace place = SpellListPlace::None;
    std::size_t offset = 0; // in the raw bytes (record, then extra block)
    std::size_t size = 0;
};

tspell_list SpellList() {
    const FieldDescriptor& d = GameData.field_table[FieldMemorizedSpells];
    tspell_list list;
    if (d.size == 0 || d.offset < 0 || GameData.character_size <= 0) {
        return list;
    }
    list.offset = static_cast<std::size_t>(d.offset);
    list.size = d.size;
    const std::size_t record = static_cast<std::size_t>(GameData.character_size);
    const std::size_t extra = static_cast<std::size_t>(std::max(GameData.extra_size, 0));
    if (list.offset + list.size <= record) {
        list.place = SpellListPlace::Record;
    } else if (extra > 0 && list.offset >= record && list.offset + list.size <= record + extra) {
        list.place = SpellListPlace::ExtraBlock;
    }
    return list;
}

// A member of a game with extra blocks that has none: its spell list is
// neither kept nor written back.
bool LacksExtraBlock(int s) {
    return GameData.extra_size > 0 && ExtraBlockAddresses[s] == 0;
}

// Whether member S's record holds, in the game right now, the character whose
// list was kept (its name), with its extra block where it was: a list is
// written back only into the character it was taken from. A member passed
// over is logged with the reason.
bool RecordStillHoldsKeptCharacter(const GameProcess& process, int s) {
    const std::int32_t size = GameData.character_size;
    if (ReadGameMemoryWith(process, Party[s].address, size) != size) {
        LogFailedGameWriteOnce(); // the list was meant to be written
        WriteLog(Format("RESTORE SPELLS: the record of member %d could not be read; its spells "
                        "were not written.",
                        s),
                 false);
        return false;
    }
    const Bytes record(ReadBuffer.begin(), ReadBuffer.begin() + size);
    const std::string holder = NameInRecord(record);
    if (holder != SpellSnapshotNames[s]) {
        WriteLog(Format("RESTORE SPELLS: the record of member %d holds %s now, not %s whose "
                        "spells were stored; nothing was written into it.",
                        s, holder, SpellSnapshotNames[s]),
                 false);
        return false;
    }
    const FieldDescriptor& block = GameData.field_table[FieldSpellsAddress];
    if (GameData.extra_size > 0 && block.size == 4 &&
        StoredPointer(record, block.offset) != ExtraBlockAddresses[s]) {
        WriteLog(Format("RESTORE SPELLS: the game moved the extra block of %s since the spells "
                        "were stored; nothing was written into it.",
                        holder),
                 false);
        return false;
    }
    return true;
}

} // namespace

void StoreSpells() {
    const tspell_list list = SpellList();
    if (list.place == SpellListPlace::None) {
        return;
    }
    for (int s = 1; s <= MemberCount(); ++s) {
        const Bytes& raw = CharacterBytes[s];
        if (Party[s].address == 0 || raw.size() < list.offset + list.size) {
            continue;
        }
        Bytes& kept = SpellSnapshot[s];
        kept.assign(list.size, 0);
        SpellSnapshotNames[s] = NameInRecord(raw);
        if (LacksExtraBlock(s)) {
            continue; // the member's spells are not where the game keeps them
        }
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(list.offset), list.size,
                    kept.begin());
    }
}

namespace {

bool HasRaceField() {
    const FieldDescriptor& d = GameData.field_table[FieldRace];
    return d.size >= 1 && d.size <= 4 && d.offset >= 0;
}

} // namespace

void RestoreSpells() {
    const tspell_list list = SpellList();
    if (list.place == SpellListPlace::None) {
        return;
    }
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process) {
        WriteLog("RESTORE SPELLS: the game could not be opened; no spells were written.", false);
        return;
    }
    const std::size_t record = static_cast<std::size_t>(GameData.character_size);
    for (int s = 1; s <= MemberCount(); ++s) {
        const Bytes& kept = SpellSnapshot[s];
        if (Party[s].address == 0 || kept.size() != list.size || LacksExtraBlock(s) ||
            !RecordStillHoldsKeptCharacter(process, s)) {
            continue;
        }
        ProcessAddress at = Party[s].address + list.offset;
        if (list.place == SpellListPlace::ExtraBlock) {
            at = ExtraBlockAddresses[s] + (list.offset - record);
        }
        (void)WriteGameBytesWith(process, at, kept.data(), kept.size()); // a failure is logged
    }
}

namespace {

// Whether the party's races may be changed: never in games of the space
// rules, and only where the game has the race field.
bool RacesChangeable() {
    return !GameData.space_rules && HasRaceField();
}

// Gives each member with a record and a readable race the race RaceOf(slot)
// where it differs, through one opened process; with KeepOld the member's
// former race is kept for the way back.
void ChangePartyRaces(const std::function<std::int32_t(int slot)>& raceOf, bool keepOld) {
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process) {
        return;
    }
    for (int s = 1; s <= MemberCount(); ++s) {
        const std::int32_t race = GetFieldValue(s, FieldRace);
        const std::int32_t wanted = raceOf(s);
        if (Party[s].address == 0 || race == -1 || race == wanted) {
            continue;
        }
        if (keepOld) {
            Party[s].kept_race = race;
        }
        WriteMemberField(process, s, FieldRace, wanted);
    }
}

} // namespace

void SetPartyHuman() {
    if (!RacesChangeable()) {
        return;
    }
    const std::int32_t human = FindFieldValue(FieldRace, "human");
    if (human < 0) {
        return;
    }
    ChangePartyRaces([human](int) { return human; }, true);
}

void RestorePartyRaces() {
    if (RacesChangeable()) {
        ChangePartyRaces([](int s) { return Party[s].kept_race; }, false);
    }
}

} // namespace tarvik
