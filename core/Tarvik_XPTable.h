#pragma once
// The experience table: per class (and god, knightly order or moon of the
// Krynn games) the experience totals that each level needs.
#include "core/Tarvik_Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvik {

constexpr int ExperienceRowCount = 30;
constexpr int ExperienceLevelCount = 40;
constexpr std::size_t ExperienceTextCapacity = 30;
// One row in "Data/Experience.dat": four string[30] (a length byte and 30
// characters each) and 40 little-endian int32.
constexpr std::size_t ExperienceRowSize = 4 * (ExperienceTextCapacity + 1) + 4 * 40;
constexpr std::size_t ExperienceFileSize = ExperienceRowCount * ExperienceRowSize;

struct TExperienceRow {
    std::string class_name; // "class" of the file: "cleric", "fighter" ...
    std::string god;        // clerics of the Krynn games, else empty
    std::string order;      // knights of the Krynn games, else empty
    std::string moon;       // mages of the Krynn games, else empty
    // Experience totals by level, 1..40; index 0 unused.
    std::array<std::int32_t, ExperienceLevelCount + 1> thresholds{};
};

// Rows 1..30; index 0 unused.
extern std::array<TExperienceRow, ExperienceRowCount + 1> ExperienceTable;

// Copies the built-in rows into ExperienceTable (every row, rows 25-30 empty).
void InitExperienceTable();

// Reads the raw image of the table (ExperienceFileSize bytes) into Table;
// false, and Table untouched, when the size differs. A length byte above a
// text's capacity reads as the capacity.
bool ExperienceTableFromBytes(const Bytes& data,
                              std::array<TExperienceRow, ExperienceRowCount + 1>& table);
// The raw image of Table (ExperienceFileSize bytes).
Bytes ExperienceTableToBytes(const std::array<TExperienceRow, ExperienceRowCount + 1>& table);

} // namespace tarvik
