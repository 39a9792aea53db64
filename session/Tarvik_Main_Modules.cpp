// The main window's module list (module-list mode only): the installed
// modules of the construction kit, played, deleted and opened from here.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "modules/Tarvik_ModuleManager.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "modules/Tarvik_ModuleManager_Patching.h"
#include "overlays/Tarvik_Forms.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "session/Tarvik_Main.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace tarvik {

namespace {

constexpr int ShowNormal = 1;
// The kit's own designs, which the list never deletes.
const char* const KitDesigns[] = {"HEIRS.DSN", "TUTORIAL.DSN"};
// The program beside the kit's installation that starts the kit in the
// emulator; Tarvik runs it itself, without a shell, and never writes it.
constexpr const char* KitStartProgram = "run-game.bat";

bool IsKitDesign(const std::string& folder) {
    for (const char* design : KitDesigns)
        if (folder == design)
            return true;
    return false;
}

} // namespace

void TMain_Form::CreateModuleControls() {
    Modules_ListBox = new QListWidget(this);
    Modules_ListBox->setGeometry(8, 8, 457, 217);
    Modules_ListBox->setFrameShape(QFrame::NoFrame);
    Modules_ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    Modules_ListBox->setStyleSheet("QListWidget { background-color: #AAAAAA; border: none; } "
                                   "QListWidget::item { height: 18px; padding: 0px; }");
    QFont listFont(QStringLiteral("Consolas"));
    listFont.setPixelSize(15);
    listFont.setStyleHint(QFont::Monospace);
    Modules_ListBox->setFont(listFont);
    Modules_ListBox->installEventFilter(this);
    Modules_ListBox->viewport()->installEventFilter(this);
    Play_Button = Button(this, "Play selected", {16, 240, 137, 25});
    Delete_Button = Button(this, "Delete selected", {168, 240, 137, 25});
    Download_Button = Button(this, "Download modules", {320, 240, 137, 25});
    setTabOrder(Modules_ListBox, Play_Button);
    setTabOrder(Play_Button, Delete_Button);
    setTabOrder(Delete_Button, Download_Button);
    connect(Play_Button, &QPushButton::clicked, this, [this] { Play_ButtonClick(); });
    connect(Delete_Button, &QPushButton::clicked, this, [this] { Delete_ButtonClick(); });
    connect(Download_Button, &QPushButton::clicked, this, [this] { Download_ButtonClick(); });
    AskYesNo = [this](const std::string& question) { return tarvik::AskYesNo(this, question); };
    ShowMessage = [this](const std::string& message) {
        tarvik::ShowMessage(this, message, QMessageBox::NoIcon);
    };
}

bool TMain_Form::eventFilter(QObject* watched, QEvent* event) {
    if (Modules_ListBox == nullptr)
        return QWidget::eventFilter(watched, event);
    if (watched == Modules_ListBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Modules_ListBoxKeyDown(key);
            return true;
        }
    }
    if (watched == Modules_ListBox->viewport()) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // The right button acts on the selection and leaves it as it is.
            Modules_ListBoxMouseDown(Qt::RightButton);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Modules_ListBoxDblClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMain_Form::ShowInstalledModules() {
    Modules_ListBox->clear();
    int selected = -1;
    for (const ModuleListRow& row : InstalledModuleRows(selected)) {
        // Folder names and titles come from outside: shown as plain text.
        auto* item = new QListWidgetItem(Latin1Text(row.line), Modules_ListBox);
        item->setData(Qt::UserRole, QByteArray::fromStdString(row.folder));
    }
    Modules_ListBox->setCurrentRow(selected);
    if (selected < 0)
        Modules_ListBox->clearSelection();
}

std::string TMain_Form::SelectedModuleFolder() const {
    const QList<QListWidgetItem*> selection = Modules_ListBox->selectedItems();
    if (Modules_ListBox->count() == 0 || selection.isEmpty())
        return {};
    return selection.front()->data(Qt::UserRole).toByteArray().toStdString();
}

// ---- Module-list mode at start-up -------------------------------------------

// The kit's backup and work folders and the backup of its original files.
bool TMain_Form::PrepareModuleList() {
    const std::string kit = IncludeTrailingSlash(Settings.game_folders[GameUnlimitedAdventures]);
    if (!EnsureFolders({kit + "MM_BACKUP/", kit + "MM_TEMPORARY/"}) || !BackupOriginalFiles())
        return Fatal({});
    return true;
}

// Shows the module list in place of the game search.
bool TMain_Form::ShowModuleList() {
    if (FindGameWindow(Settings.dosbox_titles[Settings.game_slot]) != 0)
        return Fatal(
            "Can not open FRUA module list selection while the game is running! Closing Tarvik!");
    Download_Button->setVisible(ModuleDownloadAllowed);
    WriteLog("Showing FRUA module list.", true);
    setWindowTitle("Select which FRUA module to play");
    BuildInstalledModules();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    return true;
}

// ---- The handlers -----------------------------------------------------------

// Whether the game already runs; if so the session ends with Message.
bool TMain_Form::GameIsRunning(const std::string& message) {
    if (FindGameWindow(Settings.dosbox_titles[Settings.game_slot]) == 0)
        return false;
    WriteLog(message, true);
    EndModuleSession();
    return true;
}

// Ends the session after a failure that has been logged.
void TMain_Form::EndModuleSession() {
    Terminated = true;
    ExitCode = 1;
    CloseMainForm();
}

void TMain_Form::Play_ButtonClick() {
    if (GameIsRunning("Can not activate a FRUA module while the game is running! Closing Tarvik!"))
        return;
    const std::string folder = SelectedModuleFolder();
    if (!IsPlainPathComponent(folder))
        return;
    if (folder.size() > static_cast<std::size_t>(StartDatSize)) {
        // The kit could not be told which module to play.
        WriteLog(Format("Module folder name \"%s\" is too long for \"START.DAT\".", folder), true);
        return;
    }
    Settings.names[0] = folder;
    WriteLog(Format("Player selected module \"%s\" (%s) to play.", folder, ReadModuleTitle(folder)),
             false);
    // A failed activation has logged why and left the kit as it was, or on
    // its originals; the kit is never started half patched.
    std::string failure;
    if (!ActivateModule(failure)) {
        ShowMessage(failure);
        EndModuleSession();
        return;
    }
    StartKit();
}

// Starts the kit in the emulator and waits for its window as a normal
// session does.
void TMain_Form::StartKit() {
    const std::string root = ParentFolder(ParentFolder(GameFolder));
    WriteLog(Format("Starting UA by running \"%s\".", KitStartProgram), true);
    std::string error;
    if (!platform::StartProgram(root + KitStartProgram, {}, root, &error)) {
        // The list stays: the player may mend the installation and try again.
        WriteLog(Format("Can not start \"%s\" (%s)!", root + KitStartProgram, error), true);
        return;
    }
    WriteLog(Format("Trying to find game window with identifiers \"%s\" and \"%s\".",
                    Settings.dosbox_titles[Settings.game_slot],
                    GameProgramNames[GameData.game_number]),
             true);
    ActivateGameWindow();
    SearchGame_Timer.start();
    hide();
}

void TMain_Form::Modules_ListBoxDblClick() {
    Play_ButtonClick();
}

void TMain_Form::Modules_ListBoxKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Play_ButtonClick();
}

void TMain_Form::Delete_ButtonClick() {
    if (GameIsRunning("Can not delete a FRUA module while the game is running! Closing Tarvik!"))
        return;
    const std::string folder = SelectedModuleFolder();
    // Only a folder of the designs folder itself is deleted, never what a
    // link there leads to.
    if (!IsPlainPathComponent(folder) || !platform::IsPlainFolder(DesignsFolder + folder))
        return;
    if (IsKitDesign(folder)) {
        ShowMessage("Can not delete this module!");
        return;
    }
    if (!AskYesNo(Format("Really delete module \"%s\"?", folder)))
        return;
    // The kit leaves the active module's changes behind before another
    // design is named in "START.DAT".
    const bool active = Settings.names[0] == folder;
    if (active && !RestoreOriginalFiles()) {
        EndModuleSession();
        return;
    }
    const std::string path = DesignsFolder + folder + "/";
    DeleteFolderContents(path, "*.*", true);
    platform::RemoveEmptyFolder(path);
    WriteLog(Format("Player deleted module folder \"%s\".", folder), true);
    if (active) {
        Settings.names[0] = "HEIRS.DSN";
        if (!WriteModuleName("HEIRS.DSN")) {
            EndModuleSession();
            return;
        }
    }
    BuildInstalledModules();
}

void TMain_Form::Download_ButtonClick() {
    if (GameIsRunning("Can not manage FRUA modules while the game is running! Closing Tarvik!"))
        return;
    hide();
    ShowModuleManager();
    // The catalogue ends the session itself when it finds the game running.
    if (IsSessionEnded())
        return;
    show();
    raise();
    activateWindow();
}

void TMain_Form::Modules_ListBoxMouseDown(Qt::MouseButton button) {
    if (button != Qt::RightButton)
        return;
    const std::string folder = SelectedModuleFolder();
    if (!IsPlainPathComponent(folder))
        return;
    const std::string path = DesignsFolder + folder + "/";
    if (platform::IsPlainFolder(path))
        ShellOpen(path, "", path, ShowNormal);
}

} // namespace tarvik
