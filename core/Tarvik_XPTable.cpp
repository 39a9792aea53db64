// The built-in experience table and the raw image of "Data/Experience.dat".
#include "core/Tarvik_XPTable.h"

#include "core/Tarvik_Global_Binary.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace tarvik {

// Index 0 stays unused. Until InitExperienceTable or a load fills rows 1..30, every row has empty
// texts and zero thresholds.
std::array<TExperienceRow, ExperienceRowCount + 1> ExperienceTable;

namespace {

// How a row goes on after its listed values.
enum class Continue { ByStep, Doubling };

// Start gives levels 1..Start.size() directly; the levels after them, up to ValueCount, are
// derived by How from the previous value.
struct BuiltInRow {
    const char* class_name;
    const char* god;
    const char* order;
    const char* moon;
    std::vector<std::int32_t> start; // the listed values
    Continue how;
    // Left at 0 in the Doubling rows, which never read it.
    std::int32_t step; // ByStep: added to each value
    int valueCount;    // values filled in; the rest stay 0
};

// Rows 1..24 of the table; rows 25..30 are empty.
const std::vector<BuiltInRow>& BuiltInRows() {
    using C = Continue;
    // Built on the first call. The 24 entries become rows 1..24 in this order, so an entry's
    // position here is its row number in the table and in the file.
    static const std::vector<BuiltInRow> rows = {
        {"cleric",
         "",
         "",
         "",
         {0, 1501, 3001, 6001, 13001, 27501, 55001, 110001, 225001},
         C::ByStep,
         225000,
         40},
        {"fighter",
         "",
         "",
         "",
         {0, 2001, 4001, 8001, 18001, 35001, 70001, 125001, 250001},
         C::ByStep,
         250000,
         40},
        {"mage",
         "",
         "",
         "",
         {0, 2501, 5001, 10001, 22501, 40001, 60001, 90001, 135001, 250001, 375001},
         C::ByStep,
         375000,
         40},
        {"thief",
         "",
         "",
         "",
         {0, 1251, 2501, 5001, 10001, 20001, 42501, 70001, 110001, 160001, 220001},
         C::ByStep,
         220000,
         40},
        {"paladin",
         "",
         "",
         "",
         {0, 2751, 5501, 12001, 24001, 45001, 95001, 175001, 350001},
         C::ByStep,
         350000,
         40},
        {"ranger",
         "",
         "",
         "",
         {0, 2251, 4501, 10001, 20001, 40001, 90001, 150001, 225001, 325001},
         C::ByStep,
         325000,
         40},
        {"monk",
         "",
         "",
         "",
         {0, 2251, 4751, 10001, 22501, 47501, 98001, 200001, 350001, 500001, 700001, 950001,
          1250001},
         C::ByStep,
         500000,
         40},
        {"cleric",
         "paladine",
         "",
         "",
         {2000, 4000, 7500, 15250, 25000, 40000, 90000, 160000, 250000},
         C::ByStep,
         250000,
         40},
        {"cleric",
         "majere",
         "",
         "",
         {2000, 4000, 7500, 15250, 25000, 40000, 90000, 160000, 250000},
         C::ByStep,
         250000,
         40},
        {"cleric",
         "kiri-jolith",
         "",
         "",
         {2000, 4000, 7500, 15250, 25000, 40000, 90000, 160000, 250000},
         C::ByStep,
         250000,
         40},
        {"cleric",
         "mishakal",
         "",
         "",
         {2000, 4000, 7500, 15250, 25000, 40000, 90000, 160000, 250000},
         C::ByStep,
         250000,
         40},
        {"cleric",
         "sirrion",
         "",
         "",
         {1500, 3000, 6000, 13000, 27500, 55000, 110000, 225000},
         C::ByStep,
         225000,
         40},
        {"cleric",
         "reorx",
         "",
         "",
         {1500, 3000, 6000, 13000, 27500, 55000, 110000, 225000},
         C::ByStep,
         225000,
         40},
        {"cleric",
         "shinare",
         "",
         "",
         {1500, 3000, 6000, 13000, 27500, 55000, 110000, 225000},
         C::ByStep,
         225000,
         40},
        {"knight",
         "",
         "crown",
         "",
         {2500, 5000, 10000, 18500, 37000, 85000, 140000, 220000, 300000, 600000, 900000, 1200000,
          1500000, 1800000, 2100000, 2400000, 2700000},
         C::ByStep,
         500000,
         40},
        {"knight",
         "",
         "sword",
         "",
         {2500, 5000, 12000, 24000, 45000, 95000, 175000, 350000, 700000, 1050000, 1400000, 1750000,
          2100000, 2450000, 2800000, 3150000, 3500000},
         C::ByStep,
         500000,
         40},
        {"knight",
         "",
         "rose",
         "",
         {2500, 5000, 12000, 27000, 60000, 125000, 200000, 425000, 800000, 1500000},
         C::ByStep,
         500000,
         40},
        {"mage",
         "",
         "",
         "white",
         {2500, 5000, 10000, 20000, 38000, 55000, 100000, 200000, 400000, 600000, 800000, 1000000},
         C::ByStep,
         250000,
         40},
        {"mage",
         "",
         "",
         "red",
         {2500, 5000, 10000, 18000, 36000, 50000, 90000, 180000, 350000, 500000},
         C::ByStep,
         200000,
         40},
        {"rocketjock",
         "",
         "",
         "",
         {0, 1250, 2500, 5000, 10000, 20000, 40000, 70000, 110000, 160000, 220000},
         C::Doubling,
         0,
         20},
        {"warrior",
         "",
         "",
         "",
         {0, 2000, 4000, 0, 16000, 32000, 64000, 125000, 250000, 500000, 750000, 1000000},
         C::Doubling,
         0,
         20},
        {"engineer",
         "",
         "",
         "",
         {0, 1250, 2500, 5000, 10000, 20000, 40000, 70000, 110000, 160000, 220000},
         C::Doubling,
         0,
         20},
        {"rogue",
         "",
         "",
         "",
         {0, 1250, 2500, 5000, 10000, 20000, 40000, 70000, 110000, 160000, 220000},
         C::Doubling,
         0,
         20},
        {"medic", "", "", "", {0, 1500, 3000}, C::Doubling, 0, 20},
    };
    return rows;
}

// Levels above ValueCount keep the 0 of the row's zero-initialised threshold array.
TExperienceRow MakeRow(const BuiltInRow& b) {
    TExperienceRow row;
    // Each text is cut to 30 characters so it fits the file's string field.
    row.class_name = std::string(b.class_name).substr(0, ExperienceTextCapacity);
    row.god = std::string(b.god).substr(0, ExperienceTextCapacity);
    row.order = std::string(b.order).substr(0, ExperienceTextCapacity);
    row.moon = std::string(b.moon).substr(0, ExperienceTextCapacity);
    // Computed in 64 bits and only cast when stored. The built-in rows stay within int32: medic,
    // with 3 listed values, reaches 3000 × 2^17 = 393216000 at level 20.
    std::int64_t value = 0;
    for (int level = 1; level <= b.valueCount; ++level) {
        std::size_t i = static_cast<std::size_t>(level - 1);
        if (i < b.start.size()) {
            value = b.start[i];
        } else {
            // Cleric lists 9 values ending at 225001, so level 10 is 450001 and level 40 is 225001
            // + 31 × 225000 = 7200001.
            value = b.how == Continue::ByStep ? value + b.step : value * 2;
        }
        row.thresholds[level] = static_cast<std::int32_t>(value);
    }
    return row;
}

// Where a row's threshold of Level lies: after the four texts of the row.
std::size_t ThresholdOffset(std::size_t row, int level) {
    // Row is the row's byte offset, not its number. The texts take 4 × 31 = 124 bytes, so level 1
    // sits at Row + 124 and level 40 at Row + 280; its four bytes end the 284-byte row.
    return row + 4 * (ExperienceTextCapacity + 1) + 4 * static_cast<std::size_t>(level - 1);
}

} // namespace

// Rows past the built-in list are reset to an empty row, so a call also wipes any table loaded
// earlier.
void InitExperienceTable() {
    const auto& rows = BuiltInRows();
    for (int r = 1; r <= ExperienceRowCount; ++r) {
        std::size_t i = static_cast<std::size_t>(r - 1);
        ExperienceTable[r] = i < rows.size() ? MakeRow(rows[i]) : TExperienceRow{};
    }
}

// Decodes in place, row by row; entry 0 of Table is neither read nor written.
bool ExperienceTableFromBytes(const Bytes& data,
                              std::array<TExperienceRow, ExperienceRowCount + 1>& table) {
    // Only the exact size is accepted: 30 rows × 284 bytes = 8520.
    if (data.size() != ExperienceFileSize) {
        return false;
    }
    for (int r = 1; r <= ExperienceRowCount; ++r) {
        // Rows follow one another with no header or gap, row 1 starting at byte 0.
        std::size_t at = static_cast<std::size_t>(r - 1) * ExperienceRowSize;
        TExperienceRow& row = table[r];
        row.class_name = GetCountedString(data, at, ExperienceTextCapacity);
        // Each text field is a length byte plus 30 characters, 31 bytes in all, hence the offsets
        // 0, 31, 62 and 93 within the row.
        row.god = GetCountedString(data, at + 31, ExperienceTextCapacity);
        row.order = GetCountedString(data, at + 62, ExperienceTextCapacity);
        row.moon = GetCountedString(data, at + 93, ExperienceTextCapacity);
        // All 40 levels are read, including those a built-in row leaves at 0.
        for (int level = 1; level <= ExperienceLevelCount; ++level)
            row.thresholds[level] = GetInt32(data, ThresholdOffset(at, level));
    }
    return true;
}

Bytes ExperienceTableToBytes(const std::array<TExperienceRow, ExperienceRowCount + 1>& table) {
    // Starting from zeros leaves 0 in every byte that no field writes.
    Bytes data(ExperienceFileSize, 0);
    for (int r = 1; r <= ExperienceRowCount; ++r) {
        std::size_t at = static_cast<std::size_t>(r - 1) * ExperienceRowSize;
        const TExperienceRow& row = table[r];
        // Same row layout and offsets that ExperienceTableFromBytes reads; row 0 of Table is not
        // written.
        PutCountedString(data, at, ExperienceTextCapacity, row.class_name);
        PutCountedString(data, at + 31, ExperienceTextCapacity, row.god);
        PutCountedString(data, at + 62, ExperienceTextCapacity, row.order);
        PutCountedString(data, at + 93, ExperienceTextCapacity, row.moon);
        for (int level = 1; level <= ExperienceLevelCount; ++level)
            PutInt32(data, ThresholdOffset(at, level), row.thresholds[level]);
    }
    return data;
}

} // namespace tarvik
