#pragma once
// The module catalogue window ("FRUA Module Manager"): shows the modules a
// catalogue server offers (Tarvik_ModuleManager_Catalogue) as a table that
// can be filtered and sorted, runs the download and the unpacking of a
// chosen module (Tarvik_ModuleManager_Tools) step by step on its timers,
// and installs or uninstalls it (Tarvik_ModuleManager_Install). Used only
// in the module-list mode, which no deliverable switches on.
#include "modules/Tarvik_ModuleManager_Catalogue.h"
#include "modules/Tarvik_ModuleManager_Install.h"
#include "modules/Tarvik_ModuleManager_Tools.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvik {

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
    bool StopWhenTooLarge();

    bool ToolFailed(const char* program, const TToolResult& result, const std::string& what);

    // The module being installed.
    TModuleInstall install_;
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
