// The HUD's commands: the mouse-down handler with the table of commands, the
// encamp fix (whose writes into the game the party unit makes), the level-up
// command, the keys and the mouse wheel.
#include "character/Tarvik_Editor.h"
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/Tarvik_Switches.h"
#include "core/character/Tarvik_Level.h"
#include "core/map/Tarvik_Map.h"
#include "overlays/Tarvik_Forms.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Overlays.h"
#include "overlays/Tarvik_Viewer.h"
#include "session/Tarvik_Main.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>
#include <filesystem>

namespace tarvik {

namespace {

constexpr int FreeHUDWheelStep = 8;
constexpr int FreeHUDNarrowest = 800;

// ---- Options and windows -------------------------------------------------------

void Toggle(std::uint8_t& flag) {
    flag = flag != 0 ? 0 : 1;
}

// Toggles an option and saves the settings at once.
void ToggleSaved(std::uint8_t& flag) {
    Toggle(flag);
    SaveSettings();
}

void OpenDocument(const std::string& path, const std::string& folder) {
    if (!path.empty())
        ShellOpen(path, "", folder, 1);
}

// Opens a file of the data folder when it exists.
void OpenDataFile(const char* name) {
    const std::string path = DataFolder + name;
    if (FileExists(path))
        ShellOpen(path, "", DataFolder, 1);
}

void ShowEditor() {
    if (EditorVisible)
        return;
    if (InCombat && !CombatEditingAllowed())
        return;
    HideLeveler();
    LevelerVisible = false;
    SelectedCharacter = 1;
    ShowEditorWindow(); // its show handler selects a pending or the current character
}

void ShowMapWindow() {
    if (Map_Form != nullptr)
        Map_Form->ShowMapWindow();
    else
        MapVisible = true;
}

void HideMapWindow() {
    if (Map_Form != nullptr)
        Map_Form->HideMapWindow();
    else
        MapVisible = false;
}

// Runs Step on the map window when there is one.
void OnMapWindow(void (TMap_Form::*step)()) {
    if (Map_Form != nullptr)
        (Map_Form->*step)();
}

void ToggleMapWindow() {
    if (MapVisible)
        HideMapWindow();
    else
        ShowMapWindow();
    Settings.map_window_on = MapVisible ? 1 : 0;
    SaveSettings();
}

// Right, free, left, hidden, right: one change per click. A docking value
// other than -1 and 1 counts as free.
void CycleMapDocking() {
    std::int32_t& docking = Settings.map_docking;
    if (docking == -1) {
        if (MapVisible) {
            HideMapWindow();
            Settings.map_window_on = 0;
        } else {
            docking = 1;
            ShowMapRequest = true;
            Settings.map_window_on = 1;
        }
    } else if (docking == 1) {
        docking = 0;
    } else {
        docking = -1;
    }
    if (MapVisible && Settings.map_window_on && docking == 0) {
        if (Settings.map_left == 0)
            Settings.map_left = GameWindowRect.right;
        if (Settings.map_top == 0)
            Settings.map_top = GameWindowRect.top;
        if (Map_Form != nullptr)
            Map_Form->PlaceFreeWindowAt(Settings.map_left, Settings.map_top);
        Settings.map_title_bar = 1;
        if (Settings.map_size == 0 && Map_Form != nullptr)
            Settings.map_size = Map_Form->height();
    }
    SaveSettings();
}

// Back to the main window: the session stops following the game.
void BackToMainWindow() {
    StopProgramMusic();
    if (Main_Form != nullptr)
        Main_Form->Verify_Timer.stop();
    ResetParty();
    ForgetCombatRequests();
    HideOverlays();
    if (Main_Form != nullptr)
        Main_Form->show();
}

// The journal viewer with entry Number.
void ShowJournal(std::int32_t number) {
    JournalNumber = number;
    ViewerVisible = true;
    if (Viewer_Form != nullptr)
        Viewer_Form->show();
}

// The questions of the save backup, asked over the HUD.
SaveBackupDialogs SaveBackupQuestions() {
    SaveBackupDialogs dialogs;
    dialogs.inputQuery = [](const std::string& caption, const std::string& prompt,
                            std::string& text) {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(HUD_Form, Latin1Text(caption), Latin1Text(prompt),
                                  QLineEdit::Normal, Latin1Text(text), &ok);
        if (ok)
            text = Latin1Bytes(answer);
        return ok;
    };
    dialogs.showMessage = [](const std::string& message) { ShowMessage(HUD_Form, message); };
    return dialogs;
}

void ToggleAutoId() {
    Toggle(Settings.auto_id);
    if (Settings.auto_id && !InCombat)
        ReadItems();
    SaveSettings();
}

void ToggleFixStats() {
    Toggle(Settings.fix_stats);
    if (Settings.fix_stats && !LevelerVisible) {
        ApplyLevelRulesToParty();
    }
    SaveSettings();
}

// ---- Keys --------------------------------------------------------------------

void ToggleHUDDocking() {
    if (Settings.hud_free == 0) {
        Settings.hud_free = 1;
        if (Settings.hud_width == 0)
            Settings.hud_width = GameWindowWidth;
        if (Settings.hud_left == 0)
            Settings.hud_left = GameWindowRect.left;
        const QRect outer = HUD_Form != nullptr ? HUD_Form->OuterRect() : QRect();
        if (Settings.hud_bottom == 0)
            Settings.hud_bottom = outer.top() + outer.height();
        Settings.hud_title_bar = 1;
        if (HUD_Form != nullptr)
            HUD_Form->MoveTo(Settings.hud_left, Settings.hud_bottom - outer.height());
    } else {
        Settings.hud_free = 0;
        if (HUD_Form != nullptr)
            HUD_Form->SetBorder(false);
    }
}

// Clears every explored map, only when the player answers Yes.
void AskClearExploredMaps() {
    if (!AskYesNo(HUD_Form, "Really clear all explored maps?", QMessageBox::Question))
        return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(SaveFolder + "Explored.dat"), ignored);
    ExploredMaps = ExploredBlank;
    SaveExplored();
}

// The key as the main loop's music step knows it (0 = none of its keys).
int MusicKey(int key) {
    switch (key) {
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_F1:
        return 0x70;
    case Qt::Key_F2:
        return 0x71;
    default:
        return 0;
    }
}

} // namespace

void HealParty() {
    // Nothing while the level-up dialog is shown; a party that is about to
    // be reloaded is not the one shown: no writes.
    if (LevelerVisible || PartyReloadCountdown > 0)
        return;
    HealPartyInGame();
}

void OpenLeveler() {
    HideEditor();
    SkipFlags.fill(0);
    if (!LevelUpReady) {
        // Nobody may advance: say so rather than repeat an older reason.
        LevelUpErrorText = "No characters found to level-up!";
    } else if (FindNextLevelUp() && ShowLeveler()) {
        return;
    }
    if (!LevelUpErrorText.empty())
        ShowLevelerMessage(nullptr, LevelUpErrorText);
}

void RunHUDCommand(const thud_button& button) {
    switch (static_cast<HUDCommand>(button.command)) {
    case HUDCommand::Editor:
        ShowEditor();
        break;
    case HUDCommand::EncampFix:
        HealParty();
        break;
    case HUDCommand::Icons:
        Toggle(Settings.show_icons);
        break; // saved at the end of the session
    case HUDCommand::JournalEntry:
        ShowJournal(button.param_2);
        break;
    case HUDCommand::Journals:
        HUDPage = PageJournalButtons;
        break;
    case HUDCommand::CluebookPdf:
        OpenDocument(CluebookPath, GameFolder);
        break;
    case HUDCommand::JournalPdf:
        OpenDocument(JournalPdfPath, GameFolder);
        break;
    case HUDCommand::ManualPdf:
        OpenDocument(ManualPath, GameFolder);
        break;
    case HUDCommand::ToggleMap:
        ToggleMapWindow();
        break;
    case HUDCommand::DecreaseMap:
        OnMapWindow(&TMap_Form::DecreaseMapSize);
        break;
    case HUDCommand::MapDocking:
        CycleMapDocking();
        break;
    case HUDCommand::ExploreMap:
        OnMapWindow(&TMap_Form::ExploreCurrentMap);
        break;
    case HUDCommand::IncreaseMap:
        OnMapWindow(&TMap_Form::IncreaseMapSize);
        break;
    case HUDCommand::RestoreMap:
        OnMapWindow(&TMap_Form::RestoreMapSize);
        break;
    case HUDCommand::ClearCurrentMap:
        OnMapWindow(&TMap_Form::ClearCurrentMapExplored);
        break;
    case HUDCommand::Quit:
        CloseMainForm();
        break;
    case HUDCommand::PartyHuman:
        SetPartyHuman();
        break;
    case HUDCommand::RestoreRaces:
        RestorePartyRaces();
        break;
    case HUDCommand::RestoreSpells:
        RestoreSpells();
        break;
    case HUDCommand::BackToMainWindow:
        BackToMainWindow();
        break;
    case HUDCommand::SettingsPage:
        HUDPage = PageSettingsButtons;
        DrawHUDPage();
        break;
    case HUDCommand::StoreSpells:
        StoreSpells();
        break;
    case HUDCommand::TitleHack: // saved at the end of the session
        HUDTitleOffset = HUDTitleOffset == 0 ? CaptionHeight + 3 : 0;
        Settings.hud_title_offset = HUDTitleOffset;
        break;
    case HUDCommand::XPMeter:
        Toggle(Settings.show_xp_meter);
        break; // saved at the end of the session
    case HUDCommand::Effects:
        ToggleSaved(Settings.show_effects);
        break;
    case HUDCommand::SaveMapPicture:
        if (MapVisible)
            OnMapWindow(&TMap_Form::SaveMapPicture);
        break;
    case HUDCommand::BackupSave:
        BackupLatestSave(SaveBackupQuestions());
        break;
    case HUDCommand::DebugDump:
        WriteDebugDump();
        break;
    case HUDCommand::LevelUp:
        OpenLeveler();
        break;
    case HUDCommand::EditXP:
        OpenDataFile("XP.txt");
        break;
    case HUDCommand::EditLevels:
        OpenDataFile("Levels.txt");
        break;
    case HUDCommand::ReloadLevels:
        if (FileExists(DataFolder + "Levels.txt"))
            LoadLevelRules(DataFolder);
        break;
    case HUDCommand::AutoId:
        ToggleAutoId();
        break;
    case HUDCommand::FixStats:
        ToggleFixStats();
        break;
    case HUDCommand::FixDrain:
        ToggleSaved(Settings.fix_drain);
        break;
    case HUDCommand::HUDOnTop:
        ToggleSaved(Settings.hud_on_top);
        break;
    case HUDCommand::AutoAmmo:
        ToggleSaved(Settings.auto_ammo);
        break;
    case HUDCommand::SwitchFont:
        SwitchGameFont(true);
        break;
    default:
        break;
    }
}

// ---- The window's handlers -------------------------------------------------------

void THUD_Form::HUD_PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    HideViewer();
    HUDRightClickRequest = false;
    if (button == Qt::RightButton) {
        HUDRightClickRequest = true;
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (HUDPage < 2 || HUDPage > 5) {
        HoveredHUDButton = 0;
        return;
    }
    // The button under the mouse is looked up again in the current table, so
    // a stale, hidden or disabled slot never runs.
    FindHUDButton(x, y);
    const int slot = HoveredHUDButton;
    HoveredHUDButton = 0;
    if (slot < 1 || slot > std::min(HUDButtonCount, MaxHUDButtons))
        return;
    const thud_button chosen = HUDButtons[slot];
    RunHUDCommand(chosen);
}

void THUD_Form::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    PendingHUDKey = 0;
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    if (ctrl && key == Qt::Key_D) {
        ToggleHUDDocking();
    } else if (ctrl && key == Qt::Key_R) {
        ResetWindowSettings();
    } else if (ctrl && key == Qt::Key_W) {
        if (DebugMode && InCombat)
            WeakenMonsters();
    } else if (MusicKey(key) != 0) {
        PendingHUDKey = MusicKey(key);
    } else if (ctrl && key == Qt::Key_Q) {
        WriteLog("Tarvik quit from the HUD by the user.", true);
        CloseMainForm();
    } else if (ctrl && key == Qt::Key_E) {
        AskClearExploredMaps();
    }
}

// The free strip widens up to the screen's right edge where it stands (its
// frame's sides included), never past it; a strip that already reaches
// past the edge is not widened.
void THUD_Form::FormMouseWheelUp() {
    if (Settings.hud_free == 0)
        return;
    const QScreen* screen = this->screen();
    if (screen == nullptr)
        return;
    const int sides = FrameWidth();
    const int widest = screen->geometry().right() + 1 - Where().x() - sides;
    const int wider = std::min(Settings.hud_width + FreeHUDWheelStep, widest);
    Settings.hud_width = std::max(Settings.hud_width, wider);
}

void THUD_Form::FormMouseWheelDown() {
    if (Settings.hud_free != 0 && Settings.hud_width >= FreeHUDNarrowest + FreeHUDWheelStep)
        Settings.hud_width -= FreeHUDWheelStep;
}

} // namespace tarvik
