#pragma once
// The game definition ("Game.dat": a fixed record followed by the value-name
// lines) and the character field model built on it. Every other unit reads a
// character's fields through GetFieldValue / GetFieldText by field id or name.
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik {

// Bytes of the record at the start of "Game.dat"; the value names follow it.
constexpr std::int64_t GameDataRecordSize = 549828;
// The most "Game.dat" may hold and still be loaded: far above its record
// and the value names, item words and journal texts that follow it.
constexpr std::int64_t GameDataFileLimit = std::int64_t{16} << 20;
constexpr int FieldCount = 800;    // field ids 0..799, id 0 unused
constexpr int MaxMapCount = 50;    // maps 1..50
constexpr int MaxMapSide = 50;     // cells across / down of a map
constexpr int MapPlaneSize = 2501; // bytes of one reference wall plane
constexpr int WorldTitleCount = 60;
constexpr int SpellCodeCount = 540;

// One row of the field table: where a character field lies in the raw bytes.
struct FieldDescriptor {
    std::int32_t offset = 0;      // position in record + extra block
    std::uint8_t size = 0;        // 1..4 bytes little-endian; 0 = the game lacks it
    std::int32_t first_name = 0;  // first line in ValueNames; -1 = none
    std::int32_t name_count = 0;  // 1 = one fixed text; 0 = none
    std::uint8_t spell_class = 0; // spell fields 200..499: class 1..4
    std::uint8_t spell_level = 0; // 1..9
    std::uint8_t spell_slot = 0;  // 1..15
};

// Which spell a code of the memorized-spell list stands for; a class outside
// 1..4, level outside 1..9 or slot outside 1..15 means no spell.
struct TSpellCode {
    std::int32_t spell_class = 0;
    std::int32_t spell_level = 0;
    std::int32_t spell_slot = 0;
};

// A door rule of a map: raw wall type, mask and wall class; type -1 (0xFF)
// ends the list.
struct TDoorRule {
    std::int8_t type = 0;
    std::int8_t mask = 0;
    std::int8_t wall_class = 0; // "class" in the file layout
};

// One known map of the game with its reference wall planes.
struct TMapDescriptor {
    std::string name;        // capacity 63; a name beginning "geo" counts as none
    std::int32_t width = 0;  // 1..50
    std::int32_t height = 0; // 1..50
    std::int32_t geo1 = 0;
    std::int32_t geo2 = 0;
    // Planes 1..4 (0 unused); the first width x height bytes are the plane.
    std::array<std::array<std::uint8_t, MapPlaneSize>, 5> planes{};
    std::array<std::int32_t, 16> wall_classes{}; // per raw wall type 0..15
    std::array<TDoorRule, 6> door_rules{};       // 1..5 (0 unused)
};

// A title drawn on the world map.
struct TWorldMapTitle {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t ecl = 0; // shown only while the game's ECL equals it; 0 = always
    std::string name;     // capacity 31
};

// Spell tables indexed [class 1..4][level 1..9][slot 1..15]; index 0 unused.
using SpellTable = std::array<std::array<std::array<std::int32_t, 16>, 10>, 5>;

// The game numbers that the code tells apart (`game_number`, `game_slot`).
enum GameNumbers : int {
    GamePoolOfRadiance = 1,
    GameCurseOfTheAzureBonds = 2,
    GameSecretOfTheSilverBlades = 3,
    GamePoolsOfDarkness = 4,
    GameDarkQueenOfKrynn = 7,
    GameGatewayToTheSavageFrontier = 8,
    GameTreasuresOfTheSavageFrontier = 9,
    GameUnlimitedAdventures = 10, // the construction kit; its slot holds the kit's folder
    GameCountdownToDoomsday = 11,
    LastGameSlot = 15,
};
// The settings slot of the construction kit (FRUA): its game folder is the
// kit's folder, whatever game is played.
constexpr int FruaSlot = GameUnlimitedAdventures;

// The game definition. Strings hold at most their capacity in the file.
struct TGameData {
    std::uint8_t game_number = 0;
    std::string game_name; // capacity 255
    std::uint8_t name_counted = 0;
    std::string save_name_format; // capacity 18
    std::int32_t character_size = 0;
    std::int32_t item_record_size = 0;
    std::int32_t extra_size = 0;
    std::int32_t save_geo1_pos = 0;
    std::int32_t save_geo2_pos = 0;
    std::int32_t save_ecl_pos = 0;
    std::int32_t save_area_pos = 0;
    std::int32_t icon_palette = 0;
    std::int32_t item_data_start = 0;
    std::int32_t item_data_size = 0;
    std::int32_t item_type_pos = 0;
    std::int32_t item_name_pos = 0;
    std::int32_t item_bonus_pos = 0;
    std::int32_t item_save_pos = 0;
    std::int32_t item_extra_pos = 0;
    std::int32_t item_unidentified_pos = 0;
    std::int32_t item_cursed_pos = 0;
    std::int32_t item_weight_pos = 0;
    std::int32_t item_amount_pos = 0;
    std::int32_t item_value_pos = 0;
    std::int32_t item_properties_pos = 0;
    std::int32_t effect_size = 0;
    std::int32_t world_grid_width = 0;
    std::int32_t world_grid_height = 0;
    std::int32_t active_ptr = 0;
    std::int32_t first_ptr = 0;
    std::int32_t geo1_pos = 0;
    std::int32_t geo2_pos = 0;
    std::int32_t ecl_pos = 0;
    std::int32_t map_data_ptr = 0;
    std::int32_t indoor_pos = 0;
    std::int32_t combat_pos = 0;
    std::int32_t cursor_pos = 0;
    std::int32_t indoors_flag_pos = 0;
    std::int32_t world_pos = 0;
    std::int32_t party_size_pos = 0;
    std::int32_t title_check_pos_1 = 0;
    std::int32_t title_check_value_1 = 0;
    std::int32_t title_check_pos_2 = 0;
    std::int32_t title_check_value_2 = 0;
    std::int32_t load_screen_pos = 0;
    std::int32_t identifier_1_pos = 0;
    std::int32_t identifier_2_pos = 0;
    std::string identifier_1; // hex text, capacity 255
    std::string identifier_2; // hex text, capacity 231
    std::array<FieldDescriptor, FieldCount> field_table{};
    SpellTable spell_field_ids{};
    SpellTable spell_bits{};
    SpellTable spell_codes{};
    std::array<TSpellCode, SpellCodeCount + 1> spell_code_table{}; // 1..540
    std::array<TMapDescriptor, MaxMapCount + 1> maps{};            // 1..50
    std::int32_t map_count = 0;
    std::uint8_t krynn_rules = 0;
    std::uint8_t spell_bitmask = 0;
    std::uint8_t frua_module = 0;
    std::uint8_t space_rules = 0;
    std::int32_t journal_count = 0;
    std::array<TWorldMapTitle, WorldTitleCount + 1> world_titles{}; // 1..60
};

// Capacities of the record's strings (characters after the length byte).
constexpr int GameNameCapacity = 255;
constexpr int SaveNameFormatCapacity = 18;
constexpr int Identifier1Capacity = 255;
constexpr int Identifier2Capacity = 231;
constexpr int MapNameCapacity = 63;
constexpr int WorldTitleNameCapacity = 31;

// One decoded item. name_words and properties are 1-based (index 0 unused).
struct titem_data {
    std::array<std::int32_t, 4> name_words{};
    std::array<std::int32_t, 4> properties{};
    std::string name;
    std::int32_t type = 0;
    std::int32_t bonus = 0;
    std::int32_t save = 0;
    std::int32_t extra = 0;
    std::int32_t unidentified = 0;
    std::int32_t cursed = 0;
    std::int32_t weight = 0;
    std::int32_t amount = 0;
    std::int32_t value = 0;
};

// The loaded game definition and the lines that follow its record.
extern TGameData GameData;
extern StringList ValueNames;
// Why the last LoadGameData failed (empty after a successful load).
extern std::string GameDataError;

// Loads DataFolder + "Game.dat" (dataFolder ends in "/"), then the level
// rules. False when the file is missing, too short or holds values the
// program cannot work with; GameData is then all zeros, ValueNames empty and
// GameDataError says why.
bool LoadGameData(const std::string& dataFolder);

// A field of CharacterBytes[slot] (slot 1..80), by id or, when fieldName is
// not empty, by name (letter case ignored). -1 when it cannot be read.
std::int32_t GetFieldValue(int slot, int fieldId, std::string_view fieldName = {});
// Whether the game has field Id (1..799 with a size above 0).
bool HasField(int fieldId);
// Whether the game has field Id as a number of 1..4 bytes, one that can be
// read and written as a number.
bool HasNumberField(int fieldId);
// The same on given raw bytes (a snapshot of a record).
std::int32_t GetFieldValueOf(const Bytes& bytes, int fieldId, std::string_view fieldName = {});
// The value name of the slot's current value of the field (slot > 0) or of
// the given value (slot 0); empty when there is none.
std::string GetFieldText(int slot, int fieldId, std::int32_t value = 0);
// Every value name of the field, each followed by CR LF.
std::string GetFieldLines(int fieldId);
// The 0-based value whose name equals name exactly; -1 when none.
std::int32_t FindFieldValue(int fieldId, std::string_view name);

// Decodes an item's data block (item_data_size bytes).
void DecodeItem(const Bytes& bytes, titem_data& item);
// Names of the set class bits 0..7, joined by ", ".
std::string ClassMaskText(std::int32_t mask);

// "%2.2x " per byte from start (0-based), count bytes (0 = to the end), trimmed.
std::string HexDump(const Bytes& bytes, int start, int count);
// Characters from start (0-based) up to a zero byte, the end or count
// characters; lengthPrefixed with start >= 1 takes the count from bytes[start-1].
std::string BytesToText(const Bytes& bytes, int start, int count, bool lengthPrefixed);
// count bytes from start as a big-/little-endian number; 0 past the array.
std::int32_t BytesToIntBE(const Bytes& bytes, int start, int count);
std::int32_t BytesToIntLE(const Bytes& bytes, int start, int count);

} // namespace tarvik
