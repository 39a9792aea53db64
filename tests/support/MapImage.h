#pragma once
// Map fixtures: a dungeon map built cell by cell (raw wall types, door bits,
// area bytes) as the games keep its four wall planes, written both into the
// game definition (the map list's reference planes) and into a MemoryImage
// (the keys, the far pointer to the map data and the planes inside it).
//
//   GameDatBuilder game = MapGameDat(PartyGameDat());  // the offsets below
//   MapPlanes map(16, 16);
//   map.wall(3, 4, SideN, 7).door(3, 4, SideN, 1).area(3, 4, 0x80);
//   AddMap(game, 1, "Cellar", 1, 2, map);              // map 1, keys 1 and 2
//   MemoryImage image(game.data());
//   MapPlacement at = LayOutMap(image, game.data(), 1, map);
//
// Wall classes: AddMap gives raw type t the class given in `classes` (by
// default 0 -> 1 "empty", 7 -> 7 "wall_solid", 8 -> 8 "wall", 2 -> 2
// "rubble", 3 -> 3 "archway", 9 -> 9 "door"; every other type 1) and an
// empty door-rule list (type 0xFF first).
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Types.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvik::test {

// Fixed game offsets of the map keys, the map pointer and the party's
// position (DOS linear 0x30100 on: beside the party fixture's offsets).
constexpr std::int32_t MapGeo1Pos = static_cast<std::int32_t>(GameOffsetOf(0x30100));
constexpr std::int32_t MapGeo2Pos = static_cast<std::int32_t>(GameOffsetOf(0x30101));
constexpr std::int32_t MapEclPos = static_cast<std::int32_t>(GameOffsetOf(0x30102));
constexpr std::int32_t MapDataPtrPos = static_cast<std::int32_t>(GameOffsetOf(0x30104));
constexpr std::int32_t MapIndoorPos = static_cast<std::int32_t>(GameOffsetOf(0x30108));
// Where LayOutMap puts plane 1 inside the map data; planes follow each
// other with 16 bytes between them.
constexpr std::int32_t FirstPlaneOffset = 0x40;

// Sets geo1_pos, geo2_pos, ecl_pos, map_data_ptr and indoor_pos to the
// offsets above.
GameDatBuilder MapGameDat(GameDatBuilder game);

class MapPlanes {
  public:
    MapPlanes(int width, int height);
    // Raw wall type 0..15 of one side (0 N, 1 E, 2 S, 3 W).
    MapPlanes& wall(int x, int y, int side, int type);
    // Door bits 0..3 of one side.
    MapPlanes& door(int x, int y, int side, int bits);
    // The cell's plane-3 byte (bit 7 = the cell's flag).
    MapPlanes& area(int x, int y, int value);
    // A solid frame of type Type around the whole map.
    MapPlanes& border(int type);
    int width() const { return width_; }
    int height() const { return height_; }
    // Plane p = 1..4: width x height bytes, row after row.
    const Bytes& plane(int p) const { return planes_[static_cast<std::size_t>(p)]; }
    Bytes& plane(int p) { return planes_[static_cast<std::size_t>(p)]; }

  private:
    int width_;
    int height_;
    std::array<Bytes, 5> planes_;
};

// Map Index of the game's map list with its keys, size and reference planes.
void AddMap(GameDatBuilder& game, int index, const std::string& name, int geo1, int geo2,
            const MapPlanes& map, const std::array<std::int32_t, 16>* classes = nullptr);

struct MapPlacement {
    std::int64_t data = 0;                // game offset of the map data
    std::array<std::int64_t, 5> planes{}; // game offsets of planes 1..4
};

// Puts map Index's keys at geo1_pos and geo2_pos, a fresh 20480-byte block
// of map data (bytes 0 and 1: height and width) with the planes from
// FirstPlaneOffset on, and the far pointer to it at map_data_ptr.
MapPlacement LayOutMap(MemoryImage& image, const TGameData& game, int index, const MapPlanes& map);

// The memory of a game standing in map Index: the signatures, the indoors
// flag, a party of one ("ALIAS", 12 hit points) chained from first_ptr with
// its party-size byte, the map laid out by LayOutMap and the party's x, y
// and facing at indoor_pos. The game needs PartyGameDat's layout.
MapPlacement LayOutPartyInMap(MemoryImage& image, const TGameData& game, int index,
                              const MapPlanes& map, const Bytes& position);

} // namespace tarvik::test
