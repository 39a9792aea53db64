#pragma once
// The state of the two session timers of the main window: the game search,
// which waits for the emulator window and finds the emulated memory, and the
// 40 ms main loop, which follows the game and drives the overlay windows.
//
// Every time limit here is counted by adding the timer's interval on each
// tick, never by reading a clock; only the save-list refresh on a load screen
// compares a monotonic clock.
#include "core/Tarvik_Global_SaveGames.h"
#include "core/Tarvik_Types.h"
#include "core/map/Tarvik_Map.h"
#include "overlays/Tarvik_Overlays.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tarvik {

// ---- Game search ----------------------------------------------------------
// Seconds without the game window since it was last seen.
extern std::int32_t SearchMissingSeconds;
// Seconds without any emulator window (counted only while the game window has
// never been seen).
extern std::int32_t EmulatorMissingSeconds;
extern bool EmulatorWindowSeen; // an emulator window was seen, game or not
extern bool GameWindowSeen;     // the game window was seen at least once
// Base-address searches made since the last success.
extern std::int32_t BaseSearchAttempts;

// What became of one hit of a base search, and how the search ended.
enum class BaseSearchEnd {
    Found,         // the second signature matches: the base
    Resumed,       // it does not: the scan goes on one byte after the hit
    FirstNotFound, // no (further) first signature
    NoProgress,    // a resume would not move forward: no base
};
// The base search of the game search: scans the emulator's memory for the
// game's first signature, checks the second at its distance from each hit
// and resumes one byte after a rejected hit, in the same region. Tells
// OnHit of every hit and its outcome. Returns the base, 0 when there is
// none (End says why). Attaching is the caller's.
ProcessAddress
SearchMemoryBase(const std::function<void(ProcessAddress hit, BaseSearchEnd outcome)>& onHit = {},
                 BaseSearchEnd* end = nullptr);

// ---- Main loop ------------------------------------------------------------
extern std::int64_t ModuleCheckMs;        // since "START.DAT" was last looked at
extern std::int64_t GameWindowMissingMs;  // the game window has been missing
extern std::int64_t IdentifierMismatchMs; // the signatures have not matched
extern std::int64_t SaveCheckMs;          // since the last look for a newer save
// The HUD and the map were opened for a party once in this session.
extern bool HUDOpened;
// Ticks since the last AUTO-AMMO item pass.
extern std::int64_t AutoAmmoTicks;
// The world map is drawn anew on every tick.
extern bool WorldMapAlwaysRedraw;
// Ticks until the combat positions are read again; 0 on the first tick of a
// combat.
extern std::int32_t CombatReadCountdown;
// PartyReloadCountdown, the main-loop timer's tag, is declared beside the
// timer (session/Tarvik_Main.h).
// SaveListTick (when the save list was last built) belongs to the save-games
// unit, which sets it whenever it lists.
// How often the main loop rebuilt the save list on a title or load screen.
extern std::uint64_t SaveListRebuilds;
// Ticks that ran (a nested tick that was refused is not counted).
extern std::uint64_t TicksRun;

// A party that went out of action stays gone until the game's party-size
// byte or its first character record changes: what they were when it went.
extern bool GonePartyKnown;
extern std::int32_t GonePartySize;
extern ProcessAddress GonePartyFirstAddress;

// What the player sees of the overlay windows and the requests the windows
// leave for the next tick are kept in overlays/Tarvik_Overlays.h (included
// above), which also shows and hides the windows.

// Puts every variable above and the overlay windows' state
// (ResetOverlayState) back to their values at the start of a session.
void ResetLoopState();

// ---- Sub-procedures of the tick -------------------------------------------
// Milliseconds of a monotonic clock (steady_clock): never goes back.
std::int64_t MonotonicMs();
// File age of the construction kit's DesignsFolder + "START.DAT" in
// nanoseconds since 1970 (it grows whenever the file is rewritten); -1 when
// missing. Start-up and the main loop's module check compare the same
// representation.
std::int64_t StartDatFileAge();

} // namespace tarvik
