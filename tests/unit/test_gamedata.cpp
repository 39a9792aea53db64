// The game definition: loading "Game.dat" (checked against raw bytes at known
// offsets, so the loader and the test builder cannot share a mistake), the
// refusals of unusable files, the field readers, the item decoder and the
// byte helpers.
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Level.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/SharedState.h"

#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace tarvik {
namespace {

using test::GameDatBuilder;

// Builds a signed 32-bit value from four bytes, lowest first, read straight from the serialised
// bytes so the check does not go through the loader. The top byte is widened to unsigned before
// the shift by 24, which keeps bytes of 0x80 and above from overflowing a signed int. For example,
// A0 01 00 00 gives 0x1A0, and FE FF FF FF gives -2. b.at throws if any of the four bytes lies
// past the end.
std::int32_t RawI32(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                     static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

// Mirror of RawI32: writes v lowest byte first into at..at+3. For example, 0x1234ABCD is stored as
// CD AB 34 12. b.at throws rather than growing the buffer, so the offset must already lie inside
// the record.
void PutI32(Bytes& b, std::size_t at, std::int32_t v) {
    for (int k = 0; k < 4; ++k) {
        b.at(at + k) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k));
    }
}

// Reads a length-prefixed string: the byte at `at` gives the count, and the characters start one
// byte later. No capacity limit is applied, so it shows exactly what the builder wrote.
std::string RawString(const Bytes& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(&b.at(at + 1)), b.at(at));
}

// Shared state is reset both before and after each test, so GameData, ValueNames and GameDataError
// from one test never reach the next.
class GameDatFile : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetSharedState(); }
    void TearDown() override { test::ResetSharedState(); }
    // Writes the bytes as "Game.dat" without the builder, so hand-edited or cut-short files reach
    // the loader as they are.
    void WriteRaw(const Bytes& bytes) {
        tree_.file("Game.dat", std::string(bytes.begin(), bytes.end()));
    }
    // tree_ must stay declared above folder_: members are initialised in declaration order, and
    // folder_ reads the path of the already built tree.
    test::TempTree tree_{"gamedat"};
    const std::string folder_ = tree_.path();
};

// A distinct value in every field of the record.
void FillEveryField(TGameData& g) {
    g.game_number = 12;
    g.game_name = "Pool of Testing";
    g.name_counted = 1;
    g.save_name_format = "SAVGAM%s.DAT";
    // Pointers to the int32 fields, so the loop below can give each one its own number. map_count
    // is not in this list; it is set separately further down and checked by ExpectSameRecord.
    std::int32_t* numbers[] = {&g.character_size,
                               &g.item_record_size,
                               &g.extra_size,
                               &g.save_geo1_pos,
                               &g.save_geo2_pos,
                               &g.save_ecl_pos,
                               &g.save_area_pos,
                               &g.icon_palette,
                               &g.item_data_start,
                               &g.item_data_size,
                               &g.item_type_pos,
                               &g.item_name_pos,
                               &g.item_bonus_pos,
                               &g.item_save_pos,
                               &g.item_extra_pos,
                               &g.item_unidentified_pos,
                               &g.item_cursed_pos,
                               &g.item_weight_pos,
                               &g.item_amount_pos,
                               &g.item_value_pos,
                               &g.item_properties_pos,
                               &g.effect_size,
                               &g.world_grid_width,
                               &g.world_grid_height,
                               &g.active_ptr,
                               &g.first_ptr,
                               &g.geo1_pos,
                               &g.geo2_pos,
                               &g.ecl_pos,
                               &g.map_data_ptr,
                               &g.indoor_pos,
                               &g.combat_pos,
                               &g.cursor_pos,
                               &g.indoors_flag_pos,
                               &g.world_pos,
                               &g.party_size_pos,
                               &g.title_check_pos_1,
                               &g.title_check_value_1,
                               &g.title_check_pos_2,
                               &g.title_check_value_2,
                               &g.load_screen_pos,
                               &g.identifier_1_pos,
                               &g.identifier_2_pos,
                               &g.journal_count};
    // Numbers run 1, 2, 3… in list order. Because every value differs, a loader that reads any two
    // of these fields from swapped or shifted offsets fails the comparison.
    std::int32_t v = 1;
    for (std::int32_t* n : numbers) {
        *n = v++;
    }
    // Sizes the loader checks must stay in their ranges.
    g.character_size = 0x1A0;
    g.item_record_size = 63;
    g.extra_size = 0x80;
    g.item_data_start = 46;
    g.item_data_size = 17;
    g.effect_size = 21;
    g.icon_palette = 2;
    // A negative value, so that sign handling of a four-byte field is checked too; the builder
    // test reads it back as -1 at 0x0648.
    g.save_area_pos = -1;
    g.identifier_1 = "11 22 33 44";
    g.identifier_2 = std::string(231, 'F');
    // Ids run from 1 to FieldCount - 1, and entry 0 keeps its default. Each member is derived from
    // the id. For id 799 this gives offset 1598, size 4, first name 798, name count 1, class 4,
    // level 8 and slot 5. The builder test checks these raw bytes.
    for (int id = 1; id < FieldCount; ++id) {
        g.field_table[id] = {id * 2,
                             static_cast<std::uint8_t>(id % 5),
                             id - 1,
                             id % 7,
                             static_cast<std::uint8_t>(id % 4 + 1),
                             static_cast<std::uint8_t>(id % 9 + 1),
                             static_cast<std::uint8_t>(id % 15 + 1)};
    }
    // The spell tables are indexed from 1 in each dimension: classes 1..4, levels 1..9, slots
    // 1..15. Each value encodes its own indices, so spell_field_ids[4][9][15] is 4915 and
    // spell_bits holds the negated number. A stride mistake therefore shows up as a wrong number.
    for (int c = 1; c <= 4; ++c) {
        for (int level = 1; level <= 9; ++level) {
            for (int s = 1; s <= 15; ++s) {
                g.spell_field_ids[c][level][s] = c * 1000 + level * 100 + s;
                g.spell_bits[c][level][s] = -(c * 1000 + level * 100 + s);
                g.spell_codes[c][level][s] = 7 * s + level;
            }
        }
    }
    // Every code gets class 1..4, level 1..9 and slot 1..15. For code 540 this is {1, 1, 1}.
    for (int c = 1; c <= SpellCodeCount; ++c) {
        g.spell_code_table[c] = {c % 4 + 1, c % 9 + 1, c % 15 + 1};
    }
    // 50 is the largest map count the loader accepts; 51 is refused below.
    g.map_count = 50;
    // Width m and height 51 - m stay within 1..50 for maps 1..50. The cut test shows the loader
    // keeps that range, so clamping does not disturb the round trip.
    for (int m = 1; m <= MaxMapCount; ++m) {
        TMapDescriptor& map = g.maps[m];
        map.name = "Map " + std::to_string(m);
        map.width = m;
        map.height = 51 - m;
        map.geo1 = m + 100;
        map.geo2 = m + 200;
        // Only the first and last byte of each plane are set. That is enough to catch a wrong
        // plane start or plane length. For map 1, the last byte of plane 4 is 1 * 4 = 4.
        for (int p = 1; p <= 4; ++p) {
            map.planes[p][0] = static_cast<std::uint8_t>(m + p);
            map.planes[p][MapPlaneSize - 1] = static_cast<std::uint8_t>(m * p);
        }
        for (int t = 0; t < 16; ++t) {
            map.wall_classes[t] = (m + t) % 12;
        }
        // Door rules are signed bytes holding negative values. In map 50, door 5 gets type 2, mask
        // 50 and wall class -5.
        for (int d = 1; d <= 5; ++d) {
            map.door_rules[d] = {static_cast<std::int8_t>(d - 3), static_cast<std::int8_t>(m),
                                 static_cast<std::int8_t>(-d)};
        }
    }
    // Four one-byte flags with distinct values, so their order in the file is checked. The builder
    // test reads them at 0x8596C..0x8596F.
    g.krynn_rules = 1;
    g.spell_bitmask = 2;
    g.frua_module = 3;
    g.space_rules = 4;
    // Titles are indexed from 1. Title t gets x = t, y = -t and ecl = 3t; title 60 has y = -60.
    for (int t = 1; t <= WorldTitleCount; ++t) {
        g.world_titles[t] = {t, -t, t * 3, "Title " + std::to_string(t)};
    }
}

// Compares two records member by member. Each failure names the member index, field id, map, door
// rule or title, so a mismatch points at one entry of the file layout.
void ExpectSameRecord(const TGameData& a, const TGameData& b) {
    EXPECT_EQ(a.game_number, b.game_number);
    EXPECT_EQ(a.game_name, b.game_name);
    EXPECT_EQ(a.name_counted, b.name_counted);
    EXPECT_EQ(a.save_name_format, b.save_name_format);
    // Same members as FillEveryField's list plus map_count. The index printed on failure counts
    // positions in this list.
    const std::int32_t TGameData::*numbers[] = {&TGameData::character_size,
                                                &TGameData::item_record_size,
                                                &TGameData::extra_size,
                                                &TGameData::save_geo1_pos,
                                                &TGameData::save_geo2_pos,
                                                &TGameData::save_ecl_pos,
                                                &TGameData::save_area_pos,
                                                &TGameData::icon_palette,
                                                &TGameData::item_data_start,
                                                &TGameData::item_data_size,
                                                &TGameData::item_type_pos,
                                                &TGameData::item_name_pos,
                                                &TGameData::item_bonus_pos,
                                                &TGameData::item_save_pos,
                                                &TGameData::item_extra_pos,
                                                &TGameData::item_unidentified_pos,
                                                &TGameData::item_cursed_pos,
                                                &TGameData::item_weight_pos,
                                                &TGameData::item_amount_pos,
                                                &TGameData::item_value_pos,
                                                &TGameData::item_properties_pos,
                                                &TGameData::effect_size,
                                                &TGameData::world_grid_width,
                                                &TGameData::world_grid_height,
                                                &TGameData::active_ptr,
                                                &TGameData::first_ptr,
                                                &TGameData::geo1_pos,
                                                &TGameData::geo2_pos,
                                                &TGameData::ecl_pos,
                                                &TGameData::map_data_ptr,
                                                &TGameData::indoor_pos,
                                                &TGameData::combat_pos,
                                                &TGameData::cursor_pos,
                                                &TGameData::indoors_flag_pos,
                                                &TGameData::world_pos,
                                                &TGameData::party_size_pos,
                                                &TGameData::title_check_pos_1,
                                                &TGameData::title_check_value_1,
                                                &TGameData::title_check_pos_2,
                                                &TGameData::title_check_value_2,
                                                &TGameData::load_screen_pos,
                                                &TGameData::identifier_1_pos,
                                                &TGameData::identifier_2_pos,
                                                &TGameData::map_count,
                                                &TGameData::journal_count};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        EXPECT_EQ(a.*numbers[i], b.*numbers[i]) << "number " << i;
    }
    EXPECT_EQ(a.identifier_1, b.identifier_1);
    EXPECT_EQ(a.identifier_2, b.identifier_2);
    // All seven descriptor members are checked in one expectation per id. Id 0 is skipped,
    // matching the filler.
    for (int id = 1; id < FieldCount; ++id) {
        const FieldDescriptor& x = a.field_table[id];
        const FieldDescriptor& y = b.field_table[id];
        EXPECT_TRUE(x.offset == y.offset && x.size == y.size && x.first_name == y.first_name &&
                    x.name_count == y.name_count && x.spell_class == y.spell_class &&
                    x.spell_level == y.spell_level && x.spell_slot == y.spell_slot)
            << "field " << id;
    }
    EXPECT_EQ(a.spell_field_ids, b.spell_field_ids);
    EXPECT_EQ(a.spell_bits, b.spell_bits);
    EXPECT_EQ(a.spell_codes, b.spell_codes);
    for (int c = 1; c <= SpellCodeCount; ++c) {
        EXPECT_TRUE(a.spell_code_table[c].spell_class == b.spell_code_table[c].spell_class &&
                    a.spell_code_table[c].spell_level == b.spell_code_table[c].spell_level &&
                    a.spell_code_table[c].spell_slot == b.spell_code_table[c].spell_slot)
            << "spell code " << c;
    }
    // All MaxMapCount maps are compared, not only the first map_count.
    for (int m = 1; m <= MaxMapCount; ++m) {
        const TMapDescriptor& x = a.maps[m];
        const TMapDescriptor& y = b.maps[m];
        EXPECT_TRUE(x.name == y.name && x.width == y.width && x.height == y.height &&
                    x.geo1 == y.geo1 && x.geo2 == y.geo2 && x.planes == y.planes &&
                    x.wall_classes == y.wall_classes)
            << "map " << m;
        for (int d = 1; d <= 5; ++d) {
            EXPECT_TRUE(x.door_rules[d].type == y.door_rules[d].type &&
                        x.door_rules[d].mask == y.door_rules[d].mask &&
                        x.door_rules[d].wall_class == y.door_rules[d].wall_class)
                << "map " << m << " door rule " << d;
        }
    }
    EXPECT_EQ(a.krynn_rules, b.krynn_rules);
    EXPECT_EQ(a.spell_bitmask, b.spell_bitmask);
    EXPECT_EQ(a.frua_module, b.frua_module);
    EXPECT_EQ(a.space_rules, b.space_rules);
    for (int t = 1; t <= WorldTitleCount; ++t) {
        const TWorldMapTitle& x = a.world_titles[t];
        const TWorldMapTitle& y = b.world_titles[t];
        EXPECT_TRUE(x.x == y.x && x.y == y.y && x.ecl == y.ecl && x.name == y.name)
            << "title " << t;
    }
}

// The serialised record has the values at the offsets of the file format,
// checked here byte by byte without the loader.
TEST(GameDatBuilderBytes, PutsValuesAtTheFileOffsets) {
    GameDatBuilder builder;
    // set applies FillEveryField to the builder's record. addLines appends value-name lines after
    // the fixed record.
    builder.set(FillEveryField).addLines({"first", "second"});
    const TGameData& g = builder.data();
    const Bytes b = builder.bytes();
    const std::string text = "first\r\nsecond\r\n";
    // The file is the fixed record of GameDataRecordSize bytes, followed by each line ended with
    // CR LF.
    ASSERT_EQ(b.size(), static_cast<std::size_t>(GameDataRecordSize) + text.size());
    EXPECT_EQ(std::string(b.end() - text.size(), b.end()), text);
    EXPECT_EQ(b[0x0000], 12);
    EXPECT_EQ(RawString(b, 0x0001), "Pool of Testing");
    EXPECT_EQ(b[0x05B4], 1);
    EXPECT_EQ(RawString(b, 0x05F5), "SAVGAM%s.DAT");
    EXPECT_EQ(RawI32(b, 0x0608), 0x1A0);
    EXPECT_EQ(RawI32(b, 0x0648), -1);
    EXPECT_EQ(RawI32(b, 0x0680), g.item_properties_pos);
    EXPECT_EQ(RawI32(b, 0x068C), 21);
    EXPECT_EQ(RawI32(b, 0x069C), g.first_ptr);
    EXPECT_EQ(RawI32(b, 0x06D8), g.load_screen_pos);
    EXPECT_EQ(RawI32(b, 0x0704), g.identifier_2_pos);
    EXPECT_EQ(RawString(b, 0x0708), "11 22 33 44");
    EXPECT_EQ(RawString(b, 0x0808), std::string(231, 'F'));
    // The field table starts at 0x08F0 with 24-byte rows, row k holding id k. Within a row: offset
    // at +0, size at +4, first name at +8, name count at +12, class at +16, level at +17 and slot
    // at +18.
    const std::size_t row = 0x08F0 + 24 * 799;
    EXPECT_EQ(RawI32(b, row), 1598);
    EXPECT_EQ(b[row + 4], 799 % 5);
    EXPECT_EQ(RawI32(b, row + 8), 798);
    EXPECT_EQ(RawI32(b, row + 12), 799 % 7);
    EXPECT_EQ(b[row + 16], 799 % 4 + 1);
    EXPECT_EQ(b[row + 18], 799 % 15 + 1);
    // The block starts at 0x08F0 + 24 * 800 = 0x53F8. Strides are 540 bytes per class (9 levels of
    // 15 four-byte slots), 60 per level and 4 per slot, all counted from index 1. That places
    // [4][9][15] at 540*3 + 60*8 + 4*14.
    EXPECT_EQ(RawI32(b, 0x53F8 + 540 * 3 + 60 * 8 + 4 * 14), 4915); // spell_field_ids[4][9][15]
    EXPECT_EQ(RawI32(b, 0x5C68 + 60 * 1 + 4 * 2), -1203);           // spell_bits[1][2][3]
    // spell_codes[2][1][1] = 7 * 1 + 1. It sits one class stride into the block.
    EXPECT_EQ(RawI32(b, 0x64D8 + 540), 7 + 1);                      // spell_codes[2][1][1]
    // Spell code entries take 20 bytes each, entry 1 at 0x6D48, with the class first. Code 540 has
    // class 540 % 4 + 1 = 1.
    EXPECT_EQ(RawI32(b, 0x6D48 + 20 * 539), 540 % 4 + 1);           // spell_code_table[540]
    // Map 1 starts at 0x9778 with its length-prefixed name. Its width follows at +64.
    EXPECT_EQ(RawString(b, 0x9778), "Map 1");
    EXPECT_EQ(RawI32(b, 0x9778 + 64), 1);
    EXPECT_EQ(b[0x9778 + 84 + 2501 * 3 + 2500], 4); // map 1, plane 4, last byte
    // Maps are 10168 bytes each, with map m at 0x6FC0 + 10168 * m; map 1 gives 0x9778. At +68 is
    // map 50's height, 51 - 50 = 1.
    const std::size_t map50 = 0x6FC0 + 10168 * 50;
    EXPECT_EQ(RawI32(b, map50 + 68), 1);
    // Wall classes start 10088 bytes into a map, four bytes each. Class 15 of map 50 is 65 % 12 =
    // 5. Door rules follow at +10152, three bytes per rule from rule 1; the +12 + 2 byte is rule
    // 5's wall class.
    EXPECT_EQ(RawI32(b, map50 + 10088 + 4 * 15), (50 + 15) % 12);
    EXPECT_EQ(static_cast<std::int8_t>(b[map50 + 10152 + 12 + 2]), -5);
    // map_count follows right after map 50, at 0x6FC0 + 10168 * 51 = 0x85968.
    EXPECT_EQ(RawI32(b, 0x85968), 50);
    EXPECT_EQ(b[0x8596C], 1);
    EXPECT_EQ(b[0x8596F], 4);
    EXPECT_EQ(RawI32(b, 0x85970), g.journal_count);
    // Titles start at 0x85974, 44 bytes each from title 1. y is at +4 and the length-prefixed name
    // at +12.
    EXPECT_EQ(RawI32(b, 0x85974 + 44 * 59 + 4), -60);
    EXPECT_EQ(RawString(b, 0x85974 + 44 * 59 + 12), "Title 60");
}

// Full round trip through the file. The empty line keeps its place among ValueNames, and a
// successful load leaves GameDataError empty.
TEST_F(GameDatFile, EveryFieldReadsBackAndValueNamesFollowTheRecord) {
    GameDatBuilder builder;
    builder.set(FillEveryField).addLines({"human", "", "elf", "<items>"});
    ASSERT_FALSE(builder.write(folder_).empty());
    ASSERT_TRUE(LoadGameData(folder_)) << GameDataError;
    EXPECT_EQ(GameDataError, "");
    ExpectSameRecord(GameData, builder.data());
    EXPECT_EQ(ValueNames, (StringList{"human", "", "elf", "<items>"}));
}

// Values put into a valid file by hand at the file's offsets.
TEST_F(GameDatFile, LoaderReadsHandPlacedBytes) {
    Bytes b = GameDatBuilder().bytes();
    b[0x0000] = 10;
    PutI32(b, 0x069C, 0x1234ABCD);
    PutI32(b, 0x53F8 + 540 * 1 + 60 * 2 + 4 * 3, 321); // spell_field_ids[2][3][4]
    // Field 50's row: offset 0x2C, then its size byte.
    PutI32(b, 0x08F0 + 24 * 50, 0x2C);                 // hit_points_current offset
    b[0x08F0 + 24 * 50 + 4] = 2;
    b[0x9778 + 84] = 0xEE; // map 1, plane 1, first byte
    b[0x8596E] = 1;
    // The lines end in CR LF, a lone CR and a lone LF, and the last has no end at all. The loader
    // splits on each, giving four names.
    const std::string text = "a\r\nb\rc\nd";
    b.insert(b.end(), text.begin(), text.end());
    WriteRaw(b);
    ASSERT_TRUE(LoadGameData(folder_)) << GameDataError;
    EXPECT_EQ(GameData.game_number, 10);
    EXPECT_EQ(GameData.first_ptr, 0x1234ABCD);
    EXPECT_EQ(GameData.spell_field_ids[2][3][4], 321);
    EXPECT_EQ(GameData.field_table[50].offset, 0x2C);
    EXPECT_EQ(GameData.field_table[50].size, 2);
    EXPECT_EQ(GameData.maps[1].planes[1][0], 0xEE);
    EXPECT_EQ(GameData.frua_module, 1);
    EXPECT_EQ(ValueNames, (StringList{"a", "b", "c", "d"}));
}

// LoadGameData also reads "Levels.txt" from the same folder. The "@" line carries no value, and
// the "thief" line sets MaxLevels[21].
TEST_F(GameDatFile, LoadsTheLevelRulesToo) {
    GameDatBuilder().write(folder_);
    std::ofstream(folder_ + "Levels.txt") << "@ max levels\nthief=18\n";
    ASSERT_TRUE(LoadGameData(folder_));
    EXPECT_EQ(MaxLevels[21], 18);
}

// Map 1 has width 0 and height 99, and map 2 has width -5. Field 60 has a negative offset, field
// 61 is five bytes wide, and the named text and spell fields are wider than four bytes.
TEST_F(GameDatFile, CutsOverlongStringsAndMapSizesAndDropsUnreadableFields) {
    GameDatBuilder builder;
    builder.map(1, "A", 0, 99, 1, 1)
        .map(2, "B", -5, 50, 1, 2)
        .field(60, -4, 1)
        .field(61, 8, 5)
        .field("name", 0x10, 15)
        .field("memorized_spells", 0x40, 20);
    Bytes b = builder.bytes();
    // The length byte claims 200 characters. The loader cuts the string to the field's 18 bytes,
    // which are filled with 'x'.
    b[0x05F5] = 200; // length byte beyond the capacity of 18
    std::fill(b.begin() + 0x05F6, b.begin() + 0x0608, 'x');
    b[0x9778] = 255; // map 1 name: capacity 63
    WriteRaw(b);
    ASSERT_TRUE(LoadGameData(folder_)) << GameDataError;
    EXPECT_EQ(GameData.save_name_format, std::string(18, 'x'));
    EXPECT_EQ(GameData.maps[1].name.size(), 63u);
    // Map sizes are clamped into 1..50: width 0 becomes 1, height 99 becomes 50, and width -5
    // becomes 1.
    EXPECT_EQ(GameData.maps[1].width, 1);
    EXPECT_EQ(GameData.maps[1].height, 50);
    EXPECT_EQ(GameData.maps[2].width, 1);
    // A field with a negative offset cannot be read, so its size is dropped to 0, which
    // GetFieldValue treats as absent.
    EXPECT_EQ(GameData.field_table[60].size, 0);
    // Wider than a number: kept for the readers of texts and byte blocks,
    // never read as a value.
    EXPECT_EQ(GameData.field_table[61].size, 5);
    EXPECT_EQ(GameData.field_table[FieldName].size, 15);
    EXPECT_EQ(GameData.field_table[FieldMemorizedSpells].size, 20);
    // Raw bytes of the full character size are filled with 7. The -1 below therefore comes from
    // the five-byte width, not from missing bytes.
    CharacterBytes[1].assign(GameData.character_size, 7);
    EXPECT_EQ(GetFieldValue(1, 61), -1);
    CharacterBytes[1].clear();
}

// With no file at all, the load fails and sets an error text.
TEST_F(GameDatFile, MissingFileFails) {
    EXPECT_FALSE(LoadGameData(folder_));
    EXPECT_NE(GameDataError, "");
    std::filesystem::create_directory(folder_ + "sub");
    GameDatBuilder().write(folder_ + "sub/");
    // The renamed file differs only in case and must still be refused, so the loader requires the
    // exact name "Game.dat".
    std::filesystem::rename(folder_ + "sub/Game.dat", folder_ + "sub/GAME.DAT");
    EXPECT_FALSE(LoadGameData(folder_ + "sub/")); // our data file: exact name
}

// One way to break an otherwise valid record: a label and the change applied to the builder's
// data.
struct Refusal {
    const char* what;
    std::function<void(TGameData&)> change;
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.what;
}

class GameDatRefusal : public GameDatFile, public ::testing::WithParamInterface<Refusal> {};

// An unusable file leaves nothing of an earlier successful load behind.
TEST_P(GameDatRefusal, FailsWithZerosAndNoValueNames) {
    // A first good load with a value name "x" gives the failing load below something to clear.
    GameDatBuilder().addLines({"x"}).write(folder_);
    ASSERT_TRUE(LoadGameData(folder_));
    GameDatBuilder bad;
    bad.addLines({"y"}).set(GetParam().change).write(folder_);
    EXPECT_FALSE(LoadGameData(folder_));
    EXPECT_NE(GameDataError, "");
    // After the refusal, the record is zeroed and the names are emptied, not left over from the
    // good load.
    EXPECT_EQ(GameData.game_number, 0);
    EXPECT_EQ(GameData.character_size, 0);
    EXPECT_EQ(GameData.identifier_1, "");
    EXPECT_TRUE(ValueNames.empty());
}

// Each case steps one past an accepted limit. Game number must be 1..15, character size 1..65535,
// extra size 0..65535, item record 46..101, effect 4..21, maps 0..50 and palette 0..2. The item
// block is refused once start plus size reaches 102 or the start is negative. The last lambda
// names each instance by its label.
INSTANTIATE_TEST_SUITE_P(
    BadValues, GameDatRefusal,
    ::testing::Values(Refusal{"game0", [](TGameData& g) { g.game_number = 0; }},
                      Refusal{"game16", [](TGameData& g) { g.game_number = 16; }},
                      Refusal{"char0", [](TGameData& g) { g.character_size = 0; }},
                      Refusal{"char65536", [](TGameData& g) { g.character_size = 65536; }},
                      Refusal{"extraNeg", [](TGameData& g) { g.extra_size = -1; }},
                      Refusal{"extra65536", [](TGameData& g) { g.extra_size = 65536; }},
                      Refusal{"item45", [](TGameData& g) { g.item_record_size = 45; }},
                      Refusal{"item102", [](TGameData& g) { g.item_record_size = 102; }},
                      Refusal{"effect3", [](TGameData& g) { g.effect_size = 3; }},
                      Refusal{"effect22", [](TGameData& g) { g.effect_size = 22; }},
                      Refusal{"mapsNeg", [](TGameData& g) { g.map_count = -1; }},
                      Refusal{"maps51", [](TGameData& g) { g.map_count = 51; }},
                      Refusal{"itemBlock",
                              [](TGameData& g) { g.item_data_size = 101 - g.item_data_start + 1; }},
                      Refusal{"itemStart", [](TGameData& g) { g.item_data_start = -1; }},
                      Refusal{"paletteNeg", [](TGameData& g) { g.icon_palette = -1; }},
                      Refusal{"palette3", [](TGameData& g) { g.icon_palette = 3; }}),
    [](const auto& info) { return std::string(info.param.what); });

// One byte short of the fixed record fails with an error that mentions "shorter", and the record
// stays zeroed.
TEST_F(GameDatFile, ShortFileFails) {
    Bytes b = GameDatBuilder().bytes();
    b.resize(GameDataRecordSize - 1);
    WriteRaw(b);
    EXPECT_FALSE(LoadGameData(folder_));
    EXPECT_NE(GameDataError.find("shorter"), std::string::npos);
    EXPECT_EQ(GameData.game_number, 0);
}

// These are the accepted ends of the same ranges the refusals step past. An item block of start 0
// and size 101 reaches exactly 101.
TEST_F(GameDatFile, AcceptsTheLimitsOfEachRange) {
    GameDatBuilder builder;
    builder.set([](TGameData& g) {
        g.game_number = 15;
        g.character_size = 65535;
        g.extra_size = 65535;
        g.item_record_size = 101;
        g.effect_size = 4;
        g.item_data_start = 0;
        g.item_data_size = 101;
        g.icon_palette = 2;
    });
    builder.write(folder_);
    EXPECT_TRUE(LoadGameData(folder_)) << GameDataError;
}

// ---- Field readers --------------------------------------------------------

class FieldModel : public ::testing::Test {
  protected:
    // A minimal record: 0x20 bytes of character record plus a 0x10-byte extra block. Character 1's
    // raw bytes are 0x30 long, covering both. Every first_name is set to -1, so no field has names
    // unless Field gives them.
    void SetUp() override {
        test::ResetSharedState();
        GameData.game_number = 1;
        GameData.character_size = 0x20;
        GameData.extra_size = 0x10;
        for (FieldDescriptor& d : GameData.field_table) {
            d.first_name = -1;
        }
        CharacterBytes[1] = Bytes(0x30, 0);
    }
    void TearDown() override { test::ResetSharedState(); }
    // The size is stored in a byte, so tests pass only small widths here.
    void Field(int id, int offset, int size, int firstName = -1, int nameCount = 0) {
        GameData.field_table[id].offset = offset;
        GameData.field_table[id].size = static_cast<std::uint8_t>(size);
        GameData.field_table[id].first_name = firstName;
        GameData.field_table[id].name_count = nameCount;
    }
    Bytes& Raw() { return CharacterBytes[1]; }
};

// Characters 0 and 81 and field ids 0 and 800 all give -1. A name, when given, picks the field in
// place of the id: an unknown name fails even with the good id 50, while field 50's name reads it
// with id 0. Empty raw bytes read as absent.
TEST_F(FieldModel, UnreadableRequestsGiveMinusOne) {
    Field(50, 4, 1);
    Raw()[4] = 7;
    EXPECT_EQ(GetFieldValue(1, 50), 7);
    EXPECT_EQ(GetFieldValue(0, 50), -1);
    EXPECT_EQ(GetFieldValue(81, 50), -1);
    EXPECT_EQ(GetFieldValue(1, 0), -1);
    EXPECT_EQ(GetFieldValue(1, 800), -1);
    EXPECT_EQ(GetFieldValue(1, 49), -1); // size 0: the game lacks it
    EXPECT_EQ(GetFieldValue(1, 50, "no_such_field"), -1);
    EXPECT_EQ(GetFieldValue(1, 0, "HIT_POINTS_CURRENT"), 7);
    EXPECT_EQ(GetFieldValueOf(Bytes{}, 50), -1);
}

// Bytes are read lowest first: 34 12 gives 0x1234 = 4660. Only a full four-byte field is signed.
// Three bytes of FF stay 16777215, while four give -1, and 00 00 00 80 gives INT32_MIN.
TEST_F(FieldModel, ReadsLittleEndianBySize) {
    Field(20, 0, 2);
    Raw()[0] = 0x34;
    Raw()[1] = 0x12;
    EXPECT_EQ(GetFieldValue(1, 20), 4660);
    Field(21, 2, 3);
    Raw()[2] = Raw()[3] = Raw()[4] = 0xFF;
    EXPECT_EQ(GetFieldValue(1, 21), 0xFFFFFF); // never negative below 4 bytes
    Field(22, 8, 4);
    Raw()[8] = Raw()[9] = Raw()[10] = Raw()[11] = 0xFF;
    EXPECT_EQ(GetFieldValue(1, 22), -1);
    Raw()[8] = Raw()[9] = Raw()[10] = 0;
    Raw()[11] = 0x80;
    EXPECT_EQ(GetFieldValue(1, 22), INT32_MIN);
}

// Offset 0x24 is past the 0x20 record but inside the extra block, so it reads normally. A two-byte
// field at 0x2F would need byte 0x30, one past the end. Raw bytes shorter than character_size make
// even offset 0 unreadable.
TEST_F(FieldModel, ExtraBlockAndShortOrOutOfRangeBytes) {
    Field(4, 0x24, 1);
    EXPECT_EQ(GetFieldValue(1, 4), 0); // zeros behind the record
    Raw()[0x24] = 9;
    EXPECT_EQ(GetFieldValue(1, 4), 9);
    Field(5, 0x2F, 2);
    EXPECT_EQ(GetFieldValue(1, 5), -1); // last byte past the raw bytes
    Field(6, 0, 1);
    Raw().resize(0x1F); // one byte short of the record
    EXPECT_EQ(GetFieldValue(1, 6), -1);
}

// Widths above four bytes and negative offsets both read as absent, giving -1.
TEST_F(FieldModel, OversizedAndNegativeDescriptorsReadAsAbsent) {
    Field(7, 0, 5);
    EXPECT_EQ(GetFieldValue(1, 7), -1);
    Field(8, -1, 1);
    EXPECT_EQ(GetFieldValue(1, 8), -1);
}

TEST_F(FieldModel, FieldTextFollowsTheValue) {
    ValueNames.assign(110, "");
    for (int i = 100; i < 110; ++i) {
        ValueNames[i] = "line " + std::to_string(i);
    }
    ValueNames[5] = "Save against poison";
    Field(55, 1, 1, 5, 1);
    Raw()[1] = 17;
    EXPECT_EQ(GetFieldText(1, 55), "Save against poison");
    Raw()[1] = 0;
    EXPECT_EQ(GetFieldText(1, 55), "Save against poison");
    Field(24, 2, 1, 100, 5);
    Raw()[2] = 3;
    EXPECT_EQ(GetFieldText(1, 24), "line 103");
    EXPECT_EQ(GetFieldText(0, 24, 4), "line 104");
    // 0x30 is one past the raw bytes, so the value cannot be read and the text is empty.
    Field(26, 0x30, 1, 100, 5); // unreadable field
    EXPECT_EQ(GetFieldText(1, 26), "");
    Field(28, 2, 1, -1, 5);
    EXPECT_EQ(GetFieldText(1, 28), "");
    // 108 + 3 = 111 lies past the 110 lines, so the text is empty.
    Field(29, 2, 1, 108, 5); // names run past the list
    Raw()[2] = 3;
    EXPECT_EQ(GetFieldText(1, 29), "");
}

// A value at or beyond name_count is not refused: it names the line at that
// distance. A negative value other than -1 names the first line; with slot 0
// the given value counts from the first line whatever its sign.
TEST_F(FieldModel, FieldTextOutsideTheNamesIsTheLineAtThatDistance) {
    ValueNames.assign(110, "");
    for (int i = 95; i < 110; ++i) {
        ValueNames[i] = "line " + std::to_string(i);
    }
    Field(24, 2, 1, 100, 5); // names at lines 100..104
    // 100 + 5 = 105 is beyond the five names but still inside the list, so it is returned.
    Raw()[2] = 5;
    EXPECT_EQ(GetFieldText(1, 24), "line 105");
    Raw()[2] = 9;
    EXPECT_EQ(GetFieldText(1, 24), "line 109");
    Raw()[2] = 10; // line 110 is past the list
    EXPECT_EQ(GetFieldText(1, 24), "");
    EXPECT_EQ(GetFieldText(0, 24, 7), "line 107");
    EXPECT_EQ(GetFieldText(0, 24, -2), "line 98");
    EXPECT_EQ(GetFieldText(0, 24, -101), ""); // index -1

    // A four-byte field can hold negatives. -2 and INT32_MIN both fall back to the first line with
    // no overflow, while -1 means the field could not be read.
    Field(27, 12, 4, 100, 5);
    Raw()[12] = 0xFE;
    Raw()[13] = Raw()[14] = Raw()[15] = 0xFF; // -2
    EXPECT_EQ(GetFieldText(1, 27), "line 100");
    Raw()[12] = 0x00;
    Raw()[15] = 0x80; // INT32_MIN
    EXPECT_EQ(GetFieldText(1, 27), "line 100");
    Raw()[12] = Raw()[15] = 0xFF; // -1: the field cannot be read
    EXPECT_EQ(GetFieldText(1, 27), "");
}

TEST_F(FieldModel, FieldLinesAndFindFieldValue) {
    ValueNames = {"x", "human", "elf", "Dwarf", "half-elf"};
    Field(24, 0, 1, 1, 4);
    EXPECT_EQ(GetFieldLines(24), "human\r\nelf\r\nDwarf\r\nhalf-elf\r\n");
    EXPECT_EQ(FindFieldValue(24, "elf"), 1);
    EXPECT_EQ(FindFieldValue(24, "dwarf"), -1); // exact case
    EXPECT_EQ(FindFieldValue(24, "x"), -1);
    Field(25, 0, 1, 3, 9); // stops at the end of the list
    EXPECT_EQ(GetFieldLines(25), "Dwarf\r\nhalf-elf\r\n");
    EXPECT_EQ(FindFieldValue(25, "half-elf"), 1);
    Field(26, 0, 1, -1, 3);
    EXPECT_EQ(GetFieldLines(26), "");
    EXPECT_EQ(FindFieldValue(26, "human"), -1);
    EXPECT_EQ(GetFieldLines(0), "");
    Field(27, 0, 1, -2, 4); // lines -2..1: only 0 and 1 exist
    EXPECT_EQ(FindFieldValue(27, "human"), 3);
    EXPECT_EQ(GetFieldLines(27), "x\r\nhuman\r\n");
}

// A hostile "Game.dat" whose counts span the whole int32 range: every lookup
// compares only the lines inside ValueNames. Unbounded, each of these 799
// lookups would walk about 2^31 values.
TEST_F(FieldModel, NameLookupsAreBoundedByTheListSize) {
    ValueNames = {"x", "human", "elf"};
    for (int id = 1; id < 800; ++id) {
        Field(id, 0, 1, INT32_MIN + 5, INT32_MAX); // lines INT32_MIN + 5 .. 3
    }
    for (int id = 1; id < 800; ++id) {
        ASSERT_EQ(FindFieldValue(id, "elf"), 2 - (INT32_MIN + 5)) << id;
        ASSERT_EQ(FindFieldValue(id, "dwarf"), -1) << id;
    }
    EXPECT_EQ(GetFieldLines(24), "x\r\nhuman\r\nelf\r\n");
    // INT32_MIN + INT32_MAX - 1 = -2, so the range holds no existing line.
    Field(24, 0, 1, INT32_MIN, INT32_MAX); // lines INT32_MIN .. -2
    EXPECT_EQ(FindFieldValue(24, "x"), -1);
    EXPECT_EQ(GetFieldLines(24), "");
}

// ---- Items ---------------------------------------------------------------

class ItemDecoding : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetSharedState();
        GameDatBuilder defaults; // item block of 17 bytes: name words at 1..3, amount at 10
        GameData = defaults.data();
        for (int i = 0; i < 60; ++i) {
            ValueNames.push_back("word" + std::to_string(i));
        }
        ValueNames[40] = "<items>";
        block_ = Bytes(17, 0);
    }
    void TearDown() override { test::ResetSharedState(); }
    titem_data Decode() {
        titem_data item;
        // "stale" shows that DecodeItem overwrites the name rather than appending to it.
        item.name = "stale";
        DecodeItem(block_, item);
        return item;
    }
    Bytes block_;
};

TEST_F(ItemDecoding, WordsComeLastByteFirstAndAmountIsAppended) {
    block_[1] = 5;
    block_[2] = 0;
    block_[3] = 7;
    block_[10] = 1;
    EXPECT_EQ(Decode().name, "word48 word46");
    block_[10] = 12;
    titem_data item = Decode();
    EXPECT_EQ(item.name, "word48 word46 (12)");
    EXPECT_EQ(item.name_words[1], 5);
    EXPECT_EQ(item.name_words[3], 7);
    EXPECT_EQ(item.amount, 12);
}

// Each byte holds 0xA0 plus its index, so every member shows which byte it came from. The list is
// lengthened to 300 lines so the large word numbers still name lines.
TEST_F(ItemDecoding, ReadsEveryByteAtItsPosition) {
    for (int i = 0; i < 17; ++i) {
        block_[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    ValueNames.resize(300, "w");
    titem_data item = Decode();
    EXPECT_EQ(item.type, 0xA0);
    EXPECT_EQ(item.name_words[2], 0xA2);
    EXPECT_EQ(item.bonus, 0xA4);
    EXPECT_EQ(item.save, 0xA5);
    EXPECT_EQ(item.extra, 0xA6);
    EXPECT_EQ(item.unidentified, 0xA7);
    EXPECT_EQ(item.cursed, 0xA8);
    EXPECT_EQ(item.weight, 0xA9);
    EXPECT_EQ(item.amount, 0xAA);
    EXPECT_EQ(item.value, 0xAB);
    EXPECT_EQ(item.properties[1], 0xAC);
    EXPECT_EQ(item.properties[3], 0xAE);
}

// A 16-byte block is not the 17 bytes the record asks for, so the item comes back blank, with even
// "stale" cleared.
TEST_F(ItemDecoding, WrongLengthGivesTheBlankItem) {
    block_.assign(16, 3);
    titem_data item = Decode();
    EXPECT_EQ(item.name, "");
    EXPECT_EQ(item.type, 0);
    EXPECT_EQ(item.amount, 0);
}

// Value at 17 is one past the last index, 16, so it reads 0. Properties at 15 take bytes 15 and
// 16, and the third reads 0. Bonus at -1 reads 0.
TEST_F(ItemDecoding, PositionsOutsideTheBlockReadZero) {
    GameData.item_value_pos = 17;
    GameData.item_properties_pos = 15; // third byte past the block
    GameData.item_bonus_pos = -1;
    block_.assign(17, 9);
    titem_data item = Decode();
    EXPECT_EQ(item.value, 0);
    EXPECT_EQ(item.properties[2], 9);
    EXPECT_EQ(item.properties[3], 0);
    EXPECT_EQ(item.bonus, 0);
}

TEST_F(ItemDecoding, MarkerIgnoresCaseAndMissingLinesGiveNoWords) {
    ValueNames[40] = "<ITEMS>";
    block_[1] = 2;
    block_[2] = 30;                     // line 71 does not exist
    EXPECT_EQ(Decode().name, "word43"); // line 41 + 2
    // With every word 0 or missing, the name is empty, and the amount still follows with its
    // leading space.
    block_[1] = 0;
    block_[10] = 3;
    EXPECT_EQ(Decode().name, " (3)"); // the amount follows the trimmed, empty name
}

// Without an "<items>" line the words count from the list's start: word w is
// line w.
TEST_F(ItemDecoding, WithoutTheMarkerWordWIsLineW) {
    ValueNames[40] = "items";
    block_[1] = 5;
    block_[2] = 0;
    block_[3] = 7;
    EXPECT_EQ(Decode().name, "word7 word5");
    block_[3] = 60; // line 60 does not exist
    block_[10] = 2;
    EXPECT_EQ(Decode().name, "word5 (2)");
}

TEST_F(ItemDecoding, ScrollBundlesOfGameThree) {
    GameData.game_number = 3;
    block_[0] = 73;
    block_[1] = 5;
    block_[10] = 4;
    EXPECT_EQ(Decode().name, "Bundle of 4 Scrolls (DON'T EDIT)");
    GameData.game_number = 2;
    EXPECT_EQ(Decode().name, "word46 (4)");
}

// ---- Small routines -------------------------------------------------------

TEST(ClassMaskText, JoinsTheNamesOfSetBits) {
    // Bit 0 is mage and bit 6 is paladin. Only bits 0..7 have names, so 0x100 gives nothing. Bit
    // 5's name is empty, yet its separator is still written.
    EXPECT_EQ(ClassMaskText(0x41), "mage, paladin");
    EXPECT_EQ(ClassMaskText(0), "");
    EXPECT_EQ(ClassMaskText(0x0C), "thief, fighter");
    EXPECT_EQ(ClassMaskText(0x21), "mage, "); // bit 5 has an empty name
    EXPECT_EQ(ClassMaskText(0xFF), "mage, cleric, thief, fighter, knight, , paladin, ranger");
    EXPECT_EQ(ClassMaskText(0x100), "");
}

// A count of 0 dumps through to the end of the bytes. Bytes are separated by single spaces with
// none trailing. A start at or past the end, or a negative start, gives an empty text.
TEST(HexDump, WritesTwoUpperCaseDigitsPerByte) {
    const Bytes b = {1, 171, 0, 255};
    EXPECT_EQ(HexDump({1, 171}, 0, 0), "01 AB");
    EXPECT_EQ(HexDump(b, 1, 2), "AB 00");
    EXPECT_EQ(HexDump(b, 2, 10), "00 FF"); // never past the end
    EXPECT_EQ(HexDump(b, 4, 0), "");
    EXPECT_EQ(HexDump(b, 9, 1), "");
    EXPECT_EQ(HexDump(b, -1, 1), "");
}

// Reading stops at a zero byte, at the count or at the end of the bytes. With the last argument
// true, the byte before start gives the length, so 3 reads "Bob" despite a count of 15. At start 0
// there is no byte before, so the count applies and the length byte itself is read.
TEST(BytesToText, StopsAtZeroEndOrCount) {
    const Bytes b = {'A', 'B', 0, 'C'};
    EXPECT_EQ(BytesToText(b, 0, 10, false), "AB");
    EXPECT_EQ(BytesToText(b, 3, 10, false), "C");
    EXPECT_EQ(BytesToText(b, 0, 1, false), "A");
    EXPECT_EQ(BytesToText(b, 7, 3, false), "");
    const Bytes named = {3, 'B', 'o', 'b', 'b', 'y'};
    EXPECT_EQ(BytesToText(named, 1, 15, true), "Bob");
    EXPECT_EQ(BytesToText(named, 0, 2, true), std::string("\x03") + "B"); // no byte before 0
    EXPECT_EQ(BytesToText(named, 7, 0, true), "");
}

// Only four bytes give a sign, so three bytes of BE stay positive. A range running past either end
// gives 0 here, where the field readers give -1.
TEST(BytesToInt, BigAndLittleEndianWithinTheArray) {
    const Bytes b = {0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BytesToIntBE(b, 0, 2), 0x1234);
    EXPECT_EQ(BytesToIntLE(b, 0, 2), 0x3412);
    EXPECT_EQ(BytesToIntLE(b, 2, 4), -1);
    EXPECT_EQ(BytesToIntBE(b, 1, 3), 0x34FFFF);
    EXPECT_EQ(BytesToIntLE(b, 3, 4), 0); // runs past the end
    EXPECT_EQ(BytesToIntBE(b, 5, 2), 0);
    EXPECT_EQ(BytesToIntBE(b, -1, 2), 0);
}

} // namespace
} // namespace tarvik
