#pragma once
// Readers of the game state beyond the party records: where the party stands
// (inside a map and on the world map), the effects and items of every
// character, and in combat the combatants' positions and the monsters. Two
// readers also act on the game: the position reader marks explored cells, and
// the item reader identifies items (AUTO ID) and refills ammunition
// (AUTO-AMMO).
#include "core/Tarvik_Global_Party.h" // MaxSlots
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvik {

// ---- Sizes of the per-slot stores --------------------------------------
constexpr int EffectCellSize = 21;   // an effect record is at most 21 bytes
constexpr int MaxEffects = 100;      // effect chains are cut after 100 records
constexpr int ItemCellSize = 101;    // an item record is at most 101 bytes
constexpr int MaxItems = 16;         // items kept per slot
constexpr int MoreItemsCount = 17;   // ItemCounts value: the chain holds more than 16
constexpr int MaxCombatEntries = 80; // entries of the game's combat list

using EffectCell = std::array<std::uint8_t, EffectCellSize>;
using ItemCell = std::array<std::uint8_t, ItemCellSize>;

// ---- Position state -----------------------------------------------------
// The party's cell inside the current map and its facing (0/2/4/6 = north,
// east, south, west); all 0 when the last read gave no valid position.
extern std::int32_t IndoorX;
extern std::int32_t IndoorY;
extern std::int32_t IndoorFacing;
// The cell (and its map) most recently marked explored.
extern std::int32_t LastMarkedX;
extern std::int32_t LastMarkedY;
extern std::int32_t LastMarkedMapIndex;
// The party's position on the world map.
extern std::int32_t WorldX;
extern std::int32_t WorldY;

// ---- Map identification state, written by the automap model -----------
extern std::int32_t Geo1; // keys of the current map; Geo2 is also the level
extern std::int32_t Geo2; // key of the map notes
extern std::int32_t Ecl;
// The map is known but its wall planes were not found yet.
extern bool MapRereadPending;
// Consecutive ticks with an unknown map, capped at 2147483647.
extern std::int32_t MapMissCount;
// Calls of ReadIndoorPosition left that mark nothing after a map change.
extern std::int32_t ExploreHoldCounter;
// The hold for "still on the previous map's last cell" was used since the
// last map change.
extern bool ExploreHoldUsed;
extern std::string MapTitle;
// Paints left during which the map window shows MapTitle.
extern std::int32_t MapTitleCountdown;
// The world map was shown on the previous tick (set by the main loop).
extern bool MapReloadRequest;

// ---- Effects, per slot 1..80 --------------------------------------------
// The effect records as read: byte 0 is the effect type, a cell whose type is
// 0 ends the slot's list. The last 4 bytes of a record (at effect_size - 4)
// link to the next record.
extern std::array<std::array<EffectCell, MaxEffects>, MaxSlots + 1> EffectBytes;
// Process address of each kept record.
extern std::array<std::array<ProcessAddress, MaxEffects>, MaxSlots + 1> EffectAddresses;
// Display lines of each slot's effects, sorted ignoring case.
extern std::array<StringList, MaxSlots + 1> EffectLists;
// The largest line count among the party members' lists.
extern std::int32_t MostEffectLines;
// Calls of ReadEffects left to skip; 0 makes the next call read.
extern std::int32_t EffectRefreshCountdown;
// Effect names from "Effects.txt": line k is the name of effect type k + 1.
extern StringList EffectNames;

// ---- Items, per slot 1..80 ----------------------------------------------
// The item records as read (the first 16 of the chain).
extern std::array<std::array<ItemCell, MaxItems>, MaxSlots + 1> ItemBytes;
extern std::array<std::array<ProcessAddress, MaxItems>, MaxSlots + 1> ItemAddresses;
// Items kept, 0..16, or 17 when the game's chain holds more than 16.
extern std::array<std::int32_t, MaxSlots + 1> ItemCounts;
// Per game 1..12 (index 0 unused), entries 1..3: item types that count as
// ammunition; 0 = none.
extern const std::array<std::array<std::int32_t, 4>, 13> AmmoItemTypes;

// ---- Combat -------------------------------------------------------------
// Combat slots in use (party members first), at most 80.
extern std::int32_t CombatantCount;
// Bounds of the combatants' positions, -1 = none.
extern std::int32_t CombatMinX;
extern std::int32_t CombatMinY;
extern std::int32_t CombatMaxX;
extern std::int32_t CombatMaxY;
extern std::int32_t BattleWidth;  // CombatMaxX - CombatMinX + 1
extern std::int32_t BattleHeight; // CombatMaxY - CombatMinY + 1
struct tcombatantsize {
    std::int32_t width;
    std::int32_t height;
};
// Width and height in cells of a combatant of size code 0..5.
extern const std::array<tcombatantsize, 6> CombatantSizes;
// The game's combat cursor (-1 = none) and the slot under it (0 = none).
extern std::int32_t CombatCursorX;
extern std::int32_t CombatCursorY;
extern std::int32_t CursorCombatant;
// The record of the combatant whose turn it is (0 = unknown) and its slot.
extern ProcessAddress ActiveRecordAddress;
extern std::int32_t ActiveCombatant;
// Message of the last failed read, shown on the map window; empty = none.
extern std::string LastReadError;

// ---- Readers ------------------------------------------------------------
// Reads Size bytes at Address into ReadBuffer; true only when every byte
// arrived, so that a short read never leaves stale ReadBuffer bytes to act
// on. Inside a reader's pass over effect or item chains it reads through the
// process the pass opened.
bool ReadExactly(ProcessAddress address, std::int32_t size);
// World-map position by game number; false when a read failed.
bool ReadOutdoorPosition();
// Position inside the current map; true when a valid position was read.
// Marks the party's cell explored (after the holds of a map change).
bool ReadIndoorPosition();
// Moves the party inside the current map (x in the first byte, y in the
// second; the facing stays). False when the game has no indoor position or
// the write did not go through (a write that failed is logged once, "Could
// not write game memory."). Used only by the editing builds, but kept in
// every build of the shared library, which is compiled without switches.
bool WriteIndoorPosition(std::int32_t x, std::int32_t y);
// Effects of every slot; reads on every 16th call. True when it read.
bool ReadEffects();
// Items of every slot, with AUTO ID and AUTO-AMMO.
void ReadItems();
// Positions of the combatants; false when nothing was read.
bool ReadCombatCoordinates();
// Bytes of one entry of the game's combat list: 6 in games 7 and 10, else 4.
std::int32_t CombatEntrySize();
// Takes the combat list as read (up to 80 entries): the combatants' boxes,
// CombatantCount (at most 80) and the bounds. Part of ReadCombatCoordinates.
void ApplyCombatEntries(const Bytes& entries);
// Records of the monsters and the acting combatant; false when it could not
// start.
bool ReadMonsters();
// Debugging aid: leaves every hostile monster with 1 hit point.
void WeakenMonsters();

} // namespace tarvik
