#include "core/character/Tarvik_Editor_Selection.h"

#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Stats.h"

namespace tarvik {

int EditorRowCount() {
    if (InCombat && CombatantCount >= PartyCount)
        return CombatantCount;
    return PartyCount;
}

bool EditorSlotValid(int slot) {
    return slot >= 1 && slot <= EditorRowCount() && slot <= MaxSlots && Party[slot].address != 0;
}

std::string NameInRecord(const Bytes& record) {
    const FieldDescriptor& name = GameData.field_table[FieldName];
    return BytesToText(record, name.offset, name.size, GameData.name_counted != 0);
}

std::string RecordName(int slot) {
    if (slot < 1 || slot > MaxSlots) {
        return {};
    }
    return NameInRecord(CharacterBytes[static_cast<std::size_t>(slot)]);
}

TRecordCheck CheckRecordHolds(ProcessAddress address, const std::string& name) {
    const std::int32_t size = GameData.character_size;
    if (address == 0 || size < 1 || ReadGameMemory(EmulatorTitle(), address, size) != size) {
        return TRecordCheck::Unreadable;
    }
    const Bytes record(ReadBuffer.begin(), ReadBuffer.begin() + size);
    return NameInRecord(record) == name ? TRecordCheck::Same : TRecordCheck::Other;
}

} // namespace tarvik
