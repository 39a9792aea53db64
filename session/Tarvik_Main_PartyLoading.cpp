#include "session/Tarvik_Main_PartyLoading.h"

#include "core/Tarvik_Global_Classes.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Icons.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "core/character/Tarvik_Level.h"

#include <algorithm>
#include <string>

namespace tarvik {

const std::array<tdemo_marker, 13> DemoMarkers = {{
    {-1, "", 0},             // (unused)
    {-1, "", 0},             // 1
    {82, "RUSTLE", 3},       // 2
    {3, "CAPET", 3},         // 3
    {4, "SIR CYNEHELM", 3},  // 4
    {57, "SIR RINGWALD", 3}, // 5
    {2, "SIR DRYDEN", 3},    // 6
    {7, "SIR DISCORE", 3},   // 7
    {82, "WHITMAN", 4},      // 8
    {4, "LORAC", 6},         // 9
    {-1, "", 0},             // 10
    {-1, "", 0},             // 11
    {-1, "", 0},             // 12
}};

namespace {

const tdemo_marker* MarkerOfGame() {
    const int game = GameData.game_number;
    return game >= 1 && game < static_cast<int>(DemoMarkers.size()) ? &DemoMarkers[game] : nullptr;
}

// Blank records and no raw bytes, extra blocks, snapshots or effects: a
// member whose record cannot be read during the load then has nothing from
// the previous party that spells could be stored from.
void ClearLoadedParty() {
    Party.fill(tcharacter{});
    DemoRunning = false;
    for (int s = 1; s <= MaxSlots; ++s) {
        CharacterBytes[s].clear();
        ExtraBytes[s].clear();
        CharacterSnapshot[s].clear();
        ExtraBlockAddresses[s] = 0;
        EffectBytes[s][0][0] = 0;
    }
    for (int s = 1; s <= MaxPartyMembers; ++s) {
        SpellSnapshot[s].clear();
        SpellSnapshotNames[s].clear();
        EffectLists[s].clear();
    }
}

// The record of member i has just been read into ReadBuffer: its name, its
// extra block and the address of the next member's record.
ProcessAddress TakeMember(int i) {
    const FieldDescriptor& name = GameData.field_table[FieldName];
    Party[i].name = BytesToText(ReadBuffer, name.offset, name.size, GameData.name_counted != 0);
    // The spells_address field points at the extra block, which exists
    // exactly when that pointer's segment is not 0.
    const FieldDescriptor& extra = GameData.field_table[FieldSpellsAddress];
    if (extra.offset > 0 && extra.size > 0) {
        ExtraBlockAddresses[i] = BufferPointerAddress(extra.offset);
    }
    const FieldDescriptor& next = GameData.field_table[FieldNextCharacterAddress];
    return next.size > 0 ? BufferPointerAddress(next.offset) : 0;
}

// Follows the chain from the game's first-character pointer. A pointer or
// record that cannot be read ends the walk: the members from there on keep
// address 0, which the main loop's chain check takes for a change, so the
// party is loaded again on the next tick.
void WalkChain() {
    if (!ReadExactly(MemoryBase + static_cast<ProcessAddress>(GameData.first_ptr), 4)) {
        return;
    }
    ProcessAddress address = BufferPointerAddress(0);
    const int members = std::clamp(PartyCount, 0, MaxPartyMembers);
    for (int i = 1; i <= members && address != 0; ++i) {
        if (!ReadExactly(address, GameData.character_size)) {
            return;
        }
        Party[i].address = address;
        address = TakeMember(i);
    }
}

// The character selected for the editor and the level-up before a load:
// its record's address and the name the record held.
struct TSelected {
    ProcessAddress address = 0;
    std::string name;
};

TSelected SelectedBeforeLoad() {
    const int s = SelectedCharacter;
    if (s < 1 || s > MaxSlots || Party[s].address == 0) {
        return {};
    }
    const std::string read = RecordName(s);
    return {Party[s].address, read.empty() ? Party[s].name : read};
}

// The member that is still the character selected before the load (the
// same record holding the same name), else the first: a load the player did
// not ask for leaves the player's selection as it was.
int SelectedAfterLoad(const TSelected& before) {
    for (int i = 1; i <= std::min(PartyCount, MaxPartyMembers) && before.address != 0; ++i) {
        if (Party[i].address == before.address && Party[i].name == before.name) {
            return i;
        }
    }
    return 1;
}

bool IsDemoParty() {
    const tdemo_marker* marker = MarkerOfGame();
    return marker != nullptr && marker->leader[0] != '\0' && Party[1].name == marker->leader &&
           PartyCount <= marker->max_size;
}

} // namespace

bool IsDemoRunning() {
    const tdemo_marker* marker = MarkerOfGame();
    if (GameData.ecl_pos == 0 || marker == nullptr || marker->intro_ecl < 0) {
        return false;
    }
    // A byte that cannot be read shows no intro.
    if (!ReadExactly(MemoryBase + static_cast<ProcessAddress>(GameData.ecl_pos), 1) ||
        ReadBuffer[0] != marker->intro_ecl) {
        return false;
    }
    DemoRunning = true;
    PartyCount = 0;
    return true;
}

void LoadParty() {
    const TSelected selected = SelectedBeforeLoad();
    ClearLoadedParty();
    if (IsDemoRunning()) {
        return;
    }
    WalkChain();
    if (IsDemoParty()) {
        Party.fill(tcharacter{});
        DemoRunning = true;
        PartyCount = 0;
        return;
    }
    RefreshParty();
    if (InCombat) {
        ReadEffects();
    }
    for (int i = 1; i <= std::min(PartyCount, MaxPartyMembers); ++i)
        BuildCombatIcon(i, false);
    StoreSpells();
    if (GameData.spell_bitmask || GameData.frua_module) {
        for (int i = 1; i <= std::min(PartyCount, MaxPartyMembers); ++i) {
            DecodeSpells(i);
        }
    }
    if (Settings.fix_stats) {
        ApplyLevelRulesToParty();
    }
    SelectedCharacter = SelectedAfterLoad(selected);
}

} // namespace tarvik
