// The main block, the main window's start-up of a session and its orderly
// end, and the folder helpers.
#include "session/Tarvik_Main.h"

#include "character/Tarvik_Editor.h"
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Switches.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_World.h"
#include "modules/Tarvik_ModuleManager.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Overlays.h"
#include "overlays/Tarvik_Statistics.h"
#include "overlays/Tarvik_Viewer.h"
#include "platform/Files.h"
#include "platform/Signals.h"
#include "session/Tarvik_Main_FontSearch.h"
#include "session/Tarvik_Main_Loop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QScreen>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tarvik {

TMain_Form* Main_Form = nullptr;
bool ModuleListMode = false;
bool ModuleDownloadAllowed = false;

const char* const GameTitles[13] = {"",
                                    "01. Pool of Radiance",
                                    "02. Curse of the Azure Bonds",
                                    "03. Secret of the Silver Blades",
                                    "04. Pools of Darkness",
                                    "05. Champions of Krynn",
                                    "06. Death Knights of Krynn",
                                    "07. The Dark Queen of Krynn",
                                    "08. Gateway to the Savage Frontier",
                                    "09. Treasures of the Savage Frontier",
                                    "10. Unlimited Adventures",
                                    "11. Countdown to Doomsday",
                                    "12. Matrix Cubed"};

const char* const GameMarkerFiles[16] = {
    "",        "POOL.CFG", "CURSE.CFG",    "BLADES.CFG", "POOL4.CFG", "KRYNN.CFG", "DKK.CFG",
    "DQK.EXE", "GAME.CFG", "TREASURE.CFG", "CKIT.EXE",   "",          "",          "",
    "",        ""};

const char* const GameSubfolders[16] = {"",
                                        "GAME/POOLRAD/",
                                        "GAME/CURSE/",
                                        "GAME/SECRET/",
                                        "GAME/DARKNESS/",
                                        "GAME/COK/",
                                        "GAME/DKK/",
                                        "GAME/DQK/",
                                        "GAME/GATEWAY/",
                                        "GAME/TREASURE/",
                                        "GAME/UA/",
                                        "",
                                        "",
                                        "",
                                        "",
                                        ""};

namespace {

constexpr int FirstGame = 1;
constexpr int LastStartableGame = 10;

// The kit's module tool leaves these batch and flag files in its folder.
const char* const ModuleToolFiles[] = {"Get_Module_List.bat", "Module_List_Downloaded",
                                       "Download_Module.bat", "Downloaded",
                                       "Extract_Module.bat",  "Extracted"};

bool SessionEnded = false;
bool ExploredLoaded = false;
bool EventLoopRunning = false;
bool GlobalsDone = false;

// The games' own files are DOS names that may stand on disk in any case.
bool GameFileExists(const std::string& path) {
    return FileExists(FindPathIgnoringCase(path));
}

// The first game (1..15) whose marker file lies in Root; 0 when none.
int FindMarkerGame(const std::string& root) {
    for (int n = 1; n <= 15; ++n)
        if (GameMarkerFiles[n][0] != '\0' && GameFileExists(root + GameMarkerFiles[n]))
            return n;
    return 0;
}

// The last game (15..1) whose game subfolder exists below Root; 0 when none.
int FindSubfolderGame(const std::string& root, std::string& folder) {
    for (int n = 15; n >= 1; --n) {
        if (GameSubfolders[n][0] == '\0')
            continue;
        folder = ExistingFolderIgnoringCase(root + GameSubfolders[n]);
        if (!folder.empty())
            return n;
    }
    return 0;
}

std::string AbsoluteFolder(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    return IncludeTrailingSlash(error ? path : absolute.lexically_normal().string());
}

std::string ParameterListText(const StringList& parameters) {
    std::string text;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += Format("%d: \"%s\"", static_cast<int>(i + 1), parameters[i]);
    }
    return text;
}

// Game and folder detection from the command line and the folders around
// the program.
void DetectGame(const StringList& parameters) {
    const std::string root = ParentFolder(ExeFolder);
    if (parameters.empty()) {
        int game = FindMarkerGame(root);
        if (game > 0) {
            Settings.game_slot = game;
            GameFolder = root;
            return;
        }
        std::string folder;
        Settings.game_slot = FindSubfolderGame(root, folder);
        GameFolder = folder;
        return;
    }
    WriteLog(Format("%d command line parameters (%s).", static_cast<int>(parameters.size()),
                    ParameterListText(parameters)),
             true);
    Settings.game_slot = StrToIntDef(parameters[0], 0);
    if (parameters.size() >= 2) {
        // A relative folder is taken from the folder Tarvik was started in.
        GameFolder = AbsoluteFolder(parameters[1]);
        return;
    }
    if (FindMarkerGame(root) > 0) {
        GameFolder = root;
        return;
    }
    std::string folder;
    FindSubfolderGame(root, folder);
    GameFolder = folder;
}

void LoadEffectNames() {
    EffectNames.clear();
    const std::string path = DataFolder + "Effects.txt";
    if (!FileExists(path))
        return;
    StringList lines;
    LoadOutsideLines(path, lines);
    for (const std::string& line : lines)
        EffectNames.push_back(Trim(LowerCase(line)));
}

std::string FirstExisting(const std::string& folder, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (FileExists(folder + name))
            return folder + name;
    return {};
}

void FindDocumentation() {
    DocumentationFolder = ParentFolder(ParentFolder(GameFolder)) + "Documentation/";
    ManualPath =
        FirstExisting(DocumentationFolder, {"Manual-ENG.pdf", "Manual.pdf", "Rulebook-ENG.pdf"});
    JournalPdfPath =
        FirstExisting(DocumentationFolder, {"Adventurers Journal-ENG.pdf",
                                            "Adventurers Journal.pdf", "Journal-ENG.pdf"});
    CluebookPath = FirstExisting(DocumentationFolder, {"Cluebook-ENG.pdf", "Cluebook.pdf"});
}

// Saved window positions beyond the virtual desktop are put back on it;
// negative positions (a second screen to the left or above) stay.
void ClampWindowPositions() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QSize desktop = screen->virtualSize();
    if (desktop.width() < Settings.hud_left)
        Settings.hud_left = 0;
    if (desktop.height() < Settings.hud_top)
        Settings.hud_top = 0;
    if (desktop.width() < Settings.map_left)
        Settings.map_left = 0;
    if (desktop.height() < Settings.map_top)
        Settings.map_top = 0;
}

void RegisterFontSubstitutions() {
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    QFont::insertSubstitution("Tahoma", "DejaVu Sans");
    QFont::insertSubstitution("Arial Narrow", "Liberation Sans Narrow");
    QFont::insertSubstitution("Consolas", "DejaVu Sans Mono");
}

// A program folder Tarvik may not write keeps neither the log nor the
// settings: the console is the only place left to say so.
void TellWhenProgramFolderReadOnly() {
    if (platform::FolderWritable(ExeFolder))
        return;
    std::fprintf(stderr,
                 "The program folder \"%s\" is read-only for Tarvik: this session writes no "
                 "\"Log.txt\" and no \"Tarvik.dat\" there.\n",
                 ExeFolder.c_str());
    std::fflush(stderr);
}

// Why the game definition could not be loaded, for the console, and for a
// file that is missing, both places Tarvik reads it from.
std::string GameDataFailureAdvice() {
    std::string reason = GameDataError;
    if (!FileExists(DataFolder + "Game.dat") && DataFolder != ExeFolder)
        reason += Format(" Tarvik reads the game definition \"Game.dat\" from that folder, or "
                         "from \"%sGame.dat\" beside the program.",
                         ExeFolder);
    return reason;
}

// The program's file name, as the player would type it.
std::string ProgramName() {
    return fs::path(platform::ProgramFilePath()).filename().string();
}

// Started without arguments and with no game around the program folder:
// nothing was typed, so the console says what to give.
std::string NoGameFoundAdvice() {
    return Format("No game was found in \"%s\", the folder above the program folder (a game's "
                  "file such as \"POOL.CFG\" or a game folder such as \"GAME/POOLRAD/\"). Give "
                  "the game number (%d to %d) and the game's folder, for example: %s 1 "
                  "~/dosgames/GAME/POOLRAD (%s --help lists the game numbers).",
                  ParentFolder(ExeFolder), FirstGame, LastStartableGame, ProgramName(),
                  ProgramName());
}

// Logs Message (saved at once) and writes it to the console, followed there
// by Advice when given; nothing for an empty message.
void LogAndTell(const std::string& message, const std::string& advice) {
    if (message.empty())
        return;
    WriteLog(message, true);
    TellConsole(advice.empty() ? message : message + "\n" + advice);
}

void FinishGlobals() {
    if (GlobalsDone)
        return;
    GlobalsDone = true;
    DoneGlobals();
}

} // namespace

// ---- The main window --------------------------------------------------------

TMain_Form::TMain_Form() {
    // A fixed frame with a minimise button; the close button stays so that
    // the module list can be closed, which ends the session.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Tarvik");
    setFixedSize(473, 277);
    setStyleSheet("background-color: #888888;");
    setFont(QFont("Tahoma"));
    SearchGame_Timer.setInterval(5000);
    Verify_Timer.setInterval(40);
    FontSearch_Timer.setInterval(4000);
    connect(&SearchGame_Timer, &QTimer::timeout, this, &TMain_Form::SearchGame_TimerTimer);
    connect(&Verify_Timer, &QTimer::timeout, this, &TMain_Form::Verify_TimerTimer);
    connect(&FontSearch_Timer, &QTimer::timeout, this, &TMain_Form::FontSearch_TimerTimer);
    CreateModuleControls();
    // A map-note dialog asks whether the main loop still runs; it goes
    // through Main_Form, so a form that is gone counts as stopped.
    MainLoopRunning = [] { return Main_Form != nullptr && Main_Form->Verify_Timer.isActive(); };
}

// Closing the main window (the module list's close box, or a timer that
// gives up) ends the session and the application.
void TMain_Form::closeEvent(QCloseEvent* event) {
    EndSession();
    event->accept();
    QCoreApplication::exit(ExitCode);
}

// Ends the session from start-up; an empty Message means the failing step
// has logged its own.
bool TMain_Form::Fatal(const std::string& message, const std::string& advice) {
    LogAndTell(message, advice);
    EndSession();
    Terminated = true;
    ExitCode = 1;
    return false;
}

// The session start-up: identifies the game and its folders, loads the
// per-game data and starts the game search. False when a fatal step ended
// the session (the reason is in the log).
bool TMain_Form::FormCreate(const StringList& parameters, const std::string& exeFolder) {
    SessionEnded = false;
    ExploredLoaded = false;
    GlobalsDone = false;
    Terminated = false;
    ExitCode = 0;
    ResetLoopState();
    ResetFontSearch();

    const std::string programFolder =
        exeFolder.empty() ? ProgramFolder() : IncludeTrailingSlash(exeFolder);
    DeleteFile(programFolder + "Log.txt");

    InitGlobals(programFolder);
    TellWhenProgramFolderReadOnly();
    InitExperienceTable();
    InitProgramMusic();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Settings.game_slot = 0;

    if (!IdentifyGame(parameters))
        return false;
    ResetParty();
    if (!FindDataFolder())
        return false;
    if (!LoadGameData(DataFolder)) {
        // The log keeps the reason before the failure.
        if (!GameDataError.empty())
            WriteLog(GameDataError, false);
        return Fatal(Format("Failed to load Tarvik data file \"%s\"! Closing Tarvik!",
                            DataFolder + "Game.dat"),
                     GameDataFailureAdvice());
    }
    SetSaveFolder();
    LogGameAndFolders();
    // The module-list mode serves the construction kit only; no deliverable
    // switches it on.
    const bool moduleList = ModuleListMode && GameData.frua_module != 0;
    if (moduleList) {
        if (!PrepareModuleList())
            return false;
    } else {
        WriteLog(Format("Trying to find game window with identifiers \"%s\" and \"%s\".",
                        Settings.dosbox_titles[Settings.game_slot],
                        GameProgramNames[GameData.game_number]),
                 true);
    }
    LoadSessionData();
    if (moduleList) {
        if (!ShowModuleList())
            return false;
    } else {
        ActivateGameWindow();
        SearchGame_Timer.start();
    }
    ClampWindowPositions();
    ForgetHoveredCell();
    HideFromTaskbar();
    return true;
}

bool TMain_Form::IdentifyGame(const StringList& parameters) {
    DetectGame(parameters);
    if (Settings.game_slot == FruaSlot)
        DesignsFolder = ParentFolder(ParentFolder(GameFolder)) + "DESIGNS/UA/";
    if (Settings.game_slot < FirstGame || Settings.game_slot > LastStartableGame) {
        // A first argument that is no number (a word, or the folder typed
        // first) reads as game 0: what was typed is shown, and the order.
        std::int32_t typedNumber = 0;
        const std::string typed =
            parameters.empty() || TryStrToInt(parameters[0], typedNumber)
                ? std::string()
                : Format(" The first argument, \"%s\", must be the game number; the game's "
                         "folder comes second.",
                         parameters[0]);
        return Fatal(Format("Illegal game number (%d)! Tarvik accepts game numbers %d to %d.%s "
                            "Closing Tarvik!",
                            Settings.game_slot, FirstGame, LastStartableGame, typed),
                     parameters.empty() ? NoGameFoundAdvice() : std::string());
    }
    if (GameFolder.empty() || !DirectoryExists(GameFolder)) {
        // A game number alone: no game was found around the program folder
        // either.
        const std::string hint =
            parameters.size() == 1
                ? " Give the game's folder as the second argument, after the game number."
                : "";
        return Fatal(
            Format("Game folder \"%s\" does not exist!%s Closing Tarvik!", GameFolder, hint));
    }
    if (Settings.game_slot == FruaSlot) {
        const std::string designs = ExistingFolderIgnoringCase(DesignsFolder);
        if (designs.empty())
            return Fatal(
                Format("Designs folder \"%s\" does not exist! Closing Tarvik!", DesignsFolder));
        DesignsFolder = designs;
    }
    return true;
}

bool TMain_Form::FindDataFolder() {
    DataFolder = ExeFolder + "Games/" + GameTitles[Settings.game_slot] + "/";
    const std::string tried = DataFolder;
    const bool besideProgram = FileExists(ExeFolder + "Game.dat");
    if (DirectoryExists(DataFolder)) {
        // A data folder without its game definition (made, but not filled
        // yet): the game definition beside the program serves, as it does
        // when there is no data folder at all.
        if (!FileExists(DataFolder + "Game.dat") && besideProgram) {
            DataFolder = ExeFolder;
            WriteLog(Format("Data folder \"%s\" holds no \"Game.dat\": the program folder "
                            "\"%s\" with its \"Game.dat\" serves as the data folder.",
                            tried, ExeFolder),
                     false);
        }
        return true;
    }
    if (besideProgram) {
        DataFolder = ExeFolder;
        return true;
    }
    // Both places Tarvik looks for the game definition are named, so that a
    // player without one knows where to put it.
    return Fatal(Format("Data folder \"%s\" does not exist! Tarvik reads the game definition "
                        "\"Game.dat\" from that folder, or from \"%sGame.dat\" beside the "
                        "program. Closing Tarvik!",
                        tried, ExeFolder));
}

void TMain_Form::SetSaveFolder() {
    if (GameData.frua_module != 0) {
        Settings.dosbox_titles[FruaSlot] = "DOSBox SVN";
        Settings.game_folders[FruaSlot] = GameFolder.substr(0, GameFolderCapacity);
        // The current module comes from the kit's "START.DAT"; the kit's own
        // first design stands in when it names none, or a name that is no
        // plain folder name.
        Settings.names[0] = ReadModuleName().substr(0, NameCapacity);
        if (!IsPlainPathComponent(Settings.names[0]))
            Settings.names[0] = "HEIRS.DSN";
        SaveFolder = ModuleSaveFolder(Settings.names[0]);
        StartDatAge = StartDatFileAge();
        ClearTemporaryFolder();
        return;
    }
    SaveFolder = ExistingFolderIgnoringCase(GameFolder + "SAVE/");
    if (SaveFolder.empty()) {
        SaveFolder = GameFolder + "SAVE/";
        if (GameData.game_number == GamePoolOfRadiance)
            SaveFolder = GameFolder;
    }
}

void TMain_Form::LogGameAndFolders() {
    WriteLog(Format("Game is number %d (%s).", GameData.game_number, GameData.game_name), false);
    WriteLog(Format("Game folder is \"%s\".", GameFolder), false);
    if (GameData.frua_module != 0) {
        WriteLog(Format("Designs folder is \"%s\".", DesignsFolder), false);
        WriteLog(Format("Current FRUA design in \"START.DAT\" is \"%s\" (%s).", Settings.names[0],
                        ReadModuleTitle(Settings.names[0])),
                 false);
    }
    WriteLog(Format("Save folder is \"%s\".", SaveFolder), false);
    if (GameData.frua_module != 0)
        LogMissingSaveFolder();
}

// Explored maps, notes, pictures and names of the game's data folder.
void TMain_Form::LoadSessionData() {
    LoadExplored();
    ExploredLoaded = true;
    LoadNotes();
    LoadIconImages();
    (void)LoadWorldPicture(DataFolder + "World.bmp", WorldBitmap);
    LoadEffectNames();
    FindDocumentation();
    (void)CheckNewestSave();
    SaveGameListText = ListSaveGames();
    LoadProgramMusic();
}

// The program has no taskbar button: on X11 there is no hidden application
// window to restyle; each overlay window is a tool window of its own.
void TMain_Form::HideFromTaskbar() {}

// ---- The end of a session ---------------------------------------------------

void EndSession() {
    if (SessionEnded)
        return;
    SessionEnded = true;
    if (Main_Form != nullptr) {
        Main_Form->SearchGame_Timer.stop();
        Main_Form->Verify_Timer.stop();
        Main_Form->FontSearch_Timer.stop();
    }
    DoneProgramMusic();
    if (ExploredLoaded && ExploredChanges > 0)
        SaveExplored();
    SaveSettings();
    const std::string kitFolder = Settings.game_folders[FruaSlot];
    // A download or unpacking still running is stopped before its folder is
    // cleared.
    StopModuleTools();
    if (!kitFolder.empty() && DirectoryExists(kitFolder)) {
        ClearTemporaryFolder();
        for (const char* name : ModuleToolFiles)
            DeleteFile(IncludeTrailingSlash(kitFolder) + name);
    }
    CatalogueModules.clear();
    InstalledModules.clear();
    WriteLog("Tarvik session ended.", true);
    // While the message loop runs, a tick or paint may still be queued: the
    // shared objects are freed once the loop has returned.
    if (!EventLoopRunning)
        FinishGlobals();
}

bool IsSessionEnded() {
    return SessionEnded;
}

void CloseMainForm() {
    if (Main_Form == nullptr) {
        EndSession();
        return;
    }
    Main_Form->SearchGame_Timer.stop();
    Main_Form->Verify_Timer.stop();
    Main_Form->FontSearch_Timer.stop();
    Main_Form->close();
    EndSession();
    QCoreApplication::exit(Main_Form->ExitCode);
}

void EndSessionWithError(const std::string& message, const std::string& advice) {
    LogAndTell(message, advice);
    if (Main_Form != nullptr) {
        Main_Form->Terminated = true;
        Main_Form->ExitCode = 1;
    }
    CloseMainForm();
}

// The message, and where its log is: only a log this session wrote is named.
void TellConsole(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (LogFileWritten)
        std::fprintf(stderr, "The log of this session is \"%sLog.txt\".\n", ExeFolder.c_str());
    else
        std::fprintf(stderr, "No log of this session could be written in \"%s\".\n",
                     ExeFolder.c_str());
    std::fflush(stderr);
}

bool EndSessionOnTerminationSignals() {
    return platform::WatchTerminationSignals([](const std::string&) { CloseMainForm(); });
}

// ---- The main block ---------------------------------------------------------

namespace {

// The windows dock to the emulator's X11 window, so Qt runs on its X11
// platform (on a Wayland desktop through XWayland); Qt's offscreen platform
// stays for tests. Returns the log line for a platform the player had set,
// which is replaced.
std::string ChooseQtPlatform() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen == "offscreen" || chosen == "xcb")
        return {};
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (chosen.isEmpty())
        return {};
    return Format("Qt platform \"%s\" replaced by \"xcb\": Tarvik's windows dock to the "
                  "emulator's X11 window.",
                  chosen.toStdString());
}

// Without any X display the windows cannot exist: said on the console and in
// the log. False then.
bool XDisplayReachable() {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || platform::DisplayAvailable())
        return true;
    const std::string message =
        Format("No X display could be opened (DISPLAY is \"%s\"). Tarvik's windows need X11 or "
               "XWayland. Closing Tarvik!",
               qgetenv("DISPLAY").toStdString());
    std::fprintf(stderr, "%s\n", message.c_str());
    ExeFolder = ProgramFolder();
    WriteLog(message, true);
    return false;
}

// Two choices of how Qt works, made when the application is made, each kept
// as the player set it:
// - QT_NO_GLIB: Qt's own event dispatcher wakes for each tick at less cost
//   than the glib one, and nothing here uses glib's main loop;
// - QT_XCB_NO_MITSHM: with shared-memory images every repaint first waits for
//   the X server's answer (a round trip, and a wake of Qt's event thread)
//   before painting over what the server may still be reading; the windows
//   change a few small areas a tick, which cost less sent in the request.
// Restore takes them back, so the programs started later (the desktop's
// opener, the downloader) get the environment as it was.
class QtChoicesAtStart {
  public:
    QtChoicesAtStart() {
        for (const char* name : {"QT_NO_GLIB", "QT_XCB_NO_MITSHM"})
            if (!qEnvironmentVariableIsSet(name)) {
                qputenv(name, "1");
                set_.push_back(name);
            }
    }
    void Restore() {
        for (const char* name : set_)
            qunsetenv(name);
        set_.clear();
    }

  private:
    std::vector<const char*> set_;
};

} // namespace

void ForgetForms() {
    Leveler_Form = nullptr;
    ModuleManager_Form = nullptr;
    Map_Form = nullptr;
    Viewer_Form = nullptr;
    HUD_Form = nullptr;
    Statistics_Form = nullptr;
    Editor_Form = nullptr;
    Main_Form = nullptr;
}

namespace {

// The short usage that --help and -h print; the session does not start, so
// no log is touched.
void PrintUsage(const std::string& program) {
    std::printf("Usage: %s [<game number> [<game folder>]]\n\n"
                "Tarvik runs beside DOSBox and follows the game running in it: start DOSBox and "
                "the\ngame first. It looks for a window whose title contains \"DOSBox 0.74\" and "
                "the game's\nprogram name (START, GAME, DQK or CKIT).\n\nGame numbers:\n",
                program.c_str());
    for (int game = FirstGame; game <= LastStartableGame; ++game)
        std::printf("  %2d  %s\n", game, std::string(GameTitles[game]).substr(4).c_str());
    std::printf("\nWithout arguments the game is found by its files in the folder above the "
                "program\nfolder (such as POOL.CFG or GAME/POOLRAD/). The log of a session is "
                "Log.txt in the\nprogram folder.\n");
    std::fflush(stdout);
}

bool AsksForHelp(int argc, char** argv) {
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

} // namespace

int RunTarvik(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        PrintUsage(fs::path(argc > 0 ? argv[0] : "Tarvik").filename().string());
        return 0;
    }
    // The windows place themselves in screen pixels: one Qt pixel is one X pixel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const std::string platformNote = ChooseQtPlatform();
    if (!XDisplayReachable())
        return 1;
    QtChoicesAtStart choices;
    QApplication application(argc, argv);
    choices.Restore();
    QApplication::setApplicationName("Tarvik");
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt takes the locale from the environment; the program's numbers are
    // written with a point whatever the system's number format.
    std::setlocale(LC_NUMERIC, "C");
    RegisterFontSubstitutions();
    // A logout, `kill` or Ctrl+C ends the session as closing the main window
    // does: settings and explored maps saved, the last log line written.
    EndSessionOnTerminationSignals();

    StringList parameters;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        parameters.push_back(arguments[i].toLocal8Bit().toStdString());

    TMain_Form form;
    Main_Form = &form;
    if (!form.FormCreate(parameters)) {
        Main_Form = nullptr;
        return form.ExitCode;
    }
    if (!platformNote.empty())
        WriteLog(platformNote, true);
    // The other windows are created here in this order: ModuleManager_Form,
    // Leveler_Form, Statistics_Form, Editor_Form, then HUD_Form, Map_Form,
    // Viewer_Form.
    TModuleManager_Form moduleManager;
    ModuleManager_Form = &moduleManager;
    TLeveler_Form leveler;
    Leveler_Form = &leveler;
    TStatistics_Form statistics;
    Statistics_Form = &statistics;
    TEditor_Form editor;
    Editor_Form = &editor;
    THUD_Form hud;
    HUD_Form = &hud;
    TMap_Form mapForm;
    Map_Form = &mapForm;
    TViewer_Form viewer;
    Viewer_Form = &viewer;
    EventLoopRunning = true;
    const int result = QApplication::exec();
    EventLoopRunning = false;
    EndSession();
    FinishGlobals();
    ForgetForms();
    return result != 0 ? result : form.ExitCode;
}

} // namespace tarvik
