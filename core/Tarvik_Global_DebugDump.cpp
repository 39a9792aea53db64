/*
 * Builds the debug dump as lines of text, writes it to the program folder and opens it.
 * DebugDumpLines appends three sections in order: the memory base and the addresses that the game
 * definition's offsets resolve to, then a table of each slot's record, item, effect and (when
 * extra_size is above zero) spell addresses, then each party member's items with their raw data
 * bytes. WriteDebugDump reads the items before building the lines.
 */
#include "core/Tarvik_Global_DebugDump.h"

#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"

#include <algorithm>

namespace tarvik {

namespace {

constexpr int ShowNormal = 1;

// MemoryBase plus an offset of the game definition (which may be negative).
ProcessAddress Above(std::int32_t offset) {
    // The offset is widened with its sign before the conversion, so a negative offset lands below
    // the base; for example, -16 gives MemoryBase - 16.
    return MemoryBase + static_cast<ProcessAddress>(static_cast<std::int64_t>(offset));
}

std::string AddressLine(const char* label, ProcessAddress address) {
    // The address is printed after "$" as seven zero-padded hex digits.
    return Format("%s$%7.7x", label, address);
}

void AddAddresses(StringList& lines) {
    const TGameData& g = GameData;
    lines.push_back("");
    lines.push_back(AddressLine(" Base address                 ", MemoryBase));
    lines.push_back(AddressLine(" First character pointer at   ", Above(g.first_ptr)));
    lines.push_back(AddressLine(" Active character pointer at  ", Above(g.active_ptr)));
    // Optional positions whose offset is 0 are left out, while the GEO 2, map, indoor and combat
    // lines always appear.
    if (g.geo1_pos != 0)
        lines.push_back(AddressLine(" GEO 1                        ", Above(g.geo1_pos)));
    lines.push_back(AddressLine(" GEO 2                        ", Above(g.geo2_pos)));
    if (g.ecl_pos != 0)
        lines.push_back(AddressLine(" ECL                          ", Above(g.ecl_pos)));
    lines.push_back(AddressLine(" Map pointer at               ", Above(g.map_data_ptr)));
    lines.push_back(AddressLine(" Map                          ", MapDataAddress));
    lines.push_back(AddressLine(" Indoors coordinates          ", Above(g.indoor_pos)));
    if (g.world_pos != 0)
        lines.push_back(AddressLine(" Outdoors coordinates         ", Above(g.world_pos)));
    lines.push_back(AddressLine(" Combat coordinates           ", Above(g.combat_pos)));
}

void AddCharacterTable(StringList& lines) {
    const bool spells = GameData.extra_size > 0;
    lines.push_back("");
    lines.push_back("");
    lines.push_back(std::string("   ##   Character          Address    Items      Effects") +
                    (spells ? "    Spells" : ""));
    lines.push_back("");
    // In combat the table covers whichever is larger, the combatants or the party, clamped to
    // MaxSlots; for example, party 6 and combatants 14 give 14 rows.
    const int rows =
        std::clamp(InCombat ? std::max(CombatantCount, PartyCount) : PartyCount, 0, MaxSlots);
    for (int i = 1; i <= rows; ++i) {
        std::string line =
            Format("   %2d   %-16s   $%7.7x   $%7.7x   $%7.7x", i, Party[i].name, Party[i].address,
                   FieldPointerAddress(i, 3), FieldPointerAddress(i, 2));
        if (spells)
            line += Format("   $%7.7x", FieldPointerAddress(i, 4));
        lines.push_back(line);
    }
}

// The item's data block: item_data_size bytes from item_data_start, as far
// as they lie inside the item's cell.
Bytes ItemDataBlock(const ItemCell& cell) {
    const int start = std::clamp(GameData.item_data_start, 0, ItemCellSize);
    // The end is never before the start and never past the cell, so a bad definition gives a short
    // or empty block. For example, start 10 and size 200 in a 64-byte cell give bytes 10 to 63.
    const int end = std::clamp(start + std::max(GameData.item_data_size, 0), start, ItemCellSize);
    return Bytes(cell.begin() + start, cell.begin() + end);
}

std::string ItemLine(int slot, int j) {
    const ItemCell& cell =
        ItemBytes[static_cast<std::size_t>(slot)][static_cast<std::size_t>(j - 1)];
    const Bytes data = ItemDataBlock(cell);
    titem_data item;
    DecodeItem(data, item);
    std::string bytes;
    for (const std::uint8_t b : data)
        bytes += Format("%2.2x ", static_cast<int>(b));
    return Format("      %2d   %-30.30s   $%7.7x   %s", j, item.name,
                  ItemAddresses[static_cast<std::size_t>(slot)][static_cast<std::size_t>(j - 1)],
                  bytes);
}

void AddItems(StringList& lines) {
    lines.push_back("");
    lines.push_back("");
    const int members = std::clamp(PartyCount, 0, MaxSlots);
    for (int i = 1; i <= members; ++i) {
        lines.push_back(Format("   %s's items", CapitalizeFirst(LowerCase(Party[i].name))));
        lines.push_back("");
        const int count = ItemCounts[static_cast<std::size_t>(i)];
        // A count above MaxItems lists no items and no closing blank line; only the member's
        // heading and one blank line are kept.
        if (count > MaxItems)
            continue;
        for (int j = 1; j <= count; ++j)
            lines.push_back(ItemLine(i, j));
        lines.push_back("");
    }
}

} // namespace

StringList DebugDumpLines() {
    StringList lines;
    AddAddresses(lines);
    AddCharacterTable(lines);
    AddItems(lines);
    return lines;
}

void WriteDebugDump() {
    // Refreshing the items here keeps the item section matched to the running game.
    ReadItems();
    const std::string path = ExeFolder + DebugDumpFileName;
    if (!SaveLines(path, DebugDumpLines())) {
        WriteLog(Format("Could not write the debug dump \"%s\".", path), true);
        return;
    }
    // This is reached only after a successful save.
    ShellOpen(path, "", ExeFolder, ShowNormal);
}

} // namespace tarvik
