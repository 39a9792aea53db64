#include "core/Tarvik_Global_Readers.h"

#include "core/Tarvik_Global_Classes.h"
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Stats.h"
#include "core/map/Tarvik_Map.h"

#include <algorithm>
#include <cstring>

namespace tarvik {

std::int32_t IndoorX = 0;
std::int32_t IndoorY = 0;
std::int32_t IndoorFacing = 0;
std::int32_t LastMarkedX = 0;
std::int32_t LastMarkedY = 0;
std::int32_t LastMarkedMapIndex = 0;
std::int32_t WorldX = 0;
std::int32_t WorldY = 0;

std::int32_t Geo1 = 0;
std::int32_t Geo2 = 0;
std::int32_t Ecl = 0;
bool MapRereadPending = false;
std::int32_t MapMissCount = 0;
std::int32_t ExploreHoldCounter = 0;
bool ExploreHoldUsed = false;
std::string MapTitle;
std::int32_t MapTitleCountdown = 0;
bool MapReloadRequest = false;

std::array<std::array<EffectCell, MaxEffects>, MaxSlots + 1> EffectBytes{};
std::array<std::array<ProcessAddress, MaxEffects>, MaxSlots + 1> EffectAddresses{};
std::array<StringList, MaxSlots + 1> EffectLists;
std::int32_t MostEffectLines = 0;
std::int32_t EffectRefreshCountdown = 0;
StringList EffectNames;

std::array<std::array<ItemCell, MaxItems>, MaxSlots + 1> ItemBytes{};
std::array<std::array<ProcessAddress, MaxItems>, MaxSlots + 1> ItemAddresses{};
std::array<std::int32_t, MaxSlots + 1> ItemCounts{};
const std::array<std::array<std::int32_t, 4>, 13> AmmoItemTypes{{
    {0, 0, 0, 0},   // no game
    {0, 73, 28, 9}, // 1
    {0, 73, 28, 9}, // 2
    {0, 30, 12, 5}, // 3
    {0, 30, 12, 5}, // 4
    {0, 30, 0, 5},  // 5
    {0, 30, 0, 5},  // 6
    {0, 30, 12, 5}, // 7
    {0, 73, 28, 9}, // 8
    {0, 30, 12, 5}, // 9
    {0, 30, 12, 5}, // 10
    {0, 0, 0, 0},   // 11
    {0, 0, 0, 0},   // 12
}};

std::int32_t CombatantCount = 0;
std::int32_t CombatMinX = -1;
std::int32_t CombatMinY = -1;
std::int32_t CombatMaxX = -1;
std::int32_t CombatMaxY = -1;
std::int32_t BattleWidth = 0;
std::int32_t BattleHeight = 0;
const std::array<tcombatantsize, 6> CombatantSizes{
    {{0, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 2}}};
std::int32_t CombatCursorX = -1;
std::int32_t CombatCursorY = -1;
std::int32_t CursorCombatant = 0;
ProcessAddress ActiveRecordAddress = 0;
std::int32_t ActiveCombatant = 0;
std::string LastReadError;

namespace {

// Game 1 keeps the world map's column page in this byte.
constexpr ProcessAddress Game1WorldPageOffset = 91868;
constexpr std::int32_t ExploreHold = 25;
constexpr std::int32_t EffectReadInterval = 15; // calls skipped between reads

const char* const CombatReadError = "ERROR WHILE READING COMBAT COORDINATES!";
const char* const MonsterReadError = "ERROR WHILE READING MONSTER DATA!";

int GameNumber() {
    return GameData.game_number;
}

const FieldDescriptor& Field(int id) {
    return GameData.field_table[id];
}

// The process of a pass over effect or item chains: opened once for the
// whole pass instead of finding the window again for every record.
const GameProcess* PassProcess = nullptr;

class ProcessPass {
  public:
    ProcessPass() : process_(OpenGameProcess(EmulatorTitle())) {
        if (process_)
            PassProcess = &process_;
    }
    ~ProcessPass() { PassProcess = nullptr; }
    ProcessPass(const ProcessPass&) = delete;
    ProcessPass& operator=(const ProcessPass&) = delete;

  private:
    GameProcess process_;
};

} // namespace

bool ReadExactly(ProcessAddress address, std::int32_t size) {
    if (address == 0 || size <= 0)
        return false;
    const std::int32_t read = PassProcess != nullptr
                                  ? ReadGameMemoryWith(*PassProcess, address, size)
                                  : ReadGameMemory(EmulatorTitle(), address, size);
    return read == size && static_cast<std::int32_t>(ReadBuffer.size()) >= size;
}

namespace {

// The slots whose effects and items are read: the combatants in combat, the
// party otherwise.
int LastSlotToRead() {
    int last = PartyCount;
    if (InCombat && CombatantCount >= PartyCount)
        last = CombatantCount;
    return std::clamp(last, 0, MaxSlots);
}

// ---- Effects ----

// The display name of an effect type; names of unknown types begin with "$".
std::string EffectName(std::uint8_t type) {
    if (type >= 1 && type <= EffectNames.size())
        return EffectNames[type - 1];
    return Format("$%2.2x", static_cast<int>(type));
}

void SetEffectFlag(tcharacter& character, const std::string& name) {
    if (name == "- held")
        character.held = 1;
    else if (name == "- helpless")
        character.helpless = 1;
    else if (name == "- asleep")
        character.asleep = 1;
    else if (name == "- charmed")
        character.charmed = 1;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lx = static_cast<unsigned char>((x >= 'A' && x <= 'Z') ? x + 32 : x);
        const auto ly = static_cast<unsigned char>((y >= 'A' && y <= 'Z') ? y + 32 : y);
        return lx < ly;
    });
}

// Walks the effect chain of one slot into EffectBytes and its display list.
void ReadSlotEffects(int slot, std::int32_t effectSize) {
    tcharacter& character = Party[slot];
    character.held = character.helpless = character.asleep = character.charmed = 0;
    auto& cells = EffectBytes[slot];
    StringList& list = EffectLists[slot];
    cells[0][0] = 0;
    // FRUA keeps the duration one byte further on.
    const int durationAt = GameData.frua_module ? 2 : 1;
    ProcessAddress address = FieldPointerAddress(slot, FieldEffectsAddress);
    int kept = 0;
    while (kept < MaxEffects && address != 0) {
        if (!ReadExactly(address, effectSize))
            break; // a short read ends the chain: no record from stale bytes
        EffectCell& cell = cells[kept];
        cell.fill(0);
        std::copy_n(ReadBuffer.begin(), effectSize, cell.begin());
        EffectAddresses[slot][kept] = address;
        ++kept;
        std::string name = EffectName(cell[0]);
        SetEffectFlag(character, name);
        const int duration = cell[durationAt] | (cell[durationAt + 1] << 8);
        if (duration != 0)
            name += Format(" (%d)", duration);
        if (name[0] != '$')
            list.push_back(std::move(name));
        address = StoredPointer(cell, effectSize - 4);
    }
    if (kept < MaxEffects)
        cells[kept][0] = 0;
    // Counted after the chain, so that a drained member without effects
    // still gets room for its "levels drained" line.
    if (slot <= PartyCount)
        MostEffectLines = std::max<std::int32_t>(MostEffectLines, list.size());
    std::stable_sort(list.begin(), list.end(), LessIgnoringCase);
}

// ---- Items ----

// Where the item fields lie inside a record as this game keeps it.
struct ItemLayout {
    std::int32_t recordSize = 0;
    std::int32_t pointerAt = 0;
    std::int32_t unidentifiedAt = 0;
    std::int32_t typeAt = 0;
    std::int32_t thirdNameAt = 0;
    std::int32_t amountAt = 0;
    std::int32_t bonusAt = 0;
};

ItemLayout CurrentItemLayout() {
    ItemLayout layout;
    const int game = GameNumber();
    if (game == 7 || game == 10) {
        layout.recordSize = 63;
        layout.pointerAt = 0;
    } else {
        layout.recordSize = GameData.item_record_size;
        layout.pointerAt = 42;
    }
    const std::int32_t start = GameData.item_data_start;
    layout.unidentifiedAt = start + GameData.item_unidentified_pos;
    layout.typeAt = start + GameData.item_type_pos;
    layout.thirdNameAt = start + GameData.item_name_pos + 2;
    layout.amountAt = start + GameData.item_amount_pos;
    layout.bonusAt = start + GameData.item_bonus_pos;
    return layout;
}

// A position inside the record read (and inside the kept cell).
bool InsideRecord(const ItemLayout& layout, std::int32_t at) {
    return at >= 0 && at < layout.recordSize;
}

bool HasAmmunition(int game) {
    if (game < 1 || game > 12)
        return false;
    const auto& types = AmmoItemTypes[game];
    return types[1] != 0 || types[2] != 0 || types[3] != 0;
}

bool IsAmmunition(int game, std::int32_t type) {
    if (type == 0 || game < 1 || game > 12)
        return false;
    const auto& types = AmmoItemTypes[game];
    return type == types[1] || type == types[2] || type == types[3];
}

// The unidentified byte an item should have once identified: 0, except for
// the Krynn games' type-39 items, whose third name word tells the value.
std::int32_t IdentifiedValue(const ItemLayout& layout, const ItemCell& cell) {
    if (!GameData.krynn_rules || !InsideRecord(layout, layout.typeAt) ||
        !InsideRecord(layout, layout.thirdNameAt) || cell[layout.typeAt] != 39)
        return 0;
    const int game = GameNumber();
    const std::uint8_t word = cell[layout.thirdNameAt];
    if (game == 5 || game == 6) {
        if (word == 119) // w
            return 32;
        if (word == 120) // x
            return 16;
        return 0;
    }
    if (!GameData.spell_bitmask)
        return 0;
    if (word == 136 || word == 152)
        return 16;
    if (word == 137 || word == 151)
        return 32;
    return 0;
}

// Writes one byte of an item in game memory and, when it went through, in
// the kept copy, so that the copy shows what the game now holds.
void WriteItemByte(ProcessAddress address, ItemCell& cell, std::int32_t at, std::int32_t value) {
    if (WriteGameValue(EmulatorTitle(), address + at, value, 1) == 1)
        cell[at] = static_cast<std::uint8_t>(value);
    else
        LogFailedGameWriteOnce();
}

void AutoIdentify(const ItemLayout& layout, ProcessAddress address, ItemCell& cell) {
    if (!InsideRecord(layout, layout.unidentifiedAt))
        return;
    const std::uint8_t current = cell[layout.unidentifiedAt];
    if (current == 0)
        return;
    const std::int32_t wanted = IdentifiedValue(layout, cell);
    if (wanted != current)
        WriteItemByte(address, cell, layout.unidentifiedAt, wanted);
}

void AutoAmmo(const ItemLayout& layout, ProcessAddress address, ItemCell& cell) {
    if (!InsideRecord(layout, layout.typeAt) || !InsideRecord(layout, layout.amountAt) ||
        !InsideRecord(layout, layout.bonusAt))
        return;
    const int game = GameNumber();
    if (!IsAmmunition(game, cell[layout.typeAt]))
        return;
    if (cell[layout.amountAt] < ItemRechargeValue && cell[layout.bonusAt] <= MaxAmmoBonus[game])
        WriteItemByte(address, cell, layout.amountAt, ItemRechargeValue);
}

void ReadSlotItems(int slot, const ItemLayout& layout, bool autoId, bool autoAmmo) {
    ProcessAddress address = FieldPointerAddress(slot, FieldItemsAddress);
    int kept = 0;
    while (kept < MaxItems && address != 0) {
        if (!ReadExactly(address, layout.recordSize))
            break; // a short read ends the chain: nothing acts on stale bytes
        ItemCell& cell = ItemBytes[slot][kept];
        cell.fill(0);
        std::copy_n(ReadBuffer.begin(), layout.recordSize, cell.begin());
        ItemAddresses[slot][kept] = address;
        ++kept;
        const ProcessAddress next = StoredPointer(cell, layout.pointerAt);
        if (autoId)
            AutoIdentify(layout, address, cell);
        if (autoAmmo)
            AutoAmmo(layout, address, cell);
        address = next;
    }
    ItemCounts[slot] = (kept == MaxItems && address != 0) ? MoreItemsCount : kept;
}

// ---- Combat ----

struct CombatEntry {
    int x, y, slot, size;
};

CombatEntry DecodeCombatEntry(const Bytes& data, int index, bool wide) {
    if (wide) {
        const std::size_t at = static_cast<std::size_t>(index) * 6;
        return {data[at], data[at + 2], data[at + 4], data[at + 5]};
    }
    const std::size_t at = static_cast<std::size_t>(index) * 4;
    return {data[at], data[at + 1], data[at + 2], data[at + 3]};
}

bool EndsCombatList(const CombatEntry& e) {
    return e.x > 49 || e.y > 24 || e.slot == 0 || e.slot > MaxSlots || e.size > 5;
}

void WidenBounds(int x, int y) {
    if (CombatMinX == -1 || x < CombatMinX)
        CombatMinX = x;
    if (CombatMinY == -1 || y < CombatMinY)
        CombatMinY = y;
    if (x > CombatMaxX)
        CombatMaxX = x;
    if (y > CombatMaxY)
        CombatMaxY = y;
}

// Reads one monster record through the open handle into its slot; false
// when the record could not be read whole.
bool ReadMonsterRecord(const GameProcess& process, int slot, ProcessAddress address) {
    const std::int32_t recordSize = GameData.character_size;
    const std::int32_t extraSize = std::max<std::int32_t>(GameData.extra_size, 0);
    if (recordSize <= 0)
        return false;
    Bytes& bytes = CharacterBytes[slot];
    // Monsters have no extra block: zeros behind the record.
    bytes.assign(static_cast<std::size_t>(recordSize) + extraSize, 0);
    // Through the tick's read windows: monsters that lie together come in
    // one transfer.
    if (ReadGameMemoryWith(process, address, recordSize) == recordSize) {
        std::copy(ReadBuffer.begin(), ReadBuffer.begin() + recordSize, bytes.begin());
        return true;
    }
    return false; // no field is read from a partial record: the bytes stay zero
}

void FillMonster(int slot, ProcessAddress address) {
    tcharacter& monster = Party[slot];
    monster.address = address;
    // As for the party members: a length-prefixed name takes its length from
    // the byte before it, whatever size the game definition kept for it.
    const FieldDescriptor& name = Field(FieldName);
    monster.name =
        BytesToText(CharacterBytes[slot], name.offset, name.size, GameData.name_counted != 0);
    monster.hit_points_current = GetFieldValue(slot, FieldHitPointsCurrent);
    monster.hit_points_maximum = GetFieldValue(slot, FieldHitPointsMaximum);
    monster.enabled = GetFieldValue(slot, FieldEnabled);
    monster.hostile = GetFieldValue(slot, FieldHostile);
    if (LastHitPoints[slot] > monster.hit_points_current)
        HitFlashCountdown[slot] = 4;
    LastHitPoints[slot] = monster.hit_points_current;
    EvaluateClasses(slot);
}

// Writes a field of a monster's record with the field's own size; nothing
// when the game lacks the field or it lies outside the record.
void WriteMonsterField(const GameProcess& process, const tcharacter& monster, int fieldId,
                       std::int32_t value) {
    if (!HasNumberField(fieldId))
        return;
    const FieldDescriptor& field = Field(fieldId);
    if (field.offset < 0 || field.offset + field.size > GameData.character_size)
        return;
    if (!WriteGameValueWith(process, monster.address + field.offset, value, field.size))
        LogFailedGameWriteOnce();
}

} // namespace

// ---- Positions ---------------------------------------------------------------

bool ReadOutdoorPosition() {
    const int game = GameNumber();
    if (game != 1 && game != 4 && game != 5 && game != 6 && game != 7)
        return true;
    if (MemoryBase == 0 || GameData.world_pos == 0)
        return true; // the game has no world position to read
    const ProcessAddress at = MemoryBase + static_cast<ProcessAddress>(GameData.world_pos);
    const bool threeBytes = game == 1 || game == 5;
    if (!ReadExactly(at, threeBytes ? 3 : 2))
        return false;
    WorldX = ReadBuffer[0];
    WorldY = threeBytes ? ReadBuffer[2] : ReadBuffer[1];
    if (game != 1)
        return true;
    if (!ReadExactly(MemoryBase + Game1WorldPageOffset, 1))
        return false;
    WorldX += 13 * (static_cast<std::int32_t>(ReadBuffer[0]) - 25);
    return true;
}

namespace {

void ClearIndoorPosition() {
    IndoorX = IndoorY = IndoorFacing = 0;
    LastMarkedX = LastMarkedY = 0;
}

// Marks the party's cell explored unless a hold after a map change applies;
// saves the table after more than three new cells.
void MarkExplored() {
    if (MapRereadPending)
        return;
    if (ExploreHoldCounter > 0) {
        --ExploreHoldCounter;
        return;
    }
    // After a map change the game may still report the last cell of the
    // previous map for a while.
    if (CurrentMapIndex != LastMarkedMapIndex && IndoorX == LastMarkedX && IndoorY == LastMarkedY &&
        !ExploreHoldUsed) {
        ExploreHoldCounter = ExploreHold;
        ExploreHoldUsed = true;
        return;
    }
    std::uint8_t& cell = ExploredMaps[CurrentMapIndex].explored[IndoorX][IndoorY];
    if (cell != 0)
        return;
    LastMarkedMapIndex = CurrentMapIndex;
    LastMarkedX = IndoorX;
    LastMarkedY = IndoorY;
    cell = 1;
    ++ExploredChanges;
    if (ExploredChanges > 3)
        SaveExplored();
}

} // namespace

bool ReadIndoorPosition() {
    if (MemoryBase == 0 || GameData.indoor_pos == 0)
        return false;
    if (CurrentMapIndex < 1 || CurrentMapIndex > ExploredMapCount)
        return false;
    if (MapWidth < 1 || MapWidth > 50 || MapHeight < 1 || MapHeight > 50)
        return false;
    if (!ReadExactly(MemoryBase + static_cast<ProcessAddress>(GameData.indoor_pos), 3))
        return false;
    IndoorX = ReadBuffer[0];
    IndoorY = ReadBuffer[1];
    IndoorFacing = ReadBuffer[2];
    const bool facingValid =
        IndoorFacing == 0 || IndoorFacing == 2 || IndoorFacing == 4 || IndoorFacing == 6;
    if (IndoorX >= MapWidth || IndoorY >= MapHeight || !facingValid) {
        ClearIndoorPosition();
        return false;
    }
    MarkExplored();
    return true;
}

bool WriteIndoorPosition(std::int32_t x, std::int32_t y) {
    if (MemoryBase == 0 || GameData.indoor_pos == 0)
        return false;
    if (x < 0 || x > 50 || y < 0 || y > 50)
        return false;
    const ProcessAddress at = MemoryBase + static_cast<ProcessAddress>(GameData.indoor_pos);
    if (WriteGameValue(EmulatorTitle(), at, x + 256 * y, 2) == 2)
        return true;
    LogFailedGameWriteOnce();
    return false;
}

// ---- Effects and items ----------------------------------------------------------

bool ReadEffects() {
    if (MemoryBase == 0 || !HasNumberField(FieldEffectsAddress))
        return false;
    const std::int32_t effectSize = GameData.effect_size;
    if (effectSize < 4 || effectSize > EffectCellSize)
        return false;
    if (EffectRefreshCountdown > 0) {
        --EffectRefreshCountdown;
        return false;
    }
    EffectRefreshCountdown = EffectReadInterval;
    MostEffectLines = 0;
    const int last = LastSlotToRead();
    for (int slot = 1; slot <= last; ++slot) {
        EffectLists[slot].clear();
        if (Party[slot].drained > 0)
            EffectLists[slot].push_back(Format("- %d levels drained", Party[slot].drained));
    }
    const ProcessPass pass;
    for (int slot = 1; slot <= last; ++slot)
        ReadSlotEffects(slot, effectSize);
    return true;
}

void ReadItems() {
    if (MemoryBase == 0 || !HasNumberField(FieldItemsAddress))
        return;
    const ItemLayout layout = CurrentItemLayout();
    // The chain pointer must lie inside a record that fits a kept cell.
    if (layout.recordSize < 4 || layout.recordSize > ItemCellSize ||
        layout.pointerAt + 4 > layout.recordSize)
        return;
    const int game = GameNumber();
    const bool autoId = Settings.auto_id != 0 && !InCombat;
    const bool autoAmmo =
        Settings.auto_ammo != 0 && !InCombat && ItemRechargeValue > 0 && HasAmmunition(game);
    const int last = LastSlotToRead();
    const ProcessPass pass;
    for (int slot = 1; slot <= last; ++slot)
        ReadSlotItems(slot, layout, autoId, autoAmmo);
}

// ---- Combat -----------------------------------------------------------------------

std::int32_t CombatEntrySize() {
    return (GameNumber() == GameDarkQueenOfKrynn || GameNumber() == GameUnlimitedAdventures) ? 6
                                                                                             : 4;
}

void ApplyCombatEntries(const Bytes& entries) {
    CombatantCount = 0;
    CombatMinX = CombatMinY = CombatMaxX = CombatMaxY = -1;
    const bool wide = CombatEntrySize() == 6;
    const int count = std::min<int>(MaxCombatEntries, entries.size() / CombatEntrySize());
    for (int i = 0; i < count; ++i) {
        const CombatEntry e = DecodeCombatEntry(entries, i, wide);
        if (EndsCombatList(e))
            break;
        if (e.size == 0)
            continue;
        tcharacter& combatant = Party[e.slot];
        combatant.combat_x = e.x;
        combatant.combat_y = e.y;
        combatant.combat_width = CombatantSizes[e.size].width;
        combatant.combat_height = CombatantSizes[e.size].height;
        WidenBounds(e.x, e.y);
        CombatantCount = e.slot;
    }
    // Game 11 lists one combatant fewer than it has.
    if (GameNumber() == GameCountdownToDoomsday && CombatantCount > 0)
        CombatantCount = std::min(CombatantCount + 1, MaxSlots);
    BattleWidth = CombatMaxX - CombatMinX + 1;
    BattleHeight = CombatMaxY - CombatMinY + 1;
    // The game's combat cursor is not followed: its position stays unknown.
    CombatCursorX = CombatCursorY = -1;
    CursorCombatant = 0;
}

bool ReadCombatCoordinates() {
    LastReadError.clear();
    CombatantCount = 0;
    if (MemoryBase == 0 || GameData.combat_pos == 0)
        return false;
    const std::int32_t size = MaxCombatEntries * CombatEntrySize();
    if (!ReadExactly(MemoryBase + static_cast<ProcessAddress>(GameData.combat_pos), size)) {
        LastReadError = CombatReadError;
        return false;
    }
    ApplyCombatEntries(Bytes(ReadBuffer.begin(), ReadBuffer.begin() + size));
    return true;
}

bool ReadMonsters() {
    ActiveCombatant = 0;
    if (MemoryBase == 0 || CombatantCount < PartyCount)
        return false;
    ActiveRecordAddress = 0;
    if (GameData.active_ptr != 0 &&
        ReadExactly(MemoryBase + static_cast<ProcessAddress>(GameData.active_ptr), 4))
        ActiveRecordAddress = BufferPointerAddress(0);
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process) {
        LastReadError = MonsterReadError;
        return false;
    }
    ProcessAddress address =
        PartyCount >= 1 ? FieldPointerAddress(PartyCount, FieldNextCharacterAddress) : 0;
    const int last = std::min(CombatantCount, MaxSlots);
    for (int slot = PartyCount + 1; slot <= last && address != 0; ++slot) {
        if (!ReadMonsterRecord(process, slot, address)) {
            LastReadError = MonsterReadError;
            break;
        }
        if (address == ActiveRecordAddress)
            ActiveCombatant = slot;
        FillMonster(slot, address);
        address = FieldPointerAddress(slot, FieldNextCharacterAddress);
    }
    // An unknown acting record (0) matches no one, not even empty slots.
    for (int slot = 1; ActiveCombatant == 0 && ActiveRecordAddress != 0 && slot <= PartyCount;
         ++slot)
        if (Party[slot].address == ActiveRecordAddress)
            ActiveCombatant = slot;
    ReadEffects();
    return true;
}

void WeakenMonsters() {
    if (!InCombat || MemoryBase == 0)
        return;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process)
        return;
    const int last = std::min(CombatantCount, MaxSlots);
    for (int slot = PartyCount + 1; slot <= last; ++slot) {
        const tcharacter& monster = Party[slot];
        if (monster.address == 0 || monster.hostile == 0 || monster.hit_points_current == 0)
            continue;
        WriteMonsterField(process, monster, FieldHitPointsCurrent, 1);
        WriteMonsterField(process, monster, FieldFlags1, 0);
        WriteMonsterField(process, monster, FieldFlags2, 0);
        WriteMonsterField(process, monster, FieldMagicResistance, 0);
    }
}

} // namespace tarvik
