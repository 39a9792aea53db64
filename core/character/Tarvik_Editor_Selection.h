#pragma once
// Which slots the character editor may show and change. The editor's list
// holds the party members, or in combat every combatant when there are at
// least as many combatants as members; a handler acts on SelectedCharacter
// only while it is one of those rows and its record is known, so a combat
// that ended (or fewer combatants than before) never lets an apply write
// through a stale slot.
//
// A record is bound to a character by its name: the game may put another
// character into the same record (a party change, a new combat) while a
// window shows the old one. The editor and the level-up dialog compare
// RecordName with the name they showed before they write.
#include "core/Tarvik_Types.h"

#include <string>

namespace tarvik {

// Rows of the editor's character list: PartyCount, or CombatantCount in
// combat when CombatantCount >= PartyCount.
int EditorRowCount();
// True when Slot is a row of the list and its record address is known.
bool EditorSlotValid(int slot);

// The name in a character record's bytes (the game's name field).
std::string NameInRecord(const Bytes& record);
// The name in a slot's record as last read from the game. The party's
// names are taken when the party loads; the game may since have put
// another character into the same record.
std::string RecordName(int slot);

// Whether the character shown from Slot, whose record lay at Address and
// held the name Name, is still there in the game right now, read afresh
// right before a write. For a party member also what the party's own
// writers check: the game's party-size byte still PartyCount, its chain of
// records from the first still reaching the member's record at Address, and
// that record pointing at its extra block where the party was loaded with
// it; a party the main loop is about to load again is a changed party. A
// combatant of a fight is checked by its record's name only.
enum class TRecordCheck {
    Same,         // the same character, where the editor writes
    Other,        // another character in the record: nothing is to be written
    PartyChanged, // the game changed its party (its size or its chain of records)
    BlockMoved,   // the game moved the character's extra block
    Unreadable,   // the game could not be read: nothing can be written
};
struct TCharacterCheck {
    TRecordCheck result = TRecordCheck::Unreadable;
    std::string name_found; // the name the record holds now (empty when not read)
};
TCharacterCheck CheckShownCharacter(int slot, ProcessAddress address, const std::string& name);

} // namespace tarvik
