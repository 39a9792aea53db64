/*
 * Keeps the queued character-field writes as shared globals and flushes them into the running
 * game. The queue functions check a field's size range, skip values equal to what the game holds,
 * resolve the field's process address for SelectedCharacter, and then either store an entry by
 * field id or record the field in PendingWithoutPlace. WritePendingFields opens the emulator
 * process once, writes each pending entry in field-id order, then applies the queued spell bits to
 * a fresh read of the mask. Field entries keep the address found when they were queued, but the
 * spell mask's address is resolved again at write time, so SelectedCharacter must not change in
 * between.
 */
#include "core/character/Tarvik_Editor_Pending.h"

#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Stats.h"

#include <algorithm>
#include <limits>

namespace tarvik {

// Indexed by field id; a default entry has pending false, so filling with TPendingWrite{} empties
// the queue.
std::array<TPendingWrite, FieldCount> PendingWrites{};
std::vector<TPendingSpellBit> PendingSpellBits;
std::vector<int> PendingWithoutPlace;

TPendingQueue SavePendingQueue() {
    return TPendingQueue{PendingWrites, PendingSpellBits, PendingWithoutPlace};
}

// Replaces all three parts, so anything queued after the save is dropped.
void RestorePendingQueue(const TPendingQueue& queue) {
    PendingWrites = queue.writes;
    PendingSpellBits = queue.spells;
    PendingWithoutPlace = queue.withoutPlace;
}

void ResetPendingWrites() {
    PendingWrites.fill(TPendingWrite{});
    PendingSpellBits.clear();
    PendingWithoutPlace.clear();
}

namespace {

// Each refused field is kept once, in the order first refused; a linear search over the ids
// already listed.
void NoPlaceFor(int fieldId) {
    if (std::find(PendingWithoutPlace.begin(), PendingWithoutPlace.end(), fieldId) ==
        PendingWithoutPlace.end()) {
        PendingWithoutPlace.push_back(fieldId);
    }
}

} // namespace

bool IsBitMaskGame() {
    return GameData.spell_bitmask != 0 || GameData.frua_module != 0;
}

TEditRange FieldRange(int size) {
    if (size < 1) {
        return {0, -1};
    }
    // Example: size 2 gives (1 << 16) - 1 = 65535; size 4 or more takes 0xFFFFFFFF, which the cap
    // below cuts to 2147483647, so every value fits an int32.
    const std::int64_t all =
        size >= 4 ? std::int64_t{0xFFFFFFFF} : (std::int64_t{1} << (8 * size)) - 1;
    return {0, std::min<std::int64_t>(all, std::numeric_limits<std::int32_t>::max())};
}

TEditRange FieldValueRange(int fieldId) {
    // Entry 0, ids past the table and sizes above 4 are refused here; a size of 0 or below reaches
    // FieldRange, which returns the empty {0, -1}.
    if (fieldId < 1 || fieldId >= FieldCount || GameData.field_table[fieldId].size > 4) {
        return {0, -1};
    }
    return FieldRange(GameData.field_table[fieldId].size);
}

bool QueueFieldWrite(int fieldId, std::int64_t value, TBeyondRange beyond) {
    const TEditRange range = FieldValueRange(fieldId);
    // An empty range means the game lacks the field; the not-a-number mark is tested before
    // clamping, so it is never held at 0.
    if (range.low > range.high || value == NotANumberValue) {
        return false;
    }
    if (value < range.low || value > range.high) {
        if (beyond == TBeyondRange::Refuse) {
            return false;
        }
        // HoldAtLimit example: a one-byte field given 260 queues 255, and -5 queues 0.
        value = std::clamp(value, range.low, range.high);
    }
    const auto held = static_cast<std::int32_t>(value); // inside the range: no overflow
    const std::int32_t size = GameData.field_table[fieldId].size;
    // An unchanged value queues nothing and returns false, but an earlier entry for this field
    // stays queued.
    if (held == GetFieldValue(SelectedCharacter, fieldId)) {
        return false;
    }
    const ProcessAddress address = CharacterFieldAddress(SelectedCharacter, fieldId, size);
    if (address == 0) {
        NoPlaceFor(fieldId);
        return false;
    }
    // Overwrites any earlier entry for the field, so the last queued value wins.
    PendingWrites[fieldId] = TPendingWrite{address, held, size, true};
    return true;
}

bool QueueFieldBits(int fieldId, std::uint32_t set, std::uint32_t clear) {
    if (fieldId < 1 || fieldId >= FieldCount) {
        return false;
    }
    const std::int32_t size = GameData.field_table[fieldId].size;
    if (size < 1 || size > 4) {
        return false;
    }
    // Example for size 2: width is 0xFFFF, so set 0x10003 becomes 0x0003; a bit in both set and
    // clear is kept only in set.
    const std::uint32_t width = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
    set &= width;
    clear &= width & ~set;
    const std::int32_t now = GetFieldValue(SelectedCharacter, fieldId);
    // Unlike QueueFieldWrite, there is no comparison with the current value, so bits that already
    // match are still queued.
    if ((set | clear) == 0) {
        return false;
    }
    const ProcessAddress address = CharacterFieldAddress(SelectedCharacter, fieldId, size);
    if (address == 0) {
        NoPlaceFor(fieldId);
        return false;
    }
    // Only a prediction from the current read: the write recomputes it from a fresh read. Example:
    // now 0x0F, clear 0x03, set 0x40 gives 0x4C.
    const auto value = static_cast<std::int32_t>((static_cast<std::uint32_t>(now) & ~clear) | set);
    PendingWrites[fieldId] = TPendingWrite{address, value, size, true, true, set, clear};
    return true;
}

bool QueueKnownSpell(int spellClass, int spellLevel, int spellSlot, bool known) {
    if (!IsBitMaskGame() || spellClass < 1 || spellClass > SpellClassCount || spellLevel < 1 ||
        spellLevel > SpellLevelCount || spellSlot < 1 || spellSlot > SpellSlotCount) {
        return false;
    }
    const std::int32_t bit = GameData.spell_bits[spellClass][spellLevel][spellSlot];
    const std::int32_t maskSize = GameData.field_table[FieldKnownSpells].size;
    // The bit number is 1-based; a 4-byte mask allows bits 1..32, and 0 or below means the spell
    // has no bit.
    if (bit < 1 || bit > 8 * maskSize) {
        return false;
    }
    // This only checks that the mask has a place; the address is looked up again when written.
    if (CharacterFieldAddress(SelectedCharacter, FieldKnownSpells, maskSize) == 0) {
        NoPlaceFor(FieldKnownSpells);
        return false;
    }
    // Duplicates are kept and applied in order, so the last change for a bit decides.
    PendingSpellBits.push_back(TPendingSpellBit{bit, known});
    return true;
}

namespace {

// Changes only the queued bits of the known-spell mask, on the mask as the
// game holds it right now, so that nothing else of it is touched.
bool WriteSpellBits(const GameProcess& process) {
    if (PendingSpellBits.empty()) {
        return true;
    }
    const std::int32_t size = GameData.field_table[FieldKnownSpells].size;
    const ProcessAddress address = CharacterFieldAddress(SelectedCharacter, FieldKnownSpells, size);
    if (address == 0) {
        return false;
    }
    Bytes mask(static_cast<std::size_t>(size));
    // A short read logs the failure and leaves the mask untouched.
    if (ReadGameMemoryWith(process, address, size) != size) {
        LogFailedGameWriteOnce();
        return false;
    }
    std::copy(ReadBuffer.begin(), ReadBuffer.begin() + size, mask.begin());
    for (const TPendingSpellBit& change : PendingSpellBits) {
        // Example: bit 10 lands in byte 1 with the mask 0x02.
        const std::size_t byte = static_cast<std::size_t>(change.bit - 1) / 8;
        const auto bit = static_cast<std::uint8_t>(1u << ((change.bit - 1) % 8));
        mask[byte] = change.known ? mask[byte] | bit : mask[byte] & ~bit;
    }
    return WriteGameBytesWith(process, address, mask.data(), mask.size()) == size;
}

// A bit field's toggled bits on the field as the game holds it now; only a
// field whose bits change is written.
bool WriteFieldBits(const GameProcess& process, const TPendingWrite& entry) {
    if (ReadGameMemoryWith(process, entry.address, entry.size) != entry.size) {
        LogFailedGameWriteOnce();
        return false;
    }
    std::uint32_t now = 0;
    // Assembles the little-endian bytes from the highest down; bytes 0x34 0x12 give 0x1234.
    for (int k = entry.size - 1; k >= 0; --k) {
        now = now << 8 | ReadBuffer[static_cast<std::size_t>(k)];
    }
    const std::uint32_t wanted = (now & ~entry.clearBits) | entry.setBits;
    // When the bits already match, nothing is written and the entry counts as written.
    return wanted == now || WriteGameValueWith(process, entry.address,
                                               static_cast<std::int32_t>(wanted), entry.size);
}

bool WriteEntry(const GameProcess& process, const TPendingWrite& entry) {
    if (entry.bits) {
        return WriteFieldBits(process, entry);
    }
    return WriteGameValueWith(process, entry.address, entry.value, entry.size);
}

} // namespace

bool WritePendingFields() {
    // An empty queue returns true without opening the process.
    bool anything = !PendingSpellBits.empty();
    for (const TPendingWrite& entry : PendingWrites) {
        anything = anything || entry.pending;
    }
    if (!anything) {
        return true;
    }
    // Tested after the empty check, so an empty queue succeeds even with no valid selection.
    if (SelectedCharacter < 1 || SelectedCharacter > MaxSlots) {
        return false;
    }
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process) {
        LogFailedGameWriteOnce();
        return false;
    }
    bool written = true;
    // Starts at 1, so entry 0 is never written.
    for (int id = 1; id < FieldCount; ++id) {
        const TPendingWrite& entry = PendingWrites[id];
        if (entry.pending && !WriteEntry(process, entry)) {
            written = false; // the following entries are still written
        }
    }
    // The spell bits are written even after a field write failed; failure of either returns false.
    return WriteSpellBits(process) && written;
}

} // namespace tarvik
