/*
 * Turns a TGameData and its value-name lines into the bytes of a Game.dat. SerializeGameData
 * zero-fills a record of GameDataRecordSize bytes and writes it section by section through
 * RecordWriter at fixed offsets. It then appends the joined value-name text. GameDatBuilder owns a
 * heap TGameData that SetDefaults starts off, and its fluent setters change that record and the
 * value-name list. bytes and write serialise the current state on each call. Setters report misuse
 * with ADD_FAILURE and then leave the record as it was.
 */
#include "tests/support/GameDatBuilder.h"

#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace tarvik::test {

const Bytes DefaultIdentifier1 = {0x54, 0x41, 0x52, 0x56, 0x49, 0x4B, 0x31};
const Bytes DefaultIdentifier2 = {0x54, 0x41, 0x52, 0x56, 0x49, 0x4B, 0x32};

namespace {

// Writes little-endian numbers and length-prefixed strings at explicit
// offsets of the record.
class RecordWriter {
  public:
    explicit RecordWriter(Bytes& bytes) : bytes_(bytes) {}

    // bytes_.at throws std::out_of_range, so an offset past the record ends in an exception and is
    // not written outside it.
    void U8(std::size_t at, int value) { bytes_.at(at) = static_cast<std::uint8_t>(value); }
    void I32(std::size_t at, std::int32_t value) {
        // Cast to unsigned so the shifts are defined for negatives; low byte first: 0x12345678
        // gives 78 56 34 12, and -1 gives FF FF FF FF.
        auto v = static_cast<std::uint32_t>(value);
        for (int k = 0; k < 4; ++k) {
            bytes_.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    // Texts longer than the capacity are cut, as the game's tools would.
    void Str(std::size_t at, const std::string& text, std::size_t capacity) {
        // A string takes capacity + 1 bytes: a length byte, then at most capacity characters, with
        // the rest left zero. game_name at 0x0001 with capacity 255 ends at 0x0100.
        std::size_t length = std::min(text.size(), capacity);
        // Every capacity passed in this file is at most 255, so the length fits the byte.
        U8(at, static_cast<int>(length));
        for (std::size_t i = 0; i < length; ++i) {
            bytes_.at(at + 1 + i) = static_cast<std::uint8_t>(text[i]);
        }
    }

  private:
    Bytes& bytes_;
};

void WriteHeader(RecordWriter& w, const TGameData& g) {
    w.U8(0x0000, g.game_number);
    w.Str(0x0001, g.game_name, 255);
    w.U8(0x05B4, g.name_counted);
    w.Str(0x05F5, g.save_name_format, 18);
    w.I32(0x0608, g.character_size);
    w.I32(0x060C, g.item_record_size);
    w.I32(0x0610, g.extra_size);
    w.I32(0x0628, g.save_geo1_pos);
    w.I32(0x062C, g.save_geo2_pos);
    w.I32(0x0630, g.save_ecl_pos);
    w.I32(0x0648, g.save_area_pos);
    w.I32(0x064C, g.icon_palette);
    // The array order is the slot order; reordering it moves values into other fields' slots.
    const std::int32_t items[] = {g.item_data_start,    g.item_data_size,        g.item_type_pos,
                                  g.item_name_pos,      g.item_bonus_pos,        g.item_save_pos,
                                  g.item_extra_pos,     g.item_unidentified_pos, g.item_cursed_pos,
                                  g.item_weight_pos,    g.item_amount_pos,       g.item_value_pos,
                                  g.item_properties_pos};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        w.I32(0x0650 + 4 * i, items[i]); // 0x0650 .. 0x0680
    }
    w.I32(0x068C, g.effect_size);
}

void WriteOffsets(RecordWriter& w, const TGameData& g) {
    // Nineteen values in 4-byte slots from 0x0690, in this exact order.
    const std::int32_t offsets[] = {g.world_grid_width,  g.world_grid_height,
                                    g.active_ptr,        g.first_ptr,
                                    g.geo1_pos,          g.geo2_pos,
                                    g.ecl_pos,           g.map_data_ptr,
                                    g.indoor_pos,        g.combat_pos,
                                    g.cursor_pos,        g.indoors_flag_pos,
                                    g.world_pos,         g.party_size_pos,
                                    g.title_check_pos_1, g.title_check_value_1,
                                    g.title_check_pos_2, g.title_check_value_2,
                                    g.load_screen_pos};
    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        w.I32(0x0690 + 4 * i, offsets[i]); // 0x0690 .. 0x06D8
    }
    w.I32(0x0700, g.identifier_1_pos);
    w.I32(0x0704, g.identifier_2_pos);
    w.Str(0x0708, g.identifier_1, 255);
    // Capacity 231 makes identifier_2 end at 0x0808 + 232 = 0x08F0, where the field table starts.
    w.Str(0x0808, g.identifier_2, 231);
}

void WriteFieldsAndSpells(RecordWriter& w, const TGameData& g) {
    for (int id = 0; id < FieldCount; ++id) {
        const FieldDescriptor& d = g.field_table[id];
        // Slots of 24 bytes, id 0 included; bytes 5..7 and 19..23 of each slot stay zero.
        const std::size_t at = 0x08F0 + 24 * static_cast<std::size_t>(id);
        w.I32(at, d.offset);
        w.U8(at + 4, d.size);
        w.I32(at + 8, d.first_name);
        w.I32(at + 12, d.name_count);
        w.U8(at + 16, d.spell_class);
        w.U8(at + 17, d.spell_level);
        w.U8(at + 18, d.spell_slot);
    }
    // Three 1-based tables of 4 classes × 9 levels × 15 slots, 4 bytes each: 2160 bytes apiece,
    // which is 0x5C68 − 0x53F8. Index 0 of each dimension is never written.
    const std::pair<std::size_t, const SpellTable*> tables[] = {
        {0x53F8, &g.spell_field_ids}, {0x5C68, &g.spell_bits}, {0x64D8, &g.spell_codes}};
    for (const auto& [start, table] : tables) {
        for (int c = 1; c <= 4; ++c) {
            for (int level = 1; level <= 9; ++level) {
                for (int s = 1; s <= 15; ++s) {
                    // Class 2, level 3, slot 4 lands at start + 540 + 120 + 12 = start + 672.
                    w.I32(start + 540 * (c - 1) + 60 * (level - 1) + 4 * (s - 1),
                          (*table)[c][level][s]);
                }
            }
        }
    }
    for (int c = 1; c <= SpellCodeCount; ++c) {
        // Spell codes start at 1, in 20-byte slots of which only the first 12 bytes are written.
        const std::size_t at = 0x6D48 + 20 * static_cast<std::size_t>(c - 1);
        w.I32(at, g.spell_code_table[c].spell_class);
        w.I32(at + 4, g.spell_code_table[c].spell_level);
        w.I32(at + 8, g.spell_code_table[c].spell_slot);
    }
}

void WriteMap(RecordWriter& w, std::size_t at, const TMapDescriptor& m) {
    w.Str(at, m.name, 63);
    w.I32(at + 64, m.width);
    w.I32(at + 68, m.height);
    w.I32(at + 72, m.geo1);
    w.I32(at + 76, m.geo2);
    for (int p = 1; p <= 4; ++p) {
        for (int i = 0; i < MapPlaneSize; ++i) {
            // Each plane starts 2501 bytes after the last, so four planes end at 84 + 4·2501 =
            // 10088, where the wall classes begin; bytes 80..83 stay zero.
            w.U8(at + 84 + 2501 * static_cast<std::size_t>(p - 1) + i, m.planes[p][i]);
        }
    }
    for (int t = 0; t < 16; ++t) {
        w.I32(at + 10088 + 4 * t, m.wall_classes[t]);
    }
    for (int d = 1; d <= 5; ++d) {
        // Five 3-byte door rules from 10152 end at 10167, one byte short of the 10168-byte map
        // slot.
        const std::size_t rule = at + 10152 + 3 * static_cast<std::size_t>(d - 1);
        w.U8(rule, static_cast<std::uint8_t>(m.door_rules[d].type));
        w.U8(rule + 1, static_cast<std::uint8_t>(m.door_rules[d].mask));
        w.U8(rule + 2, static_cast<std::uint8_t>(m.door_rules[d].wall_class));
    }
}

void WriteMapsAndRules(RecordWriter& w, const TGameData& g) {
    for (int m = 1; m <= MaxMapCount; ++m) {
        // Map m sits at 0x6FC0 + 10168·m, so slot 0 stays zero; map_count at 0x85968 equals 0x6FC0
        // + 51·10168, just past the slot of index 50.
        WriteMap(w, 0x6FC0 + 10168 * static_cast<std::size_t>(m), g.maps[m]);
    }
    w.I32(0x85968, g.map_count);
    w.U8(0x8596C, g.krynn_rules);
    w.U8(0x8596D, g.spell_bitmask);
    w.U8(0x8596E, g.frua_module);
    w.U8(0x8596F, g.space_rules);
    w.I32(0x85970, g.journal_count);
    for (int t = 1; t <= WorldTitleCount; ++t) {
        // World titles take 44 bytes each: three numbers, then a 32-byte string.
        const std::size_t at = 0x85974 + 44 * static_cast<std::size_t>(t - 1);
        w.I32(at, g.world_titles[t].x);
        w.I32(at + 4, g.world_titles[t].y);
        w.I32(at + 8, g.world_titles[t].ecl);
        w.Str(at + 12, g.world_titles[t].name, 31);
    }
}

void SetDefaults(TGameData& g) {
    g.game_number = 1;
    g.game_name = "Test Game";
    g.save_name_format = "SAVGAM%s.DAT";
    g.character_size = 0x100;
    g.item_record_size = 63;
    g.item_data_start = 46;
    g.item_data_size = 17;
    g.item_type_pos = 0;
    g.item_name_pos = 1;
    g.item_bonus_pos = 4;
    g.item_save_pos = 5;
    g.item_extra_pos = 6;
    g.item_unidentified_pos = 7;
    g.item_cursed_pos = 8;
    g.item_weight_pos = 9;
    g.item_amount_pos = 10;
    g.item_value_pos = 11;
    g.item_properties_pos = 12;
    g.effect_size = 10;
    g.identifier_1_pos = 0x1000;
    g.identifier_2_pos = 0x1100;
    g.identifier_1 = "54 41 52 56 49 4B 31";
    g.identifier_2 = "54 41 52 56 49 4B 32";
    for (FieldDescriptor& d : g.field_table) {
        // first_name -1 marks a field with no value names; an id with first_name 0 would point at
        // the first line.
        d.first_name = -1;
    }
}

} // namespace

Bytes SerializeGameData(const TGameData& data, const StringList& valueNames) {
    // Zero-filled, so slots and padding nobody writes read as 0; the value-name text follows the
    // record directly.
    Bytes bytes(static_cast<std::size_t>(GameDataRecordSize), 0);
    RecordWriter w(bytes);
    WriteHeader(w, data);
    WriteOffsets(w, data);
    WriteFieldsAndSpells(w, data);
    WriteMapsAndRules(w, data);
    const std::string text = JoinLines(valueNames);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

GameDatBuilder::GameDatBuilder() : data_(std::make_unique<TGameData>()) {
    SetDefaults(*data_);
}

// Deep copy: each builder gets its own TGameData, so changing a copy leaves the original alone.
GameDatBuilder::GameDatBuilder(const GameDatBuilder& other)
    : data_(std::make_unique<TGameData>(*other.data_)), valueNames_(other.valueNames_) {}

GameDatBuilder& GameDatBuilder::operator=(const GameDatBuilder& other) {
    // The guard covers self-assignment, and the record is copied into the existing allocation.
    if (this != &other) {
        *data_ = *other.data_;
        valueNames_ = other.valueNames_;
    }
    return *this;
}

GameDatBuilder& GameDatBuilder::set(const std::function<void(TGameData&)>& change) {
    change(*data_);
    return *this;
}

GameDatBuilder& GameDatBuilder::field(std::string_view name, int offset, int size) {
    const int id = FieldIdOf(name);
    // A name FieldIdOf does not know yields an id below 1, reported and ignored.
    if (id < 1) {
        ADD_FAILURE() << "GameDatBuilder: no field named " << name;
        return *this;
    }
    return field(id, offset, size);
}

GameDatBuilder& GameDatBuilder::field(int id, int offset, int size, int firstName, int nameCount) {
    if (id < 1 || id >= FieldCount) {
        ADD_FAILURE() << "GameDatBuilder: field id " << id << " outside 1..799";
        return *this;
    }
    FieldDescriptor& d = data_->field_table[id];
    d.offset = offset;
    // Sizes above 255 wrap, since the slot holds one byte.
    d.size = static_cast<std::uint8_t>(size);
    d.first_name = firstName;
    d.name_count = nameCount;
    return *this;
}

GameDatBuilder& GameDatBuilder::field(int id, int offset, int size,
                                      std::initializer_list<std::string> names) {
    // firstName is the position the names will have in the whole list, marker lines included: with
    // 5 lines already, {"human", "elf", "dwarf"} gives firstName 5 and nameCount 3.
    const int first = static_cast<int>(valueNames_.size());
    valueNames_.insert(valueNames_.end(), names.begin(), names.end());
    return field(id, offset, size, first, static_cast<int>(names.size()));
}

GameDatBuilder& GameDatBuilder::spellField(int id, int offset, int size, int spellClass,
                                           int spellLevel, int spellSlot) {
    field(id, offset, size);
    // field() only reports a bad id, so the check is repeated here to keep spell data out of
    // invalid slots.
    if (id >= 1 && id < FieldCount) {
        FieldDescriptor& d = data_->field_table[id];
        d.spell_class = static_cast<std::uint8_t>(spellClass);
        d.spell_level = static_cast<std::uint8_t>(spellLevel);
        d.spell_slot = static_cast<std::uint8_t>(spellSlot);
    }
    return *this;
}

GameDatBuilder& GameDatBuilder::valueNames(StringList lines) {
    valueNames_ = std::move(lines);
    return *this;
}

GameDatBuilder& GameDatBuilder::addLines(std::initializer_list<std::string> lines) {
    valueNames_.insert(valueNames_.end(), lines.begin(), lines.end());
    return *this;
}

GameDatBuilder& GameDatBuilder::itemWords(std::initializer_list<std::string> words) {
    valueNames_.push_back("<items>");
    valueNames_.push_back("-"); // word 0: no word
    valueNames_.insert(valueNames_.end(), words.begin(), words.end());
    valueNames_.push_back("</items>");
    return *this;
}

GameDatBuilder& GameDatBuilder::map(int index, std::string name, int width, int height, int geo1,
                                    int geo2) {
    if (index < 1 || index > MaxMapCount) {
        ADD_FAILURE() << "GameDatBuilder: map index " << index << " outside 1..50";
        return *this;
    }
    TMapDescriptor& m = data_->maps[index];
    m.name = std::move(name);
    m.width = width;
    m.height = height;
    m.geo1 = geo1;
    m.geo2 = geo2;
    // map_count only grows: map(3) then map(1) leaves it at 3.
    data_->map_count = std::max(data_->map_count, index);
    return *this;
}

Bytes GameDatBuilder::bytes() const {
    return SerializeGameData(*data_, valueNames_);
}

std::string GameDatBuilder::write(const std::string& folder) const {
    const std::string path = folder + "Game.dat";
    const Bytes raw = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    out.close();
    // The stream state is checked after close, so a failed open, write or close is reported alike.
    if (!out) {
        ADD_FAILURE() << "GameDatBuilder: cannot write " << path;
        return {};
    }
    return path;
}

} // namespace tarvik::test
