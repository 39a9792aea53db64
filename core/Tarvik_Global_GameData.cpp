/*
 * Loads the game definition from Game.dat and serves character fields, item data and raw bytes
 * through it. LoadGameData reads the fixed record at explicit offsets into a fresh TGameData,
 * rejects sizes and counts no game can have, and clamps map sizes. Only then does it move the
 * record into GameData, split the text after the record into ValueNames and load the level rules.
 * The field readers find a field's bytes in a character record through field_table and map values
 * to ValueNames lines. Until a load succeeds, GameData is blank and every descriptor has size 0,
 * so the field readers return -1 or empty text.
 */
#include "core/Tarvik_Global_GameData.h"

#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Level.h"

#include <algorithm>
#include <memory>

namespace tarvik {

// Replaced whole by each load; after a failed load it stays the blank set by ClearGameData.
TGameData GameData;
StringList ValueNames;
std::string GameDataError;

namespace {

// Offsets of the record's parts that are tables or lists.
constexpr std::size_t FieldTableOffset = 0x08F0;
// Of the 24 bytes only 0..4 and 8..18 are read: offset, size, first_name, name_count and the spell
// class, level and slot.
constexpr std::size_t FieldDescriptorSize = 24;
constexpr std::size_t SpellFieldIdsOffset = 0x53F8;
constexpr std::size_t SpellBitsOffset = 0x5C68;
// The three spell tables lie back to back, 2,160 bytes apart (4 classes × 9 levels × 15 slots × 4
// bytes), for example 0x53F8 + 2160 = 0x5C68.
constexpr std::size_t SpellCodesOffset = 0x64D8;
constexpr std::size_t SpellCodeTableOffset = 0x6D48;
constexpr std::size_t SpellCodeEntrySize = 20;
// Map 1 starts at 0x6FC0 + 10168 = 0x9778, exactly where the 540th 20-byte spell-code entry ends
// (0x6D48 + 10800). Map 50 ends at 0x85968, where map_count is read.
constexpr std::size_t MapsBase = 0x6FC0; // map m lies at MapsBase + MapDescriptorSize * m
// 64 bytes of name, four 4-byte numbers from byte 64 (bytes 80..83 are not read), four planes of
// 2,501 bytes from 84, 16 wall classes from 10088 and five 3-byte door rules from 10152: 10152 +
// 15 = 10167, the last byte unused.
constexpr std::size_t MapDescriptorSize = 10168;
constexpr std::size_t WorldTitlesOffset = 0x85974;
// 60 titles of 44 bytes end at 0x85974 + 2640 = 549828, the last byte of the record.
constexpr std::size_t WorldTitleSize = 44;

// Reads little-endian numbers and length-prefixed strings at explicit
// offsets of a buffer that is known to hold the whole record.
class RecordReader {
  public:
    // Holds only a reference and indexes without checks. LoadGameData first makes sure the buffer
    // holds GameDataRecordSize bytes, and the offsets read here all end within that record.
    explicit RecordReader(const Bytes& bytes) : bytes_(bytes) {}

    std::uint8_t U8(std::size_t at) const { return bytes_[at]; }
    std::int8_t I8(std::size_t at) const { return static_cast<std::int8_t>(bytes_[at]); }
    std::int32_t I32(std::size_t at) const { return GetInt32(bytes_, at); }
    std::string Str(std::size_t at, int capacity) const {
        return GetCountedString(bytes_, at, static_cast<std::size_t>(capacity));
    }

  private:
    const Bytes& bytes_;
};

// Reads the game number and name and the layout of the item data block. These values are only
// stored here; CheckRecord later limits the sizes.
void ReadHeader(const RecordReader& r, TGameData& g) {
    g.game_number = r.U8(0x0000);
    g.game_name = r.Str(0x0001, GameNameCapacity);
    g.name_counted = r.U8(0x05B4);
    g.save_name_format = r.Str(0x05F5, SaveNameFormatCapacity);
    g.character_size = r.I32(0x0608);
    g.item_record_size = r.I32(0x060C);
    g.extra_size = r.I32(0x0610);
    g.save_geo1_pos = r.I32(0x0628);
    g.save_geo2_pos = r.I32(0x062C);
    g.save_ecl_pos = r.I32(0x0630);
    g.save_area_pos = r.I32(0x0648);
    g.icon_palette = r.I32(0x064C);
    g.item_data_start = r.I32(0x0650);
    g.item_data_size = r.I32(0x0654);
    g.item_type_pos = r.I32(0x0658);
    g.item_name_pos = r.I32(0x065C);
    g.item_bonus_pos = r.I32(0x0660);
    g.item_save_pos = r.I32(0x0664);
    g.item_extra_pos = r.I32(0x0668);
    g.item_unidentified_pos = r.I32(0x066C);
    g.item_cursed_pos = r.I32(0x0670);
    g.item_weight_pos = r.I32(0x0674);
    g.item_amount_pos = r.I32(0x0678);
    g.item_value_pos = r.I32(0x067C);
    g.item_properties_pos = r.I32(0x0680);
    g.effect_size = r.I32(0x068C);
}

// Reads positions, check values and identifier texts as they stand; CheckRecord checks none of
// them.
void ReadOffsets(const RecordReader& r, TGameData& g) {
    g.world_grid_width = r.I32(0x0690);
    g.world_grid_height = r.I32(0x0694);
    g.active_ptr = r.I32(0x0698);
    g.first_ptr = r.I32(0x069C);
    g.geo1_pos = r.I32(0x06A0);
    g.geo2_pos = r.I32(0x06A4);
    g.ecl_pos = r.I32(0x06A8);
    g.map_data_ptr = r.I32(0x06AC);
    g.indoor_pos = r.I32(0x06B0);
    g.combat_pos = r.I32(0x06B4);
    g.cursor_pos = r.I32(0x06B8);
    g.indoors_flag_pos = r.I32(0x06BC);
    g.world_pos = r.I32(0x06C0);
    g.party_size_pos = r.I32(0x06C4);
    g.title_check_pos_1 = r.I32(0x06C8);
    g.title_check_value_1 = r.I32(0x06CC);
    g.title_check_pos_2 = r.I32(0x06D0);
    g.title_check_value_2 = r.I32(0x06D4);
    g.load_screen_pos = r.I32(0x06D8);
    g.identifier_1_pos = r.I32(0x0700);
    g.identifier_2_pos = r.I32(0x0704);
    g.identifier_1 = r.Str(0x0708, Identifier1Capacity);
    g.identifier_2 = r.Str(0x0808, Identifier2Capacity);
}

// A descriptor with a negative offset is kept as absent, so no reader or
// writer ever uses it. Sizes over 4 are kept as they stand: they are not
// numbers (the value readers and writers treat them as absent) but byte
// blocks and texts that are read by their size, such as the name, the
// memorized-spell list and the known-spell mask.
void ReadFieldTable(const RecordReader& r, TGameData& g) {
    // Id 0 is read like the others but never used. Descriptor id lies at 0x08F0 + 24 × id; id 10,
    // for example, at 0x09E0.
    for (int id = 0; id < FieldCount; ++id) {
        std::size_t at = FieldTableOffset + FieldDescriptorSize * id;
        FieldDescriptor& d = g.field_table[id];
        d.offset = r.I32(at);
        d.size = r.U8(at + 4);
        d.first_name = r.I32(at + 8);
        d.name_count = r.I32(at + 12);
        d.spell_class = r.U8(at + 16);
        d.spell_level = r.U8(at + 17);
        d.spell_slot = r.U8(at + 18);
        if (d.offset < 0) {
            d.size = 0;
        }
    }
}

// Class-major: [c][L][s] at 540(c-1) + 60(L-1) + 4(s-1) from the start.
void ReadSpellTable(const RecordReader& r, std::size_t start, SpellTable& table) {
    // Each class takes 540 bytes and each level 60. Entry [2][3][5] lies at 540 + 120 + 16 = 676
    // bytes from the start.
    for (int c = 1; c <= 4; ++c) {
        for (int level = 1; level <= 9; ++level) {
            for (int s = 1; s <= 15; ++s) {
                table[c][level][s] = r.I32(start + 540 * (c - 1) + 60 * (level - 1) + 4 * (s - 1));
            }
        }
    }
}

void ReadSpells(const RecordReader& r, TGameData& g) {
    ReadSpellTable(r, SpellFieldIdsOffset, g.spell_field_ids);
    ReadSpellTable(r, SpellBitsOffset, g.spell_bits);
    ReadSpellTable(r, SpellCodesOffset, g.spell_codes);
    // Entry c (1..540) is 20 bytes long; only its first three numbers are read, as class, level
    // and slot.
    for (int c = 1; c <= SpellCodeCount; ++c) {
        std::size_t at = SpellCodeTableOffset + SpellCodeEntrySize * (c - 1);
        g.spell_code_table[c] = {r.I32(at), r.I32(at + 4), r.I32(at + 8)};
    }
}

void ReadMap(const RecordReader& r, std::size_t at, TMapDescriptor& m) {
    m.name = r.Str(at, MapNameCapacity);
    m.width = r.I32(at + 64);
    m.height = r.I32(at + 68);
    m.geo1 = r.I32(at + 72);
    m.geo2 = r.I32(at + 76);
    // Plane p starts at 84 + 2501 × (p - 1); plane 4 ends at byte 10087, just before the wall
    // classes.
    for (int p = 1; p <= 4; ++p) {
        std::size_t plane = at + 84 + static_cast<std::size_t>(MapPlaneSize) * (p - 1);
        for (int i = 0; i < MapPlaneSize; ++i) {
            m.planes[p][i] = r.U8(plane + i);
        }
    }
    for (int t = 0; t < 16; ++t) {
        m.wall_classes[t] = r.I32(at + 10088 + 4 * t);
    }
    for (int d = 1; d <= 5; ++d) {
        std::size_t rule = at + 10152 + 3 * (d - 1);
        // Read as signed bytes, so a raw 0xFF becomes -1, the type that ends the door-rule list.
        m.door_rules[d] = {r.I8(rule), r.I8(rule + 1), r.I8(rule + 2)};
    }
}

void ReadMapsAndRules(const RecordReader& r, TGameData& g) {
    // Reads all 50 map descriptors whatever map_count says; only maps 1..map_count are later
    // clamped.
    for (int m = 1; m <= MaxMapCount; ++m) {
        ReadMap(r, MapsBase + MapDescriptorSize * m, g.maps[m]);
    }
    g.map_count = r.I32(0x85968);
    g.krynn_rules = r.U8(0x8596C);
    g.spell_bitmask = r.U8(0x8596D);
    g.frua_module = r.U8(0x8596E);
    g.space_rules = r.U8(0x8596F);
    g.journal_count = r.I32(0x85970);
    for (int t = 1; t <= WorldTitleCount; ++t) {
        std::size_t at = WorldTitlesOffset + WorldTitleSize * (t - 1);
        TWorldMapTitle& title = g.world_titles[t];
        title.x = r.I32(at);
        title.y = r.I32(at + 4);
        title.ecl = r.I32(at + 8);
        title.name = r.Str(at + 12, WorldTitleNameCapacity);
    }
}

// Takes 64-bit values, so the bounds and the int32 fields compare without overflow.
bool Outside(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value < low || value > high;
}

// The sizes and counts that later size buffers and index arrays: a value
// outside what any game can have makes the whole definition unusable.
std::string CheckRecord(const TGameData& g) {
    // The checks run in a fixed order and only the first failure is reported.
    if (Outside(g.game_number, 1, 15)) {
        return Format("Game.dat holds the game number %d (1..15 expected).", g.game_number);
    }
    if (Outside(g.character_size, 1, 65535)) {
        return Format("Game.dat holds the character size %d (1..65535 expected).",
                      g.character_size);
    }
    if (Outside(g.extra_size, 0, 65535)) {
        return Format("Game.dat holds the extra size %d (0..65535 expected).", g.extra_size);
    }
    if (Outside(g.item_record_size, 46, 101)) {
        return Format("Game.dat holds the item record size %d (46..101 expected).",
                      g.item_record_size);
    }
    if (Outside(g.effect_size, 4, 21)) {
        return Format("Game.dat holds the effect size %d (4..21 expected).", g.effect_size);
    }
    // An item's data block is taken from a 101-byte item cell.
    if (g.item_data_start < 0 || g.item_data_size < 0 ||
        static_cast<std::int64_t>(g.item_data_start) + g.item_data_size > 101) {
        return Format("Game.dat holds the item data block %d + %d (within 101 bytes expected).",
                      g.item_data_start, g.item_data_size);
    }
    // The icon palette selects one of the three built-in palettes.
    if (Outside(g.icon_palette, 0, 2)) {
        return Format("Game.dat holds the icon palette %d (0..2 expected).", g.icon_palette);
    }
    // map_count bounds the loop of ClampMapSizes and any later loop over maps[1..map_count], so it
    // must not exceed the array's 50 entries.
    if (Outside(g.map_count, 0, MaxMapCount)) {
        return Format("Game.dat holds the map count %d (0..50 expected).", g.map_count);
    }
    return {};
}

// A known map's width and height are cut into 1..50, so the planes it
// describes always fit the 2,501 bytes of each reference plane.
void ClampMapSizes(TGameData& g) {
    // A width of 0 becomes 1 and a width of 200 becomes 50; 50 × 50 = 2500 bytes, which fits a
    // plane's 2,501 bytes.
    for (int m = 1; m <= g.map_count; ++m) {
        g.maps[m].width = std::clamp(g.maps[m].width, 1, MaxMapSide);
        g.maps[m].height = std::clamp(g.maps[m].height, 1, MaxMapSide);
    }
}

void ClearGameData() {
    // TGameData holds 50 maps of four 2,501-byte planes each, over half a megabyte, so the blank
    // copy is built on the heap rather than the stack.
    auto blank = std::make_unique<TGameData>();
    GameData = std::move(*blank);
    ValueNames.clear();
}

} // namespace

bool LoadGameData(const std::string& dataFolder) {
    // Clearing first means that every early return below leaves GameData blank and ValueNames
    // empty.
    ClearGameData();
    GameDataError.clear();
    const std::string path = dataFolder + "Game.dat";
    if (!FileExists(path)) {
        GameDataError = Format("%s does not exist.", path);
        return false;
    }
    Bytes contents;
    // The read is capped at GameDataFileLimit. On failure the file's size decides between the "too
    // large" message and the "cannot be read" message.
    if (!ReadOutsideBytes(path, GameDataFileLimit, contents)) {
        GameDataError =
            FileSize(path) > GameDataFileLimit
                ? Format("%s is larger than %s bytes.", path, FormatThousands(GameDataFileLimit))
                : Format("%s cannot be read.", path);
        return false;
    }
    // Every offset read below lies inside the first GameDataRecordSize bytes, so a shorter file is
    // refused before any read.
    if (static_cast<std::int64_t>(contents.size()) < GameDataRecordSize) {
        GameDataError = Format("Game.dat is shorter than %d bytes (%d).", GameDataRecordSize,
                               static_cast<std::int64_t>(contents.size()));
        return false;
    }
    // The record is read into a separate object and committed only after CheckRecord passes, so a
    // rejected file never replaces the blank GameData.
    auto loaded = std::make_unique<TGameData>();
    RecordReader reader(contents);
    ReadHeader(reader, *loaded);
    ReadOffsets(reader, *loaded);
    ReadFieldTable(reader, *loaded);
    ReadSpells(reader, *loaded);
    ReadMapsAndRules(reader, *loaded);
    GameDataError = CheckRecord(*loaded);
    if (!GameDataError.empty()) {
        return false;
    }
    ClampMapSizes(*loaded);
    GameData = std::move(*loaded);
    // The bytes after the record are the value-name lines. A file of exactly the record size gives
    // an empty view.
    const char* text = reinterpret_cast<const char*>(contents.data()) + GameDataRecordSize;
    ValueNames = SplitLines(std::string_view(text, contents.size() - GameDataRecordSize));
    // Runs only after GameData and ValueNames hold the new definition.
    LoadLevelRules(dataFolder);
    return true;
}

// ---- Field model ---------------------------------------------------------

std::int32_t GetFieldValueOf(const Bytes& bytes, int fieldId, std::string_view fieldName) {
    // An empty buffer, an unknown name, an id outside 1..799 or an absent field each give -1.
    if (bytes.empty()) {
        return -1;
    }
    // A non-empty name takes precedence over the id passed in.
    if (!fieldName.empty()) {
        fieldId = FieldIdOf(fieldName);
    }
    if (fieldId < 1 || fieldId >= FieldCount) {
        return -1;
    }
    const FieldDescriptor& d = GameData.field_table[fieldId];
    if (d.size == 0) {
        return -1;
    }
    // The whole buffer must be at least one character record long, even when the field itself
    // would fit.
    if (static_cast<std::int64_t>(bytes.size()) < GameData.character_size) {
        return -1;
    }
    // Sizes above 4 are texts or byte blocks, not numbers, so they cannot be read here.
    if (d.size > 4 || d.offset < 0) {
        return -1;
    }
    const std::int64_t last = static_cast<std::int64_t>(d.offset) + d.size - 1;
    if (last >= static_cast<std::int64_t>(bytes.size())) {
        return -1;
    }
    std::uint32_t value = 0;
    // Little-endian: offset 10 with size 2 and bytes 0x34 0x12 gives 0x1234 = 4660. A 4-byte value
    // with the top bit set comes out negative.
    for (int k = d.size - 1; k >= 0; --k) {
        value = (value << 8) | bytes[d.offset + k];
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t GetFieldValue(int slot, int fieldId, std::string_view fieldName) {
    // Only slots 1..MaxSlots index CharacterBytes; any other slot gives -1.
    if (slot < 1 || slot > MaxSlots) {
        return -1;
    }
    return GetFieldValueOf(CharacterBytes[slot], fieldId, fieldName);
}

namespace {

bool HasValueNames(int fieldId) {
    if (fieldId < 1 || fieldId >= FieldCount) {
        return false;
    }
    const FieldDescriptor& d = GameData.field_table[fieldId];
    // A field has names only when first_name is not -1 and name_count is positive.
    return d.first_name != -1 && d.name_count > 0;
}

std::string ValueNameLine(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(ValueNames.size())) {
        return {};
    }
    return ValueNames[index];
}

} // namespace

// Slot 0 names the given value; otherwise the slot's current value of the
// field. Values are not checked against name_count: a value beyond it names
// the line at that distance, as later readers (flags, gods, orders, moons)
// expect. Only an index outside ValueNames gives an empty text.
std::string GetFieldText(int slot, int fieldId, std::int32_t value) {
    if (!HasValueNames(fieldId)) {
        return {};
    }
    const FieldDescriptor& d = GameData.field_table[fieldId];
    std::int64_t index = static_cast<std::int64_t>(d.first_name) + value;
    if (slot != 0) {
        value = GetFieldValue(slot, fieldId);
        if (value == -1) {
            return {};
        }
        const bool fixedText = d.name_count == 1 || value < 0;
        index = static_cast<std::int64_t>(d.first_name) + (fixedText ? 0 : value);
    }
    return ValueNameLine(index);
}

std::string GetFieldLines(int fieldId) {
    std::string lines;
    if (!HasValueNames(fieldId)) {
        return lines;
    }
    const FieldDescriptor& d = GameData.field_table[fieldId];
    const std::int64_t end = std::min<std::int64_t>(
        static_cast<std::int64_t>(d.first_name) + d.name_count, ValueNames.size());
    for (std::int64_t i = std::max<std::int64_t>(d.first_name, 0); i < end; ++i) {
        lines += ValueNames[i];
        lines += "\r\n";
    }
    return lines;
}

std::int32_t FindFieldValue(int fieldId, std::string_view name) {
    if (!HasValueNames(fieldId)) {
        return -1;
    }
    // Only the field's lines that lie inside ValueNames are compared, so the
    // work is bounded by the list's size whatever the counts say.
    const FieldDescriptor& d = GameData.field_table[fieldId];
    const std::int64_t first = d.first_name;
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end =
        std::min<std::int64_t>(first + d.name_count, static_cast<std::int64_t>(ValueNames.size()));
    for (std::int64_t index = begin; index < end; ++index) {
        if (ValueNames[index] == name) {
            return static_cast<std::int32_t>(index - first);
        }
    }
    return -1;
}

// ---- Items ---------------------------------------------------------------

namespace {

// A byte of the item block; positions outside the block read as 0.
std::int32_t BlockByte(const Bytes& bytes, std::int64_t position) {
    if (position < 0 || position >= static_cast<std::int64_t>(bytes.size())) {
        return 0;
    }
    return bytes[position];
}

// Index of the first line after "<items>" (letter case ignored); 0 when the
// list has no such line, so that word w is then line w.
std::int64_t FirstItemWordLine() {
    // Scans the whole list on every call. The first matching line wins.
    for (std::size_t i = 0; i < ValueNames.size(); ++i) {
        if (SameText(ValueNames[i], "<items>")) {
            return static_cast<std::int64_t>(i) + 1;
        }
    }
    return 0;
}

} // namespace

void DecodeItem(const Bytes& bytes, titem_data& item) {
    // Reset first, so a block of the wrong size returns an all-zero item with an empty name.
    item = titem_data{};
    const TGameData& g = GameData;
    // The block must be exactly item_data_size bytes long. All item positions are relative to this
    // block, and positions outside it read as 0.
    if (static_cast<std::int64_t>(bytes.size()) != g.item_data_size) {
        return;
    }
    const std::int64_t words = FirstItemWordLine();
    item.type = BlockByte(bytes, g.item_type_pos);
    for (int i = 1; i <= 3; ++i) {
        item.name_words[i] = BlockByte(bytes, static_cast<std::int64_t>(g.item_name_pos) + i - 1);
        const std::int64_t line = words + item.name_words[i];
        if (item.name_words[i] >= 1 && line < static_cast<std::int64_t>(ValueNames.size())) {
            // Each word is put in front of the name built so far, so words 1, 2, 3 come out as "w3
            // w2 w1 ". Word 0, and words whose line lies past the list, add nothing.
            item.name = ValueNames[line] + " " + item.name;
        }
    }
    item.bonus = BlockByte(bytes, g.item_bonus_pos);
    item.save = BlockByte(bytes, g.item_save_pos);
    item.extra = BlockByte(bytes, g.item_extra_pos);
    item.unidentified = BlockByte(bytes, g.item_unidentified_pos);
    item.cursed = BlockByte(bytes, g.item_cursed_pos);
    item.weight = BlockByte(bytes, g.item_weight_pos);
    item.amount = BlockByte(bytes, g.item_amount_pos);
    item.value = BlockByte(bytes, g.item_value_pos);
    for (int i = 1; i <= 3; ++i) {
        item.properties[i] =
            BlockByte(bytes, static_cast<std::int64_t>(g.item_properties_pos) + i - 1);
    }
    // Trim removes the space that the prepending leaves at the end.
    item.name = Trim(item.name);
    // In that game, type 73 gets a fixed name that holds the amount and no words.
    if (g.game_number == GameSecretOfTheSilverBlades && item.type == 73) {
        item.name = Format("Bundle of %d Scrolls (DON'T EDIT)", item.amount);
    } else if (item.amount >= 2) {
        item.name += Format(" (%d)", item.amount);
    }
}

std::string ClassMaskText(std::int32_t mask) {
    // Bit b names names[b]; mask 0x0A (bits 1 and 3) gives "cleric, fighter".
    static const char* const names[8] = {"mage",   "cleric", "thief",   "fighter",
                                         "knight", "",       "paladin", "ranger"};
    std::string text;
    for (int b = 0; b < 8; ++b) {
        if ((mask >> b) & 1) {
            if (!text.empty()) {
                text += ", ";
            }
            text += names[b];
        }
    }
    return text;
}

// ---- Bytes to text and numbers -------------------------------------------

std::string HexDump(const Bytes& bytes, int start, int count) {
    std::string text;
    if (start < 0 || count < 0) {
        return text;
    }
    std::size_t end = bytes.size();
    // A count of 0 means up to the end; otherwise the range is cut at the end of the buffer.
    if (count > 0) {
        end = std::min<std::size_t>(end, static_cast<std::size_t>(start) + count);
    }
    static const char digits[] = "0123456789ABCDEF";
    // A start at or past the end yields an empty text. Bytes 0x0A 0xFF give "0A FF" once the
    // trailing space is trimmed.
    for (std::size_t i = start; i < end; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        text += ' ';
    }
    return Trim(text);
}

std::string BytesToText(const Bytes& bytes, int start, int count, bool lengthPrefixed) {
    std::string text;
    if (start < 0) {
        return text;
    }
    // The length byte just before start replaces the count passed in. A start of 0 keeps the given
    // count.
    if (lengthPrefixed && start >= 1) {
        if (static_cast<std::size_t>(start - 1) >= bytes.size()) {
            return text;
        }
        count = bytes[start - 1];
    }
    // Stops at the count, the end of the buffer or the first zero byte, whichever comes first.
    for (std::size_t i = start; i < bytes.size() && static_cast<int>(text.size()) < count; ++i) {
        if (bytes[i] == 0) {
            break;
        }
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

namespace {

bool InsideArray(const Bytes& bytes, int start, int count) {
    // The sum is formed in 64 bits, so a start near the int limit cannot wrap into range.
    return start >= 0 && count >= 0 &&
           static_cast<std::int64_t>(start) + count <= static_cast<std::int64_t>(bytes.size());
}

} // namespace

std::int32_t BytesToIntBE(const Bytes& bytes, int start, int count) {
    if (!InsideArray(bytes, start, count)) {
        return 0;
    }
    std::uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
        // Bytes 0x12 0x34 give 0x1234. With a count above 4, only the last four bytes remain after
        // the shifts.
        value = (value << 8) | bytes[start + k];
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t BytesToIntLE(const Bytes& bytes, int start, int count) {
    if (!InsideArray(bytes, start, count)) {
        return 0;
    }
    std::uint32_t value = 0;
    // Bytes 0x34 0x12 give 0x1234. With a count above 4, only the first four bytes remain.
    for (int k = count - 1; k >= 0; --k) {
        value = (value << 8) | bytes[start + k];
    }
    return static_cast<std::int32_t>(value);
}

bool HasField(int fieldId) {
    return fieldId >= 1 && fieldId < FieldCount && GameData.field_table[fieldId].size != 0;
}

// Sizes 1..4 are numbers; larger sizes are texts and byte blocks, which GetFieldValueOf refuses.
bool HasNumberField(int fieldId) {
    return HasField(fieldId) && GameData.field_table[fieldId].size <= 4;
}

} // namespace tarvik
