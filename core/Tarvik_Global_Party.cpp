#include "core/Tarvik_Global_Party.h"

#include "core/Tarvik_Global_Classes.h"
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_SaveGames.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Level.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Kit.h"
#include "core/map/Tarvik_Map_World.h"

#include <algorithm>
#include <vector>

namespace tarvik {

std::array<tcharacter, MaxSlots + 1> Party;
std::array<Bytes, MaxSlots + 1> CharacterBytes;
std::array<Bytes, MaxSlots + 1> ExtraBytes;
std::array<ProcessAddress, MaxSlots + 1> ExtraBlockAddresses{};
std::array<Bytes, MaxSlots + 1> CharacterSnapshot;
std::array<ProcessAddress, MaxSlots + 1> CharacterSnapshotAddress{};
std::array<std::int32_t, MaxSlots + 1> LastHitPoints{};
std::array<std::int32_t, MaxSlots + 1> HitFlashCountdown{};
std::array<Bytes, MaxPartyMembers + 1> SpellSnapshot;
std::array<std::string, MaxPartyMembers + 1> SpellSnapshotNames;

std::int32_t PartyCount = 0;
std::int32_t PendingPartySize = 0;
bool InCombat = false;
bool WasInCombat = false;
bool PartyGone = false;
bool ItemsChanged = false;
bool LevelUpReady = false;
bool WorldMapShown = false;
bool DemoRunning = false;
std::int32_t SelectedCharacter = 0;
std::uint32_t CombatsEnded = 0;

namespace {

void ResetPositionState() {
    IndoorX = IndoorY = IndoorFacing = 0;
    LastMarkedX = LastMarkedY = LastMarkedMapIndex = 0;
    WorldX = WorldY = 0;
    WorldMapShown = false;
    MapReloadRequest = false;
    ForgetWorldMap(); // its grid margins and the game-4 picture path
}

void ResetMapIdentification() {
    CurrentMapIndex = 0;
    Geo1 = Geo2 = Ecl = 0;
    LastReadError.clear();
    ForgetModuleMap();
    MapMissCount = 0;
    MapRereadPending = false;
    MapDataAddress = 0;
    PlaneAddresses.fill(0);
    ExploredChanges = 0;
    ExploreHoldCounter = 0;
    ExploreHoldUsed = false;
    MapDisplayMode = 0;
}

} // namespace

void ResetParty() {
    Party.fill(tcharacter{});
    PartyCount = 0;
    PendingPartySize = 0;
    ResetPositionState();
    InCombat = WasInCombat = PartyGone = false;
    CombatCursorX = CombatCursorY = -1;
    ResetMapIdentification();
    for (int s = 1; s <= MaxSlots; ++s) {
        ExtraBytes[s].clear();
        ExtraBlockAddresses[s] = 0;
        EffectBytes[s][0][0] = 0; // the slot has no effects
        CharacterSnapshot[s].clear();
        CharacterSnapshotAddress[s] = 0;
    }
    for (int s = 1; s <= MaxPartyMembers; ++s) {
        SpellSnapshot[s].clear();
        SpellSnapshotNames[s].clear();
        EffectLists[s].clear();
    }
    MostEffectLines = 0;
    DemoRunning = false;
    // A new party or module re-reports the newest save.
    NewestSaveSlot = 0;
    NewestSaveAge = 0;
}

namespace {

constexpr int IconColorsKeptCurrent = 6; // icon colour fields 158..163

constexpr std::int32_t DeathCountdownStart = 40;
constexpr std::int32_t AnimationDelayStart = 3;
constexpr std::int32_t HitFlashStart = 4;
constexpr std::int32_t IconReadInterval = 10;

const FieldDescriptor& Field(int id) {
    return GameData.field_table[id];
}

// Reads Size bytes at Address into Buffer through the open process; true
// only when every byte arrived.
bool ReadAll(const GameProcess& process, ProcessAddress address, std::uint8_t* buffer,
             std::size_t size) {
    return address != 0 && process.Read(address, buffer, size) == size;
}

// Every member's record and extra block, read together with one transfer
// (the refresh runs on every tick); Staged[s] holds the bytes of a member
// whose pieces all arrived whole.
std::array<Bytes, MaxPartyMembers + 1> StagedBytes;
std::array<bool, MaxPartyMembers + 1> Staged{};

std::size_t RecordBytes() {
    return static_cast<std::size_t>(std::max(GameData.character_size, 0));
}

std::size_t ExtraBlockBytes() {
    return static_cast<std::size_t>(std::max(GameData.extra_size, 0));
}

void StageMembers(const GameProcess& process) {
    const std::size_t record = RecordBytes();
    const std::size_t extra = ExtraBlockBytes();
    std::vector<platform::ReadPiece> pieces;
    std::vector<int> owners;
    Staged.fill(false);
    for (int s = 1; s <= MemberCount() && record > 0; ++s) {
        if (Party[s].address == 0)
            continue;
        StagedBytes[s].assign(record + extra, 0);
        pieces.push_back({Party[s].address, StagedBytes[s].data(), record});
        owners.push_back(s);
        if (extra > 0 && ExtraBlockAddresses[s] != 0) {
            pieces.push_back({ExtraBlockAddresses[s], StagedBytes[s].data() + record, extra});
            owners.push_back(s);
        }
        Staged[s] = true;
    }
    // A member counts only when all its pieces arrived; the others are read
    // on their own by ReadMember.
    const std::size_t whole = ReadGamePiecesWith(process, pieces.data(), pieces.size());
    for (std::size_t i = whole; i < pieces.size(); ++i)
        Staged[owners[i]] = false;
}

// Reads the member's record and extra block (from the staged transfer when it
// arrived whole). On any short read the slot's bytes stay as they were and
// false tells the caller to leave the slot alone.
bool ReadMember(const GameProcess& process, int s) {
    static Bytes scratch; // reused: the refresh runs on every tick
    const std::size_t record = RecordBytes();
    const std::size_t extra = ExtraBlockBytes();
    if (Staged[s]) {
        scratch.swap(StagedBytes[s]);
    } else {
        scratch.assign(record + extra, 0);
        if (record == 0 || !ReadAll(process, Party[s].address, scratch.data(), record)) {
            return false;
        }
        if (extra > 0 && ExtraBlockAddresses[s] != 0 &&
            !ReadAll(process, ExtraBlockAddresses[s], scratch.data() + record, extra)) {
            return false;
        }
    }
    CharacterBytes[s].swap(scratch);
    if (extra > 0) {
        ExtraBytes[s].assign(CharacterBytes[s].begin() + static_cast<std::ptrdiff_t>(record),
                             CharacterBytes[s].end());
    }
    return true;
}

} // namespace

ProcessAddress ExtraBlockPointerIn(std::span<const std::uint8_t> record) {
    const FieldDescriptor& block = GameData.field_table[FieldSpellsAddress];
    if (block.offset <= 0 || block.size <= 0) {
        return 0;
    }
    return StoredPointer(record, block.offset);
}

bool ExtraBlockMoved(int s, std::span<const std::uint8_t> record) {
    if (GameData.extra_size <= 0 || s < 1 || s > MaxSlots || RecordBytes() == 0 ||
        record.size() < RecordBytes()) {
        return false;
    }
    return ExtraBlockPointerIn(record.first(RecordBytes())) != ExtraBlockAddresses[s];
}

ProcessAddress CharacterFieldAddress(int s, int fieldId, std::int32_t size) {
    if (s < 1 || s > MaxSlots || fieldId < 1 || fieldId >= FieldCount || size < 1 ||
        Party[s].address == 0) {
        return 0;
    }
    const std::int64_t record = GameData.character_size;
    const std::int64_t extra = std::max(GameData.extra_size, 0);
    const std::int64_t offset = Field(fieldId).offset;
    if (offset < 0) {
        return 0;
    }
    if (offset + size <= record) {
        return Party[s].address + static_cast<ProcessAddress>(offset);
    }
    if (offset >= record && offset + size <= record + extra && ExtraBlockAddresses[s] != 0) {
        // The record as last read points at a block elsewhere: the game moved
        // it, and the old place is no longer the member's. (A record that
        // points at none is left to the main loop's chain check, which reads
        // the party again.)
        const ProcessAddress pointed = ExtraBlockPointerIn(CharacterBytes[s]);
        if (pointed != 0 && pointed != ExtraBlockAddresses[s]) {
            return 0;
        }
        return ExtraBlockAddresses[s] + static_cast<ProcessAddress>(offset - record);
    }
    return 0;
}

bool WriteMemberField(const GameProcess& process, int s, int fieldId, std::int32_t value) {
    if (!HasNumberField(fieldId)) {
        return false;
    }
    const ProcessAddress at = CharacterFieldAddress(s, fieldId, Field(fieldId).size);
    if (at == 0) {
        return false;
    }
    if (!WriteGameValueWith(process, at, value, Field(fieldId).size)) {
        LogFailedGameWriteOnce();
        return false;
    }
    return true;
}

bool ReadExtraBlock(const GameProcess& process, int s, Bytes& bytes) {
    const std::size_t extra = ExtraBlockBytes();
    const std::size_t at = bytes.size();
    bytes.resize(at + extra, 0);
    if (extra == 0 || s < 1 || s > MaxSlots || ExtraBlockAddresses[s] == 0) {
        return true;
    }
    return ReadAll(process, ExtraBlockAddresses[s], bytes.data() + at, extra);
}

namespace {

void RefreshIcons(int s, tcharacter& c) {
    const auto differs = [](std::int32_t now, std::int32_t before) {
        return now >= 0 && before >= 0 && now != before;
    };
    if (HasField(FieldIconHead)) {
        c.icon_head = GetFieldValue(s, FieldIconHead);
        c.icon_body = GetFieldValue(s, FieldIconBody);
        c.icon_size = GetFieldValue(s, FieldIconSize);
        c.icon = -1;
        if (differs(c.icon_head, c.previous_icon_head) ||
            differs(c.icon_body, c.previous_icon_body) ||
            differs(c.icon_size, c.previous_icon_size)) {
            c.icon_dirty = 1;
            return;
        }
        for (int k = 0; k < IconColorsKeptCurrent; ++k) {
            c.icon_colors[k] = GetFieldValue(s, FieldIconColor1Weapon + k);
            if (differs(c.icon_colors[k], c.previous_icon_colors[k])) {
                c.icon_dirty = 1;
                return;
            }
        }
    } else if (HasField(FieldIcon)) {
        if (c.icon_countdown > 0) {
            --c.icon_countdown;
            return;
        }
        c.icon = GetFieldValue(s, FieldIcon);
        c.icon_head = c.icon_body = c.icon_size = -1;
        if (differs(c.icon, c.previous_icon)) {
            c.icon_dirty = 1;
        }
        c.icon_countdown = IconReadInterval;
    } else {
        // The game has neither composed icons nor one icon number.
        c.icon_head = c.icon_body = c.icon_size = c.icon = -1;
    }
}

// Levels lost to level drain: the sum of the highest levels above the
// current ones, over the classes that have both fields.
std::int32_t LostLevels(int s) {
    std::int32_t lost = 0;
    for (int k = 0; k <= 8; ++k) {
        const std::int32_t highest = GetFieldValue(s, FieldHighestLevelCleric + k);
        const std::int32_t level = GetFieldValue(s, FieldLevelCleric + k);
        if (highest != -1 && level != -1 && highest > level) {
            lost += highest - level;
        }
    }
    return lost;
}

// Whether the member's combat field says the party fights: the field must
// exist and hold a pointer (any non-zero value; a far pointer with a high
// segment reads negative as a 4-byte number).
bool MemberInCombat(int s) {
    const FieldDescriptor& d = Field(FieldCombatAddress);
    const Bytes& raw = CharacterBytes[s];
    if (d.size < 1 || d.size > 4 || d.offset < 0 ||
        static_cast<std::size_t>(d.offset) + d.size > raw.size()) {
        return false;
    }
    for (std::size_t k = 0; k < d.size; ++k) {
        if (raw[static_cast<std::size_t>(d.offset) + k] != 0) {
            return true;
        }
    }
    return false;
}

// Steps 3 to 14 of one member's refresh, on freshly read bytes.
void RefreshMember(int s, int& outOfAction) {
    tcharacter& c = Party[s];
    const FieldDescriptor& npc = Field(FieldNpc);
    if (npc.size > 0 && npc.offset > 0 &&
        static_cast<std::size_t>(npc.offset) < CharacterBytes[s].size() &&
        (CharacterBytes[s][npc.offset] & 0x80) != 0) {
        c.npc = 1;
    }
    c.hit_points_current = GetFieldValue(s, FieldHitPointsCurrent);
    c.hit_points_maximum = GetFieldValue(s, FieldHitPointsMaximum);
    c.enabled = GetFieldValue(s, FieldEnabled);
    c.hostile = GetFieldValue(s, FieldHostile);
    c.number_of_items = GetFieldValue(s, FieldNumberOfItems);
    if (c.number_of_items != c.number_of_items_before) {
        ItemsChanged = true;
    }
    c.number_of_items_before = c.number_of_items;
    RefreshIcons(s, c);
    if (HasField(FieldDrainedLevels)) {
        const std::int32_t v = GetFieldValue(s, FieldDrainedLevels);
        c.drained = v == 255 ? 0 : v; // 255: never drained
    }
    if (c.enabled == 0) {
        ++outOfAction;
        if (c.previous_enabled == 1) {
            c.death_countdown = DeathCountdownStart;
            c.icon_animation_delay = AnimationDelayStart;
        }
    }
    c.previous_enabled = c.enabled;
    c.experience = GetFieldValue(s, FieldExperience);
    EvaluateClasses(s);
    for (int k = 1; k <= 3; ++k) {
        if (c.previous_levels[k] > 0 && c.previous_levels[k] < c.levels[k]) {
            c.icon_animation_step = 1;
            c.icon_animation_delay = AnimationDelayStart;
        }
    }
    if (HasField(FieldHighestLevelCleric)) {
        c.drained = LostLevels(s);
    }
    c.previous_levels = c.levels;
    if (MemberInCombat(s)) {
        InCombat = true;
    }
}

// Game 1 keeps a paladin's or ranger's fighting level in level_fighter while
// the party fights (its highest level) and 0 otherwise.
void KeepGame1FighterLevel(const GameProcess& process, int s) {
    const tcharacter& c = Party[s];
    if (GameData.game_number != GamePoolOfRadiance ||
        (c.class_names[1] != "paladin" && c.class_names[1] != "ranger")) {
        return;
    }
    const std::int32_t current = GetFieldValue(s, FieldLevelFighter);
    const std::int32_t highest = GetFieldValue(s, FieldLevelHighest1);
    if (current == -1 || (InCombat && highest == -1)) {
        return;
    }
    const std::int32_t wanted = InCombat ? (highest & 0xFF) : 0;
    if (current != wanted) {
        WriteMemberField(process, s, FieldLevelFighter, wanted);
    }
}

// Hit tracking, animations and the state that follows a combat's start or end.
void DeriveCombatState(int outOfAction) {
    const int members = MemberCount();
    if (outOfAction == members) {
        PartyGone = true;
    }
    if (outOfAction == 0 && !InCombat && WasInCombat) {
        for (int s = 1; s <= members; ++s) {
            if (Party[s].address != 0) {
                Party[s].icon_animation_step = 1;
                Party[s].icon_animation_delay = AnimationDelayStart;
            }
        }
    }
    if (InCombat) {
        for (int s = 1; s <= members; ++s) {
            if (Party[s].hit_points_current < LastHitPoints[s]) {
                HitFlashCountdown[s] = HitFlashStart;
            }
            LastHitPoints[s] = Party[s].hit_points_current;
        }
    }
    if (!WasInCombat && InCombat) {
        LastHitPoints.fill(0);
        HitFlashCountdown.fill(0);
    }
    if (WasInCombat && !InCombat) {
        CursorCombatant = 0;
        CombatsEnded += 1;
    }
    WasInCombat = InCombat;
}

} // namespace

int RefreshParty() {
    InCombat = WorldMapShown = LevelUpReady = ItemsChanged = false;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process) {
        return -1;
    }
    int outOfAction = 0;
    std::array<bool, MaxPartyMembers + 1> fresh{};
    StageMembers(process);
    for (int s = 1; s <= MemberCount(); ++s) {
        if (Party[s].address != 0) {
            fresh[s] = ReadMember(process, s);
            if (!fresh[s]) {
                continue; // nothing is derived from bytes that were not read now
            }
            RefreshMember(s, outOfAction);
        }
        if (Party[s].drained == 0) {
            CharacterSnapshot[s] = CharacterBytes[s];
            CharacterSnapshotAddress[s] = Party[s].address;
        }
        if (fresh[s]) {
            KeepGame1FighterLevel(process, s);
        }
    }
    if (!InCombat && HasNumberField(FieldQuickfight)) {
        for (int s = 1; s <= MemberCount(); ++s) {
            if (fresh[s] && GetFieldValue(s, FieldQuickfight) == 1) {
                WriteMemberField(process, s, FieldQuickfight, 0);
            }
        }
    }
    // Through the tick's read windows, like the other bytes of the game's
    // state: the flag lies among them.
    std::uint8_t indoors = 0;
    bool indoorsRead = GameData.indoors_flag_pos == 0;
    if (!indoorsRead &&
        ReadGameMemoryWith(
            process, MemoryBase + static_cast<ProcessAddress>(GameData.indoors_flag_pos), 1) == 1) {
        indoors = ReadBuffer[0];
        indoorsRead = true;
    }
    DeriveCombatState(outOfAction);
    if (!InCombat) {
        ReadEffects();
    }
    if (GameData.indoors_flag_pos != 0) {
        if (!indoorsRead) {
            return -1;
        }
        WorldMapShown = indoors != 1;
    }
    return 0;
}

int MemberCount() {
    return std::clamp(PartyCount, 0, MaxPartyMembers);
}

// ---- The encamp fix ---------------------------------------------------------

namespace {

bool NameBeginsWithMinus(int type) {
    const std::string& name = EffectNames[static_cast<std::size_t>(type - 1)];
    return !name.empty() && name[0] == '-';
}

// Ends the member's qualifying effects, walking its effect chain afresh: a
// record is changed only as it was just read.
void EndEffects(const GameProcess& process, const Bytes& record) {
    const std::int32_t size = GameData.effect_size;
    if (size < 4 || size > EffectCellSize)
        return;
    const auto& link = GameData.field_table[FieldEffectsAddress];
    ProcessAddress address = link.size == 4 ? StoredPointer(record, link.offset) : 0;
    for (int k = 0; k < MaxEffects && address != 0; ++k) {
        if (ReadGameMemoryWith(process, address, size) != size)
            return;
        const Bytes cell(ReadBuffer.begin(), ReadBuffer.begin() + size);
        const int type = cell[0];
        if (type == 0 || type > static_cast<int>(EffectNames.size()))
            return;
        if (cell[1] == 0 && cell[2] == 0 && EncampFixEndsEffect(type) &&
            NameBeginsWithMinus(type)) {
            const std::uint8_t ended[2] = {1, 0};
            if (WriteGameBytesWith(process, address + 1, ended, 2) != 2) {
                LogFailedGameWriteOnce();
                return;
            }
        }
        address = StoredPointer(cell, size - 4);
    }
}

// Heals member S, whose record was just read; its fields may lie in the
// record or in its extra block, which is read afresh as well.
void HealMember(const GameProcess& process, int s, Bytes bytes) {
    if (!ReadExtraBlock(process, s, bytes))
        return;
    const std::int32_t maximum = GetFieldValueOf(bytes, FieldHitPointsMaximum);
    if (maximum >= 0)
        WriteMemberField(process, s, FieldHitPointsCurrent, maximum);
    WriteMemberField(process, s, FieldStatus, GameData.space_rules ? 1 : 0);
    WriteMemberField(process, s, FieldEnabled, 1);
}

} // namespace

bool EncampFixEndsEffect(int type) {
    static constexpr std::array<int, 20> Ended = {2,  11, 13, 21, 27, 30, 31, 33, 34, 35,
                                                  36, 42, 43, 44, 50, 52, 54, 55, 58, 111};
    return std::find(Ended.begin(), Ended.end(), type) != Ended.end();
}

void HealPartyInGame() {
    // A party that is about to be loaded is not the one shown: no writes.
    if (PendingPartySize > 0 || PartyCount <= 0)
        return;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process) {
        WriteLog("ENCAMP FIX: the game could not be opened; nothing was written.", false);
        return;
    }
    // Every write goes to the records and blocks the party was loaded with:
    // a chain the game re-linked or a block it moved since writes nothing.
    if (!PartyStillInGame(process)) {
        WriteLog("ENCAMP FIX: the game changed the party's records since they were read; "
                 "nothing was written.",
                 false);
        return;
    }
    if (Settings.fix_drain) {
        RestoreDrainedLevels();
    }
    const std::int32_t size = GameData.character_size;
    if (ReadGameMemoryWith(process, MemoryBase + static_cast<ProcessAddress>(GameData.first_ptr),
                           4) != 4)
        return;
    ProcessAddress address = BufferPointerAddress(0);
    const std::int32_t nextOffset = GameData.field_table[FieldNextCharacterAddress].offset;
    for (int i = 1; i <= MemberCount(); ++i) {
        if (address == 0 || address != Party[i].address)
            return;
        if (ReadGameMemoryWith(process, address, size) != size)
            return;
        const Bytes record(ReadBuffer.begin(), ReadBuffer.begin() + size);
        const ProcessAddress next = StoredPointer(record, nextOffset);
        HealMember(process, i, record);
        if (GameData.frua_module == 0 && !InCombat)
            EndEffects(process, record);
        address = next;
    }
}

TChainCheck PartyChainHolds(const GameProcess& process, int last, bool blocks) {
    const std::int32_t size = GameData.character_size;
    if (size <= 0 ||
        ReadGameMemoryWith(process, MemoryBase + static_cast<ProcessAddress>(GameData.first_ptr),
                           4) != 4)
        return TChainCheck::Unreadable;
    ProcessAddress address = BufferPointerAddress(0);
    const std::int32_t nextOffset = GameData.field_table[FieldNextCharacterAddress].offset;
    for (int i = 1; i <= last; ++i) {
        if (address == 0 || address != Party[i].address)
            return TChainCheck::Changed;
        if (ReadGameMemoryWith(process, address, size) != size)
            return TChainCheck::Unreadable;
        if (blocks && ExtraBlockMoved(i, ReadBuffer))
            return TChainCheck::Changed;
        if (i < last)
            address = StoredPointer(ReadBuffer, nextOffset);
    }
    return TChainCheck::Holds;
}

TChainCheck PartyHoldsUpTo(const GameProcess& process, int last) {
    if (ReadGameMemoryWith(
            process, MemoryBase + static_cast<ProcessAddress>(GameData.party_size_pos), 1) != 1)
        return TChainCheck::Unreadable;
    if (ReadBuffer[0] != PartyCount)
        return TChainCheck::Changed;
    return PartyChainHolds(process, last, false);
}

bool PartyStillInGame(const GameProcess& process) {
    return PartyChainHolds(process, MemberCount(), true) == TChainCheck::Holds;
}

} // namespace tarvik
