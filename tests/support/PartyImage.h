#pragma once
// Party fixtures: a game definition with a complete character layout, raw
// character records built field by field, and (PartyImage) a party laid out
// in an emulated-memory image as the games keep it: a chain of records linked
// by far pointers from the game's first-character pointer, each record
// optionally with its own extra (spell) block, and the party-size byte.
//
//   using namespace tarvik::test;
//   GameDatBuilder game = PartyGameDat();        // the layout below, game 1
//   CharacterRecord r(game.data());              // character_size zero bytes
//   r.set(50, 17).set(54, 1).name("ALIAS", game.data());
//
// See tests/support/README.md for the memory-image part.
#include "core/Tarvik_Global_GameData.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::test {

// ---- The standard character layout -----------------------------------------
// character_size 0x100. Fields (id: offset, size):
//   1 next_character_address: 0x00, 4    2 effects_address: 0x04, 4
//   3 items_address: 0x08, 4             4 spells_address (extra block): 0x0C, 4
//   5 combat_address: 0x14, 4            22 name: 0x19 (length byte at 0x18), 15
//   24 race: 0x2A, 1 (human, elf, dwarf) 26 class: 0x2B, 1 (PartyClassNames)
//   49 hit_points_maximum: 0x2C, 2       50 hit_points_current: 0x2E, 2
//   54 enabled: 0x30, 1                  63 experience: 0x34, 4
//   68..76 level_<class>: 0x40..0x48     77..85 former_level_<class>: 0x49..0x51
//   86 level_highest_1: 0x52             87 level_highest_2: 0x53
//   89..97 highest_level_<class>: 0x54..0x5C
//   98 drained_levels: 0x5D              100 knight: 0x5E, 101 god: 0x5F, 102 robe: 0x60
//   143 quickfight: 0x61                 147 number_of_items: 0x62
//   149 npc: 0x63                        150 hostile: 0x64
//   174 cleric_spells_1: 0x68, 175 cleric_spells_2: 0x69, 181 mage_spells_1: 0x6A
//   198 known_spells: 0x70, 4 (a bit mask running on to 0x7F)
//   199 memorized_spells: 0x80, 12       200 cleric_1_01: 0xA0, 201 cleric_1_02: 0xA1
//   53 status: 0x65, 1 (PartyStatusNames: "okay", "unconscious", "dying", "dead",
//      "fled", "petrified", "gone")
//   155 icon_head 0xB0, 156 icon_body 0xB1, 157 icon_size 0xB2,
//   158..169 icon colours 0xB3..0xBE, 170 icon 0xBF (1 byte each)
// Levels, former levels and the one-byte fields above are 1 byte. The monk's
// fields (75, 84, 93) are left out, so a monk's level comes from field 86.
constexpr int PartyCharacterSize = 0x100;
constexpr int NameOffset = 0x19;
constexpr int NameSize = 15;
constexpr int MemorizedOffset = 0x80;
constexpr int MemorizedSize = 12;

// Value names of field 26 in this order: "fighter", "fighter/mage", "cleric",
// "knight", "fighter/thief", "mage", "cleric/fighter/mage/thief", "paladin",
// "monk", "bard", "ranger", "cleric/fighter".
enum PartyClass {
    ClassFighter,
    ClassFighterMage,
    ClassCleric,
    ClassKnight,
    ClassFighterThief,
    ClassMage,
    ClassFourClasses,
    ClassPaladin,
    ClassMonk,
    ClassBard,
    ClassRanger,
    ClassClericFighter,
};
// Value names of god (101): "-", "paladine", "majere"; knight (100): "-",
// "crown", "sword", "rose"; robe (102): "-", "white", "red".

// Fixed game offsets of the standard game (DOS linear 0x30000 on), inside the
// memory image and below its allocated records.
constexpr std::int32_t PartyFirstPtr = static_cast<std::int32_t>(GameOffsetOf(0x30000));
constexpr std::int32_t PartySizePos = static_cast<std::int32_t>(GameOffsetOf(0x30010));
constexpr std::int32_t PartyIndoorsFlagPos = static_cast<std::int32_t>(GameOffsetOf(0x30014));
constexpr std::int32_t PartyEclPos = static_cast<std::int32_t>(GameOffsetOf(0x30018));

// The standard layout on top of GameDatBuilder's defaults (game 1, names
// length-prefixed, signatures moved into the memory image, first_ptr,
// party_size_pos, indoors_flag_pos and ecl_pos as above). The spell code table has code 5 = cleric
// 1/1, 6 = cleric 1/2, 7 = mage 1/3 and code 9 = class 5 (no spell).
GameDatBuilder PartyGameDat();

// One raw character record laid out by a game definition.
class CharacterRecord {
  public:
    explicit CharacterRecord(const TGameData& game);
    // Writes Value little-endian with the field's own size; the field must
    // exist in the game (a test failure otherwise).
    CharacterRecord& set(int fieldId, std::int64_t value);
    // The name into field 22, with its length in the byte before it when the
    // game counts names, else zero-terminated when there is room.
    CharacterRecord& name(const std::string& text);
    // A far pointer (offset word, then segment word) into a field of 4 bytes.
    CharacterRecord& pointer(int fieldId, std::uint16_t segment, std::uint16_t offset);
    Bytes& bytes() { return bytes_; }
    const Bytes& bytes() const { return bytes_; }

  private:
    const TGameData& game_;
    Bytes bytes_;
};

// The standard layout plus the fields of a level-up, in the record's free room:
//   41 int_current: 0xB0, 42 wis_current: 0xB1, 43 dex_current: 0xB2, 44 con_current: 0xB3
//   51 hit_points_rolled: 0xB4, 2        52 highest_hps: 0xB6, 2
//   55..59 save_1..5: 0xB8..0xBC         64 highest_experience: 0xC0, 4
//   67 able_to_train: 0xC4               99 drained_hps: 0xC5
//   103..110 thief_1..8: 0xC8..0xCF      121 ac_base: 0xD0, 122 ac_current: 0xD1
//   124 thac0_base: 0xD2, 125 thac0_current: 0xD3, 126 attacks: 0xD4
//   144 movement_base: 0xD5, 146 item_limits: 0xD6
//   176..180 cleric_spells_3..7: 0xD8..0xDC, 182..189 mage_spells_2..9: 0xDD..0xE4
//   190..192 druid_spells_1..3: 0xE5..0xE7
//   mage spells (value names "Magic Missile", "Sleep", "Stinking Cloud"):
//   305 mage_1_01: 0xE8 (mage 1/1), 306 mage_1_02: 0xE9 (1/2), 320 mage_2_01: 0xEA (2/1)
// All one byte unless stated. Race names: "human", "elf", "dwarf", "halfling".
// With bitMask the game keeps known spells as bits of field 198 (spell_bitmask
// 1): cleric 1/1 is bit 1, cleric 1/2 bit 2, mage 1/1 bit 9, mage 1/2 bit 10,
// mage 2/1 bit 17.
GameDatBuilder LevelUpGameDat(bool bitMask = false);

// ---- A party in the memory image --------------------------------------------

struct PartyMember {
    PartyMember() = default;
    explicit PartyMember(Bytes r, bool withBlock = false)
        : record(std::move(r)), extraBlock(withBlock) {}

    Bytes record;            // character_size bytes (CharacterRecord::bytes())
    bool extraBlock = false; // give the member its own extra block
    Bytes extra;             // the block's bytes (extra_size; zeros when shorter)
    // Store the block's far pointer with an offset word of $80 or more (the
    // segment lowered to match), as the games' heaps do.
    bool highOffsetPointer = false;
};

struct PartyLayout {
    std::vector<std::int64_t> records; // game offsets of the records, in order
    std::vector<std::int64_t> extras;  // game offsets of the extra blocks, 0 = none
};

// Lays the members out as the game's party: records in fresh room of the
// image, chained by field 1 from the pointer at game.first_ptr (the last
// link null), each extra block's pointer in field 4 (null without a block),
// and the party-size byte at game.party_size_pos (partySize, or the number
// of members when negative). The records are changed in place (links).
PartyLayout LayOutParty(MemoryImage& image, const TGameData& game, std::vector<PartyMember> members,
                        int partySize = -1);

// The 4 stored bytes of a far pointer to a game offset whose offset word is
// $80..$8F: segment = (linear - $80) / 16.
Bytes HighOffsetPointerBytes(std::int64_t targetOffset);

} // namespace tarvik::test
