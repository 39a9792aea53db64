// The main loop: one tick of the main window's 40 ms timer follows the
// running game. It checks that the game window and both signatures are still
// there, notices a module change of the construction kit, a title or load
// screen, a new, moved or gone party, and then drives the overlay windows.
// The tick is strictly sequential and returns early on many paths; later
// steps rely on what earlier ones read.
//
// Steps that draw or place windows of the HUD, the automap, the statistics
// window, the editor, the level-up dialog and the music player call those
// windows' routines; what the player sees of them (shown, hidden, page) is
// kept in overlays/Tarvik_Overlays.h, which also shows and hides them.
#include "character/Tarvik_Editor.h"
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/Tarvik_Switches.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Combat.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "core/map/Tarvik_Map_World.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Overlays.h"
#include "overlays/Tarvik_Statistics.h"
#include "overlays/Tarvik_Viewer.h"
#include "session/Tarvik_Main.h"
#include "session/Tarvik_Main_Loop.h"
#include "session/Tarvik_Main_PartyLoading.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace tarvik {

std::int64_t ModuleCheckMs = 0;
std::int64_t GameWindowMissingMs = 0;
std::int64_t IdentifierMismatchMs = 0;
std::int64_t SaveCheckMs = 0;
bool HUDOpened = false;
std::int64_t AutoAmmoTicks = 0;
bool WorldMapAlwaysRedraw = false;
std::int32_t PartyReloadCountdown = 0;
std::int32_t CombatReadCountdown = 0;
std::uint64_t SaveListRebuilds = 0;
std::uint64_t TicksRun = 0;

bool GonePartyKnown = false;
std::int32_t GonePartySize = 0;
ProcessAddress GonePartyFirstAddress = 0;

namespace {
// CombatsEnded when the main loop last looked: a combat's end is noticed
// even when another refresh (the editor's, the level-up's) saw it.
std::uint32_t CombatEndsSeen = 0;

// The emulator window coming back after it was minimised or could not be
// measured: the ticks waited for it to stand still, and where the window
// server had it on the last of them.
constexpr int SettleTicks = 25;
bool EmulatorComingBack = false;
int EmulatorBackTicks = 0;
platform::ScreenRect EmulatorBackRect;
} // namespace

void ResetLoopState() {
    SearchMissingSeconds = EmulatorMissingSeconds = BaseSearchAttempts = 0;
    EmulatorWindowSeen = GameWindowSeen = false;
    ModuleCheckMs = GameWindowMissingMs = IdentifierMismatchMs = SaveCheckMs = 0;
    HUDOpened = WorldMapAlwaysRedraw = false;
    CombatReadCountdown = PartyReloadCountdown = 0;
    AutoAmmoTicks = SaveListTick = 0;
    SaveListRebuilds = TicksRun = 0;
    GonePartyKnown = false;
    GonePartySize = 0;
    GonePartyFirstAddress = 0;
    CombatEndsSeen = CombatsEnded;
    EmulatorComingBack = false;
    EmulatorBackTicks = 0;
    EmulatorBackRect = {};
    ResetOverlayState();
}

std::int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t StartDatFileAge() {
    if (DesignsFolder.empty())
        return -1;
    // Nanoseconds since 1970: every rewrite grows the value, and a file that
    // exists is always newer than a missing one (-1).
    return FileAge(FindPathIgnoringCase(DesignsFolder + "START.DAT"));
}

// ---- Sub-procedures ---------------------------------------------------------

namespace {

// Draws the HUD's current page and paints it.
void DrawAndPaintHUD() {
    DrawHUDPage();
    if (HUD_Form != nullptr)
        HUD_Form->HUD_PaintBoxPaint();
}

// Lays out and shows the HUD, then shows Page on it.
void ShowHUDPage(std::int32_t page) {
    LayoutHUD();
    ShowHUD();
    HUDPage = page;
    DrawAndPaintHUD();
}
// The same for the automap window.
bool MouseInsideMap() {
    return MouseInsideMapWindow();
}

// Shows the map window (the variable alone while no window exists).
void ShowMap() {
    MapVisible = true;
    if (Map_Form != nullptr)
        Map_Form->ShowMapWindow();
}

void PlaceMap() {
    if (Map_Form != nullptr)
        Map_Form->PlaceMapWindow();
}

void PaintMap() {
    if (Map_Form != nullptr)
        Map_Form->Map_PaintBoxPaint();
}

// ResetParty together with the main loop's own party-bound state and what
// the windows asked about the party's combatants.
void ResetPartyAndRequests() {
    ResetParty();
    WorldMapAlwaysRedraw = false;
    ForgetCombatRequests();
}

// Ends the session from the main loop: explored maps first, then the log
// line (saved at once), then the main window closes.
void GiveUp(QTimer& timer, const std::string& message) {
    if (CurrentMapIndex > 0)
        SaveExplored();
    WriteLog(message, true);
    timer.stop();
    CloseMainForm();
}

// One byte of game memory; false when the read came back short, so a stale
// ReadBuffer is never taken for it.
bool ReadGameByte(std::int32_t offset, std::uint8_t& value) {
    if (ReadGameMemory(EmulatorTitle(), MemoryBase + static_cast<ProcessAddress>(offset), 1) != 1)
        return false;
    value = ReadBuffer[0];
    return true;
}

// The process address of the first character record (0 = none); false when
// the pointer could not be read.
bool ReadFirstRecordAddress(ProcessAddress& address) {
    const ProcessAddress at = MemoryBase + static_cast<ProcessAddress>(GameData.first_ptr);
    if (ReadGameMemory(EmulatorTitle(), at, 4) != 4)
        return false;
    address = BufferPointerAddress(0);
    return true;
}

} // namespace

// ---- The steps of one tick ---------------------------------------------------
// Each step returns true when the tick goes on, false when it ends here.

namespace {

struct TickContext {
    QTimer& timer;
    std::int64_t interval; // milliseconds added to every time limit per tick
    std::uint8_t sizeByte = 0;
    ProcessAddress firstAddress = 0; // read by the chain check
};

// Step 1: the construction kit's active module changed ("START.DAT" rewritten).
bool CheckModuleChange(TickContext& tick) {
    if (GameData.frua_module == 0)
        return true;
    ModuleCheckMs += tick.interval;
    if (ModuleCheckMs < 3000)
        return true;
    ModuleCheckMs = 0;
    const std::int64_t age = StartDatFileAge();
    if (age <= StartDatAge)
        return true;
    if (CurrentMapIndex > 0)
        SaveExplored();
    StartDatAge = age;
    Settings.names[0] = ReadModuleName().substr(0, NameCapacity);
    if (!IsPlainPathComponent(Settings.names[0]))
        Settings.names[0] = "HEIRS.DSN";
    const std::string module = Settings.names[0];
    WriteLog(Format("Module changed to \"%s\".", module), true);
    SaveFolder = ModuleSaveFolder(module);
    LogMissingSaveFolder();
    ResetPartyAndRequests();
    GonePartyKnown = false;
    LoadExplored();
    LoadNotes();
    (void)CheckNewestSave();
    SaveGameListText = ListSaveGames();
    return false;
}

// Step 2: the game window is still there.
bool CheckGameWindow(TickContext& tick) {
    if (FindGameWindow(EmulatorTitle())) {
        GameWindowMissingMs = 0;
        EmulatorMissingSeconds = 0;
        return true;
    }
    GameWindowMissingMs += tick.interval;
    if (GameWindowMissingMs >= 2000) {
        GiveUp(tick.timer,
               Format("Game window not found for %d seconds.", GameWindowMissingMs / 1000));
        return false;
    }
    HideOverlays();
    return false;
}

// Step 3: both signatures still lie at their places above MemoryBase.
bool CheckSignatures(TickContext& tick) {
    const auto at = [](std::int32_t pos) { return MemoryBase + static_cast<ProcessAddress>(pos); };
    if (MatchSignatureAt("", GameData.identifier_1, at(GameData.identifier_1_pos)) &&
        MatchSignatureAt("", GameData.identifier_2, at(GameData.identifier_2_pos))) {
        IdentifierMismatchMs = 0;
        return true;
    }
    IdentifierMismatchMs += tick.interval;
    if (IdentifierMismatchMs >= 5000) {
        GiveUp(tick.timer, Format("Base address identifiers did not match for %d seconds.",
                                  IdentifierMismatchMs / 1000));
        return false;
    }
    HideOverlays();
    return false;
}

// Step 4: the emulator window can be measured and is on the screen (not
// minimised, not taken off with the desktop). Coming back from there (or
// from not being measured), the window manager may still be moving the
// emulator's frame to its place (an animation it does not tell the window
// of, which may hold one of its steps longer than a tick): the overlays stay
// hidden until the emulator stands where it stays: its frame holds it whole
// (openbox animates a frame shrunk to its title bar), where it was measured,
// and where the window server had it on the tick before. A second at most.
bool CheckWindowState() {
    if (!GetGameWindowRect() || GameWindowMinimized) {
        HideOverlays();
        EmulatorComingBack = true;
        EmulatorBackTicks = 0;
        EmulatorBackRect = {};
        return false;
    }
    if (!EmulatorComingBack)
        return true;
    platform::ScreenRect now;
    const bool measured = MeasureGameWindowNow(now);
    const bool still = measured && now == GameWindowRect && now == EmulatorBackRect;
    EmulatorBackRect = now;
    if (!still && ++EmulatorBackTicks < SettleTicks)
        return false;
    EmulatorComingBack = false;
    return true;
}

// Step 5: a right-click on the HUD switches its title-bar trick (docked) or
// its border (free), and the choice is saved.
void TakeHUDRightClick() {
    if (!HUDRightClickRequest || !HUDVisible)
        return;
    if (Settings.hud_free == 0) {
        HUDHasBorder = false;
        if (HUDTitleOffset == 0) {
            HUDTitleOffset = CaptionHeight + 3;
            Settings.hud_on_top = 1;
        } else {
            HUDTitleOffset = 0;
            Settings.hud_on_top = 0;
        }
    } else {
        HUDHasBorder = !HUDHasBorder;
        Settings.hud_title_bar = HUDHasBorder ? 1 : 0;
    }
    if (HUD_Form != nullptr)
        HUD_Form->SetBorder(HUDHasBorder);
    SaveSettings();
    Settings.hud_title_offset = HUDTitleOffset;
    HUDRightClickRequest = false;
}

// Step 6b: the title screen or (games 3 and 9) the load screen shows, where
// the HUD offers the save list. False when a read came back short.
bool DetectTitleScreen(bool& titleScreen) {
    titleScreen = false;
    std::uint8_t value = 0;
    if (GameData.title_check_pos_1 != 0) {
        if (!ReadGameByte(GameData.title_check_pos_1, value))
            return false;
        titleScreen = value == GameData.title_check_value_1;
    }
    if (!titleScreen && GameData.title_check_pos_2 != 0) {
        if (!ReadGameByte(GameData.title_check_pos_2, value))
            return false;
        titleScreen = value == GameData.title_check_value_2;
    }
    const int game = GameData.game_number;
    if (!titleScreen && GameData.load_screen_pos != 0 && (game == 3 || game == 9)) {
        const ProcessAddress at =
            MemoryBase + static_cast<ProcessAddress>(GameData.load_screen_pos);
        if (ReadGameMemory(EmulatorTitle(), at, 15) != 15)
            return false;
        const std::string text = LowerCase(BytesToText(ReadBuffer, 0, 15, false));
        titleScreen = text.find("load which game") != std::string::npos;
    }
    return true;
}

// Step 6: no party is known and the game has none: the HUD's empty, start or
// save-list page, every other overlay hidden.
void ShowNoParty() {
    bool titleScreen = false;
    if (!DetectTitleScreen(titleScreen))
        return;
    HUDPage = titleScreen ? PageSaveGameText : PageNone;
    if (HUDPage == PageSaveGameText && MonotonicMs() > SaveListTick + 5000) {
        SaveGameListText = ListSaveGames();
        SaveListRebuilds += 1;
    }
    LayoutHUD();
    if (!HUDVisible) {
        ShowHUD();
        ActivateGameWindow();
    }
    if (HUDPage == PageNone && MouseInsideHUD())
        HUDPage = PageStartButtons;
    DrawAndPaintHUD();
    HideOtherOverlays();
}

// Step 7: the reload countdown runs; at its end the pending party is loaded.
// False while it runs and on the tick that loads.
bool RunPendingReload() {
    if (PartyReloadCountdown <= 0)
        return true;
    PartyReloadCountdown -= 1;
    if (PartyReloadCountdown > 0)
        return false;
    if (PendingPartySize >= 1 && PendingPartySize <= MaxPartyMembers) {
        PartyCount = PendingPartySize;
        LoadParty();
    }
    PendingPartySize = 0;
    if (DemoRunning)
        ShowHUDPage(PageNone);
    return false;
}

// Whether a member in the chain of the gone party is in action again (its
// enabled field not 0): a save loaded after the whole party fell brings the
// party back in the same records. False also when a record cannot be read.
bool GoneMemberEnabledAgain(const TickContext& tick) {
    const std::int32_t nextOffset = GameData.field_table[FieldNextCharacterAddress].offset;
    const int members = std::clamp(GonePartySize, 0, MaxPartyMembers);
    ProcessAddress address = tick.firstAddress;
    for (int i = 1; i <= members && address != 0; ++i) {
        if (ReadGameMemory(EmulatorTitle(), address, GameData.character_size) !=
            GameData.character_size)
            return false;
        const std::int32_t enabled = GetFieldValueOf(ReadBuffer, FieldEnabled);
        if (enabled != 0 && enabled != -1)
            return true;
        address = BufferPointerAddress(nextOffset);
    }
    return false;
}

// Whether the party that went out of action is still the one in the game:
// the same party-size byte, the same first character record, and every
// member still out of action.
bool GonePartyUnchanged(TickContext& tick) {
    if (!GonePartyKnown)
        return false;
    if (tick.sizeByte == GonePartySize && tick.firstAddress == GonePartyFirstAddress &&
        !GoneMemberEnabledAgain(tick))
        return true;
    GonePartyKnown = false;
    return false;
}

// Step 8: the party-size byte and the chain of records. A new size is loaded
// 5 ticks later, when the game has finished building the party; a record that
// moved, or whose extra block moved, is reloaded on the next tick while this
// tick goes on.
bool CheckPartyChain(TickContext& tick) {
    const int size = tick.sizeByte;
    if (PartyCount == 0 && GonePartyKnown) {
        if (!ReadFirstRecordAddress(tick.firstAddress))
            return false;
        if (GonePartyUnchanged(tick)) {
            ShowHUDPage(PageNone);
            return false;
        }
    }
    if (size >= 1 && size <= MaxPartyMembers && size != PartyCount) {
        PendingPartySize = size;
        PartyReloadCountdown = 5;
        return false;
    }
    if (size == 0 || size > MaxPartyMembers) {
        PartyCount = 0;
        ShowHUDPage(PageNone);
        return false;
    }
    if (!ReadFirstRecordAddress(tick.firstAddress))
        return false;
    const std::int32_t nextOffset = GameData.field_table[FieldNextCharacterAddress].offset;
    ProcessAddress address = tick.firstAddress;
    for (int i = 1; i <= PartyCount; ++i) {
        if (address == 0 || address != Party[i].address) {
            PartyReloadCountdown = 1;
            PendingPartySize = PartyCount;
            break;
        }
        if (ReadGameMemory(EmulatorTitle(), address,
                           static_cast<std::int32_t>(GameData.character_size)) !=
            GameData.character_size)
            return false;
        if (ExtraBlockMoved(i, ReadBuffer)) {
            PartyReloadCountdown = 1;
            PendingPartySize = PartyCount;
            break;
        }
        address = BufferPointerAddress(nextOffset);
    }
    return true;
}

// Step 11: every member is out of action. The HUD shows its empty page, the
// rest hides, the explored maps are saved and the party state is reset. The
// gone party is remembered so that it is not loaded again until the game
// changes it.
void PartyWentAway(const TickContext& tick) {
    HUDPage = PageNone;
    ShowHUDPage(PageNone);
    HideOtherOverlays();
    SaveExplored();
    ResetPartyAndRequests();
    StopProgramMusic();
    GonePartyKnown = true;
    GonePartySize = tick.sizeByte;
    GonePartyFirstAddress = tick.firstAddress;
}

// Step 14: the first party of the session opens the HUD and the map.
void OpenHUDOnce() {
    if (HUDOpened) {
        if (ShowMapRequest) {
            ShowMap();
            ShowMapRequest = false;
        }
        return;
    }
    LayoutHUD();
    ShowHUD();
    if (Settings.hud_free == 1) {
        HUDLeft = Settings.hud_left;
        if (HUD_Form != nullptr)
            HUD_Form->MoveTo(HUDLeft, HUD_Form->OuterRect().top());
    }
    PlaceMap();
    ResizeMapBitmaps();
    DrawDungeonMap(0, 0);
    PaintMap();
    if (Settings.map_window_on) {
        ShowMap();
        if (Map_Form != nullptr && MapIsFree())
            Map_Form->PlaceFreeWindowAt(Settings.map_left, Settings.map_top);
    }
    WriteLog(Format("Opening HUD. Party size is %d.", PartyCount), true);
    HUDOpened = true;
    ActivateGameWindow();
}

// Step 15: every 3 s with a party, a newer save of the game makes the
// explored maps be saved.
void CheckNewerSave(const TickContext& tick) {
    if (PartyCount <= 0)
        return;
    SaveCheckMs += tick.interval;
    if (SaveCheckMs < 3000)
        return;
    SaveCheckMs = 0;
    if (CheckNewestSave() && CurrentMapIndex > 0)
        SaveExplored();
}

// Step 16: after 2 s without a new hovered cell the hovered cell is
// forgotten, unless a map-note dialog is open.
void ForgetIdleHover() {
    if (HoverIdleTicks < 100)
        HoverIdleTicks += 1;
    if (HoverIdleTicks > 50 && !MapDialogBusy)
        ForgetHoveredCell();
}

// Step 19: a combatant clicked on the combat grid is shown in the editor.
void TakeEditorSelection() {
    // A combat that ended leaves no combatant the editor may write.
    if (EditorVisible && Editor_Form != nullptr)
        Editor_Form->UpdateApplyButtons();
    if (EditorSelectRequest <= 0)
        return;
    if (EditorVisible) {
        // The editor selects the slot when its list has that many rows.
        const int slot = EditorSelectRequest;
        EditorSelectRequest = 0;
        if (Editor_Form != nullptr)
            Editor_Form->SelectSlot(slot);
        return;
    }
    ShowEditorWindow(); // its show handler takes the request
}

// Step 21a: in combat, positions and monsters are read every third tick.
void FollowCombat() {
    PlaceMap();
    if (CombatReadCountdown == 0) {
        CursorCombatant = 0;
        if (ReadCombatCoordinates() && ReadMonsters())
            DrawCombatGrid();
        CombatReadCountdown = 2;
    } else {
        CombatReadCountdown -= 1;
    }
    PaintMap();
    if (CombatCursorX > -1 && CombatCursorY > -1) {
        HoveredCombatant = CursorCombatant;
    } else if (!MouseInsideMap()) {
        HoveredCombatant = 0;
    }
    if (HoveredCombatant > 0)
        BuildCombatantStatistics();
    ShowStatistics(HoveredCombatant > 0);
}

// Step 21b: outside combat, the party's position on its map or the world map.
void FollowMap() {
    PlaceMap();
    const std::int32_t rc = DetectMapChange(); // -1 no map, 0 same map, 1 changed
    if (MapLevelChanged)
        ForgetHoveredCell(); // no frame or note of the previous level's cell
    ReadIndoorPosition();
    if (!WorldMapShown) {
        if (rc >= 0) {
            DrawDungeonMap(0, 0);
            if (!MapRereadPending)
                DrawPartyMarker(HoveredCellX, HoveredCellY);
        }
    } else {
        ReadOutdoorPosition();
        const int game = GameData.game_number;
        DrawWorldMap((rc == 1 && (game == 8 || game == 9)) || !MapReloadRequest ||
                     WorldMapAlwaysRedraw);
        const bool titledGame = game == 1 || game == 2 || (game >= 4 && game <= 7);
        WorldMapAlwaysRedraw = titledGame && Ecl == 0;
    }
    PaintMap();
    MapComeBack = 0;
}

// Step 25: the free map window's place is kept for the next session.
void KeepFreeMapPosition() {
    if (Map_Form == nullptr || !MapVisible || !Settings.map_window_on || !MapIsFree() ||
        Map_Form->FreePlacementPending())
        return;
    const QPoint at =
        OuterRectOnScreen(Map_Form->internalWinId(), Map_Form->frameGeometry()).topLeft();
    if (at.x() != Settings.map_left || at.y() != Settings.map_top) {
        // Only a place the window is shown at: a window being minimised (a
        // manager may move it on the way) or taken off the screen behind
        // Tarvik's back stands where the player did not put it.
        if (!Map_Form->ShownOnScreen())
            return;
        Settings.map_left = at.x();
        Settings.map_top = at.y();
    }
}

// Steps 22 and 23: AUTO ID on a change of items, AUTO-AMMO every 2 s.
void RunItemPasses(const TickContext& tick) {
    if (Settings.auto_id && !InCombat && ItemsChanged) {
        ReadItems();
        AutoAmmoTicks = 0;
    }
    if (Settings.auto_ammo && !InCombat) {
        AutoAmmoTicks += 1;
        if (AutoAmmoTicks >= 2000 / tick.interval) {
            AutoAmmoTicks = 0;
            if (!EditorVisible)
                ReadItems();
        }
    }
}

// Step 10, after the refresh: a combat ended (at this refresh or another
// since the last tick), so the next combat is read on its first tick and
// nothing asked about the combatants is left to show.
void EndCombatRequests() {
    if (CombatsEnded == CombatEndsSeen)
        return;
    CombatEndsSeen = CombatsEnded;
    CombatReadCountdown = 0;
    ForgetCombatRequests();
}

// Steps 9 to 26: a party is present.
void FollowParty(TickContext& tick) {
    if (DemoRunning) { // step 9
        ShowHUDPage(PageNone);
        return;
    }
    const int refreshed = RefreshParty(); // step 10
    EndCombatRequests();
    if (refreshed == -1)
        return;
    if (PartyGone) { // step 11
        PartyWentAway(tick);
        return;
    }
    KeepLevelerWithParty();                 // no level-up in combat or for a member who left
    for (int i = 1; i <= PartyCount; ++i) { // step 12
        if (Party[i].icon_dirty) {
            BuildCombatIcon(i, false);
            break;
        }
    }
    if (HUDPage == PageNone || HUDPage == PageStartButtons || HUDPage == PageSaveGameText)
        HUDPage = PagePartyPanel; // step 13
    OpenHUDOnce();                // step 14
    CheckNewerSave(tick);         // step 15
    ForgetIdleHover();            // step 16
    if (MouseInsideHUD()) {       // step 17
        if (HUDPage == PagePartyPanel)
            HUDPage = PageMainButtons;
    } else {
        HUDPage = PagePartyPanel;
    }
    LayoutHUD(); // step 18
    ShowHUD();
    DrawAndPaintHUD();
    TakeEditorSelection(); // step 19
    if (!MapVisible && MapComeBack == 1)
        ShowMap();                // step 20
    if (MapVisible && InCombat) { // step 21
        FollowCombat();
    } else {
        // The combat grid is gone (the fight ended or the map was hidden):
        // so is the statistics window of its combatants.
        HoveredCombatant = 0;
        ShowStatistics(false);
        if (MapVisible)
            FollowMap();
        else if (InCombat)
            ReadEffects();
    }
    MapReloadRequest = WorldMapShown;
    RunItemPasses(tick); // steps 22, 23
    // Step 24: the music player (the full build's).
    UpdateProgramMusic(PendingHUDKey);
    KeepFreeMapPosition();        // step 25
    HUDRightClickRequest = false; // step 26
    PendingHUDKey = 0;
}

void RunTick(TickContext& tick) {
    if (!CheckModuleChange(tick))
        return;
    if (!CheckGameWindow(tick))
        return;
    if (!CheckSignatures(tick))
        return;
    if (!CheckWindowState())
        return;
    TakeHUDRightClick();
    if (!ReadGameByte(GameData.party_size_pos, tick.sizeByte))
        return;
    if (PartyCount == 0 && tick.sizeByte == 0) {
        GonePartyKnown = false;
        ShowNoParty();
        return;
    }
    if (!RunPendingReload())
        return;
    if (!CheckPartyChain(tick))
        return;
    FollowParty(tick);
}

} // namespace

void TMain_Form::Verify_TimerTimer() {
    // A modal dialog opened by a window's handler runs the event loop, and
    // with it further ticks; but a tick never starts inside another tick.
    static bool tickRunning = false;
    if (tickRunning)
        return;
    tickRunning = true;
    TicksRun += 1;
    TickContext tick{Verify_Timer, Verify_Timer.interval() > 0 ? Verify_Timer.interval() : 40};
    try {
        // The window and the process are checked once for the whole tick,
        // and the mouse is asked once.
        const GameTickAccess access;
        const MouseTickScope mouse;
        RunTick(tick);
    } catch (const std::exception& error) {
        static bool logged = false;
        if (!logged)
            WriteLog(Format("Main loop error: %s", error.what()), true);
        logged = true;
    }
    tickRunning = false;
}

} // namespace tarvik
