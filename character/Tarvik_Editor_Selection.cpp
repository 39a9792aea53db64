/*
 * Decides which character slots the editor's list shows and may act on, from the party and combat
 * counts and from known record addresses.
 */
#include "character/Tarvik_Editor_Selection.h"

#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"

namespace tarvik {

int EditorRowCount() {
    if (InCombat && CombatantCount >= PartyCount)
        return CombatantCount;
    return PartyCount;
}

bool EditorSlotValid(int slot) {
    return slot >= 1 && slot <= EditorRowCount() && slot <= MaxSlots && Party[slot].address != 0;
}

} // namespace tarvik
