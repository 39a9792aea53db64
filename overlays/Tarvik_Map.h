#pragma once
// The automap model: which map of the game definition the party is in, its
// size and where its data and wall planes lie in game memory. The position
// reader and the map notes work from this state; the model's detection and
// decoding fill it.
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>

namespace tarvik {

// Index of the current map in the game definition's map list (for the
// construction kit: of its explored record); also the index of its record
// in ExploredMaps. 0 = no map.
extern std::int32_t CurrentMapIndex;
// Cells across and down of the current map, 1..50 when a map is known.
extern std::int32_t MapWidth;
extern std::int32_t MapHeight;
// Process address of the current map's data; 0 = unknown.
extern ProcessAddress MapDataAddress;
// Process addresses of the four located wall planes, index 1..4 (0 unused).
extern std::array<ProcessAddress, 5> PlaneAddresses;
// 0 = note labels on the map, 1 = area numbers.
extern std::int32_t MapDisplayMode;

} // namespace tarvik
