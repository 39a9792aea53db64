#pragma once
// What the player sees of the overlay windows, and what the windows leave for
// the next main-loop tick: the one home of the state that the HUD, the
// automap, the statistics window, the journal viewer, the editor and the
// level-up dialog share with the main loop, and the routines that show and
// hide those windows together.
//
// The main loop decides what is shown; the windows' own handlers only leave
// requests here, which the next tick that runs to its end takes. The main
// loop also forgets them when what they point at is gone: a combat that
// ended, a party that went, a construction-kit level that changed.

#include <cstdint>
#include <functional>
#include <string>

namespace tarvik {

// ---- What the player sees of the overlay windows -------------------------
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
// The save-game list the main loop builds for the HUD's text page.
extern std::string SaveGameListText;
// Party slot the editor is to show next, from a click on a combatant of the
// combat grid; 0 = none.
extern std::int32_t EditorSelectRequest;
// Combatant under the mouse on the combat grid, whose statistics the main
// loop shows; 0 = none.
extern std::int32_t HoveredCombatant;

// ---- The map cell under the mouse ----------------------------------------
// The map window sets it, its drawing is given it, and the main loop forgets
// it after 2 s without a new one and when the level changes.
// The cell under the mouse; -1 = none. The previous cell is the one last
// drawn with its hover frame.
extern std::int32_t HoveredCellX;
extern std::int32_t HoveredCellY;
extern std::int32_t PreviousHoveredCellX;
extern std::int32_t PreviousHoveredCellY;
// Main-loop ticks since the hovered cell last changed, counted up to 100.
extern std::int32_t HoverIdleTicks;
// A map-note dialog is open or a party move is being written: the main loop
// keeps the hovered cell the dialog was opened on.
extern bool MapDialogBusy;

// Whether the main loop is running: a map-note dialog, during which ticks go
// on, writes its note only while it is. The session installs it when its main
// window is created; until then (and without a session) it is empty, and the
// main loop counts as stopped.
extern std::function<bool()> MainLoopRunning;

// Puts every variable above but MainLoopRunning back to its value at the
// start of a session.
void ResetOverlayState();
// No hovered cell (and none drawn last): the hovered and previous cells -1.
void ForgetHoveredCell();
// Forgets what the windows asked about the combatants (EditorSelectRequest,
// HoveredCombatant): when a combat ends and when the party is reset, none of
// them is left to show.
void ForgetCombatRequests();

// ---- Showing and hiding ---------------------------------------------------
// Hides the journal viewer.
void HideViewer();
// Shows the statistics window without taking the focus, or hides it.
void ShowStatistics(bool shown);
// Hides every overlay window; the map remembers to come back.
void HideOverlays();
// Shows the HUD when it is hidden (a free HUD at its saved left edge).
void ShowHUD();
// Hides the map, the viewer, the statistics window, the level-up dialog and
// the editor; the map remembers to come back.
void HideOtherOverlays();

} // namespace tarvik
