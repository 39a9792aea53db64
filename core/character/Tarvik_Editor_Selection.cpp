/*
 * Decides which slots the character editor lists and checks, right before a write, that a shown
 * record still holds the same character. Row count and slot validity come from the party and
 * combat globals, and names are read from a record's bytes through the game's name-field
 * descriptor. CheckShownCharacter opens the emulator process and rereads the record: through the
 * party chain for a member, directly for a combatant. It then compares the name, the extra block
 * and a pending party reload, in that order.
 */
#include "core/character/Tarvik_Editor_Selection.h"

#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Stats.h"

namespace tarvik {

int EditorRowCount() {
    // Example: 4 members and 6 combatants in combat give 6 rows; with 3 combatants the list keeps
    // 4.
    if (InCombat && CombatantCount >= PartyCount)
        return CombatantCount;
    return PartyCount;
}

bool EditorSlotValid(int slot) {
    // Also bounded by MaxSlots, so the Party index stays in range even when more combatants are
    // counted.
    return slot >= 1 && slot <= EditorRowCount() && slot <= MaxSlots && Party[slot].address != 0;
}

std::string NameInRecord(const Bytes& record) {
    const FieldDescriptor& name = GameData.field_table[FieldName];
    return BytesToText(record, name.offset, name.size, GameData.name_counted != 0);
}

std::string RecordName(int slot) {
    // An out-of-range slot returns an empty name instead of indexing CharacterBytes.
    if (slot < 1 || slot > MaxSlots) {
        return {};
    }
    return NameInRecord(CharacterBytes[static_cast<std::size_t>(slot)]);
}

TCharacterCheck CheckShownCharacter(int slot, ProcessAddress address, const std::string& name) {
    const std::int32_t size = GameData.character_size;
    const bool member = slot >= 1 && slot <= MemberCount();
    // A member whose slot now holds another address counts as a changed party before the process
    // is opened.
    if (member && Party[slot].address != address) {
        return {TRecordCheck::PartyChanged, {}};
    }
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process || MemoryBase == 0 || address == 0 || size < 1) {
        return {TRecordCheck::Unreadable, {}};
    }
    // A member's record is read at the end of the party's chain as the game
    // holds it now; a combatant's at its address.
    if (member) {
        // The copy below takes the record from ReadBuffer in both branches, so this chain check
        // must leave the member's record there.
        if (const TChainCheck chain = PartyHoldsUpTo(process, slot); chain != TChainCheck::Holds) {
            return {chain == TChainCheck::Changed ? TRecordCheck::PartyChanged
                                                  : TRecordCheck::Unreadable,
                    {}};
        }
    } else if (ReadGameMemoryWith(process, address, size) != size) {
        return {TRecordCheck::Unreadable, {}};
    }
    const Bytes record(ReadBuffer.begin(), ReadBuffer.begin() + size);
    TCharacterCheck check{TRecordCheck::Same, NameInRecord(record)};
    // A name mismatch is reported before the block and reload checks; name_found is filled
    // whenever the record was read.
    if (check.name_found != name) {
        check.result = TRecordCheck::Other;
    } else if (member && ExtraBlockMoved(slot, record)) {
        check.result = TRecordCheck::BlockMoved;
    } else if (member && PendingPartySize > 0) {
        check.result = TRecordCheck::PartyChanged; // the main loop saw a change
    }
    return check;
}

} // namespace tarvik
