#pragma once
// Classes, levels and spells of characters, derived from their raw bytes
// (CharacterBytes), and the party's kept memorized-spell lists.
#include "core/Tarvik_Types.h"

namespace tarvik {

// Classes, levels, experience needed and readiness to advance of a slot.
// Monsters (slots above PartyCount) get their first class only.
void EvaluateClasses(int slot);

// Spells per day, known spells and memorized spells of a slot.
void DecodeSpells(int slot);

// Keeps each member's memorized-spell list in SpellSnapshot.
void StoreSpells();

// Writes the kept lists back into game memory.
void RestoreSpells();

// Makes every member human (keeping the old race), and back.
void SetPartyHuman();
void RestorePartyRaces();

} // namespace tarvik
