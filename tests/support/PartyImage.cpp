/*
 * Builds the game definitions and raw character records the party tests use, and lays a party out
 * in a MemoryImage. PartyGameDat stacks field descriptors onto a GameDatBuilder, and
 * LevelUpGameDat adds level-up fields and spell data on top of it. CharacterRecord writes values
 * into a zeroed byte record at the offsets those descriptors give. LayOutParty first allocates
 * each member's extra block and stores its pointer in the record, then chains the finished records
 * from first_ptr and writes the party-size byte.
 */
#include "tests/support/PartyImage.h"

#include <gtest/gtest.h>

namespace tarvik::test {

namespace {

// Position of the monk among the nine classes of the level fields.
constexpr int MonkIndex = 7;

// Each class k gets three one-byte fields. For example, k = 2 gives ids 70, 79 and 91 at 0x42,
// 0x4B and 0x56. The loop skips k = 7, so no ids are mapped for that class.
void LevelFields(GameDatBuilder& b) {
    for (int k = 0; k < 9; ++k) {
        if (k == MonkIndex) {
            continue; // the layout has no monk fields
        }
        b.field(68 + k, 0x40 + k, 1); // level_<class>
        b.field(77 + k, 0x49 + k, 1); // former_level_<class>
        b.field(89 + k, 0x54 + k, 1); // highest_level_<class>
    }
    // Ids 86, 87 and 98 lie outside the per-class runs, just after them at 0x52, 0x53 and 0x5D.
    b.field(86, 0x52, 1).field(87, 0x53, 1).field(98, 0x5D, 1);
}

void SpellFields(GameDatBuilder& b) {
    b.field(174, 0x68, 1).field(175, 0x69, 1).field(181, 0x6A, 1);
    // Field 198 is four bytes at 0x70, and field 199 spans MemorizedSize bytes from
    // MemorizedOffset.
    b.field(198, 0x70, 4).field(199, MemorizedOffset, MemorizedSize);
    b.spellField(200, 0xA0, 1, 1, 1, 1).spellField(201, 0xA1, 1, 1, 1, 2);
    // The spell_field_ids indices repeat the last three spellField arguments of ids 200 and 201,
    // so a lookup by spell finds those fields.
    b.set([](TGameData& g) {
        g.spell_field_ids[1][1][1] = 200;
        g.spell_field_ids[1][1][2] = 201;
        g.spell_code_table[5] = {1, 1, 1};
        g.spell_code_table[6] = {1, 1, 2};
        g.spell_code_table[7] = {2, 1, 3};
        g.spell_code_table[9] = {5, 1, 1};
    });
}

// The combat icon: head, body, size, the twelve colour fields and the
// whole icon, one byte each from 0xB0 on.
void IconFields(GameDatBuilder& b) {
    // Ids 155..170 are sixteen fields: id 155 sits at 0xB0 and id 170 at 0xBF.
    for (int id = 155; id <= 170; ++id)
        b.field(id, 0xB0 + (id - 155), 1);
}

} // namespace

GameDatBuilder PartyGameDat() {
    GameDatBuilder b;
    // PlaceSignaturesInImage runs on the game data here, so every game built from this one finds
    // its signatures inside the image.
    b.set([](TGameData& g) {
        g.character_size = PartyCharacterSize;
        g.name_counted = 1;
        g.first_ptr = PartyFirstPtr;
        g.party_size_pos = PartySizePos;
        g.indoors_flag_pos = PartyIndoorsFlagPos;
        g.ecl_pos = PartyEclPos;
        PlaceSignaturesInImage(g);
    });
    // Fields 1 to 5 are the four-byte pointer fields. Field 4 ends at 0x0F, and field 5 starts at
    // 0x14, so 0x10..0x13 stay unmapped.
    b.field(1, 0x00, 4).field(2, 0x04, 4).field(3, 0x08, 4).field(4, 0x0C, 4).field(5, 0x14, 4);
    b.field(22, NameOffset, NameSize);
    // The value names are listed in the order of their stored values, so race 0 is human.
    b.field(24, 0x2A, 1, {"human", "elf", "dwarf"});
    b.field(26, 0x2B, 1,
            {"fighter", "fighter/mage", "cleric", "knight", "fighter/thief", "mage",
             "cleric/fighter/mage/thief", "paladin", "monk", "bard", "ranger", "cleric/fighter"});
    b.field(49, 0x2C, 2).field(50, 0x2E, 2).field(54, 0x30, 1).field(63, 0x34, 4);
    LevelFields(b);
    b.field(100, 0x5E, 1, {"-", "crown", "sword", "rose"});
    b.field(101, 0x5F, 1, {"-", "paladine", "majere"});
    b.field(102, 0x60, 1, {"-", "white", "red"});
    b.field(143, 0x61, 1).field(147, 0x62, 1).field(149, 0x63, 1).field(150, 0x64, 1);
    SpellFields(b);
    b.field(53, 0x65, 1, {"okay", "unconscious", "dying", "dead", "fled", "petrified", "gone"});
    IconFields(b);
    return b;
}

namespace {

void LevelUpAbilityAndCombatFields(GameDatBuilder& b) {
    b.field(41, 0xB0, 1).field(42, 0xB1, 1).field(43, 0xB2, 1).field(44, 0xB3, 1);
    b.field(51, 0xB4, 2).field(52, 0xB6, 2);
    // Ids 55..59 take 0xB8..0xBC, one byte each.
    for (int k = 0; k < 5; ++k) {
        b.field(55 + k, 0xB8 + k, 1);
    }
    b.field(64, 0xC0, 4).field(67, 0xC4, 1).field(99, 0xC5, 1);
    // Ids 103..110 take 0xC8..0xCF.
    for (int k = 0; k < 8; ++k) {
        b.field(103 + k, 0xC8 + k, 1);
    }
    b.field(121, 0xD0, 1).field(122, 0xD1, 1).field(124, 0xD2, 1).field(125, 0xD3, 1);
    b.field(126, 0xD4, 1).field(144, 0xD5, 1).field(146, 0xD6, 1);
}

void LevelUpSpellFields(GameDatBuilder& b, bool bitMask) {
    for (int k = 0; k < 5; ++k) {
        b.field(176 + k, 0xD8 + k, 1); // cleric_spells_3..7
    }
    for (int k = 0; k < 8; ++k) {
        b.field(182 + k, 0xDD + k, 1); // mage_spells_2..9
    }
    b.field(190, 0xE5, 1).field(191, 0xE6, 1).field(192, 0xE7, 1);
    b.spellField(305, 0xE8, 1, 2, 1, 1).spellField(306, 0xE9, 1, 2, 1, 2);
    b.spellField(320, 0xEA, 1, 2, 2, 1);
    // first is the index the first added line gets, so field 305 names line first, 306 names first
    // + 1, and 320 names first + 2.
    const int first = static_cast<int>(b.lines().size());
    b.addLines({"Magic Missile", "Sleep", "Stinking Cloud"});
    b.data().field_table[305].first_name = first;
    b.data().field_table[306].first_name = first + 1;
    b.data().field_table[320].first_name = first + 2;
    for (int id : {305, 306, 320}) {
        b.data().field_table[id].name_count = 1;
    }
    // Without bitMask, spell_bitmask and spell_bits stay as the builder already has them.
    b.set([bitMask](TGameData& g) {
        g.spell_field_ids[2][1][1] = 305;
        g.spell_field_ids[2][1][2] = 306;
        g.spell_field_ids[2][2][1] = 320;
        if (bitMask) {
            g.spell_bitmask = 1;
            g.spell_bits[1][1][1] = 1;
            g.spell_bits[1][1][2] = 2;
            g.spell_bits[2][1][1] = 9;
            g.spell_bits[2][1][2] = 10;
            g.spell_bits[2][2][1] = 17;
        }
    });
}

} // namespace

GameDatBuilder LevelUpGameDat(bool bitMask) {
    GameDatBuilder b = PartyGameDat();
    // Field 24 is given again with a fourth value name, halfling.
    b.field(24, 0x2A, 1, {"human", "elf", "dwarf", "halfling"});
    LevelUpAbilityAndCombatFields(b);
    LevelUpSpellFields(b, bitMask);
    return b;
}

// The max keeps a negative character_size from becoming a huge unsigned size; such a record is
// empty.
CharacterRecord::CharacterRecord(const TGameData& game)
    : game_(game), bytes_(static_cast<std::size_t>(std::max(game.character_size, 0)), 0) {}

CharacterRecord& CharacterRecord::set(int fieldId, std::int64_t value) {
    // Id 0 and ids at or past FieldCount would fall outside field_table.
    if (fieldId < 1 || fieldId >= FieldCount) {
        ADD_FAILURE() << "CharacterRecord: field id " << fieldId << " out of range";
        return *this;
    }
    const FieldDescriptor& d = game_.field_table[fieldId];
    // For example, field 50 is two bytes at 0x2E; it passes because 0x2E + 2 fits in 0x100 bytes.
    if (d.size < 1 || d.size > 4 || d.offset < 0 ||
        static_cast<std::size_t>(d.offset) + d.size > bytes_.size()) {
        ADD_FAILURE() << "CharacterRecord: field " << fieldId << " is not in the record";
        return *this;
    }
    // Storing 0x1234 in field 50 writes 0x34 at 0x2E and 0x12 at 0x2F. A negative value is stored
    // as its two's-complement low bytes.
    for (int k = 0; k < d.size; ++k) {
        bytes_[d.offset + k] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * k));
    }
    return *this;
}

CharacterRecord& CharacterRecord::name(const std::string& text) {
    const FieldDescriptor& d = game_.field_table[22];
    // The offset must be at least 1, because the length byte sits just before the name.
    if (d.size == 0 || d.offset < 1 ||
        static_cast<std::size_t>(d.offset) + d.size > bytes_.size()) {
        ADD_FAILURE() << "CharacterRecord: the game has no name field";
        return *this;
    }
    // A long name is cut to d.size. The field is zeroed first, so "ALIAS" puts 5 at 0x18, the
    // letters at 0x19..0x1D and zeros up to 0x27.
    const std::size_t n = std::min<std::size_t>(text.size(), d.size);
    std::fill(bytes_.begin() + d.offset, bytes_.begin() + d.offset + d.size, 0);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n),
              bytes_.begin() + d.offset);
    bytes_[d.offset - 1] = game_.name_counted ? static_cast<std::uint8_t>(n) : 0;
    return *this;
}

CharacterRecord& CharacterRecord::pointer(int fieldId, std::uint16_t segment,
                                          std::uint16_t offset) {
    const FieldDescriptor& d = game_.field_table[fieldId];
    if (d.size != 4) {
        ADD_FAILURE() << "CharacterRecord: field " << fieldId << " is no far pointer";
        return *this;
    }
    // The offset goes in the low word, so the little-endian write stores it first. For example,
    // segment 0x6100 with offset 0x10 gives the bytes 10 00 00 61.
    return set(fieldId,
               static_cast<std::int64_t>(offset) | (static_cast<std::int64_t>(segment) << 16));
}

// For linear 0x61000, segment = 0x60F80 / 16 = 0x60F8 and offset = 0x80. A 16-aligned target
// therefore always gets an offset of 0x80, and other targets get 0x80..0x8F.
Bytes HighOffsetPointerBytes(std::int64_t targetOffset) {
    const std::uint32_t linear = LinearOf(targetOffset);
    const std::uint32_t segment = (linear - 0x80) / 16;
    const std::uint32_t offset = linear - segment * 16;
    return {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
            static_cast<std::uint8_t>(segment), static_cast<std::uint8_t>(segment >> 8)};
}

PartyLayout LayOutParty(MemoryImage& image, const TGameData& game, std::vector<PartyMember> members,
                        int partySize) {
    PartyLayout layout;
    // Field 1 links one record to the next, and field 4 points at the extra block.
    const FieldDescriptor& link = game.field_table[1];
    const FieldDescriptor& extraLink = game.field_table[4];
    for (PartyMember& m : members) {
        std::int64_t extraAt = 0;
        // A block is allocated before chain runs, so blocks come ahead of the records in fresh
        // room. The block is padded with zeros or cut to extra_size.
        if (m.extraBlock && game.extra_size > 0) {
            m.extra.resize(static_cast<std::size_t>(game.extra_size), 0);
            extraAt = image.allocate(m.extra.size());
            image.put(extraAt, m.extra);
        }
        layout.extras.push_back(extraAt);
        // The pointer is written only when field 4 is four bytes. A member without a block gets
        // FarPointerBytes(0), the null pointer.
        if (extraLink.size == 4) {
            const Bytes ptr = extraAt != 0 && m.highOffsetPointer ? HighOffsetPointerBytes(extraAt)
                                                                  : FarPointerBytes(extraAt);
            // The record must already be long enough to hold field 4.
            std::copy(ptr.begin(), ptr.end(), m.record.begin() + extraLink.offset);
        }
    }
    // The records are copied only after their field-4 pointers are in place.
    std::vector<Bytes> records;
    for (const PartyMember& m : members) {
        records.push_back(m.record);
    }
    // chain gets -1 as linkPos when field 1 is not a four-byte field.
    layout.records = image.chain(game.first_ptr, records, link.size == 4 ? link.offset : -1);
    // For example, three members with partySize -1 write 3, while partySize 5 writes 5 over the
    // same three records.
    const int size = partySize >= 0 ? partySize : static_cast<int>(members.size());
    image.value(game.party_size_pos, static_cast<std::uint32_t>(size), 1);
    return layout;
}

} // namespace tarvik::test
