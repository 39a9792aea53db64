#pragma once
// A construction-kit level file ("GEO%3.3d.DAT") built by code: its size,
// name, cell block and event block where the kit keeps them.
//
//   Bytes file = KitLevelFile(8, 8, "crypt", [](int x, int y) {
//       return KitCell{0xE1, 0, 0, 0, static_cast<std::uint8_t>(x + 1)}; });
//   Bytes cells = KitLevelCells(file);   // the block the game holds in memory
//   Bytes events = KitLevelEvents(file);
#include "core/Tarvik_Types.h"
#include "core/map/Tarvik_Map_Kit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvik::test {

// Wall bytes of the N, E, S and W sides, the event number, an unused byte.
using KitCell = std::array<std::uint8_t, 6>;

// A level of W x H cells named Name (up to 16 characters kept), Cell(x, y)
// giving each cell; the 100 event records have types 3..9 in turn. Size,
// when not 0, cuts or pads the file.
inline Bytes KitLevelFile(int w, int h, const std::string& name,
                          const std::function<KitCell(int, int)>& cell, std::size_t size = 0) {
    Bytes file(std::max(LevelFileMinimum, LevelCellsOffset + 6u * w * h), 0);
    file[LevelHeightOffset] = static_cast<std::uint8_t>(h);
    file[LevelWidthOffset] = static_cast<std::uint8_t>(w);
    std::copy(name.begin(), name.end(), file.begin() + LevelNameOffset);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const KitCell c = cell(x, y);
            std::copy(c.begin(), c.end(), file.begin() + LevelCellsOffset + 6u * (y * w + x));
        }
    for (std::size_t e = 0; e < 100; ++e)
        file[LevelEventsOffset + e * LevelEventSize] = static_cast<std::uint8_t>(3 + e % 7);
    if (size != 0)
        file.resize(size);
    return file;
}

inline Bytes KitLevelCells(const Bytes& file) {
    const std::size_t size = 6u * file[LevelWidthOffset] * file[LevelHeightOffset];
    return Bytes(file.begin() + LevelCellsOffset, file.begin() + LevelCellsOffset + size);
}

inline Bytes KitLevelEvents(const Bytes& file) {
    return Bytes(file.begin() + LevelEventsOffset,
                 file.begin() + LevelEventsOffset + LevelEventsSize);
}

} // namespace tarvik::test
