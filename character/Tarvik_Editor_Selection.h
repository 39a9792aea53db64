#pragma once
// Which slots the character editor may show and change. The editor's list
// holds the party members, or in combat every combatant when there are at
// least as many combatants as members; a handler acts on SelectedCharacter
// only while it is one of those rows and its record is known, so a combat
// that ended (or fewer combatants than before) never lets an apply write
// through a stale slot.

namespace tarvik {

// Rows of the editor's character list: PartyCount, or CombatantCount in
// combat when CombatantCount >= PartyCount.
int EditorRowCount();
// True when Slot is a row of the list and its record address is known.
bool EditorSlotValid(int slot);

} // namespace tarvik
