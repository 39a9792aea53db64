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
// Ticks until a pending party is loaded (the main-loop timer's tag).
extern std::int32_t PartyReloadCountdown;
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

// ---- What the player sees of the overlay windows -------------------------
// The main loop keeps here what it shows and hides, whichever windows draw it.
extern bool OverlaysHidden; // true after "hide the overlays", false after "show the HUD"
extern bool HUDVisible;
// 0 none, 1 party panel, 2 main buttons, 3 settings buttons, 4 journals,
// 5 start buttons, 6 save-game text.
extern std::int32_t HUDPage;
// The pages of the HUD strip, the values of HUDPage.
enum THUDPage : std::int32_t {
    PageNone = 0,
    PagePartyPanel = 1,
    PageMainButtons = 2,
    PageSettingsButtons = 3,
    PageJournalButtons = 4,
    PageStartButtons = 5, // no party yet
    PageSaveGameText = 6, // the game's title or load screen
};
extern std::int32_t HUDLeft;        // left edge given to a free HUD when shown
extern bool HUDHasBorder;           // the HUD window has a border (title bar)
extern std::int32_t HUDTitleOffset; // the HUD's title offset (its window tag)
extern bool MapVisible;             // the automap window is shown
// 1 = the map was visible when the overlays were hidden and comes back with
// the HUD (the map window's tag).
extern std::int32_t MapComeBack;
extern bool ViewerVisible;
extern bool StatisticsVisible;
extern bool LevelerVisible;
extern bool EditorVisible;

// ---- Requests the windows leave for the next full tick --------------------
extern bool HUDRightClickRequest;  // right-click on the HUD
extern std::int32_t PendingHUDKey; // Esc, Up, Down, F1 or F2 pressed on the HUD
extern bool ShowMapRequest;        // HUD command: show the map again
// EditorSelectRequest, HoveredCombatant and CombatReadCountdown follow the
// party: they are kept with it (core/Tarvik_Global_Party.h).
// The hovered map cell, its idle ticks and MapDialogBusy belong to the map
// window (core/map/Tarvik_Map.h, included above).
// The save-game list shown on the HUD's text page.
extern std::string SaveGameListText;

// Puts every variable above back to its value at the start of a session.
void ResetLoopState();

// ---- Sub-procedures of the tick -------------------------------------------
// Hides the journal viewer.
void HideViewer();
// Hides every overlay window; the map remembers to come back.
void HideOverlays();
// Shows the HUD when it is hidden (a free HUD at its saved left edge).
void ShowHUD();
// Hides the map, the viewer, the statistics window, the level-up dialog and
// the editor; the map remembers to come back.
void HideOtherOverlays();
// Milliseconds of a monotonic clock (steady_clock): never goes back.
std::int64_t MonotonicMs();
// File age of the construction kit's DesignsFolder + "START.DAT" in
// nanoseconds since 1970 (it grows whenever the file is rewritten); -1 when
// missing. Start-up and the main loop's module check compare the same
// representation.
std::int64_t StartDatFileAge();

} // namespace tarvik
