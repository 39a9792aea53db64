#pragma once
// The queue of pending character-field writes: every change that the editor
// and the level-up make to a character in the running game is first queued
// here for Party[SelectedCharacter] and then written in one pass.
//
//   ResetPendingWrites();
//   SelectedCharacter = slot;
//   QueueFieldWrite(49, 42);          // any number of fields
//   QueueKnownSpell(2, 1, 3, true);   // bit-mask games: one known spell
//   bool written = WritePendingFields();
//
// A write is queued only when the field exists, the field can hold the
// value, the value differs from what the game holds, the character has a
// record (and, for a field in the extra block, an extra block) and the field
// lies wholly inside the record or the block. A value the field cannot hold
// is never wrapped to fit: a player's choice is refused, a rule's result is
// held at the field's limit:
//
//   QueueFieldWrite(24, row);                                  // 299: refused
//   QueueFieldWrite(103, 260, TBeyondRange::HoldAtLimit);      // queues 255
//
// A bit field (flags, item limits, a colour half of an icon byte) is queued
// as the bits the player changed, which the write sets and clears on the
// field as the game holds it then, so that bits the game changed meanwhile
// stay. The known-spell mask of bit-mask games is written only when spells
// were queued, and then changes just those bits on the mask as read from the
// game right before the write.
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvik {

// One queued field write. A bit field's entry (`bits`) carries the bits the
// player toggled: they are set and cleared on the field as the game holds it
// at the write, so bits the game changed meanwhile stay as the game has them;
// its `value` is what that gives on the field as it was read.
struct TPendingWrite {
    ProcessAddress address = 0; // process address of the field's first byte
    std::int32_t value = 0;     // its lowest `size` bytes are written, little-endian
    std::int32_t size = 0;      // the field's size, 1..4
    bool pending = false;       // queued since the last reset
    bool bits = false;          // a bit field: setBits and clearBits are written
    std::uint32_t setBits = 0;
    std::uint32_t clearBits = 0;
};

// One queued change of a known spell in the bit mask of field 198.
struct TPendingSpellBit {
    std::int32_t bit = 0; // 1-based bit number of the spell in the mask
    bool known = false;   // set (learnt) or cleared
};

// The queue by field id 1..799 (entry 0 unused).
extern std::array<TPendingWrite, FieldCount> PendingWrites;
// The fields refused since the last reset because the selected character
// has no place for them in the game (a field of the extra block while it has
// none, or bytes beyond its record or block), each once, in order: a change
// that is lost unless the caller says so.
extern std::vector<int> PendingWithoutPlace;
// The known-spell bits queued since the last reset, in order.
extern std::vector<TPendingSpellBit> PendingSpellBits;

// A copy of the whole queue, for a window that keeps an operation prepared
// while others use the queue.
struct TPendingQueue {
    std::array<TPendingWrite, FieldCount> writes{};
    std::vector<TPendingSpellBit> spells;
    std::vector<int> withoutPlace;
};
TPendingQueue SavePendingQueue();
void RestorePendingQueue(const TPendingQueue& queue);

// The numbers a write may give a field (or an editor control), Low..High;
// empty when Low > High.
struct TEditRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
};
// What a field of Size (1..4) bytes holds: 0 .. 2^(8 x Size) - 1, at most
// 2^31 - 1 (the largest value a write carries); empty for a size below 1
// (a field the game does not have). The game's fields are unsigned.
TEditRange FieldRange(int size);

// The values field FieldId of the selected game holds: FieldRange of its
// size; empty for a field the game does not have (or wider than a value).
TEditRange FieldValueRange(int fieldId);

// The editor's mark for an edit whose text is not a number; never queued.
constexpr std::int32_t NotANumberValue = -99;

// What QueueFieldWrite does with a value its field cannot hold.
enum class TBeyondRange {
    Refuse,      // a player's choice: nothing is queued
    HoldAtLimit, // a rule's result: the field's nearest limit is queued
};

// Empties the queue.
void ResetPendingWrites();
// Queues Value for field FieldId of the selected character; false when refused.
bool QueueFieldWrite(int fieldId, std::int64_t value, TBeyondRange beyond = TBeyondRange::Refuse);
// Queues, for bit field FieldId of the selected character, the bits to set
// and to clear (those beyond the field's size are dropped); the write changes
// only them on the field as the game holds it right before. False when
// refused (no such field or record, or no bit to change).
bool QueueFieldBits(int fieldId, std::uint32_t set, std::uint32_t clear);
// In bit-mask games, queues a spell (spell class 1..4, level 1..9, slot
// 1..15) as known or not; false when refused (other games, no bit for the
// spell, a bit beyond the mask, no place for the mask).
bool QueueKnownSpell(int spellClass, int spellLevel, int spellSlot, bool known);
// True when the game keeps known spells as a bit mask of field 198.
bool IsBitMaskGame();
// Writes every pending entry, then the queued known-spell bits, into the
// game. True when everything queued was written (also when nothing was);
// false when the process could not be opened or a write fell short, which
// is logged ("Could not write game memory.", once per attachment).
bool WritePendingFields();

} // namespace tarvik
