/*
 * Runs the module manager dialog: a sortable, filterable table of the module catalogue, a
 * description and status area, and buttons to install or uninstall the selected module. Long work
 * runs on timers. DownloadModuleList_Timer drives fetching the catalogue with curl and parsing it.
 * Download_Timer steps an install through download, 7z unpacking, inner archives and file copying,
 * with Download_Tag holding the step. Both share one Tool runner, whose finish callback fills
 * toolResult_ and sets toolDone_, which each tick polls; Busy, built from the tags and timers,
 * blocks exiting, filtering and new installs or uninstalls meanwhile.
 */
#include "modules/Tarvik_ModuleManager.h"
#include "core/Tarvik_Global_Widgets.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Memory.h"
#include "overlays/Tarvik_Forms.h"
#include "platform/Files.h"
#include "session/Tarvik_Main.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace tarvik {

// Set by the first form constructed and cleared by its destructor; a later form does not replace
// it.
TModuleManager_Form* ModuleManager_Form = nullptr;

namespace {

constexpr int ColumnCount = 8;
constexpr int DungeonsColumn = 6;
constexpr int YearColumn = 7;
// Column 0 of each row carries its catalogue index under this role; 0 means no module.
constexpr int ModuleRole = Qt::UserRole;

const QColor FormColor(0x88, 0x88, 0x88);
const QColor ControlColor(0xAA, 0xAA, 0xAA);
// OddRowColor shades odd rows; ControlColor is the background of even rows and of the controls.
const QColor OddRowColor(0xB8, 0xB8, 0xB8);

void Colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A table row: sorts through the window's compare.
class TModuleRow : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // QTreeWidget::sortItems calls this for each pair. It is asked for ascending order here, so
    // the direction comes from the form's SortDirections through Modules_ListViewCompare. A row
    // outside a tree, or in a window that is not the form, compares as not less.
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto* form = treeWidget() == nullptr
                               ? nullptr
                               : qobject_cast<TModuleManager_Form*>(treeWidget()->window());
        return form != nullptr && form->Modules_ListViewCompare(this, &other) < 0;
    }
};

// The rows' look: odd rows (from 0) a lighter grey; a row whose title an
// installed module has is bold.
class TModuleRowLook : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The shade goes by the view's row number, so it keeps alternating after sorting or filtering.
    // The installed check runs at every paint, so bold rows follow installs once the viewport
    // repaints; index 0 and indices past the catalogue are never bold.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = QBrush(index.row() % 2 == 1 ? OddRowColor : ControlColor);
        const int module = index.siblingAtColumn(0).data(ModuleRole).toInt();
        if (module >= 1 && module < static_cast<int>(CatalogueModules.size()) &&
            FindInstalledModuleByTitle(CatalogueModules[module].title) > 0)
            option->font.setBold(true);
    }
};

// A handler of the window's events, run through Guarded.
auto Slot(TModuleManager_Form* form, void (TModuleManager_Form::*handler)()) {
    // The inner lambda captures by reference, which holds because Guarded calls it before
    // returning.
    return [form, handler] { form->Guarded([&] { (form->*handler)(); }); };
}

} // namespace

// Stops the tool and all three timers and zeroes both work tags, which makes Busy false. Without a
// registered form it does nothing.
void StopModuleTools() {
    if (ModuleManager_Form == nullptr)
        return;
    ModuleManager_Form->Tool.Stop();
    ModuleManager_Form->DownloadModuleList_Timer.stop();
    ModuleManager_Form->Download_Timer.stop();
    ModuleManager_Form->Filter_Timer.stop();
    ModuleManager_Form->DownloadModuleList_Tag = 0;
    ModuleManager_Form->Download_Tag = 0;
}

// ---- The window ----------------------------------------------------------------

TModuleManager_Form::TModuleManager_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setWindowTitle("FRUA Module Manager");
    setFixedSize(937, 520);
    setAutoFillBackground(true);
    Colour(this, QPalette::Window, FormColor);
    setFont(PixelFont("Tahoma", 13));
    BuildLayout();
    // Both work timers tick every 500 ms. The filter timer ticks every 100 ms and
    // Filter_TimerTimer waits five ticks, so the table refills about half a second after the last
    // keystroke.
    DownloadModuleList_Timer.setInterval(500);
    Filter_Timer.setInterval(100);
    Download_Timer.setInterval(500);
    connect(&DownloadModuleList_Timer, &QTimer::timeout, this,
            Slot(this, &TModuleManager_Form::DownloadModuleList_TimerTimer));
    connect(&Filter_Timer, &QTimer::timeout, this,
            Slot(this, &TModuleManager_Form::Filter_TimerTimer));
    connect(&Download_Timer, &QTimer::timeout, this,
            Slot(this, &TModuleManager_Form::Download_TimerTimer));
    // A replaceable callback; UninstallModule_ButtonClick refuses to uninstall when it is empty.
    AskYesNo = [this](const std::string& question) { return tarvik::AskYesNo(this, question); };
    if (ModuleManager_Form == nullptr)
        ModuleManager_Form = this;
}

TModuleManager_Form::~TModuleManager_Form() {
    // The tool is stopped before the form goes, since its finish callbacks write into this form.
    Tool.Stop();
    if (ModuleManager_Form == this)
        ModuleManager_Form = nullptr;
}

void TModuleManager_Form::BuildLayout() {
    // Every widget is parented to the form, which owns and deletes it, and has fixed geometry to
    // suit the fixed window size.
    Modules_ListView = new QTreeWidget(this);
    Modules_ListView->setGeometry(8, 8, 921, 329);
    Modules_ListView->setFrameShape(QFrame::NoFrame);
    Modules_ListView->setRootIsDecorated(false);
    Modules_ListView->setUniformRowHeights(true);
    Modules_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    Modules_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    Modules_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Modules_ListView->setItemDelegate(new TModuleRowLook(Modules_ListView));
    Colour(Modules_ListView, QPalette::Base, ControlColor);
    const char* captions[ColumnCount] = {"Title",     "File",   "Author",   "Level",
                                         "Equipment", "Hacked", "Dungeons", "Year"};
    const int widths[ColumnCount] = {240, 120, 135, 100, 100, 90, 70, 45};
    QStringList headers;
    for (const char* caption : captions)
        headers << caption;
    Modules_ListView->setHeaderLabels(headers);
    for (int c = 0; c < ColumnCount; ++c)
        Modules_ListView->setColumnWidth(c, widths[c]);
    Modules_ListView->headerItem()->setTextAlignment(DungeonsColumn, Qt::AlignRight);
    Modules_ListView->headerItem()->setTextAlignment(YearColumn, Qt::AlignRight);
    // Header clicks go to Modules_ListViewColumnClick, which does the sorting; the indicator stays
    // hidden because the direction lives in SortDirections.
    Modules_ListView->header()->setSectionsClickable(true);
    Modules_ListView->header()->setSortIndicatorShown(false);
    connect(Modules_ListView->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([&] { Modules_ListViewColumnClick(column); }); });
    // Both a selection change and a plain click refresh the description, so clicking the selected
    // row again restores what typing in the filter cleared.
    connect(Modules_ListView, &QTreeWidget::itemSelectionChanged, this,
            Slot(this, &TModuleManager_Form::Modules_ListViewClick));
    connect(Modules_ListView, &QTreeWidget::itemClicked, this,
            Slot(this, &TModuleManager_Form::Modules_ListViewClick));
    // A double click installs the row, just as the download button does.
    connect(Modules_ListView, &QTreeWidget::itemDoubleClicked, this,
            Slot(this, &TModuleManager_Form::DownloadModule_ButtonClick));

    Description_Memo = new QPlainTextEdit(this);
    Description_Memo->setGeometry(24, 352, 417, 153);
    Description_Memo->setFrameShape(QFrame::NoFrame);
    Description_Memo->setReadOnly(true);
    Description_Memo->setFocusPolicy(Qt::NoFocus);
    Description_Memo->setFont(PixelFont("Tahoma", 15));
    Colour(Description_Memo, QPalette::Base, ControlColor);

    State_Panel = new QLabel(this);
    State_Panel->setGeometry(472, 352, 441, 41);
    State_Panel->setAutoFillBackground(true);
    State_Panel->setTextFormat(Qt::PlainText);
    State_Panel->setAlignment(Qt::AlignCenter);
    State_Panel->setWordWrap(true);
    State_Panel->setFont(PixelFont("Tahoma", 15));
    Colour(State_Panel, QPalette::Window, ControlColor);

    Filter_Edit = new QLineEdit(this);
    Filter_Edit->setGeometry(512, 408, 161, 24);
    Filter_Edit->setFrame(false);
    Colour(Filter_Edit, QPalette::Base, ControlColor);
    connect(Filter_Edit, &QLineEdit::textChanged, this,
            Slot(this, &TModuleManager_Form::Filter_EditChange));
    // The & makes Alt+F focus the buddy edit.
    Filter_Label = new QLabel("&Filter", this);
    Filter_Label->setBuddy(Filter_Edit);
    Filter_Label->adjustSize();
    Filter_Label->move(472, 411);

    DownloadModule_Button =
        Button(this, "Download and install selected module", {472, 448, 249, 25});
    // Off until FormShow or the finished list download turns the buttons on.
    DownloadModule_Button->setEnabled(false);
    connect(DownloadModule_Button, &QPushButton::clicked, this,
            Slot(this, &TModuleManager_Form::DownloadModule_ButtonClick));
    UninstallModule_Button = Button(this, "Uninstall selected module", {472, 480, 249, 25});
    connect(UninstallModule_Button, &QPushButton::clicked, this,
            Slot(this, &TModuleManager_Form::UninstallModule_ButtonClick));
    Exit_Button = Button(this, "Exit", {792, 480, 123, 25});
    connect(Exit_Button, &QPushButton::clicked, this,
            Slot(this, &TModuleManager_Form::Exit_ButtonClick));
    setTabOrder(Modules_ListView, Filter_Edit);
    setTabOrder(Filter_Edit, DownloadModule_Button);
    setTabOrder(DownloadModule_Button, UninstallModule_Button);
    setTabOrder(UninstallModule_Button, Exit_Button);
}

// Every event handler of the window runs through here: whatever it throws
// (running out of memory above all) stops the work under way with a message
// in the window and the log, and never reaches Qt's event loop.
void TModuleManager_Form::Guarded(const std::function<void()>& handler) {
    std::string reason;
    try {
        handler();
        return;
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "an unknown error";
    }
    // Recovery stops the tool and the list download, then lets InstallFailed log and show the
    // reason, reset the install step, clear the temporary folder and turn the buttons back on. If
    // that throws again, only the install timer is stopped and the buttons come back.
    try {
        Tool.Stop();
        DownloadModuleList_Timer.stop();
        DownloadModuleList_Tag = 0;
        Filter_Timer.stop();
        InstallFailed(Format("The work was stopped: %s.", reason));
    } catch (...) {
        // Nothing more can be done: the buttons at least come back.
        Download_Tag = 0;
        Download_Timer.stop();
        SetButtons(true);
    }
}

void TModuleManager_Form::SetButtons(bool enabled) {
    DownloadModule_Button->setEnabled(enabled);
    UninstallModule_Button->setEnabled(enabled);
    Exit_Button->setEnabled(enabled);
}

void TModuleManager_Form::SetState(const std::string& text) {
    State_Panel->setText(Latin1Text(text));
}

bool TModuleManager_Form::Busy() const {
    // The filter timer does not count: a pending table refill blocks nothing.
    return DownloadModuleList_Tag > 0 || Download_Tag > 0 || DownloadModuleList_Timer.isActive() ||
           Download_Timer.isActive();
}

int TModuleManager_Form::RowModule(const QTreeWidgetItem* item) {
    return item == nullptr ? 0 : item->data(0, ModuleRole).toInt();
}

// The game must not run while modules change: the session ends then.
bool TModuleManager_Form::GameRunning() {
    // A game window found under the current slot's configured title means the game runs. The whole
    // session then ends, not just this window, and true tells the caller to stop.
    if (FindGameWindow(Settings.dosbox_titles[Settings.game_slot]) == 0)
        return false;
    WriteLog("Can not manage FRUA modules while the game is running! Closing Tarvik!", true);
    EndSessionFromWindow();
    return true;
}

// A fatal condition (logged by the caller): the window closes and the
// session ends with a failure status.
void TModuleManager_Form::EndSessionFromWindow() {
    StopModuleTools();
    // done(0) makes exec, and so ShowModuleManager, return 0; the main form is marked terminated
    // with exit code 1 before it closes.
    done(0);
    if (Main_Form != nullptr) {
        Main_Form->Terminated = true;
        Main_Form->ExitCode = 1;
    }
    CloseMainForm();
}

void TModuleManager_Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the primary screen each time it is shown; FormShow then repeats its checks and
    // refills the table.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    FormShow();
}

void TModuleManager_Form::FormShow() {
    // A running game ends the session before anything is shown or logged.
    if (GameRunning())
        return;
    WriteLog("FRUA Module Manager opened.", true);
    Modules_ListView->clear();
    Description_Memo->clear();
    SetState("");
    // A catalogue loaded earlier in this run is reused; otherwise the list download starts at step
    // 0, with the buttons off until it ends.
    if (ModuleListLoaded) {
        DownloadModuleList_Timer.stop();
        FillModuleListView();
        SetButtons(true);
        return;
    }
    Filter_Timer.stop();
    SetButtons(false);
    DownloadModuleList_Tag = 0;
    DownloadModuleList_Timer.start();
}

void TModuleManager_Form::keyPressEvent(QKeyEvent* event) {
    // Ctrl+F jumps to the filter. Escape is swallowed so it cannot close the window, leaving Exit,
    // or reject when idle, to close it.
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        Filter_Edit->setFocus();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        return; // only Exit closes the window
    QDialog::keyPressEvent(event);
}

void TModuleManager_Form::reject() {
    // Closing the window another way is ignored while work runs; when idle it goes through
    // Exit_ButtonClick, so the close is logged.
    if (!Busy())
        Exit_ButtonClick();
}

void TModuleManager_Form::Exit_ButtonClick() {
    if (Busy())
        return;
    WriteLog("FRUA Module Manager closed.", true);
    // done(1) is what ShowModuleManager returns after a normal close.
    done(1);
}

// ---- The catalogue download ----------------------------------------------------

bool TModuleManager_Form::ToolFailed(const char* program, const TToolResult& result,
                                     const std::string& what) {
    // ToolFailure returns an empty message for a run that succeeded. Otherwise the message goes to
    // the state panel and the caller treats the step as failed.
    const std::string message = ToolFailure(program, result, what);
    if (message.empty())
        return false;
    SetState(message);
    return true;
}

void TModuleManager_Form::DownloadModuleList_TimerTimer() {
    // Tag 0 is the first tick: the old list file is deleted so a stale one cannot be parsed, and
    // the tag moves to 1 even if starting fails. In the folder case StartDownload leaves a
    // finished failing result, which the next tick reports.
    if (DownloadModuleList_Tag == 0) {
        SetState("Downloading module list, please wait...");
        WriteLog(Format("Downloading FRUA module list from %s.", CataloguePageAddress()), true);
        DeleteFile(ModuleWorkFolder() + ModuleListFile);
        toolDone_ = false;
        DownloadModuleList_Tag = 1;
        if (!StartDownload(CataloguePageAddress(), ModuleListFile))
            return;
        progressText_ = "Downloading module list, please wait...";
        return;
    }
    // Later ticks show the file's growing size until the tool's callback sets toolDone_.
    ShowProgress();
    if (!toolDone_)
        return;
    // The run is over either way: the timer stops and the buttons come back before the outcome is
    // judged.
    DownloadModuleList_Tag = 0;
    DownloadModuleList_Timer.stop();
    SetButtons(true);
    if (ToolFailed("curl", toolResult_, "Downloading the module list")) {
        // The list is downloaded again the next time the window opens.
        DeleteFile(ModuleWorkFolder() + ModuleListFile);
        return;
    }
    // The table is filled before ModuleListLoaded is set, so FormShow reuses the catalogue next
    // time. The logged count subtracts the unused entry 0, and max keeps it at 0 for an empty
    // catalogue.
    ParseModuleList();
    FillModuleListView();
    ModuleListLoaded = true;
    WriteLog(Format("Module list downloaded (%d modules).",
                    std::max<int>(0, static_cast<int>(CatalogueModules.size()) - 1)),
             true);
}

// Starts curl for Url into the work folder's File; false when it could not
// start (the result is waiting then).
bool TModuleManager_Form::StartDownload(const std::string& url, const std::string& file) {
    // progressFile_ is set before the folder check, so ShowProgress and the size test in the
    // callback watch the right file.
    const std::string work = ModuleWorkFolder();
    progressFile_ = work + file;
    if (work.empty() || !platform::IsPlainFolder(work)) {
        // An empty or non-plain work folder becomes a finished run with exit code 23, so the usual
        // ToolFailed path reports it on the next tick.
        toolResult_ = TToolResult{};
        toolResult_.started = true;
        toolResult_.exit_code = 23;
        toolDone_ = true;
        return false;
    }
    // curl's own limit holds only when the server says the length first; the
    // file's limit stops a download that passes it while it runs.
    const TModuleToolLimits& l = ModuleToolLimits;
    // The time limit is the download time plus the grace time; the last argument caps the file's
    // size while it runs.
    return Tool.Start(
        "curl", DownloadArguments(url, progressFile_), work, l.download_seconds + l.grace_seconds,
        [this](const TToolResult& result) {
            toolResult_ = result;
            // too_large is set only for a failed run whose file reached the byte limit.
            toolResult_.too_large = result.exit_code != 0 &&
                                    FileSize(progressFile_) >= ModuleToolLimits.max_download_bytes;
            toolDone_ = true;
        },
        l.max_download_bytes);
}

// The size of the file being downloaded, shown after the step's text.
void TModuleManager_Form::ShowProgress() {
    // Nothing is shown once the tool is done, or for a step without progress text, such as a 7z
    // run, which clears it.
    if (toolDone_ || progressText_.empty())
        return;
    const std::int64_t size = FileSize(progressFile_);
    // A missing or empty file shows the bare text; otherwise the byte count follows in
    // parentheses.
    SetState(size > 0 ? Format("%s (%s bytes)", progressText_, FormatThousands(size))
                      : progressText_);
}

// ---- The table ---------------------------------------------------------------

void TModuleManager_Form::FillModuleListView() {
    Modules_ListView->clear();
    // The filter is the trimmed Latin-1 text. A filter of only spaces is wiped from the edit with
    // its signals blocked, so the clear does not restart the filter timer.
    const std::string filter = Trim(Latin1Bytes(Filter_Edit->text()));
    if (filter.empty() && !Filter_Edit->text().isEmpty()) {
        const QSignalBlocker quiet(Filter_Edit);
        Filter_Edit->clear();
    }
    QList<QTreeWidgetItem*> rows;
    // Catalogue entry 0 is skipped. Each row keeps its catalogue index in ModuleRole, so the
    // selection finds its module after sorting or filtering.
    for (int i = 1; i < static_cast<int>(CatalogueModules.size()); ++i) {
        if (!filter.empty() && !ModuleMatchesFilter(i, filter))
            continue;
        const tmodule& m = CatalogueModules[i];
        auto* row = new TModuleRow;
        const std::string texts[ColumnCount] = {m.title,     m.file,   m.author,   m.level,
                                                m.equipment, m.hacked, m.dungeons, m.year};
        for (int c = 0; c < ColumnCount; ++c)
            row->setText(c, Latin1Text(texts[c]));
        row->setTextAlignment(DungeonsColumn, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(YearColumn, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(0, ModuleRole, i);
        rows << row;
    }
    // All rows are added in one call rather than one at a time.
    Modules_ListView->addTopLevelItems(rows);
    // Sorting restarts with only Title at direction 1: the first Title click after a refill flips
    // it to -1, and the first click on any other column sets 1.
    std::fill(std::begin(SortDirections), std::end(SortDirections), 0);
    SortDirections[0] = 1;
    SetState(filter.empty() ? Format("%d modules", static_cast<int>(rows.size()))
                            : Format("%d modules match filter", static_cast<int>(rows.size())));
}

void TModuleManager_Form::Filter_EditChange() {
    // Ignored while work runs. Otherwise each keystroke restarts the countdown in Filter_Tag, and
    // the description is cleared since the selection may vanish.
    if (Busy())
        return;
    Description_Memo->clear();
    Filter_Tag = 0;
    Filter_Timer.start();
}

void TModuleManager_Form::Filter_TimerTimer() {
    // At 100 ms a tick, the fifth tick after the last change, about half a second later, refills
    // the table.
    if (++Filter_Tag < 5)
        return;
    Filter_Tag = 0;
    Filter_Timer.stop();
    FillModuleListView();
}

void TModuleManager_Form::Modules_ListViewColumnClick(int column) {
    // Each click on the same column flips its direction; a column first clicked since the refill
    // gets 1. SortColumn is what the row compare reads, so it is set before sortItems.
    if (column < 0 || column >= ColumnCount)
        return;
    SortDirections[column] = SortDirections[column] == 0 ? 1 : -SortDirections[column];
    SortColumn = column;
    Modules_ListView->sortItems(column, Qt::AscendingOrder);
}

int TModuleManager_Form::Modules_ListViewCompare(const QTreeWidgetItem* item1,
                                                 const QTreeWidgetItem* item2) const {
    const int c = SortColumn;
    int result = 0;
    // Dungeons and Year compare as numbers, with non-numeric text counting as -1. A larger number
    // gives -1, so under direction 1 bigger values come first: year 1995 sorts above 1992. Other
    // columns compare case-insensitively, A before B under direction 1.
    if (c == DungeonsColumn || c == YearColumn) {
        const int a = StrToIntDef(Latin1Bytes(item1->text(c)), -1);
        const int b = StrToIntDef(Latin1Bytes(item2->text(c)), -1);
        result = a > b ? -1 : (a == b ? 0 : 1);
    } else {
        result = QString::compare(item1->text(c), item2->text(c), Qt::CaseInsensitive);
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    // The column's direction, 1 or -1 after a click, flips the order.
    return result * SortDirections[c];
}

void TModuleManager_Form::Modules_ListViewClick() {
    // Both are cleared first, so an empty or unknown selection leaves them blank.
    Description_Memo->clear();
    SetState("");
    const QList<QTreeWidgetItem*> selected = Modules_ListView->selectedItems();
    if (selected.isEmpty())
        return;
    const int i = RowModule(selected.first());
    if (i < 1 || i >= static_cast<int>(CatalogueModules.size()))
        return;
    Description_Memo->setPlainText(Latin1Text(CatalogueModules[i].description));
    // Installed state is matched by title here, while installing checks by file name.
    SetState(FindInstalledModuleByTitle(CatalogueModules[i].title) > 0
                 ? "This module is already installed."
                 : "Double click to install this module.");
}

// ---- Install and uninstall -----------------------------------------------------

void TModuleManager_Form::DownloadModule_ButtonClick() {
    // A running game ends the session; with work under way the click is ignored.
    if (GameRunning() || Busy())
        return;
    const QList<QTreeWidgetItem*> selected = Modules_ListView->selectedItems();
    const int i = selected.isEmpty() ? 0 : RowModule(selected.first());
    if (i < 1 || i >= static_cast<int>(CatalogueModules.size()))
        return;
    const tmodule& m = CatalogueModules[i];
    // Already installed under this file name: nothing happens, and no message is shown.
    if (FindInstalledModule(m.file) > 0)
        return;
    SetState("");
    std::string refusal;
    // BeginInstall either fills the install record or explains why not; a refusal is logged and
    // shown, and nothing starts.
    TModuleInstall install = BeginInstall(m, refusal);
    if (!refusal.empty()) {
        WriteLog(refusal, true);
        SetState(refusal);
        return;
    }
    // install_ carries the module across the timer's ticks; the temporary folder is emptied before
    // the first download.
    install_ = std::move(install);
    ClearTemporaryFolder();
    SetButtons(false);
    Download_Tag = 0;
    Download_Timer.start();
}

// An empty message logs nothing and leaves the state panel as the caller set it.
void TModuleManager_Form::InstallFailed(const std::string& message) {
    if (!message.empty()) {
        WriteLog(message, true);
        SetState(message);
    }
    // The install ends: the step is reset, the timer stopped, temporary files removed and the
    // buttons turned back on.
    Download_Tag = 0;
    Download_Timer.stop();
    ClearTemporaryFolder();
    SetButtons(true);
}

// Starts 7z on one archive of the work folder, unpacking into the work
// folder.
bool TModuleManager_Form::StartExtract(const std::string& archive) {
    const std::string work = ModuleWorkFolder();
    // progressText_ is cleared, so ShowProgress shows nothing while unpacking. Unpacking has only
    // a time limit here; StopWhenTooLarge checks its growth each tick.
    toolDone_ = false;
    progressText_.clear();
    return Tool.Start("7z", ExtractArguments(work, work + archive), work,
                      ModuleToolLimits.extract_seconds, [this](const TToolResult& result) {
                          toolResult_ = result;
                          toolDone_ = true;
                      });
}

void TModuleManager_Form::Download_TimerTimer() {
    const std::string& file = install_.file;
    // Download_Tag is the install step: 0 starts curl, 1 waits for it, 2 starts 7z on the archive,
    // 3 waits and lists inner archives, 4 unpacks those, and 5 (the default) copies files. Each
    // tick does one step and returns, so the window stays responsive.
    switch (Download_Tag) {
    case 0:
        progressText_ = Format("Downloading file \"%s\", please wait...", file);
        SetState(progressText_);
        WriteLog(Format("Downloading file \"%s\" (%s).", file, install_.title), true);
        toolDone_ = false;
        Download_Tag = 1;
        // If StartDownload finds no usable work folder it leaves a finished failing result, and
        // step 1 reports it on the next tick.
        StartDownload(install_.url, file);
        return;
    case 1:
        ShowProgress();
        if (!toolDone_)
            return;
        if (ToolFailed("curl", toolResult_, Format("Downloading file \"%s\"", file)))
            return InstallFailed({});
        // 7z starts on the next tick.
        Download_Tag = 2;
        return;
    case 2:
        SetState(Format("File \"%s\" downloaded, extracting files...", file));
        WriteLog(Format("File \"%s\" downloaded. Extracting files.", file), true);
        Download_Tag = 3;
        StartExtract(file);
        return;
    case 3: {
        if (!toolDone_) {
            // While 7z runs, each tick checks the unpacked size and may stop it.
            StopWhenTooLarge();
            return;
        }
        // The archive is deleted before the result is judged, so it goes whether the unpack worked
        // or not.
        DeleteFile(ModuleWorkFolder() + file);
        if (ToolFailed("7z", toolResult_, Format("Extracting file \"%s\"", file)))
            return InstallFailed({});
        // Links are removed before inner archives are listed or any file is copied.
        RemoveLinksInside(ModuleWorkFolder());
        SetState(Format("Module \"%s\" extracted.", file));
        WriteLog(Format("File \"%s\" extracted. Copying files.", file), true);
        // Inner archives are listed once, from the first unpack; with none, copying starts on the
        // next tick.
        install_.inner_archives = InnerArchives();
        if (install_.inner_archives.empty()) {
            SetState("Copying files...");
            Download_Tag = 5;
            return;
        }
        SetState("Extracting subarchives...");
        WriteLog(Format("Extracting subarchives from file \"%s\".", file), true);
        Download_Tag = 4;
        StartExtract(install_.inner_archives.front());
        return;
    }
    case 4:
        ExtractNextInner();
        return;
    default:
        CopyInstallFiles();
        return;
    }
}

// The inner archives are unpacked one run each, one level deep.
void TModuleManager_Form::ExtractNextInner() {
    if (!toolDone_) {
        StopWhenTooLarge();
        return;
    }
    StringList& inner = install_.inner_archives;
    // The front entry is the archive the finished run unpacked. It is taken off the list and
    // deleted before the result is judged.
    const std::string archive = inner.front();
    inner.erase(inner.begin());
    DeleteFile(ModuleWorkFolder() + archive);
    if (ToolFailed("7z", toolResult_, Format("Extracting file \"%s\"", archive)))
        return InstallFailed({});
    RemoveLinksInside(ModuleWorkFolder());
    // The next inner archive starts at once; after the last one, step 5 copies on the next tick.
    if (!inner.empty()) {
        StartExtract(inner.front());
        return;
    }
    SetState("Copying files...");
    WriteLog(Format("Subarchives from \"%s\" extracted. Copying files.", install_.file), true);
    Download_Tag = 5;
}

// Stops the unpacking when the work folder has grown past what one module
// may take.
bool TModuleManager_Form::StopWhenTooLarge() {
    // UnpackedTooLarge returns an empty message while install_ is within its limit. Otherwise the
    // running tool is stopped and the install ends with that message.
    const std::string message = UnpackedTooLarge(install_);
    if (message.empty())
        return false;
    Tool.Stop();
    InstallFailed(message);
    return true;
}

void TModuleManager_Form::CopyInstallFiles() {
    // The size is checked once more after all unpacking, before any file is copied.
    if (StopWhenTooLarge())
        return;
    const TCopyOutcome outcome = CopyModuleFiles(install_);
    if (!outcome.refusal.empty())
        return InstallFailed(outcome.refusal);
    // A copy without refusal ends the install as InstallFailed would, minus the message. It then
    // rebuilds the installed list and repaints the table, so the new module's row turns bold.
    ClearTemporaryFolder();
    Download_Tag = 0;
    Download_Timer.stop();
    SetButtons(true);
    BuildInstalledModules();
    Modules_ListView->viewport()->update();
    // A stopped copy ends the whole session instead of reporting.
    if (outcome.stopped)
        EndSessionFromWindow();
    else
        SetState(InstallReport(install_, outcome));
}

void TModuleManager_Form::UninstallModule_ButtonClick() {
    if (GameRunning() || Busy())
        return;
    Description_Memo->clear();
    SetState("");
    const QList<QTreeWidgetItem*> selected = Modules_ListView->selectedItems();
    const int i = selected.isEmpty() ? 0 : RowModule(selected.first());
    if (i < 1 || i >= static_cast<int>(CatalogueModules.size()))
        return;
    // The installed module is found through the catalogue entry's file name.
    const int installed = FindInstalledModule(CatalogueModules[i].file);
    if (installed == 0)
        return;
    const std::string folder = InstalledModules[installed].folder;
    // The folder must be one plain path component naming an existing folder under DesignsFolder;
    // otherwise the click does nothing.
    if (!IsPlainPathComponent(folder) || !platform::IsPlainFolder(DesignsFolder + folder + "/"))
        return;
    if (IsBuiltInModule(folder)) {
        SetState("Can not uninstall this module!");
        return;
    }
    // No confirmation callback, or a No, leaves the module in place.
    if (!AskYesNo || !AskYesNo(Format("Really uninstall module \"%s\"?", folder)))
        return;
    const std::string failure = UninstallModule(folder);
    // A failure text is shown; success leaves the panel blank, and the repaint drops the row's
    // bold.
    if (!failure.empty())
        SetState(failure);
    Modules_ListView->viewport()->update();
}

int ShowModuleManager() {
    // Without a registered form this returns 0, the same result as a window closed by ending the
    // session; exec is modal and returns the done() code.
    if (ModuleManager_Form == nullptr)
        return 0;
    return ModuleManager_Form->exec();
}

} // namespace tarvik
