#pragma once
// The module catalogue window ("FRUA Module Manager"): downloads the list of
// modules a catalogue server offers, shows it as a table that can be
// filtered and sorted, installs a chosen module into the kit's designs
// folder (download with curl, unpacking with 7z, copying into a new module
// folder with its "MM_INFO.TXT") and uninstalls modules. Used only in the
// module-list mode, which no deliverable switches on.
//
// curl and 7z run as programs with argument lists (never a shell), standard
// input closed, one process per step, each with a time limit; their end is
// seen through the process's signals while the event loop runs on.
#include "modules/Tarvik_ModuleManager_Archive.h"
#include "modules/Tarvik_ModuleManager_Library.h"

#include <QDialog>
#include <QProcess>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvik {

// Web address of the catalogue server, ending in "/". Empty in every
// deliverable; only the test-only program sets it.
extern std::string CatalogueBaseAddress;
// The catalogue's modules, index 0 unused, 1..n sorted by title_key.
extern std::vector<tmodule> CatalogueModules;
// The catalogue was downloaded in this session.
extern bool ModuleListLoaded;

// Limits of the outside tools. The deliverables keep the defaults; tests
// may lower them.
struct TModuleToolLimits {
    int connect_seconds = 30;                  // curl --connect-timeout
    int download_seconds = 1800;               // curl --max-time
    std::int64_t max_download_bytes = 1 << 30; // curl --max-filesize
    int extract_seconds = 600;                 // one 7z run
    int grace_seconds = 15;                    // beyond curl's own limit
    // The most one module may unpack to, inner archives included.
    std::int64_t max_unpacked_bytes = std::int64_t{256} << 20;
};
extern TModuleToolLimits ModuleToolLimits;

// The catalogue page: CatalogueBaseAddress + "modulelist/export.php".
std::string CataloguePageAddress();
// The work folder: the kit folder + "MM_TEMPORARY/".
std::string ModuleWorkFolder();

// The text of S before the first Separator; it and the separator are cut
// from S. Default, S unchanged, when S holds no Separator.
std::string CutField(std::string& s, std::string_view separator, std::string_view defaultText);
// How often C occurs in S.
int CountChar(std::string_view s, char c);
// Whether Path (a catalogue line's first column) is an archive path of the
// catalogue's own pattern: "pc/modules/" followed by plain path parts of
// address characters, no "..", no query, no blanks.
bool IsCataloguePath(std::string_view path);
// Whether Name is a plain archive file name ending in ".zip" or ".7z" (any
// case).
bool IsSupportedArchiveName(const std::string& name);
// The module folder an install creates for an archive: its name without
// the extension, upper case, cut to 8 characters, characters a DOS name
// cannot hold replaced by "_", + ".DSN". Empty for an unsupported name.
std::string InstallFolderFor(const std::string& archiveName);

// Reads the work folder's "Modules.txt" into CatalogueModules.
void ParseModuleList();
// Whether catalogue module Index matches the filter text (every blank-
// separated word occurs in its search_text).
bool ModuleMatchesFilter(int index, const std::string& filter);
// First index 1..n whose file (or title) equals the text exactly; 0 when none
// and for an empty text, which names no module.
int FindCatalogueModule(const std::string& fileName);
int FindInstalledModule(const std::string& fileName);
int FindInstalledModuleByTitle(const std::string& title);

// One run of an outside tool: the program, found on PATH, with its
// arguments, in a working folder, with a time limit.
struct TToolResult {
    bool started = false; // false: the program is missing or could not start
    bool timed_out = false;
    int exit_code = -1; // -1 when it crashed or was killed
    std::string error;  // the last lines it wrote to its error output
};

class TModuleTool : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const TToolResult&)>;
    TModuleTool();
    ~TModuleTool() override;
    // Starts Program; Done is called once from the event loop when it has
    // ended, failed to start or was killed after TimeoutSeconds. False (and
    // Done called at once) when another run is still going on.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, int timeoutSeconds, Done done);
    bool Running() const;
    // Kills a running tool and waits for it; Done is not called.
    void Stop();

  private:
    void Finish(const TToolResult& result);
    QProcess* process_ = nullptr;
    QTimer timeout_;
    Done done_;
    bool timedOut_ = false;
};

// Stops a running download or unpacking (the session's end calls it before
// it clears the work folder).
void StopModuleTools();

class TModuleManager_Form : public QDialog {
    Q_OBJECT
  public:
    explicit TModuleManager_Form(QWidget* parent = nullptr);
    ~TModuleManager_Form() override;

    QTreeWidget* Modules_ListView = nullptr;
    QPlainTextEdit* Description_Memo = nullptr;
    QLabel* State_Panel = nullptr;
    QLabel* Filter_Label = nullptr;
    QLineEdit* Filter_Edit = nullptr;
    QPushButton* DownloadModule_Button = nullptr;
    QPushButton* UninstallModule_Button = nullptr;
    QPushButton* Exit_Button = nullptr;
    // Tags of the timers: the catalogue download (0, 1), the filter's
    // ticks, the install state (0 to 5).
    QTimer DownloadModuleList_Timer;
    QTimer Filter_Timer;
    QTimer Download_Timer;
    int DownloadModuleList_Tag = 0;
    int Filter_Tag = 0;
    int Download_Tag = 0;

    // Per table column: 0 not sorted yet, 1 or -1 the last direction.
    int SortDirections[8] = {};
    int SortColumn = 0;

    void FormShow();
    void FillModuleListView();
    void DownloadModuleList_TimerTimer();
    void Download_TimerTimer();
    void Filter_TimerTimer();
    void Filter_EditChange();
    void Modules_ListViewClick();
    void Modules_ListViewColumnClick(int column);
    // Negative when Item1 sorts before Item2 in the clicked column.
    int Modules_ListViewCompare(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const;
    void DownloadModule_ButtonClick();
    void UninstallModule_ButtonClick();
    void Exit_ButtonClick();
    // The catalogue index a row stands for (0 = none).
    static int RowModule(const QTreeWidgetItem* item);
    // Whether a download or an install is under way.
    bool Busy() const;
    // The tool the window runs (one at a time).
    TModuleTool Tool;

    // Runs a handler of the window's events: what it throws stops the work
    // under way with a message and never reaches Qt.
    void Guarded(const std::function<void()>& handler);

    // Asks Yes or No; only an explicit Yes returns true. Tests may replace it.
    std::function<bool(const std::string& question)> AskYesNo;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    void BuildLayout();
    void SetButtons(bool enabled);
    void SetState(const std::string& text);
    void ShowProgress();
    void InstallFailed(const std::string& message);
    bool GameRunning();
    void EndSessionFromWindow();
    bool StartDownload(const std::string& url, const std::string& file);
    bool StartExtract(const std::string& archive);
    void ExtractNextInner();
    void CopyInstallFiles();
    int CopyUnpackedFile(const std::string& folder, const std::string& path, bool save,
                         const std::string& name, std::vector<std::string>& refused);
    void ReportInstall(int copied, const std::vector<std::string>& refused, int leftOut);
    bool UnpackedTooLarge();

    bool ToolFailed(const char* program, const TToolResult& result, const std::string& what);

    // The module being installed.
    std::string installUrl_, installFile_, installTitle_, installFolder_, installedFolder_,
        installInfo_;
    std::vector<std::string> createdFolders_;
    std::vector<std::string> innerArchives_;
    std::string progressFile_;
    std::string progressText_;
    bool toolDone_ = false;
    TToolResult toolResult_;
};

extern TModuleManager_Form* ModuleManager_Form;

// Shows the catalogue window modally (the main window's Download button);
// returns its modal result, 1 when it was closed with Exit.
int ShowModuleManager();

} // namespace tarvik
