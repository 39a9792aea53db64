#include "tests/support/SharedState.h"

#include "character/Tarvik_Editor.h"
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Combat.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "core/map/Tarvik_Map_Kit.h"
#include "core/map/Tarvik_Map_World.h"
#include "modules/Tarvik_ModuleManager.h"
#include "modules/Tarvik_ModuleManager_Catalogue.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "modules/Tarvik_ModuleManager_Tools.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Overlays.h"
#include "overlays/Tarvik_Statistics.h"
#include "overlays/Tarvik_Viewer.h"
#include "session/Tarvik_Main.h"
#include "session/Tarvik_Main_FontSearch.h"
#include "session/Tarvik_Main_Loop.h"

namespace tarvik::test {

namespace {

// Folders, log, settings, the lists read from files and the game definition,
// as the program has them once its globals are set up and before any
// settings file is read.
void ResetProgramState() {
    // No note is still being written into the folder of the test before.
    FinishNotesWrites(false);
    for (std::string* folder : {&ExeFolder, &GameFolder, &DataFolder, &SaveFolder, &DesignsFolder,
                                &DocumentationFolder, &ManualPath, &JournalPdfPath, &CluebookPath})
        folder->clear();
    StartDatAge = -1;
    LogLines.clear();
    SetDefaultSettings();
    for (StringList* list : {&ValueNames, &EffectNames, &LevelRuleLines})
        list->clear();
    // No save folder: the notes, their labels and any notes a test before
    // failed to write are forgotten.
    LoadNotes();
    ExploredFileRefused = false;
    ItemRechargeValue = 50;
    MaxAmmoBonus = {0, 0, 0, 1, 2, 0, 1, 2, 0, 1, 1, -1, -1};
    GameData = TGameData{};
    GameDataError.clear();
    ExperienceTable = {};
    ResetFontSearch();
    ModuleListMode = ModuleDownloadAllowed = false;
    DebugMode = false;
}

// Not attached to any emulator and nothing left of a search for one.
void ResetEmulatorLink() {
    DetachGameMemory();
    ScanProcessId = 0;
    ScanRegionBase = 0;
    ScanRegionSize = 0;
    BestMatchOffset = BestMatchLength = 0;
    GameWindowTitle.clear();
    DOSBoxWindowTitle.clear();
    ReadBuffer.clear();
    GameWindowRect = {};
    GameWindowWidth = GameWindowHeight = CaptionHeight = 0;
    GameWindowMinimized = false;
}

// No level rules read and no level-up worked out.
void ResetLevelUpState() {
    LevelUpChanges = {};
    TargetLevelChanges = {};
    MaxLevels.fill(0);
    LevelUpClassSlot = LevelUpTargetLevel = 0;
    ChangesText.clear();
    LevelUpClassName.clear();
    LevelUpErrorText.clear();
    NewSpellsText.clear();
    NewSpellCandidates.clear();
    SkipFlags = {};
}

// No party, and nothing the readers or the level-up fill from a party.
void ResetPartyState() {
    ResetParty();
    for (auto* perSlot : {&CharacterBytes, &ExtraBytes, &CharacterSnapshot})
        for (Bytes& bytes : *perSlot)
            bytes.clear();
    for (Bytes& bytes : SpellSnapshot)
        bytes.clear();
    for (std::string& name : SpellSnapshotNames)
        name.clear();
    for (auto& list : EffectLists)
        list.clear();
    EffectBytes = {};
    ItemBytes = {};
    EffectAddresses = {};
    ItemAddresses = {};
    ItemCounts = {};
    LastHitPoints = {};
    HitFlashCountdown = {};
    ExtraBlockAddresses = {};
    CharacterSnapshotAddress = {};
    CombatantCount = 0;
    CombatsEnded = 0;
    EffectRefreshCountdown = 0;
    LastReadError.clear();
    ActiveCombatant = 0;
    ActiveRecordAddress = 0;
    CursorCombatant = 0;
    CombatMinX = CombatMinY = CombatMaxX = CombatMaxY = -1;
    BattleWidth = BattleHeight = 0;
    ItemsChanged = LevelUpReady = WorldMapShown = false;
    SelectedCharacter = 0;
    SaveAges = {};
    ResetPendingWrites();
    ResetLevelUpState();
}

// No position, no map read, nothing explored and no notes.
void ResetMapState() {
    IndoorX = IndoorY = IndoorFacing = 0;
    LastMarkedX = LastMarkedY = LastMarkedMapIndex = 0;
    WorldX = WorldY = 0;
    Geo1 = Geo2 = Ecl = 0;
    MapTitle.clear();
    MapTitleCountdown = 0;
    MapReloadRequest = false;
    CurrentMapIndex = MapWidth = MapHeight = 0;
    MapPlaneBytes = {};
    ChangeMapCells() = MapCellsBlank;
    MapRereadPending = false;
    ExploreHoldCounter = 0;
    ExploreHoldUsed = false;
    ExploredMaps = ExploredBlank;
    ExploredChanges = 0;
    MapPaintBoxWidth = MapPaintBoxHeight = 0;
    MapFormHasBorder = false;
    MapLevelChanged = false;
    MapOffsetX = MapOffsetY = CombatGridMargin = 0;
    WorldCellWidth = WorldCellHeight = 0;
    WorldFrameLeft = WorldFrameTop = WorldFrameRight = WorldFrameBottom = 0;
    ForgetWorldMap();
    ForgetModuleMap();
    ParseNotes();
}

// No window open and nothing shown or asked of the next tick.
void ResetWindowState() {
    ForgetForms();
    MainLoopRunning = {};
    ResetLoopState();
    HUDPage = PageNone;
    HUDButtons = {};
    HUDButtonCount = HoveredHUDButton = 0;
    HUDPanelFontHeight = HUDLineHeight = HUDHelpFontHeight = HUDButtonFontHeight = 0;
    HUDLastLeft = HUDLastTop = HUDMoveHold = 0;
    JournalNumber = 0;
    EditorIconState = TEditorIconState{};
    for (QImage* image :
         {&MapRenderBitmap, &MapDisplayBitmap, &FlaggedTileBitmap, &PlainTileBitmap, &HUDBitmap,
          &ViewerBitmap, &JournalPicture, &JournalPictureScaled, &EditorIconBitmap, &CombatBitmap,
          &WorldBitmap, &StatisticsBitmap, &FontPreviewBitmap})
        *image = QImage();
    for (auto& pictures : IconPictures)
        pictures.fill(QImage());
    DeathBitmaps.fill(QImage());
    for (auto& list : IconImageLists)
        list.clear();
}

// No catalogue loaded and no module known; the tools' start-up limits.
void ResetModuleState() {
    CatalogueBaseAddress.clear();
    CatalogueModules.clear();
    ModuleListLoaded = false;
    InstalledModules.clear();
    ModuleToolLimits = TModuleToolLimits{};
}

} // namespace

void ResetSharedState() {
    ResetProgramState();
    ResetEmulatorLink();
    ResetPartyState();
    ResetMapState();
    ResetWindowState();
    ResetModuleState();
}

void SharedStateTest::SetUp() {
    ResetSharedState();
    ExeFolder = GameFolder = SaveFolder = tree.path();
}

void SharedStateTest::TearDown() {
    ResetSharedState();
}

bool SharedStateTest::Logged(const std::string& message) {
    for (const std::string& line : LogLines)
        if (line.ends_with("     " + message))
            return true;
    return false;
}

} // namespace tarvik::test
