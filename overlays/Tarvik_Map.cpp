/*
 * Defines the shared automap state, all zero at start: no map, size or addresses.
 */
#include "overlays/Tarvik_Map.h"

namespace tarvik {

std::int32_t CurrentMapIndex = 0;
std::int32_t MapWidth = 0;
std::int32_t MapHeight = 0;
ProcessAddress MapDataAddress = 0;
std::array<ProcessAddress, 5> PlaneAddresses{};
std::int32_t MapDisplayMode = 0;

} // namespace tarvik
