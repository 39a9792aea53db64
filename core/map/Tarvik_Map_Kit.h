#pragma once
// Maps of the construction kit: every level of a module lies in a file
// "geo%3.3d.dat" of the module's folder, named by its level number (GEO2).
// When GEO2 changes the map model loads the level's file, takes the map's
// size and name from it, finds the level's cell block and event block in the
// emulated memory by their contents, reads both and decodes the cells into
// MapCells; from then on the level is drawn like any other map.
//
// Level file layout (only these parts are used):
//   26 height, 27 width (1..50 each), 142 name (up to 16 bytes, zero-ended),
//   322 cell block: 6 bytes a cell, row after row (N, E, S, W wall bytes,
//   event number, unused), 3786 event block: 100 records of 20 bytes.
// A file shorter than max(5786, 322 + 6 x width x height) bytes, or with a
// width or height outside 1..50, is broken.
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvik {

constexpr std::size_t LevelHeightOffset = 26;
constexpr std::size_t LevelWidthOffset = 27;
constexpr std::size_t LevelNameOffset = 142;
constexpr std::size_t LevelNameLength = 16;
constexpr std::size_t LevelCellsOffset = 322;
constexpr std::size_t LevelCellSize = 6;
constexpr std::size_t LevelEventsOffset = 3786;
constexpr std::size_t LevelEventsSize = 2000;
constexpr std::size_t LevelEventSize = 20;
constexpr std::size_t LevelFileMinimum = LevelEventsOffset + LevelEventsSize; // 5786
// The most of a level file that is ever used: the cell block of the largest
// map ends here. Only this much of a file is read, however long it is.
constexpr std::size_t LevelFileUsed =
    LevelCellsOffset + LevelCellSize * MaxMapSide * MaxMapSide > LevelFileMinimum
        ? LevelCellsOffset + LevelCellSize* MaxMapSide* MaxMapSide
        : LevelFileMinimum;
// The part of the emulated memory that holds a loaded level, searched in
// chunks of this size.
constexpr std::int64_t LevelSearchSpan = 1048576;
constexpr std::int32_t LevelSearchChunk = 30720;

// The contents of the loaded level file (its first LevelFileUsed bytes at
// most) and the GEO2 it was loaded for
// (-1 = none; the two are emptied together).
extern Bytes ModuleMapFile;
extern std::int32_t ModuleMapGeo2;
// The cell block (6 x MapWidth x MapHeight bytes) and the event block (2000
// bytes) as read from game memory.
extern Bytes ModuleWallData;
extern Bytes ModuleEventData;
// Names of the event types 0..38.
extern const std::array<std::string, 39> ModuleEventNames;

// Whether level file contents can be used: true with the map's width and
// height when they are 1..50 and the file holds the event block and every
// cell of the cell block.
bool CheckLevelFile(const Bytes& contents, std::int32_t& width, std::int32_t& height);
// The first address at which Pattern stands in the first MiB of the emulated
// memory, searched in chunks that overlap by the pattern's length and only
// over the bytes each read returned; 0 when it is not there.
ProcessAddress FindLevelBlock(const GameProcess& process, const Bytes& pattern);

// Loads level Geo2 of the active module and locates it in game memory; true
// when its cells are decoded. A missing or broken file or a level not (yet)
// in memory leaves no current map and is tried again on the next tick while
// GEO2 stays.
bool LoadModuleMap();
// Decodes ModuleWallData into MapCells (which DecodeMapPlanes has cleared).
void DecodeModuleMapCells();
// Forgets the loaded level (the party was reset).
void ForgetModuleMap();

} // namespace tarvik
