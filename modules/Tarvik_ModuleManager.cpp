#include "modules/Tarvik_ModuleManager.h"
#include "core/Tarvik_Global_Widgets.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Memory.h"
#include "modules/Tarvik_ModuleManager_Patching.h"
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
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace tarvik {

std::string CatalogueBaseAddress;
std::vector<tmodule> CatalogueModules;
bool ModuleListLoaded = false;
TModuleToolLimits ModuleToolLimits;
TModuleManager_Form* ModuleManager_Form = nullptr;

namespace {

constexpr const char* CataloguePath = "pc/modules/";
constexpr const char* ModuleListFile = "Modules.txt";
constexpr const char* InfoFileName = "MM_INFO.TXT";
constexpr int ColumnCount = 8;
constexpr int DungeonsColumn = 6;
constexpr int YearColumn = 7;
constexpr int ModuleRole = Qt::UserRole;

const QColor FormColor(0x88, 0x88, 0x88);
const QColor ControlColor(0xAA, 0xAA, 0xAA);
const QColor OddRowColor(0xB8, 0xB8, 0xB8);

std::string FromLatin1(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void Colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

bool EndsWithText(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           SameText(std::string_view(text).substr(text.size() - tail.size()), tail);
}

// The characters of an address path taken as they stand: letters, digits
// and the marks an address path may hold without encoding.
bool IsAddressCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127)
        return false;
    return std::string_view("\"<>\\^`{|}#?[]").find(c) == std::string_view::npos;
}

bool IsBuiltInModule(const std::string& folder) {
    return SameText(folder, "HEIRS.DSN") || SameText(folder, "TUTORIAL.DSN");
}

// The first line of CurL's or 7z's error output that says something.
std::string LastErrorLine(const std::string& text) {
    StringList lines = SplitLines(text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string line = Trim(*it);
        if (!line.empty())
            return line.substr(0, 200);
    }
    return {};
}

std::string CurlFailure(int code) {
    switch (code) {
    case 6:
    case 7:
        return "the server could not be reached";
    case 22:
        return "the server answered with an error";
    case 28:
        return "the download took too long";
    case 63:
        return "the file is too large";
    default:
        return "the download failed";
    }
}

// Removes every entry of the work folder that is neither a regular file nor
// a folder (links above all), so that no later step follows one.
void RemoveLinksInside(const std::string& folder) {
    std::vector<std::string> names;
    if (!platform::ListFolder(folder, names))
        return;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        if (platform::IsPlainFolder(path))
            RemoveLinksInside(path + "/");
        else if (!platform::IsPlainFile(path))
            platform::RemoveFile(path);
    }
}

// A table row: sorts through the window's compare.
class TModuleRow : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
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
    return [form, handler] { form->Guarded([&] { (form->*handler)(); }); };
}

bool DefaultAskYesNo(QWidget* parent, const std::string& question) {
    QMessageBox box(QMessageBox::Warning, "Tarvik", Latin1Text(question),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

// ---- The catalogue -----------------------------------------------------------

std::string CataloguePageAddress() {
    return CatalogueBaseAddress + "modulelist/export.php";
}

std::string ModuleWorkFolder() {
    const std::string kit = Settings.game_folders[GameUnlimitedAdventures];
    return kit.empty() ? std::string() : IncludeTrailingSlash(kit) + "MM_TEMPORARY/";
}

std::string CutField(std::string& s, std::string_view separator, std::string_view defaultText) {
    const std::size_t at = separator.empty() ? std::string::npos : s.find(separator);
    if (at == std::string::npos)
        return std::string(defaultText);
    std::string field = s.substr(0, at);
    s.erase(0, at + separator.size());
    return field;
}

int CountChar(std::string_view s, char c) {
    return static_cast<int>(std::count(s.begin(), s.end(), c));
}

bool IsCataloguePath(std::string_view path) {
    const std::string_view prefix(CataloguePath);
    if (path.substr(0, prefix.size()) != prefix || path.size() == prefix.size() ||
        path.back() == '/')
        return false;
    if (!std::all_of(path.begin(), path.end(), IsAddressCharacter))
        return false;
    // Dots, slashes and zeros written as escapes would leave the pattern
    // once the server decodes them.
    const std::string lower = LowerCase(path);
    for (const char* escape : {"%2e", "%2f", "%5c", "%00"})
        if (lower.find(escape) != std::string::npos)
            return false;
    std::string_view rest = path.substr(prefix.size());
    for (std::size_t slash = 0; slash != std::string_view::npos;) {
        slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return true;
}

bool IsSupportedArchiveName(const std::string& name) {
    if (!IsPlainPathComponent(name) || name[0] == '.' || name[0] == '-')
        return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) != 127;
        }))
        return false;
    return (EndsWithText(name, ".zip") && name.size() > 4) ||
           (EndsWithText(name, ".7z") && name.size() > 3);
}

std::string InstallFolderFor(const std::string& archiveName) {
    if (!IsSupportedArchiveName(archiveName))
        return {};
    std::string base = UpperCase(archiveName.substr(0, archiveName.rfind('.'))).substr(0, 8);
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            c = '_';
    return base + ".DSN";
}

void ParseModuleList() {
    CatalogueModules.clear();
    const std::string path = ModuleWorkFolder() + ModuleListFile;
    std::string text;
    if (ModuleWorkFolder().empty() || !platform::IsPlainFile(path) ||
        !platform::ReadWholeFile(path, text))
        return;
    text = ReplaceAll(Trim(TextBetween(text, "<pre>", "</pre>", "")), "&amp;", "&");
    std::vector<tmodule> modules(1);
    for (std::string line : SplitLines(text)) {
        if (line.rfind(CataloguePath, 0) != 0 || CountChar(line, '|') < 10)
            continue;
        tmodule m;
        const std::string path = CutField(line, "|", "");
        if (!IsCataloguePath(path))
            continue;
        m.url = CatalogueBaseAddress + path;
        m.file = CutField(line, "|", "");
        m.title = CutField(line, "|", "");
        m.title_key = LowerCase(m.title);
        m.column_4 = CutField(line, "|", "");
        m.author = CutField(line, "|", "");
        m.level = CutField(line, "|", "");
        m.equipment = CutField(line, "|", "");
        m.hacked = CutField(line, "|", "");
        m.dungeons = CutField(line, "|", "");
        m.date = CutField(line, "|", "");
        m.year = m.date.substr(0, 4);
        m.description = line;
        m.search_text = LowerCase(m.file + m.title + m.author + m.level + m.equipment + m.hacked +
                                  m.year + m.description);
        modules.push_back(std::move(m));
    }
    // Equal keys keep their order on the page.
    std::stable_sort(modules.begin() + 1, modules.end(),
                     [](const tmodule& a, const tmodule& b) { return a.title_key < b.title_key; });
    if (modules.size() > 1)
        CatalogueModules = std::move(modules);
}

bool ModuleMatchesFilter(int index, const std::string& filter) {
    if (index < 1 || index >= static_cast<int>(CatalogueModules.size()))
        return false;
    std::string rest = Trim(LowerCase(filter));
    const std::string& text = CatalogueModules[index].search_text;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string word = rest.substr(0, blank);
        if (text.find(word) == std::string::npos)
            return false;
        rest = blank == std::string::npos ? std::string() : Trim(rest.substr(blank + 1));
    }
    return true;
}

namespace {
// An empty text names nothing: a module folder without an info file has an
// empty file and title, and a catalogue row with an empty column must never
// be taken for it.
int FindIn(const std::vector<tmodule>& modules, const std::string& text,
           std::string tmodule::*field) {
    if (text.empty())
        return 0;
    for (std::size_t i = 1; i < modules.size(); ++i)
        if (modules[i].*field == text)
            return static_cast<int>(i);
    return 0;
}
} // namespace

int FindCatalogueModule(const std::string& fileName) {
    return FindIn(CatalogueModules, fileName, &tmodule::file);
}
int FindInstalledModule(const std::string& fileName) {
    return FindIn(InstalledModules, fileName, &tmodule::file);
}
int FindInstalledModuleByTitle(const std::string& title) {
    return FindIn(InstalledModules, title, &tmodule::title);
}

// ---- The outside tools -------------------------------------------------------

TModuleTool::TModuleTool() {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        if (process_ == nullptr)
            return;
        timedOut_ = true;
        process_->kill();
    });
}

TModuleTool::~TModuleTool() {
    Stop();
}

bool TModuleTool::Running() const {
    return process_ != nullptr;
}

bool TModuleTool::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& folder, int timeoutSeconds, Done done) {
    if (process_ != nullptr) {
        done(TToolResult{});
        return false;
    }
    const QString path = QStandardPaths::findExecutable(Latin1Text(program));
    if (path.isEmpty()) {
        done(TToolResult{});
        return false;
    }
    done_ = std::move(done);
    timedOut_ = false;
    process_ = new QProcess(this);
    process_->setProgram(path);
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size()));
    process_->setArguments(list);
    process_->setWorkingDirectory(QString::fromLocal8Bit(folder.c_str()));
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    QProcess* process = process_;
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus st) {
        if (process != process_)
            return;
        TToolResult result;
        result.started = true;
        result.timed_out = timedOut_;
        result.exit_code = st == QProcess::NormalExit && !timedOut_ ? code : -1;
        result.error = LastErrorLine(process->readAllStandardError().toStdString());
        Finish(result);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (process != process_ || e != QProcess::FailedToStart)
            return;
        Finish(TToolResult{});
    });
    timeout_.start(std::max(1, timeoutSeconds) * 1000);
    process_->start();
    return true;
}

void TModuleTool::Finish(const TToolResult& result) {
    timeout_.stop();
    QProcess* process = std::exchange(process_, nullptr);
    process->deleteLater();
    Done done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(result);
}

void TModuleTool::Stop() {
    timeout_.stop();
    QProcess* process = std::exchange(process_, nullptr);
    done_ = nullptr;
    if (process == nullptr)
        return;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(5000);
    delete process;
}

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
    DownloadModuleList_Timer.setInterval(500);
    Filter_Timer.setInterval(100);
    Download_Timer.setInterval(500);
    connect(&DownloadModuleList_Timer, &QTimer::timeout, this,
            Slot(this, &TModuleManager_Form::DownloadModuleList_TimerTimer));
    connect(&Filter_Timer, &QTimer::timeout, this,
            Slot(this, &TModuleManager_Form::Filter_TimerTimer));
    connect(&Download_Timer, &QTimer::timeout, this,
            Slot(this, &TModuleManager_Form::Download_TimerTimer));
    AskYesNo = [this](const std::string& question) { return DefaultAskYesNo(this, question); };
    if (ModuleManager_Form == nullptr)
        ModuleManager_Form = this;
}

TModuleManager_Form::~TModuleManager_Form() {
    Tool.Stop();
    if (ModuleManager_Form == this)
        ModuleManager_Form = nullptr;
}

void TModuleManager_Form::BuildLayout() {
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
    Modules_ListView->header()->setSectionsClickable(true);
    Modules_ListView->header()->setSortIndicatorShown(false);
    connect(Modules_ListView->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([&] { Modules_ListViewColumnClick(column); }); });
    connect(Modules_ListView, &QTreeWidget::itemSelectionChanged, this,
            Slot(this, &TModuleManager_Form::Modules_ListViewClick));
    connect(Modules_ListView, &QTreeWidget::itemClicked, this,
            Slot(this, &TModuleManager_Form::Modules_ListViewClick));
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
    Filter_Label = new QLabel("&Filter", this);
    Filter_Label->setBuddy(Filter_Edit);
    Filter_Label->adjustSize();
    Filter_Label->move(472, 411);

    DownloadModule_Button = new QPushButton("Download and install selected module", this);
    DownloadModule_Button->setGeometry(472, 448, 249, 25);
    DownloadModule_Button->setEnabled(false);
    connect(DownloadModule_Button, &QPushButton::clicked, this,
            Slot(this, &TModuleManager_Form::DownloadModule_ButtonClick));
    UninstallModule_Button = new QPushButton("Uninstall selected module", this);
    UninstallModule_Button->setGeometry(472, 480, 249, 25);
    connect(UninstallModule_Button, &QPushButton::clicked, this,
            Slot(this, &TModuleManager_Form::UninstallModule_ButtonClick));
    Exit_Button = new QPushButton("Exit", this);
    Exit_Button->setGeometry(792, 480, 123, 25);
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
    return DownloadModuleList_Tag > 0 || Download_Tag > 0 || DownloadModuleList_Timer.isActive() ||
           Download_Timer.isActive();
}

int TModuleManager_Form::RowModule(const QTreeWidgetItem* item) {
    return item == nullptr ? 0 : item->data(0, ModuleRole).toInt();
}

// The game must not run while modules change: the session ends then.
bool TModuleManager_Form::GameRunning() {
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
    done(0);
    if (Main_Form != nullptr) {
        Main_Form->Terminated = true;
        Main_Form->ExitCode = 1;
    }
    CloseMainForm();
}

void TModuleManager_Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    FormShow();
}

void TModuleManager_Form::FormShow() {
    if (GameRunning())
        return;
    WriteLog("FRUA Module Manager opened.", true);
    Modules_ListView->clear();
    Description_Memo->clear();
    SetState("");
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
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        Filter_Edit->setFocus();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        return; // only Exit closes the window
    QDialog::keyPressEvent(event);
}

void TModuleManager_Form::reject() {
    if (!Busy())
        Exit_ButtonClick();
}

void TModuleManager_Form::Exit_ButtonClick() {
    if (Busy())
        return;
    WriteLog("FRUA Module Manager closed.", true);
    done(1);
}

// ---- The catalogue download ----------------------------------------------------

bool TModuleManager_Form::ToolFailed(const char* program, const TToolResult& result,
                                     const std::string& what) {
    std::string message;
    if (!result.started)
        message = Format("Program \"%s\" is missing or can not be started!", program);
    else if (result.timed_out)
        message = Format("%s took too long and was stopped.", what);
    else if (result.exit_code == 0)
        return false;
    else if (std::string_view(program) == "curl")
        message = Format("%s failed: %s (curl exit code %d).", what, CurlFailure(result.exit_code),
                         result.exit_code);
    else
        message = Format("%s failed: the archive is broken or encrypted (7z exit code %d).", what,
                         result.exit_code);
    WriteLog(message, true);
    if (!result.error.empty())
        WriteLog(Format("%s said: %s", program, result.error), true);
    SetState(message);
    return true;
}

void TModuleManager_Form::DownloadModuleList_TimerTimer() {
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
    ShowProgress();
    if (!toolDone_)
        return;
    DownloadModuleList_Tag = 0;
    DownloadModuleList_Timer.stop();
    SetButtons(true);
    if (ToolFailed("curl", toolResult_, "Downloading the module list")) {
        // The list is downloaded again the next time the window opens.
        DeleteFile(ModuleWorkFolder() + ModuleListFile);
        return;
    }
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
    const std::string work = ModuleWorkFolder();
    progressFile_ = work + file;
    const TModuleToolLimits& l = ModuleToolLimits;
    const std::vector<std::string> arguments = {"-q",
                                                "--fail",
                                                "--silent",
                                                "--show-error",
                                                "--globoff",
                                                "--location",
                                                "--max-redirs",
                                                "5",
                                                "--proto",
                                                "=http,https",
                                                "--proto-redir",
                                                "=http,https",
                                                "--connect-timeout",
                                                std::to_string(l.connect_seconds),
                                                "--max-time",
                                                std::to_string(l.download_seconds),
                                                "--max-filesize",
                                                std::to_string(l.max_download_bytes),
                                                "-o",
                                                progressFile_,
                                                url};
    if (work.empty() || !platform::IsPlainFolder(work)) {
        toolResult_ = TToolResult{};
        toolResult_.started = true;
        toolResult_.exit_code = 23;
        toolDone_ = true;
        return false;
    }
    return Tool.Start("curl", arguments, work, l.download_seconds + l.grace_seconds,
                      [this](const TToolResult& result) {
                          toolResult_ = result;
                          toolDone_ = true;
                      });
}

// The size of the file being downloaded, shown after the step's text.
void TModuleManager_Form::ShowProgress() {
    if (toolDone_ || progressText_.empty())
        return;
    const std::int64_t size = FileSize(progressFile_);
    SetState(size > 0 ? Format("%s (%s bytes)", progressText_, FormatThousands(size))
                      : progressText_);
}

// ---- The table ---------------------------------------------------------------

void TModuleManager_Form::FillModuleListView() {
    Modules_ListView->clear();
    const std::string filter = Trim(FromLatin1(Filter_Edit->text()));
    if (filter.empty() && !Filter_Edit->text().isEmpty()) {
        const QSignalBlocker quiet(Filter_Edit);
        Filter_Edit->clear();
    }
    QList<QTreeWidgetItem*> rows;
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
    Modules_ListView->addTopLevelItems(rows);
    std::fill(std::begin(SortDirections), std::end(SortDirections), 0);
    SortDirections[0] = 1;
    SetState(filter.empty() ? Format("%d modules", static_cast<int>(rows.size()))
                            : Format("%d modules match filter", static_cast<int>(rows.size())));
}

void TModuleManager_Form::Filter_EditChange() {
    if (Busy())
        return;
    Description_Memo->clear();
    Filter_Tag = 0;
    Filter_Timer.start();
}

void TModuleManager_Form::Filter_TimerTimer() {
    if (++Filter_Tag < 5)
        return;
    Filter_Tag = 0;
    Filter_Timer.stop();
    FillModuleListView();
}

void TModuleManager_Form::Modules_ListViewColumnClick(int column) {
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
    if (c == DungeonsColumn || c == YearColumn) {
        const int a = StrToIntDef(FromLatin1(item1->text(c)), -1);
        const int b = StrToIntDef(FromLatin1(item2->text(c)), -1);
        result = a > b ? -1 : (a == b ? 0 : 1);
    } else {
        result = QString::compare(item1->text(c), item2->text(c), Qt::CaseInsensitive);
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    return result * SortDirections[c];
}

void TModuleManager_Form::Modules_ListViewClick() {
    Description_Memo->clear();
    SetState("");
    const QList<QTreeWidgetItem*> selected = Modules_ListView->selectedItems();
    if (selected.isEmpty())
        return;
    const int i = RowModule(selected.first());
    if (i < 1 || i >= static_cast<int>(CatalogueModules.size()))
        return;
    Description_Memo->setPlainText(Latin1Text(CatalogueModules[i].description));
    SetState(FindInstalledModuleByTitle(CatalogueModules[i].title) > 0
                 ? "This module is already installed."
                 : "Double click to install this module.");
}

// ---- Install ---------------------------------------------------------------------

void TModuleManager_Form::DownloadModule_ButtonClick() {
    if (GameRunning() || Busy())
        return;
    const QList<QTreeWidgetItem*> selected = Modules_ListView->selectedItems();
    const int i = selected.isEmpty() ? 0 : RowModule(selected.first());
    if (i < 1 || i >= static_cast<int>(CatalogueModules.size()))
        return;
    const tmodule& m = CatalogueModules[i];
    if (FindInstalledModule(m.file) > 0)
        return;
    SetState("");
    if (!IsSupportedArchiveName(m.file) || m.url.rfind(CatalogueBaseAddress, 0) != 0 ||
        !IsCataloguePath(m.url.substr(CatalogueBaseAddress.size()))) {
        const std::string message =
            Format("Archive \"%s\" is not supported: only .zip and .7z archives can be installed.",
                   m.file);
        WriteLog(message, true);
        SetState(message);
        return;
    }
    installUrl_ = m.url;
    installFile_ = m.file;
    installTitle_ = m.title;
    installFolder_ = InstallFolderFor(m.file);
    installedFolder_.clear();
    createdFolders_.clear();
    innerArchives_.clear();
    installInfo_ = JoinLines({m.url, m.file, m.title, m.column_4, m.author, m.level, m.equipment,
                              m.hacked, m.dungeons, m.date, m.year, m.description});
    ClearTemporaryFolder();
    SetButtons(false);
    Download_Tag = 0;
    Download_Timer.start();
}

void TModuleManager_Form::InstallFailed(const std::string& message) {
    if (!message.empty()) {
        WriteLog(message, true);
        SetState(message);
    }
    Download_Tag = 0;
    Download_Timer.stop();
    ClearTemporaryFolder();
    SetButtons(true);
}

// Starts 7z on one archive of the work folder, unpacking into the work
// folder; an empty password makes an encrypted archive fail at once.
bool TModuleManager_Form::StartExtract(const std::string& archive) {
    const std::string work = ModuleWorkFolder();
    toolDone_ = false;
    progressText_.clear();
    return Tool.Start("7z", {"x", "-y", "-p", "-bd", "-o" + work, "--", work + archive}, work,
                      ModuleToolLimits.extract_seconds, [this](const TToolResult& result) {
                          toolResult_ = result;
                          toolDone_ = true;
                      });
}

void TModuleManager_Form::Download_TimerTimer() {
    switch (Download_Tag) {
    case 0:
        progressText_ = Format("Downloading file \"%s\", please wait...", installFile_);
        SetState(progressText_);
        WriteLog(Format("Downloading file \"%s\" (%s).", installFile_, installTitle_), true);
        toolDone_ = false;
        Download_Tag = 1;
        StartDownload(installUrl_, installFile_);
        return;
    case 1:
        ShowProgress();
        if (!toolDone_)
            return;
        if (ToolFailed("curl", toolResult_, Format("Downloading file \"%s\"", installFile_)))
            return InstallFailed({});
        Download_Tag = 2;
        return;
    case 2:
        SetState(Format("File \"%s\" downloaded, extracting files...", installFile_));
        WriteLog(Format("File \"%s\" downloaded. Extracting files.", installFile_), true);
        Download_Tag = 3;
        StartExtract(installFile_);
        return;
    case 3: {
        if (!toolDone_) {
            UnpackedTooLarge();
            return;
        }
        DeleteFile(ModuleWorkFolder() + installFile_);
        if (ToolFailed("7z", toolResult_, Format("Extracting file \"%s\"", installFile_)))
            return InstallFailed({});
        RemoveLinksInside(ModuleWorkFolder());
        SetState(Format("Module \"%s\" extracted.", installFile_));
        WriteLog(Format("File \"%s\" extracted. Copying files.", installFile_), true);
        for (const std::string& name : SplitLines(ListFolderSorted(ModuleWorkFolder() + "*.zip")))
            if (platform::IsPlainFile(ModuleWorkFolder() + name))
                innerArchives_.push_back(name);
        if (innerArchives_.empty()) {
            SetState("Copying files...");
            Download_Tag = 5;
            return;
        }
        SetState("Extracting subarchives...");
        WriteLog(Format("Extracting subarchives from file \"%s\".", installFile_), true);
        Download_Tag = 4;
        StartExtract(innerArchives_.front());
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
        UnpackedTooLarge();
        return;
    }
    const std::string archive = innerArchives_.front();
    innerArchives_.erase(innerArchives_.begin());
    DeleteFile(ModuleWorkFolder() + archive);
    if (ToolFailed("7z", toolResult_, Format("Extracting file \"%s\"", archive)))
        return InstallFailed({});
    RemoveLinksInside(ModuleWorkFolder());
    if (!innerArchives_.empty()) {
        StartExtract(innerArchives_.front());
        return;
    }
    SetState("Copying files...");
    WriteLog(Format("Subarchives from \"%s\" extracted. Copying files.", installFile_), true);
    Download_Tag = 5;
}

// Copies one unpacked file into its module folder, which the install must
// have created itself. 1 when copied, 0 when not, -1 when a folder could not
// be made (the session ends).
int TModuleManager_Form::CopyUnpackedFile(const std::string& folder, const std::string& path,
                                          bool save, const std::string& name, StringList& refused) {
    const std::string target = DesignsFolder + folder + "/";
    if (std::find(createdFolders_.begin(), createdFolders_.end(), folder) ==
        createdFolders_.end()) {
        if (platform::PathEntryExists(DesignsFolder + folder)) {
            if (std::find(refused.begin(), refused.end(), folder) == refused.end())
                refused.push_back(folder);
            return 0;
        }
        if (!EnsureFolders({target, target + "SAVE/"}))
            return -1;
        createdFolders_.push_back(folder);
    }
    const std::string dest = target + (save ? "SAVE/" : "") + name;
    if (!CopyFile(path, dest)) {
        WriteLog(Format("Can not copy file \"%s\" to \"%s\"!", path, dest), true);
        return 0;
    }
    if (installedFolder_.empty())
        installedFolder_ = folder;
    return 1;
}

// Stops the unpacking when the work folder has grown past what one module
// may take (the downloaded archive itself not counted).
bool TModuleManager_Form::UnpackedTooLarge() {
    const std::int64_t cap = ModuleToolLimits.max_unpacked_bytes;
    if (UnpackedBytes(ModuleWorkFolder(), installFile_, cap) <= cap)
        return false;
    Tool.Stop();
    InstallFailed(Format("Nothing was installed: archive \"%s\" unpacks to more than %d MB, the "
                         "most one module may take.",
                         installFile_, static_cast<int>(cap / (1024 * 1024))));
    return true;
}

void TModuleManager_Form::CopyInstallFiles() {
    if (UnpackedTooLarge())
        return;
    const TInstallPlan plan = PlanInstall(ModuleWorkFolder(), installFolder_);
    const std::string refusal = InstallRefusal(plan, installFile_);
    if (!refusal.empty())
        return InstallFailed(refusal);
    for (const std::string& name : plan.left_out)
        WriteLog(Format("File \"%s\" of archive \"%s\" was left out: its name can not be a DOS "
                        "name.",
                        name, installFile_),
                 true);
    StringList refused;
    int copied = 0;
    bool stopped = false;
    for (const TUnpackedFile& f : plan.files) {
        installFolder_ = f.module;
        const int result = CopyUnpackedFile(installFolder_, f.path, f.save, f.name, refused);
        if (result < 0) {
            stopped = true;
            break;
        }
        copied += result;
    }
    for (const std::string& folder : createdFolders_) {
        const std::string info = DesignsFolder + folder + "/" + InfoFileName;
        if (!WriteFileAtomic(info, installInfo_))
            WriteLog(Format("Can not write file \"%s\"!", info), true);
    }
    for (const std::string& folder : refused)
        WriteLog(Format("Module folder \"%s\" already exists and was left unchanged.", folder),
                 true);
    ClearTemporaryFolder();
    Download_Tag = 0;
    Download_Timer.stop();
    SetButtons(true);
    BuildInstalledModules();
    Modules_ListView->viewport()->update();
    if (stopped)
        EndSessionFromWindow();
    else
        ReportInstall(copied, refused, static_cast<int>(plan.left_out.size()));
}

void TModuleManager_Form::ReportInstall(int copied, const StringList& refused, int leftOut) {
    if (copied == 0) {
        std::string message =
            !refused.empty() ? Format("Nothing was installed: module folder \"%s\" already exists.",
                                      refused.front())
            : leftOut > 0
                ? Format("Nothing was installed: no file of archive \"%s\" has a DOS name.",
                         installFile_)
                : Format("Nothing was installed: archive \"%s\" holds no files.", installFile_);
        WriteLog(message, true);
        SetState(message);
        return;
    }
    std::string state = Format("Module installed to folder \"%s\"!", installedFolder_);
    if (!refused.empty())
        state += Format(" Folder \"%s\" already existed and was left unchanged.", refused.front());
    if (leftOut > 0)
        state += Format(" %d files were left out: their names can not be DOS names.", leftOut);
    SetState(state);
    WriteLog(Format("Module installed to folder \"%s\".", installedFolder_), true);
}

// ---- Uninstall -------------------------------------------------------------------

void TModuleManager_Form::UninstallModule_ButtonClick() {
    if (GameRunning() || Busy())
        return;
    Description_Memo->clear();
    SetState("");
    const QList<QTreeWidgetItem*> selected = Modules_ListView->selectedItems();
    const int i = selected.isEmpty() ? 0 : RowModule(selected.first());
    if (i < 1 || i >= static_cast<int>(CatalogueModules.size()))
        return;
    const int installed = FindInstalledModule(CatalogueModules[i].file);
    if (installed == 0)
        return;
    const std::string folder = InstalledModules[installed].folder;
    const std::string path = DesignsFolder + folder + "/";
    if (!IsPlainPathComponent(folder) || !platform::IsPlainFolder(path))
        return;
    if (IsBuiltInModule(folder)) {
        SetState("Can not uninstall this module!");
        return;
    }
    if (!AskYesNo || !AskYesNo(Format("Really uninstall module \"%s\"?", folder)))
        return;
    const bool active = Settings.names[0] == folder;
    // The kit gets its own files back before the module they came from goes.
    if (active && !RestoreOriginalFiles()) {
        SetState("Can not restore the original files of the construction kit!");
        return;
    }
    DeleteFolderContents(path, "*.*", true);
    platform::RemoveEmptyFolder(DesignsFolder + folder);
    WriteLog(Format("User deleted module folder \"%s\".", folder), true);
    if (active) {
        Settings.names[0] = "HEIRS.DSN";
        if (!WriteModuleName("HEIRS.DSN"))
            SetState("Can not write file \"START.DAT\"!");
    }
    BuildInstalledModules();
    Modules_ListView->viewport()->update();
}

int ShowModuleManager() {
    if (ModuleManager_Form == nullptr)
        return 0;
    return ModuleManager_Form->exec();
}

} // namespace tarvik
