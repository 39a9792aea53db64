#pragma once
// The automap model: which map of the game definition the party is in, its
// size, where its data and wall planes lie in game memory, and the planes
// decoded into a grid of cells with four sides each. The position reader,
// the map notes, the dungeon drawing (Tarvik_Map_Drawing.h) and the map
// window (Tarvik_Map_Form.h) work from this state.
//
// Once per main-loop tick DetectMapChange reads the three key bytes and the
// map pointer; the 20480-byte block of map data and the four planes are read
// only when the map changes or a pending location is retried.
//
// Maps of the construction kit come from the module's level files, not from
// game memory (Tarvik_Map_Kit.h).
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvik {

constexpr int MapGridSize = 51;                   // cells 0..50 in each direction
constexpr std::int32_t MapDataSearchSize = 20480; // the planes lie in this block
constexpr std::int32_t PartialPlaneMinimum = 128; // equal bytes for planes 3 and 4
constexpr std::int32_t MapTitlePaints = 50;       // paints that show a new title
constexpr std::int32_t ExploreHoldTicks = 25;
constexpr std::int32_t ExploreHoldTicksGame8Start = 40;

// Wall classes of a cell side (WallClassNames holds their names).
enum TWallClass : std::int32_t {
    WallNone = 0,
    WallEmpty = 1,
    WallRubble = 2,
    WallArchway = 3,
    WallFuture1 = 4,
    WallFuture2 = 5,
    WallFuture3 = 6,
    WallSolid = 7,
    WallPlain = 8,
    WallDoor = 9,
    WallSecretDoor = 10,
    WallIllusionary = 11,
};
// "-", "empty", "rubble", ... "illusionary_wall", then four empty names.
extern const std::array<std::string, 16> WallClassNames;

// Sides of a cell in the order the cell keeps them.
enum TMapSideIndex : int { SideN = 0, SideE = 1, SideS = 2, SideW = 3 };

// One side of a decoded cell. The cell's door bits, area and flag live in
// its N side; the other sides keep 0 there.
struct TMapSide {
    std::int32_t wall_type = 0;  // raw wall type, 0..15
    std::int32_t door_bits = 0;  // N: the cell's byte of plane 4
    std::int32_t wall_class = 0; // a TWallClass
    std::int32_t area = 0;       // N: the cell's byte of plane 3
    bool flag = false;           // N: bit 7 of the cell's plane-3 byte
};

struct TMapCell {
    std::array<TMapSide, 4> sides{}; // N, E, S, W
};

using TMapGrid = std::array<std::array<TMapCell, MapGridSize>, MapGridSize>;

// ---- State of the model --------------------------------------------------

// Index of the current map in the game definition's map list (for the
// construction kit: of its explored record); also the index of its record
// in ExploredMaps. 0 = no map.
extern std::int32_t CurrentMapIndex;
// Cells across and down of the current map, 1..50 when a map is known; 0
// while a size read from game memory lay outside 1..50.
extern std::int32_t MapWidth;
extern std::int32_t MapHeight;
// Process address of the current map's data; 0 = unknown.
extern ProcessAddress MapDataAddress;
// Process addresses of the four located wall planes, index 1..4 (0 unused).
extern std::array<ProcessAddress, 5> PlaneAddresses;
// The four planes as last read, index 1..4: MapWidth x MapHeight bytes each.
extern std::array<Bytes, 5> MapPlaneBytes;
// The decoded cells, indexed [x][y], and an all-zero image of them.
// MapCells is read-only: a writer takes the grid from ChangeMapCells, which
// counts the change, so the map drawing learns of every write without
// comparing the whole grid each tick.
extern const TMapGrid& MapCells;
extern const TMapGrid MapCellsBlank;
// MapCells for writing now (never keep the reference for later writes).
TMapGrid& ChangeMapCells();
// How many times ChangeMapCells was called: unchanged = MapCells unchanged.
std::uint64_t MapCellsChanges();
// 0 = note labels on the map, 1 = area numbers (never selected).
extern std::int32_t MapDisplayMode;
// Whether the last DetectMapChange entered another map (a new
// identification) or construction-kit level: the windows then forget what
// they pointed at on the previous one (the hovered cell).
extern bool MapLevelChanged;

// ---- State of the map window that the drawing and the main loop read -----

// The map window's paint box size in pixels (the window's client size) and
// whether the window has a border; the window keeps them current.
extern std::int32_t MapPaintBoxWidth;
extern std::int32_t MapPaintBoxHeight;
extern bool MapFormHasBorder;

// ---- Routines ------------------------------------------------------------

// Once per tick: reads the keys and the map pointer and identifies the map.
// 1 when the map changed (or a retried location succeeded), 0 when nothing
// changed (also on the world map and while a location is pending), -1 when
// a key could not be read or no map of the list matches.
std::int32_t DetectMapChange();
// The first map 1..map_count with these keys; 0 when none.
std::int32_t FindMapIndex(std::int32_t geo1, std::int32_t geo2);
// The title of a map (world-map titles by game, else the map's name; a name
// beginning "geo" gives none). Reads WorldMapShown and Ecl.
std::string GetMapTitle(std::int32_t geo1, std::int32_t geo2);
// Whether the keys stand for the game's world map.
bool IsWorldMap(std::int32_t geo1, std::int32_t geo2);
// Finds the four planes of the current map in its data block.
bool LocateMapPlanes();
// Reads the four planes into MapPlaneBytes; false (and MapPlaneBytes as
// they were) unless all four were read in full.
bool ReadMapPlanes();
// Rebuilds MapCells from MapPlaneBytes.
void DecodeMapPlanes();
// A plain wall is a wall from both cells: the class of cell (X, Y)'s plain
// walls goes to the neighbour's facing side (not over the map's outer edge).
void MirrorPlainWalls(std::int32_t x, std::int32_t y);
// The explored record of a construction-kit map key; with Allocate the first
// free record is taken when none matches. 0 when none.
std::int32_t FindExploredSlot(std::int32_t key, const std::string& name, bool allocate);
// Gives MapRenderBitmap the paint box's size and MapDisplayBitmap the same.
void ResizeMapBitmaps();

} // namespace tarvik
