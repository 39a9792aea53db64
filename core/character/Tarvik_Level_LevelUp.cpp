// The level-up computation, the search for the next member that may level
// up, the mage spells offered with it, FIX STATS and FIX DRAIN.
#include "core/Tarvik_Global_Classes.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"

#include <algorithm>
#include <limits>
#include <set>

namespace tarvik {

std::int32_t LevelUpTargetLevel = 0;
std::string LevelUpClassName;
std::string LevelUpErrorText;
std::string NewSpellsText;
std::vector<TNewSpellCandidate> NewSpellCandidates;
std::array<tlevel_up_changes, MaxLevelUpChanges + 1> TargetLevelChanges;
std::array<std::uint8_t, MaxPartyMembers + 1> SkipFlags{};

const std::array<int, 28> FixStatsFields = {121, 124, 126, 144, 55,  56,  57,  58,  59,  174,
                                            175, 176, 177, 178, 179, 180, 181, 182, 183, 184,
                                            185, 186, 187, 188, 189, 190, 191, 192};
const std::array<int, 38> FixDrainFields = {
    49,  124, 125, 55,  56,  57,  58,  59,  86,  63,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192};

namespace {

std::int32_t Value(int fieldId) {
    return GetFieldValue(SelectedCharacter, fieldId);
}

bool InRange(int value, int first, int last) {
    return value >= first && value <= last;
}

// Queues a value the rules computed; beyond what the field holds it is held
// at the field's limit (never wrapped).
bool QueueRuleResult(int fieldId, std::int64_t value) {
    return QueueFieldWrite(fieldId, value, TBeyondRange::HoldAtLimit);
}

void AddError(const std::string& id) {
    LevelUpErrorText += Format("Can not find level-up info for id \"%s\" in Levels.txt.", id);
    LevelUpErrorText += "\r\n";
}

// Finds an entry for the level-up; a missing one is reported. The number
// of items (0 = none), or -1 when missing.
int LevelUpEntry(std::string_view classId, int level) {
    const int count = FindLevelEntry(classId, level);
    if (count < 0) {
        AddError(LevelEntryId(classId, level));
    }
    return count;
}

// The rule's integer value when the item stands for a value a field can take.
bool UsableItem(const tlevel_up_changes& item) {
    return item.field_id > 0 && InRange(item.int_value, 0, 255);
}

// An item may change its field at all; refused keys are logged once.
bool Allowed(const tlevel_up_changes& item) {
    if (RuleMayChange(item.field_id)) {
        return true;
    }
    ReportRefusedRuleKey(item.key);
    return false;
}

bool HasFormerClass(const tcharacter& c) {
    return !c.former_class_name.empty();
}

// The hit points of a level-up: maximum and rolled grow, current = new maximum.
void AddHitPoints(const tlevel_up_changes& item) {
    const std::int32_t maximum = Value(FieldHitPointsMaximum);
    if (maximum < 0 || !ParseDice(item.value).usable) {
        return; // no maximum to raise, or dice that were logged when the rules loaded
    }
    const std::int32_t h = HitPointsToAdd(FieldHitPointsMaximum, item.value);
    const bool queued = QueueRuleResult(FieldHitPointsMaximum, std::int64_t{maximum} + h);
    QueueRuleResult(FieldHitPointsCurrent, std::int64_t{maximum} + h);
    const std::int32_t rolled = Value(FieldHitPointsRolled);
    if (rolled >= 0) {
        QueueRuleResult(FieldHitPointsRolled, std::int64_t{rolled} + h);
    }
    if (queued) {
        ChangesText += Format("+%d Hit Points", h) + "\r\n";
    }
}

// The spell of a known-spell bit field (500..799), taken from the
// descriptor of its spell field (id - 300); false when that names no spell.
bool SpellOfBitField(int fieldId, int& cl, int& lv, int& sl) {
    const FieldDescriptor& d = GameData.field_table[fieldId - 300];
    cl = d.spell_class;
    lv = d.spell_level;
    sl = d.spell_slot;
    return InRange(cl, 1, SpellClassCount) && InRange(lv, 1, SpellLevelCount) &&
           InRange(sl, 1, SpellSlotCount);
}

// A new spell the rules give: in bit-mask games its bit, elsewhere its own
// field set to 1. Described only when queued.
void LearnSpell(int fieldId) {
    int cl = 0, lv = 0, sl = 0;
    tcharacter& c = Party[SelectedCharacter];
    if (!SpellOfBitField(fieldId, cl, lv, sl) || c.known_spells_read[cl][lv][sl] != 0) {
        return;
    }
    if (IsBitMaskGame()) {
        if (QueueKnownSpell(cl, lv, sl, true)) {
            c.known_spells[cl][lv][sl] = 1;
            // Named by the bit field, or by the spell's own field when the
            // game defines only that one.
            DescribeChange(GameData.field_table[fieldId].size != 0 ? fieldId : fieldId - 300, 0);
        }
    } else if (QueueFieldWrite(fieldId - 300, 1)) {
        c.known_spells[cl][lv][sl] = 1;
        DescribeChange(fieldId - 300, 1);
    }
}

// The line describes the value that will be written: a result beyond what
// the field holds is held at its limit.
void QueueImprovement(int fieldId, std::int32_t value) {
    if (IsImprovement(fieldId, value) && QueueRuleResult(fieldId, value)) {
        DescribeChange(fieldId, PendingWrites[fieldId].value);
    }
}

// Step 5: the items of the target level's entry.
void ApplyTargetLevelItems(const tcharacter& c, int count) {
    for (int n = 1; n <= count; ++n) {
        const tlevel_up_changes& item = TargetLevelChanges[n];
        if (item.key == "hp_add") {
            if (HasFormerClass(c) && c.former_level >= LevelUpTargetLevel) {
                ChangesText += Format("No Hit Points added until character reaches level %d",
                                      c.former_level + 1) +
                               "\r\n";
            } else {
                AddHitPoints(item);
            }
        } else if (InRange(item.field_id, 500, 799)) {
            LearnSpell(item.field_id);
        } else if (UsableItem(item) && Allowed(item)) {
            QueueImprovement(item.field_id,
                             AdjustedRuleValue(item.field_id, item.int_value, false));
        }
    }
}

// Step 6: a dual-class character whose new class passes the former one gets
// the former class's item usability and values back.
bool RestoreFormerClass(const tcharacter& c) {
    ChangesText += "\r\nRestoring former class properties:\r\n";
    if (LevelUpEntry(c.former_class_id, 1) <= 0) {
        return false;
    }
    const int limits = FindChange(FieldItemLimits);
    if (limits > 0 && InRange(LevelUpChanges[limits].int_value, 0, 255)) {
        const std::int32_t v =
            std::max(Value(FieldItemLimits), 0) | LevelUpChanges[limits].int_value;
        if (QueueRuleResult(FieldItemLimits, v)) {
            ChangesText += "Item usability limits: " + ClassMaskText(v) + "\r\n";
        }
    }
    const int count = LevelUpEntry(c.former_class_id, c.former_level);
    if (count <= 0) {
        return false;
    }
    for (int n = 1; n <= count; ++n) {
        const tlevel_up_changes& item = LevelUpChanges[n];
        if (!UsableItem(item) || item.field_id == FieldItemLimits || !Allowed(item)) {
            continue;
        }
        const bool relative = InRange(item.field_id, 174, 196);
        QueueImprovement(item.field_id, AdjustedRuleValue(item.field_id, item.int_value, relative));
    }
    return true;
}

} // namespace

std::string LevelEntryId(std::string_view classId, int level) {
    return Format("@ %s %2.2d", classId, level);
}

int FindLevelEntry(std::string_view classId, int level) {
    const std::string id = LevelEntryId(classId, level);
    for (std::size_t i = 0; i < LevelRuleLines.size(); ++i) {
        if (IsIdLine(LevelRuleLines[i], id)) {
            const std::size_t values = NextRuleLine(i);
            if (values >= LevelRuleLines.size()) {
                return -1;
            }
            return ParseLevelUpChanges(LevelRuleLines[values]);
        }
    }
    return -1;
}

bool ComputeLevelUp() {
    ChangesText.clear();
    const int k = LevelUpClassSlot;
    if (!InRange(SelectedCharacter, 1, MemberCount()) || !InRange(k, 1, 3)) {
        return false;
    }
    const tcharacter& c = Party[SelectedCharacter];
    const int count = LevelUpEntry(c.class_ids[k], c.levels[k] + 1);
    if (count <= 0) {
        return false;
    }
    TargetLevelChanges = LevelUpChanges;
    DecodeSpells(SelectedCharacter);
    ResetPendingWrites();
    if (HasFormerClass(c) && c.former_level + 1 >= LevelUpTargetLevel) {
        ChangesText +=
            Format("Dual-class: was formerly %s, level %d", c.former_class_name, c.former_level) +
            "\r\n";
    }
    ApplyTargetLevelItems(c, count);
    if (HasFormerClass(c) && c.former_level + 1 == LevelUpTargetLevel) {
        return RestoreFormerClass(c);
    }
    return true;
}

bool CommitLevelUp() {
    const int s = SelectedCharacter;
    const int k = LevelUpClassSlot;
    if (!InRange(s, 1, MemberCount()) || !InRange(k, 1, 3)) {
        return false;
    }
    const int level = FieldIdOf("level_" + Party[s].class_names[k]);
    if (level > 0) {
        QueueRuleResult(level, LevelUpTargetLevel);
    }
    QueueRuleResult(FieldLevelHighest1, std::max(Value(FieldLevelHighest1), LevelUpTargetLevel));
    QueueCurrentFollowingBase(FieldAcBase, FieldAcCurrent);
    QueueCurrentFollowingBase(FieldThac0Base, FieldThac0Current);
    QueueFieldWrite(FieldAbleToTrain, 0);
    return WritePendingFields();
}

namespace {

void ClearSelection() {
    SelectedCharacter = 0;
    LevelUpClassSlot = 0;
    LevelUpTargetLevel = 0;
    LevelUpClassName.clear();
}

void Select(int member, int classSlot) {
    const tcharacter& c = Party[member];
    SelectedCharacter = member;
    LevelUpClassSlot = classSlot;
    LevelUpClassName = c.class_names[classSlot];
    LevelUpTargetLevel = c.levels[classSlot] + 1;
}

// Whether the class slot may advance and needs less experience than Best.
bool ClassQualifies(const tcharacter& c, int j, std::int32_t best) {
    return !c.class_names[j].empty() && c.xp_needed[j] > 0 && c.experience >= c.xp_needed[j] &&
           (c.max_levels[j] == 0 || c.levels[j] + 1 <= c.max_levels[j]) &&
           (best == 0 || c.xp_needed[j] < best);
}

// Prepares the member's ready class that needs the least experience; a
// later class that fails leaves the earlier success prepared.
bool PrepareMember(int member) {
    const tcharacter& c = Party[member];
    std::int32_t best = 0;
    int bestSlot = 0;
    for (int j = 1; j <= 3; ++j) {
        if (!ClassQualifies(c, j, best)) {
            continue;
        }
        Select(member, j);
        if (ComputeLevelUp()) {
            best = c.xp_needed[j];
            bestSlot = j;
        } else {
            ClearSelection();
        }
    }
    if (bestSlot != 0 && LevelUpClassSlot != bestSlot) {
        Select(member, bestSlot);
        ComputeLevelUp();
    }
    return bestSlot != 0;
}

// No member, class or level-up texts chosen.
void ClearLevelUpState() {
    ClearSelection();
    ChangesText.clear();
    NewSpellsText.clear();
    NewSpellCandidates.clear();
    LevelUpErrorText.clear();
}

} // namespace

bool PrepareLevelUpOf(int member, int classSlot) {
    ClearLevelUpState();
    if (!InRange(member, 1, MemberCount()) || !InRange(classSlot, 1, 3) ||
        !Party[member].ready_to_level || !ClassQualifies(Party[member], classSlot, 0)) {
        return false;
    }
    Select(member, classSlot);
    if (!ComputeLevelUp()) {
        ClearSelection();
        return false;
    }
    if (IsMageType()) {
        ListNewSpells();
    }
    return true;
}

bool FindNextLevelUp() {
    RefreshParty();
    ClearLevelUpState();
    bool found = false;
    for (int i = 1; i <= MemberCount() && !found; ++i) {
        if (Party[i].ready_to_level && SkipFlags[i] == 0) {
            found = PrepareMember(i);
        }
    }
    if (!found && LevelUpErrorText.empty()) {
        LevelUpErrorText = "No characters found to level-up!";
    }
    if (found && IsMageType()) {
        ListNewSpells();
    }
    return found;
}

namespace {

// Spells per day of each mage spell level 1..9 after this level-up.
std::array<std::int32_t, 10> MageSpellSlots() {
    std::array<std::int32_t, 10> slots{};
    for (int lv = 1; lv <= SpellLevelCount; ++lv) {
        const int id = 180 + lv;
        if (LevelUpClassName == "mage") {
            slots[lv] =
                PendingWrites[id].pending ? PendingWrites[id].value : std::max(Value(id), 0);
        } else {
            for (const tlevel_up_changes& item : TargetLevelChanges) {
                if (item.field_id == id) {
                    slots[lv] = item.int_value;
                }
            }
        }
    }
    return slots;
}

void Offer(int level, int fieldId, const std::string& name, TNewSpellCandidate row) {
    NewSpellsText += Format("%d: %s", level, name) + "\r\n";
    row.field_id = fieldId;
    NewSpellCandidates.push_back(row);
}

// Bit-mask games: every mage spell with a bit that the character knows
// neither as read nor as edited.
void OfferBitMaskSpells(const std::array<std::int32_t, 10>& slots) {
    const tcharacter& c = Party[SelectedCharacter];
    const std::int32_t maskBits = 8 * GameData.field_table[FieldKnownSpells].size;
    for (int lv = 1; lv <= SpellLevelCount; ++lv) {
        for (int s = 1; s <= SpellSlotCount; ++s) {
            const std::int32_t f = GameData.spell_field_ids[MageSpellClass][lv][s];
            const std::int32_t bit = GameData.spell_bits[MageSpellClass][lv][s];
            if (InRange(f, 200, 499) && InRange(bit, 1, maskBits) && slots[lv] > 0 &&
                c.known_spells_read[MageSpellClass][lv][s] == 0 &&
                c.known_spells[MageSpellClass][lv][s] == 0) {
                Offer(lv, f, GetFieldText(0, f, 0), {f, MageSpellClass, lv, s});
            }
        }
    }
}

// Other games: every mage spell field the character does not have yet.
void OfferSpellFields(const std::array<std::int32_t, 10>& slots) {
    for (int f = 305; f <= 439; ++f) {
        const std::int32_t lv = StrToIntDef(TextBetween(FieldNames[f], "mage_", "_", ""), 0);
        if (InRange(lv, 1, SpellLevelCount) && slots[lv] > 0 && Value(f) == 0 &&
            !PendingWrites[f].pending) {
            Offer(lv, f, GetFieldText(0, f, 0), TNewSpellCandidate{});
        }
    }
}

} // namespace

void ListNewSpells() {
    NewSpellCandidates.clear();
    NewSpellsText.clear();
    if (!InRange(SelectedCharacter, 1, MaxSlots) ||
        (LevelUpClassName != "mage" && LevelUpClassName != "ranger")) {
        return;
    }
    const std::array<std::int32_t, 10> slots = MageSpellSlots();
    if (IsBitMaskGame()) {
        OfferBitMaskSpells(slots);
    } else {
        OfferSpellFields(slots);
    }
}

void QueueCurrentFollowingBase(int baseId, int currentId) {
    if (PendingWrites[baseId].pending && PendingWrites[baseId].value > 0) {
        const std::int32_t v = Value(currentId) + (PendingWrites[baseId].value - Value(baseId));
        if (IsImprovement(currentId, v)) {
            QueueRuleResult(currentId, v);
        }
    }
}

// ---- FIX STATS ----------------------------------------------------------------

namespace {

// One pass of FIX STATS: the items of an entry, and whether spells per day
// are added to the values the field already holds.
struct FixPass {
    std::vector<tlevel_up_changes> items;
    bool relative = false;
};

void AddPass(std::vector<FixPass>& passes, std::string_view classId, int level, bool relative) {
    const int count = FindLevelEntry(classId, level);
    if (count > 0) {
        passes.push_back(
            FixPass{{LevelUpChanges.begin() + 1, LevelUpChanges.begin() + 1 + count}, relative});
    }
}

// The entries of the levels the member holds, and of its former class once
// the new class has passed it. Missing entries are skipped silently.
std::vector<FixPass> FixPasses(const tcharacter& c) {
    std::vector<FixPass> passes;
    for (int p = 1; p <= 3; ++p) {
        if (!c.class_names[p].empty()) {
            AddPass(passes, c.class_ids[p], c.levels[p], false);
        }
    }
    if (HasFormerClass(c) && Value(FieldLevelHighest1) > Value(FieldLevelHighest2)) {
        AddPass(passes, c.former_class_id, c.former_level, true);
    }
    return passes;
}

bool IsFixStatsField(int id) {
    return std::find(FixStatsFields.begin(), FixStatsFields.end(), id) != FixStatsFields.end();
}

// Puts a value into raw bytes with the field's size (the working copy of a
// member's record while FIX STATS computes).
void PutFieldValue(Bytes& bytes, int fieldId, std::int32_t value) {
    const FieldDescriptor& d = GameData.field_table[fieldId];
    if (d.size < 1 || d.size > 4 || d.offset < 0 ||
        static_cast<std::size_t>(d.offset) + d.size > bytes.size()) {
        return;
    }
    for (std::size_t k = 0; k < d.size; ++k) {
        bytes[static_cast<std::size_t>(d.offset) + k] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
    }
}

// Puts SelectedCharacter back as it was when it goes out of scope: FIX
// STATS and FIX DRAIN select each member for the queue, while the editor
// goes on showing, and writing, the character it selected.
class SelectionKept {
  public:
    SelectionKept() : slot_(SelectedCharacter) {}
    ~SelectionKept() { SelectedCharacter = slot_; }
    SelectionKept(const SelectionKept&) = delete;
    SelectionKept& operator=(const SelectionKept&) = delete;

  private:
    std::int32_t slot_;
};

// Queues one pass on the working bytes, then puts its values into them, so
// that the next pass sees them as the game would after a write.
void RunFixPass(const FixPass& pass, std::set<int>& rebuilt) {
    ResetPendingWrites();
    for (const tlevel_up_changes& item : pass.items) {
        if (!UsableItem(item) || !IsFixStatsField(item.field_id)) {
            continue;
        }
        const bool relative = pass.relative && InRange(item.field_id, 174, 196);
        const std::int32_t v = AdjustedRuleValue(item.field_id, item.int_value, relative);
        if (IsImprovement(item.field_id, v)) {
            QueueRuleResult(item.field_id, v);
        }
    }
    QueueCurrentFollowingBase(FieldAcBase, FieldAcCurrent);
    QueueCurrentFollowingBase(FieldThac0Base, FieldThac0Current);
    for (int id = 1; id < FieldCount; ++id) {
        if (PendingWrites[id].pending) {
            PutFieldValue(CharacterBytes[SelectedCharacter], id, PendingWrites[id].value);
            rebuilt.insert(id);
        }
    }
}

// A dual-class member's spells per day are rebuilt from zero: only those
// that some pass gives a value for are zeroed (in the working copy).
std::set<int> ZeroRebuildableSpellsPerDay(const std::vector<FixPass>& passes) {
    std::set<int> zeroed;
    for (const FixPass& pass : passes) {
        for (const tlevel_up_changes& item : pass.items) {
            if (UsableItem(item) && InRange(item.field_id, 174, 196) &&
                IsFixStatsField(item.field_id)) {
                zeroed.insert(item.field_id);
            }
        }
    }
    for (int id : zeroed) {
        PutFieldValue(CharacterBytes[SelectedCharacter], id, 0);
    }
    return zeroed;
}

// Computes every pass on a working copy of the member's bytes first and
// then writes only the fields whose final value differs from the game's.
void FixMemberStats(int member) {
    SelectedCharacter = member;
    const tcharacter& c = Party[member];
    const std::vector<FixPass> passes = FixPasses(c);
    if (passes.empty()) {
        return;
    }
    const Bytes original = CharacterBytes[member];
    std::set<int> zeroed;
    if (HasFormerClass(c)) {
        zeroed = ZeroRebuildableSpellsPerDay(passes);
    }
    std::set<int> rebuilt;
    for (const FixPass& pass : passes) {
        RunFixPass(pass, rebuilt);
    }
    const Bytes working = CharacterBytes[member];
    CharacterBytes[member] = original;
    ResetPendingWrites();
    for (int id : rebuilt) {
        QueueFieldWrite(id, GetFieldValueOf(working, id));
    }
    WritePendingFields();
}

} // namespace

void ApplyLevelRulesToParty() {
    // Each member is selected in turn for the queue; the character the
    // editor shows stays selected afterwards.
    const SelectionKept kept;
    LevelUpClassSlot = 0;
    RefreshParty(); // when it fails the records stay as last read, and so do the writes
    for (int i = 1; i <= MemberCount(); ++i) {
        const std::size_t record = static_cast<std::size_t>(std::max(GameData.character_size, 0));
        if (Party[i].address != 0 && record > 0 && CharacterBytes[i].size() >= record) {
            FixMemberStats(i);
        }
    }
    RefreshParty();
}

// ---- FIX DRAIN ----------------------------------------------------------------

namespace {

// The snapshot was read from this record while it was not drained: same
// length, same address, same name bytes.
bool SnapshotUsable(int member) {
    const Bytes& snapshot = CharacterSnapshot[member];
    const Bytes& now = CharacterBytes[member];
    if (snapshot.empty() || snapshot.size() != now.size() ||
        CharacterSnapshotAddress[member] != Party[member].address) {
        return false;
    }
    const FieldDescriptor& name = GameData.field_table[FieldName];
    const std::size_t from = static_cast<std::size_t>(std::max(name.offset - 1, 0));
    const std::size_t to = std::min<std::size_t>(from + name.size + 1, now.size());
    return from >= to || std::equal(snapshot.begin() + static_cast<std::ptrdiff_t>(from),
                                    snapshot.begin() + static_cast<std::ptrdiff_t>(to),
                                    now.begin() + static_cast<std::ptrdiff_t>(from));
}

bool RestoreFromSnapshot(int member) {
    const Bytes& snapshot = CharacterSnapshot[member];
    for (int id : FixDrainFields) {
        if (GameData.field_table[id].size == 0) {
            continue;
        }
        const std::int32_t v = GetFieldValueOf(snapshot, id);
        if (!(v == 0 && InRange(id, 174, 192)) && IsImprovement(id, v)) {
            QueueFieldWrite(id, v);
        }
    }
    QueueFieldWrite(FieldDrainedLevels, 0);
    QueueFieldWrite(FieldDrainedHps, 0);
    return WritePendingFields();
}

// From the game's own highest-level fields: the drained classes get their
// highest level back, and only their highest-level marks are cleared.
bool RestoreFromHighestLevels(int member) {
    const tcharacter& c = Party[member];
    std::int32_t best = Value(FieldLevelHighest1);
    std::vector<int> restored;
    for (int j = 1; j <= 3; ++j) {
        if (c.class_names[j].empty()) {
            continue;
        }
        const int h = FieldIdOf("highest_level_" + c.class_names[j]);
        const int l = FieldIdOf("level_" + c.class_names[j]);
        if (h <= 0 || l <= 0 || GameData.field_table[h].size == 0) {
            continue;
        }
        const std::int32_t v = Value(h);
        if (v > 0 && IsImprovement(l, v) && QueueFieldWrite(l, v)) {
            best = std::max(best, v);
            restored.push_back(h);
        }
    }
    if (restored.empty()) {
        return false;
    }
    QueueFieldWrite(FieldLevelHighest1, best);
    if (Value(FieldExperience) < Value(FieldHighestExperience)) {
        QueueFieldWrite(FieldExperience, Value(FieldHighestExperience));
    }
    if (Value(FieldHitPointsMaximum) < Value(FieldHighestHps)) {
        QueueFieldWrite(FieldHitPointsMaximum, Value(FieldHighestHps));
    }
    for (int h : restored) {
        QueueFieldWrite(h, 0);
    }
    QueueFieldWrite(FieldHighestExperience, 0);
    QueueFieldWrite(FieldHighestHps, 0);
    return WritePendingFields();
}

} // namespace

void RestoreDrainedLevels() {
    const SelectionKept kept;
    LevelUpClassSlot = 0;
    bool restored = false;
    for (int i = 1; i <= MemberCount(); ++i) {
        if (Party[i].drained == 0 || Party[i].address == 0) {
            continue;
        }
        SelectedCharacter = i;
        ResetPendingWrites();
        if (SnapshotUsable(i)) {
            restored = RestoreFromSnapshot(i) || restored;
        } else if (GameData.field_table[FieldHighestLevelCleric].size > 0) {
            restored = RestoreFromHighestLevels(i) || restored;
        }
    }
    if (restored) {
        ApplyLevelRulesToParty();
    }
}

} // namespace tarvik
