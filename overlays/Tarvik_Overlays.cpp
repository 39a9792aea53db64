/*
 * Holds the overlay state shared with the main loop and the routines that show and hide the
 * overlay windows together. HideOverlays hides the HUD and calls HideOtherOverlays, which hides
 * the rest; ShowHUD brings only the HUD back. ResetOverlayState clears every flag and request,
 * using ForgetCombatRequests and ForgetHoveredCell for their groups. Each window pointer is
 * checked for null, so without a window only the flags change.
 */
#include "overlays/Tarvik_Overlays.h"

#include "character/Tarvik_Editor.h"
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Switches.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Statistics.h"
#include "overlays/Tarvik_Viewer.h"

namespace tarvik {

bool OverlaysHidden = false;
bool HUDVisible = false;
std::int32_t HUDPage = PageNone;
std::int32_t HUDLeft = 0;
bool HUDHasBorder = false;
std::int32_t HUDTitleOffset = 0;
bool MapVisible = false;
std::int32_t MapComeBack = 0;
bool ViewerVisible = false;
bool StatisticsVisible = false;
bool LevelerVisible = false;
bool EditorVisible = false;

bool HUDRightClickRequest = false;
std::int32_t PendingHUDKey = 0;
bool ShowMapRequest = false;
std::string SaveGameListText;
std::int32_t EditorSelectRequest = 0;
std::int32_t HoveredCombatant = 0;

std::int32_t HoveredCellX = -1;
std::int32_t HoveredCellY = -1;
std::int32_t PreviousHoveredCellX = -1;
std::int32_t PreviousHoveredCellY = -1;
std::int32_t HoverIdleTicks = 0;
bool MapDialogBusy = false;

std::function<bool()> MainLoopRunning;

void ResetOverlayState() {
    OverlaysHidden = HUDVisible = HUDHasBorder = false;
    // HUDPage 0 is PageNone, and MapComeBack 0 means the map stays hidden when the HUD returns.
    HUDPage = HUDLeft = HUDTitleOffset = MapComeBack = 0;
    MapVisible = ViewerVisible = StatisticsVisible = LevelerVisible = EditorVisible = false;
    HUDRightClickRequest = ShowMapRequest = false;
    PendingHUDKey = 0;
    SaveGameListText.clear();
    ForgetCombatRequests();
    ForgetHoveredCell();
    HoverIdleTicks = 0;
    MapDialogBusy = false;
}

void ForgetHoveredCell() {
    HoveredCellX = HoveredCellY = PreviousHoveredCellX = PreviousHoveredCellY = -1;
}

void ForgetCombatRequests() {
    EditorSelectRequest = 0;
    HoveredCombatant = 0;
}

void HideViewer() {
    ViewerVisible = false;
    if (Viewer_Form != nullptr && Viewer_Form->isVisible())
        Viewer_Form->hide();
}

void ShowStatistics(bool shown) {
    // The flag follows Shown even without a window; setVisible is called only when the window's
    // state differs.
    StatisticsVisible = shown;
    if (Statistics_Form != nullptr && Statistics_Form->isVisible() != shown)
        Statistics_Form->setVisible(shown);
}

void HideOtherOverlays() {
    // This must come before MapVisible is cleared below, or the map would not come back with the
    // HUD.
    if (MapVisible)
        MapComeBack = 1;
    if (Map_Form != nullptr)
        Map_Form->HideMapWindow();
    HideEditor();
    HideLeveler();
    MapVisible = false;
    HideViewer();
    ShowStatistics(false);
    LevelerVisible = false;
    EditorVisible = false;
}

void HideOverlays() {
    if (HUD_Form != nullptr)
        HUD_Form->hide();
    HUDVisible = false;
    HideOtherOverlays();
    StopProgramMusic();
    OverlaysHidden = true;
}

void ShowHUD() {
    // A HUD already shown is not moved again, but OverlaysHidden is cleared either way.
    if (!HUDVisible) {
        HUDVisible = true;
        if (Settings.hud_free == 1)
            HUDLeft = Settings.hud_left;
        if (HUD_Form != nullptr) {
            // A free HUD keeps its current height on the screen and only takes the saved left
            // edge.
            if (Settings.hud_free == 1)
                HUD_Form->MoveTo(HUDLeft, HUD_Form->Where().y());
            HUD_Form->ShowWithoutActivating();
        }
    }
    OverlaysHidden = false;
}

} // namespace tarvik
