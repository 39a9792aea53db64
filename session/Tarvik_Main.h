#pragma once
// The program's main block and its never-shown main window, which owns the
// session timers and whose closing ends the session.
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Types.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QListWidget;
class QPushButton;

namespace tarvik {

// Module-list mode: switched on by no deliverable.
extern bool ModuleListMode;
extern bool ModuleDownloadAllowed;

// Built-in tables, 1-based by game number (index 0 unused).
extern const char* const GameTitles[13];
extern const char* const GameMarkerFiles[16];
extern const char* const GameSubfolders[16];

class TMain_Form : public QWidget {
    Q_OBJECT
  public:
    TMain_Form();

    QTimer SearchGame_Timer; // game search, 5000 ms then 3000 ms
    QTimer Verify_Timer;     // main loop, 40 ms
    QTimer FontSearch_Timer; // font search, 4000 ms then 3000 ms

    // The module list of the module-list mode: one row per module folder of
    // the designs folder; each row keeps its folder name beside its text.
    QListWidget* Modules_ListBox = nullptr;
    QPushButton* Play_Button = nullptr;
    QPushButton* Delete_Button = nullptr;
    QPushButton* Download_Button = nullptr;

    // The whole session start-up; returns false when a fatal step ended it.
    // ExeFolder is the program's folder unless a folder is given.
    bool FormCreate(const StringList& parameters, const std::string& exeFolder = {});
    void SearchGame_TimerTimer();
    void Verify_TimerTimer();
    void FontSearch_TimerTimer();

    // ---- The module list (module-list mode only) ----
    // Refills Modules_ListBox from InstalledModules and selects the active
    // module's row.
    void ShowInstalledModules();
    // The folder of the selected row; empty when nothing is selected.
    std::string SelectedModuleFolder() const;
    void Play_ButtonClick();
    void Delete_ButtonClick();
    void Download_ButtonClick();
    void Modules_ListBoxDblClick();
    // Enter plays the selected module.
    void Modules_ListBoxKeyDown(int key);
    // The right button opens the selected module's folder.
    void Modules_ListBoxMouseDown(Qt::MouseButton button);
    // Message boxes of the module list. AskYesNo returns true only for an
    // explicit Yes (closing the box counts as No). Tests may replace them.
    std::function<bool(const std::string& question)> AskYesNo;
    std::function<void(const std::string& message)> ShowMessage;

    // Set once a fatal start-up or a timer that gave up has ended the session.
    bool Terminated = false;
    // The exit status of the application.
    int ExitCode = 0;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Fatal(const std::string& message, const std::string& advice = {});
    bool IdentifyGame(const StringList& parameters);
    bool FindDataFolder();
    void SetSaveFolder();
    void LogGameAndFolders();
    void LoadSessionData();
    void HideFromTaskbar();
    void CreateModuleControls();
    bool PrepareModuleList();
    bool ShowModuleList();
    bool GameIsRunning(const std::string& message);
    void EndModuleSession();
    void StartKit();
};

extern TMain_Form* Main_Form;

// The main-loop timer's tag: ticks until a pending party is loaded. The main
// loop counts it down; the HUD's encamp fix writes nothing while it runs.
extern std::int32_t PartyReloadCountdown;

// Builds the application and its windows and runs the message loop.
int RunTarvik(int argc, char** argv);
// Forgets every window of the program (the windows themselves are gone or
// going): nothing may reach a window through its pointer afterwards.
void ForgetForms();
// The orderly end of a session; safe to call more than once.
void EndSession();
// Whether EndSession has run in this session.
bool IsSessionEnded();
// Ends the session from a timer: stops the timers and closes the main window.
void CloseMainForm();
// Ends the session after a failure the player must hear of: Message is
// logged (saved at once; empty when it was logged already) and written to
// the console, followed there by Advice (what the player can do about it,
// when given), and the program exits with a non-zero status.
void EndSessionWithError(const std::string& message, const std::string& advice = {});
// Writes Message to the console (standard error) with where the log is, or
// that this session could write none.
void TellConsole(const std::string& message);
// From now on SIGTERM, SIGINT and SIGHUP end the session in order through
// the event loop (as closing the main window does), never inside the signal
// handler. False when the signals could not be caught.
bool EndSessionOnTerminationSignals();

} // namespace tarvik
