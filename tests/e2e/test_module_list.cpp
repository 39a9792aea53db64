// The main window's module list as a player meets it: the test-only program
// (Tarvik with the module-list mode on) runs as a real process under Xvfb
// and openbox beside a construction-kit folder made by the test; the list is
// driven with the mouse and keys through the X server, and the kit's files,
// "START.DAT" and the log are read back afterwards. A small script stands in
// for the kit's start and records that it ran.
#include "core/Tarvik_Global_Text.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeEmulator.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/HttpServer.h"
#include "tests/support/KitFolder.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int ProgramSize = 0x400;
const char* const ListCaption = "Select which FRUA module to play";
const char* const KitData = "Tarvik/Games/10. Unlimited Adventures/";
// The main window's controls (client coordinates).
constexpr int ListLeft = 8;
constexpr int ListTop = 8;
constexpr int ListWidth = 457;
constexpr int ListHeight = 217;
constexpr int RowHeight = 18;
constexpr int ButtonTop = 240;
constexpr int PlayLeft = 16;
constexpr int DeleteLeft = 168;
constexpr int DownloadLeft = 320;
// The catalogue window's Exit button.
constexpr int ExitLeft = 792;
constexpr int ExitTop = 480;
constexpr int ExitWidth = 123;
constexpr int ButtonWidth = 137;
constexpr int ButtonHeight = 25;
const QColor ListColour(0xAA, 0xAA, 0xAA);

// The module folders of the designs folder in the order the list shows
// them (sorted without regard to case).
const char* const ModuleRows[] = {"BADPATCH.DSN", "DOOMED.DSN", "HEIRS.DSN",
                                  "MYMOD.DSN",    "OTHER.DSN",  "TUTORIAL.DSN"};

int RowOf(const std::string& folder) {
    const auto it = std::find(std::begin(ModuleRows), std::end(ModuleRows), folder);
    return static_cast<int>(it - std::begin(ModuleRows));
}

std::string StartDatNaming(const std::string& name) {
    std::string bytes(35, '\0');
    bytes.replace(0, name.size(), name);
    return bytes;
}

// A GAME001.DAT whose first 32 bytes hold Title.
std::string Game001(const std::string& title) {
    std::string bytes(64, '\0');
    bytes.replace(0, title.size(), title);
    return bytes;
}

void MakeExecutable(const std::string& path) {
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

bool Contains(const StringList& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Index of Line in Lines; -1 when it is not there.
int IndexOf(const StringList& lines, const std::string& line) {
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// A folder tree: Root/GAME/UA/ the kit, Root/DESIGNS/UA/ its designs,
// Root/Tarvik/ the program with the kit's data folder, Root/run-game.bat the
// kit's start.
class ModuleListKit {
  public:
    ModuleListKit() {
        kit.write();
        KitGameDat().write(tree.folder(KitData));
        tree.file(std::string(KitData) + "Patches/FIX.tbl", "20 00 AB\r\n");
        // The kit's start: records where it ran and what "START.DAT" named.
        MakeExecutable(tree.file("run-game.bat", "#!/bin/sh\n"
                                                 "cp DESIGNS/UA/START.DAT kit-start.dat\n"
                                                 "pwd > kit-started.txt\n"));
        // The desktop's opener: records what it was asked to open.
        MakeExecutable(tree.file("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                                     tree.path() + "opened.txt\"\n"));
        tree.file("DESIGNS/UA/START.DAT", std::string(35, '\0'));
        Module("HEIRS.DSN", {{"GAME001.DAT", Game001("HEIRS TO SKULL CRAG")}});
        Module("TUTORIAL.DSN", {});
        Module("MYMOD.DSN", {{"MM_INFO.TXT", "http://x/pc/modules/mymod.zip\r\nmymod.zip\r\n"
                                             "My Module\r\n"},
                             {"GAME001.DAT", Game001("MY MODULE")},
                             {"CKIT.CFG", "mymod cfg"},
                             {"DQK2.XMI", "mymod dqk2"},
                             {"DIFF.TBL", "10 00 AA\r\n"}});
        // A "GAME001.DAT" shorter than a title: its title is what is there.
        Module("OTHER.DSN", {{"GAME001.DAT", "OTHER TALE"},
                             {"GAME.FON", "other font"},
                             {"pica.tlb", "other pica"}});
        Module("BADPATCH.DSN", {{"ITEMS.DAT", "bad items"}, {"DIFF.TBL", "10 00\r\n"}});
        Module("DOOMED.DSN", {{"GAME001.DAT", Game001("DOOMED")}, {"SAVE/SAVGAMA.CSV", "save"}});
        tree.file("OUTSIDE/keep.txt", "keep");
        fs::create_symlink(tree.path() + "OUTSIDE", Designs() + "DOOMED.DSN/escape");
        fs::create_symlink(tree.path() + "OUTSIDE/keep.txt", Designs() + "DOOMED.DSN/keep.lnk");
    }

    std::string Root() const { return tree.path(); }
    std::string Designs() const { return tree.path() + "DESIGNS/UA/"; }
    std::string LogPath() const { return tree.path() + "Tarvik/Log.txt"; }
    std::string StartDat() const { return ReadBytes(Designs() + "START.DAT"); }
    bool KitStarted() const { return fs::exists(tree.path() + "kit-started.txt"); }
    std::map<std::string, std::string> KitFiles() const {
        return FolderSnapshot(kit.root(), "MM_BACKUP");
    }
    // The kit's files after a module's activation: the originals with the
    // module's Changes and the data folder's patch (byte $20 := $AB) on top.
    std::map<std::string, std::string>
    Activated(const std::map<std::string, std::string>& changes,
              const std::vector<std::pair<int, char>>& programBytes) const {
        std::map<std::string, std::string> files = kit.originals();
        for (const auto& [file, contents] : changes)
            files[file] = contents;
        for (const auto& [offset, value] : programBytes)
            files["CKIT.EXE"][static_cast<std::size_t>(offset)] = value;
        files["CKIT.EXE"][0x20] = static_cast<char>(0xAB);
        return files;
    }

    TempTree tree{"modlist"};
    KitFolder kit{tree.folder("GAME/UA"), ProgramSize};

  private:
    void Module(const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& files) {
        tree.folder("DESIGNS/UA/" + name);
        for (const auto& [file, contents] : files)
            tree.file("DESIGNS/UA/" + name + "/" + file, contents);
    }
};

// The module list of the test-only program on an X server of its own.
class ModuleList : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.Start());
        program = InstallDeliverable("tarvik_module_list", layout.Root() + "Tarvik/");
    }

    // Starts the program and waits for its module list to be on the screen.
    // Environment entries are added to the program's.
    void Open(const StringList& environment = {}) {
        fs::remove(layout.Root() + "kit-started.txt");
        ChildProcess::Options options;
        options.arguments = {program, "10", layout.Root() + "GAME/UA"};
        const char* path = std::getenv("PATH");
        options.environment = {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb",
                               "PATH=" + layout.Root() + "bin:" + (path != nullptr ? path : "")};
        options.environment.insert(options.environment.end(), environment.begin(),
                                   environment.end());
        options.workingFolder = layout.Root() + "Tarvik";
        options.logFile = layout.Root() + "tarvik-output.txt";
        ASSERT_TRUE(tarvik.Start(options));
        ASSERT_TRUE(
            WaitUntil([&] { return (window = FindWindowOf(tarvik.Pid(), ListCaption)); }, 60s))
            << ReadBytes(layout.LogPath());
        // Drawn once the list's empty part shows its colour.
        ASSERT_TRUE(WaitUntil([&] {
            return Pixel(ListLeft + ListWidth - 4, ListTop + ListHeight - 4) == ListColour;
        }));
    }

    // The pixel at (X, Y) of the main window's client area.
    QColor Pixel(int x, int y) {
        const platform::ScreenRect client = ClientRect(window);
        const QImage image = GrabScreen(client.left + x, client.top + y, 1, 1);
        return image.isNull() ? QColor() : QColor(image.pixel(0, 0));
    }
    // A row's right end, past its text: the selection colour or the list's.
    QColor RowColour(int row) {
        return Pixel(ListLeft + ListWidth - 6, ListTop + row * RowHeight + RowHeight / 2);
    }
    bool ClickRow(int row, int button = 1) {
        return ClickInWindow(window, ListLeft + 40, ListTop + row * RowHeight + RowHeight / 2,
                             button);
    }
    bool ClickButton(int left) {
        return ClickInWindow(window, left + ButtonWidth / 2, ButtonTop + ButtonHeight / 2);
    }
    // Selects Folder's row and waits until the list shows it selected.
    void Select(const std::string& folder) {
        ASSERT_TRUE(ClickRow(RowOf(folder)));
        ASSERT_TRUE(WaitUntil([&] { return RowColour(RowOf(folder)) != ListColour; }));
    }
    // The message box the list opened (a window of the program titled
    // "Tarvik"); 0 when none.
    platform::WindowHandle MessageBox() {
        for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
            if (w.title == "Tarvik" && platform::GetWindowProcessId(w.window) == tarvik.Pid())
                return w.window;
        return 0;
    }
    // Answers the open message box with Keys (e.g. "alt+y", "Escape").
    void Answer(const std::string& keys) {
        platform::WindowHandle box = 0;
        ASSERT_TRUE(WaitUntil([&] { return (box = MessageBox()) != 0; }));
        ASSERT_TRUE(XDoTool(
            {"windowactivate", "--sync", std::to_string(box), "key", "--clearmodifiers", keys}));
        ASSERT_TRUE(WaitUntil([&] { return MessageBox() == 0; }));
    }
    // Plays Folder with the Play button and waits for the kit's start.
    void Play(const std::string& folder) {
        Select(folder);
        ASSERT_TRUE(ClickButton(PlayLeft));
        ASSERT_TRUE(WaitUntil([&] { return layout.KitStarted(); }, 60s))
            << ::testing::PrintToString(LogMessages(layout.LogPath()));
    }
    // Ends the session as a logout does and waits for its end.
    void Close() {
        ASSERT_TRUE(tarvik.Signal(SIGTERM));
        ASSERT_TRUE(WaitUntil([&] { return !tarvik.Running(); }, 60s));
    }
    // Starts the list with the catalogue Page served from www, presses
    // Download and waits for the catalogue window.
    void OpenCatalogue(const std::string& page, platform::WindowHandle& catalogue) {
        www.file("modulelist/export.php", page);
        ASSERT_TRUE(server.Start(www.path()));
        Open({"TARVIK_CATALOGUE_ADDRESS=" + server.Address()});
        ASSERT_TRUE(ClickButton(DownloadLeft));
        ASSERT_TRUE(WaitUntil(
            [&] { return (catalogue = FindWindowOf(tarvik.Pid(), "FRUA Module Manager")) != 0; }));
    }
    StringList Log() const { return LogMessages(layout.LogPath()); }

    ModuleListKit layout;
    Xvfb x{{.windowManager = true}};
    std::string program;
    ChildProcess tarvik;
    TempTree www{"www"}; // the catalogue's web server and its files
    HttpServer server;
    platform::WindowHandle window = 0;
};

TEST_F(ModuleList, ShowsTheModulesWithTheActiveOneSelected) {
    layout.tree.file("DESIGNS/UA/START.DAT", StartDatNaming("OTHER.DSN"));
    Open();
    const platform::ScreenRect client = ClientRect(window);
    EXPECT_EQ(client.right - client.left, 473);
    EXPECT_EQ(client.bottom - client.top, 277);
    // Six rows; the active module's row is selected, the others and the
    // rest of the list show the list's colour.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(RowColour(row) != ListColour, row == RowOf("OTHER.DSN")) << row;
    EXPECT_EQ(RowColour(6), ListColour);
    // The window's own colour between the list and the buttons.
    EXPECT_EQ(Pixel(ListLeft + 100, ButtonTop - 6), QColor(0x88, 0x88, 0x88));
    if (const char* folder = std::getenv("TARVIK_SCREENSHOT_DIR"))
        GrabScreen(client.left, client.top, 473, 277)
            .save(QString::fromStdString(std::string(folder) + "/module-list.png"));

    const StringList log = Log();
    EXPECT_TRUE(Contains(log, "Showing FRUA module list.")) << ::testing::PrintToString(log);
    EXPECT_FALSE(Contains(log, "Trying to find game window with identifiers \"DOSBox SVN\" and "
                               "\"CKIT\"."));
    // Start-up took the backup of the kit's originals.
    EXPECT_EQ(FolderSnapshot(layout.kit.root() + "MM_BACKUP", "BACKUP_COMPLETE.TXT"),
              layout.kit.originals());
    EXPECT_TRUE(fs::is_directory(layout.kit.root() + "MM_TEMPORARY"));
    Close();
    EXPECT_EQ(Log().back(), "Tarvik session ended.");
}

TEST_F(ModuleList, ClosingTheWindowEndsTheSession) {
    Open();
    ASSERT_TRUE(XDoTool(
        {"windowactivate", "--sync", std::to_string(window), "key", "--clearmodifiers", "alt+F4"}));
    ASSERT_TRUE(WaitUntil([&] { return !tarvik.Running(); }, 60s));
    EXPECT_EQ(tarvik.ExitCode(), 0);
    EXPECT_EQ(Log().back(), "Tarvik session ended.");
    EXPECT_EQ(layout.KitFiles(), layout.kit.originals());
}

TEST_F(ModuleList, PlayActivatesTheSelectedModuleAndStartsTheKit) {
    Open();
    EXPECT_EQ(RowColour(RowOf("MYMOD.DSN")), ListColour) << "no module is active yet";
    Play("MYMOD.DSN");
    // The kit ran in the folder above the kit's own, with the module named.
    EXPECT_EQ(ReadBytes(layout.Root() + "kit-started.txt"),
              fs::path(layout.Root()).parent_path().string() + "\n");
    EXPECT_EQ(ReadBytes(layout.Root() + "kit-start.dat"), StartDatNaming("MYMOD.DSN"));
    EXPECT_EQ(layout.KitFiles(), layout.Activated({{"DISK1/CKIT.CFG", "mymod cfg"},
                                                   {"DISK1/ADDQ2.XMI", "mymod dqk2"},
                                                   {"DISK1/RODQ2.XMI", "mymod dqk2"}},
                                                  {{0x10, static_cast<char>(0xAA)}}));
    // The list gives way to the game search.
    EXPECT_TRUE(WaitUntil([&] { return FindWindowOf(tarvik.Pid(), ListCaption) == 0; }));
    const StringList log = Log();
    const int start = IndexOf(log, "Starting UA by running \"run-game.bat\".");
    EXPECT_GE(start, 0) << ::testing::PrintToString(log);
    EXPECT_LT(IndexOf(log, "Restoring original FRUA files."), start);
    EXPECT_LT(IndexOf(log, "Applying hacks from module."), start);
    EXPECT_EQ(IndexOf(log, "Trying to find game window with identifiers \"DOSBox SVN\" and "
                           "\"CKIT\"."),
              start + 1);
    Close();
    EXPECT_TRUE(Contains(Log(), "Player selected module \"MYMOD.DSN\" (My Module) to play."));
}

TEST_F(ModuleList, ActivatingAnotherModuleRestoresTheOriginalsFirst) {
    Open();
    // A double click plays the row clicked.
    Select("MYMOD.DSN");
    ASSERT_TRUE(XDoTool({"click", "--repeat", "2", "1"}));
    ASSERT_TRUE(WaitUntil([&] { return layout.KitStarted(); }, 60s));
    Close();

    Open();
    EXPECT_NE(RowColour(RowOf("MYMOD.DSN")), ListColour) << "the active module is selected";
    // Enter plays the selected row.
    Select("OTHER.DSN");
    ASSERT_TRUE(XDoTool({"key", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return layout.KitStarted(); }, 60s));
    EXPECT_EQ(ReadBytes(layout.Root() + "kit-start.dat"), StartDatNaming("OTHER.DSN"));
    EXPECT_EQ(
        layout.KitFiles(),
        layout.Activated({{"DISK1/GAME.FON", "other font"}, {"DISK2/PICA.TLB", "other pica"}}, {}));
    Close();
}

TEST_F(ModuleList, AKitThatCannotBeStartedIsLoggedAndTheListStays) {
    fs::remove(layout.Root() + "run-game.bat");
    Open();
    Select("OTHER.DSN");
    ASSERT_TRUE(ClickButton(PlayLeft));
    const std::string failure = "Can not start \"" + layout.Root() + "run-game.bat\"";
    ASSERT_TRUE(WaitUntil([&] {
        const StringList log = Log();
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.starts_with(failure); });
    })) << ::testing::PrintToString(Log());
    // The module is active; the list is still there to try again or close.
    EXPECT_EQ(layout.StartDat(), StartDatNaming("OTHER.DSN"));
    EXPECT_NE(FindWindowOf(tarvik.Pid(), ListCaption), 0u);
    EXPECT_TRUE(tarvik.Running());
    Close();
    EXPECT_TRUE(Contains(Log(), "Player selected module \"OTHER.DSN\" (Other Tale) to play."));
}

TEST_F(ModuleList, FailedActivationEndsTheSessionWithoutStartingTheKit) {
    Open();
    const auto before = layout.KitFiles();
    Select("BADPATCH.DSN");
    ASSERT_TRUE(ClickButton(PlayLeft));
    // The window says what failed before the session ends.
    platform::WindowHandle box = 0;
    ASSERT_TRUE(WaitUntil([&] { return (box = MessageBox()) != 0; }));
    const platform::ScreenRect shown = OuterRect(box);
    const QImage picture =
        GrabScreen(shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top);
    if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
        picture.save(QString::fromLocal8Bit(folder) + "/failed-activation.png");
    Answer("Return");
    ASSERT_TRUE(WaitUntil([&] { return !tarvik.Running(); }, 60s));
    // Nothing of the module reached the kit, and "START.DAT" is as it was.
    EXPECT_EQ(layout.KitFiles(), before);
    EXPECT_EQ(layout.StartDat(), std::string(35, '\0'));
    EXPECT_NE(tarvik.ExitCode(), 0);
    EXPECT_FALSE(layout.KitStarted());
    const StringList log = Log();
    const int error = IndexOf(
        log, "Error while patching CKIT.EXE (line 1 in file \"DIFF.TBL\")! Closing Tarvik!");
    ASSERT_GE(error, 0) << ::testing::PrintToString(log);
    EXPECT_EQ(log.back(), "Tarvik session ended.");
    EXPECT_FALSE(Contains(log, "Starting UA by running \"run-game.bat\"."));
}

TEST_F(ModuleList, DeleteRemovesOnlyTheModuleFolderAfterAnExplicitYes) {
    Open();
    const auto outside = FolderSnapshot(layout.Root() + "OUTSIDE");
    auto others = FolderSnapshot(layout.Designs(), "DOOMED.DSN");

    // The kit's own design is never deleted.
    Select("HEIRS.DSN");
    ASSERT_TRUE(ClickButton(DeleteLeft));
    Answer("Return");
    // Closing the question counts as No.
    Select("DOOMED.DSN");
    ASSERT_TRUE(ClickButton(DeleteLeft));
    Answer("Escape");
    // Enter answers the question's default, No.
    ASSERT_TRUE(ClickButton(DeleteLeft));
    Answer("Return");
    EXPECT_TRUE(fs::is_directory(layout.Designs() + "DOOMED.DSN"));
    EXPECT_TRUE(fs::is_directory(layout.Designs() + "HEIRS.DSN"));

    ASSERT_TRUE(ClickButton(DeleteLeft));
    Answer("alt+y");
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(layout.Designs() + "DOOMED.DSN"); }));
    // What the links inside pointed to is untouched, and so is every other
    // module; the list is one row shorter.
    EXPECT_EQ(FolderSnapshot(layout.Root() + "OUTSIDE"), outside);
    EXPECT_EQ(FolderSnapshot(layout.Designs()), others);
    EXPECT_TRUE(WaitUntil([&] { return RowColour(5) == ListColour; }));
    EXPECT_EQ(layout.StartDat(), std::string(35, '\0'));
    Close();
    const StringList log = Log();
    EXPECT_TRUE(Contains(log, "Player deleted module folder \"DOOMED.DSN\"."));
    EXPECT_FALSE(Contains(log, "Restoring original FRUA files."));
}

TEST_F(ModuleList, DeletingTheActiveModuleRestoresTheOriginalsBeforeNamingHeirs) {
    Open();
    Play("MYMOD.DSN");
    Close();
    ASSERT_NE(layout.KitFiles(), layout.kit.originals());

    Open();
    Select("MYMOD.DSN");
    ASSERT_TRUE(ClickButton(DeleteLeft));
    Answer("alt+y");
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(layout.Designs() + "MYMOD.DSN"); }));
    EXPECT_TRUE(WaitUntil([&] { return layout.StartDat() == StartDatNaming("HEIRS.DSN"); }));
    EXPECT_EQ(layout.KitFiles(), layout.kit.originals());
    Close();
    const StringList log = Log();
    const int restored = static_cast<int>(
        std::find(log.rbegin(), log.rend(), "Restoring original FRUA files.").base() - log.begin() -
        1);
    const int deleted = IndexOf(log, "Player deleted module folder \"MYMOD.DSN\".");
    const int named =
        IndexOf(log, "FRUA design in \"START.DAT\" is set to \"HEIRS.DSN\" (Heirs to Skull Crag).");
    EXPECT_GE(restored, 0) << ::testing::PrintToString(log);
    EXPECT_LT(restored, deleted) << ::testing::PrintToString(log);
    EXPECT_LT(deleted, named) << ::testing::PrintToString(log);
}

TEST_F(ModuleList, RightButtonOpensTheSelectedModulesFolder) {
    Open();
    Select("OTHER.DSN");
    ASSERT_TRUE(ClickRow(RowOf("TUTORIAL.DSN"), 3));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(layout.Root() + "opened.txt"); }));
    EXPECT_TRUE(WaitUntil([&] {
        return ReadBytes(layout.Root() + "opened.txt") == layout.Designs() + "OTHER.DSN/\n";
    }));
    // The selection stays where it was.
    EXPECT_NE(RowColour(RowOf("OTHER.DSN")), ListColour);
    EXPECT_EQ(RowColour(RowOf("TUTORIAL.DSN")), ListColour);
    Close();
}

TEST_F(ModuleList, DownloadShowsTheCatalogueInPlaceOfTheList) {
    platform::WindowHandle catalogue = 0;
    ASSERT_NO_FATAL_FAILURE(OpenCatalogue(
        "<pre>pc/modules/a.zip|a.zip|A Module|x|Ann|1-3|low|No|2|2001-05-06|Short</pre>",
        catalogue));
    EXPECT_TRUE(WaitUntil([&] { return FindWindowOf(tarvik.Pid(), ListCaption) == 0; }));
    // Exit (enabled once the catalogue has arrived) brings the list back.
    ASSERT_TRUE(WaitUntil([&] {
        ClickInWindow(catalogue, ExitLeft + ExitWidth / 2, ExitTop + ButtonHeight / 2);
        return FindWindowOf(tarvik.Pid(), "FRUA Module Manager") == 0;
    }));
    ASSERT_TRUE(WaitUntil([&] { return (window = FindWindowOf(tarvik.Pid(), ListCaption)) != 0; }));
    Close();
    const StringList log = Log();
    EXPECT_LT(IndexOf(log, "FRUA Module Manager opened."),
              IndexOf(log, "FRUA Module Manager closed."))
        << ::testing::PrintToString(log);
    EXPECT_GE(IndexOf(log, "FRUA Module Manager opened."), 0);
}

// Download, then install a module with the mouse: the catalogue window
// fetches the list and the archive from the local server, unpacks it with
// 7z and the new module is a row of the list once the window is left.
TEST_F(ModuleList, DownloadInstallsTheChosenModuleIntoANewFolder) {
    TempTree stage("stage");
    stage.file("NEWGAME.DAT", "new game");
    stage.file("save/SAVGAMA.DAT", "new save");
    ChildProcess sevenZip;
    ChildProcess::Options archive;
    archive.arguments = {
        "7z", "a", "-bd", "-tzip", www.folder("pc/modules/") + "newmod.zip", "NEWGAME.DAT", "save"};
    archive.workingFolder = stage.path();
    ASSERT_TRUE(sevenZip.Start(archive));
    ASSERT_TRUE(WaitUntil([&] { return !sevenZip.Running(); }, 60s));
    ASSERT_EQ(sevenZip.ExitCode(), 0);
    platform::WindowHandle catalogue = 0;
    ASSERT_NO_FATAL_FAILURE(OpenCatalogue("<pre>pc/modules/newmod.zip|newmod.zip|New "
                                          "Module|x|Ann|1-3|low|No|2|2003-03-03|Fresh</pre>",
                                          catalogue));
    ASSERT_TRUE(
        WaitUntil([&] { return Contains(Log(), "Module list downloaded (1 modules)."); }, 60s))
        << ::testing::PrintToString(Log());
    const platform::ScreenRect client = ClientRect(catalogue);
    EXPECT_EQ(client.right - client.left, 937);
    EXPECT_EQ(client.bottom - client.top, 520);

    // The first row lies just below the column captions; then the button.
    ASSERT_TRUE(ClickInWindow(catalogue, 100, 36));
    ASSERT_TRUE(ClickInWindow(catalogue, 472 + 249 / 2, 448 + ButtonHeight / 2));
    ASSERT_TRUE(WaitUntil(
        [&] { return Contains(Log(), "Module installed to folder \"NEWMOD.DSN\"."); }, 90s))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(ReadBytes(layout.Designs() + "NEWMOD.DSN/NEWGAME.DAT"), "new game");
    EXPECT_EQ(ReadBytes(layout.Designs() + "NEWMOD.DSN/SAVE/SAVGAMA.DAT"), "new save");
    EXPECT_EQ(ReadBytes(layout.Designs() + "NEWMOD.DSN/MM_INFO.TXT"),
              server.Address() + "pc/modules/newmod.zip\r\nnewmod.zip\r\nNew "
                                 "Module\r\nx\r\nAnn\r\n1-3\r\nlow\r\nNo\r\n2\r\n"
                                 "2003-03-03\r\n2003\r\nFresh\r\n");
    EXPECT_TRUE(fs::is_empty(layout.kit.root() + "MM_TEMPORARY"));
    if (const char* folder = std::getenv("TARVIK_SCREENSHOT_DIR"))
        GrabScreen(client.left, client.top, 937, 520)
            .save(QString::fromStdString(std::string(folder) + "/module-catalogue.png"));

    ASSERT_TRUE(ClickInWindow(catalogue, ExitLeft + ExitWidth / 2, ExitTop + ButtonHeight / 2));
    ASSERT_TRUE(WaitUntil([&] { return (window = FindWindowOf(tarvik.Pid(), ListCaption)) != 0; }));
    // Seven rows now: the new module's row sorts after MYMOD.DSN.
    ASSERT_TRUE(ClickRow(4));
    EXPECT_TRUE(WaitUntil([&] { return RowColour(4) != ListColour; }));
    Close();
    const StringList log = Log();
    EXPECT_LT(IndexOf(log, "Module installed to folder \"NEWMOD.DSN\"."),
              IndexOf(log, "FRUA Module Manager closed."));
}

// The game started while the catalogue is open: installing ends the session.
TEST_F(ModuleList, CatalogueInstallEndsTheSessionWhenTheGameRuns) {
    platform::WindowHandle catalogue = 0;
    ASSERT_NO_FATAL_FAILURE(OpenCatalogue(
        "<pre>pc/modules/a.zip|a.zip|A Module|x|Ann|1-3|low|No|2|2001-05-06|Short</pre>",
        catalogue));
    ASSERT_TRUE(
        WaitUntil([&] { return Contains(Log(), "Module list downloaded (1 modules)."); }, 60s));
    FakeEmulator game;
    ASSERT_TRUE(game.Start("DOSBox SVN, Cpu speed: 3000 cycles, Program:    CKIT"));
    ASSERT_TRUE(ClickInWindow(catalogue, 100, 36));
    ASSERT_TRUE(ClickInWindow(catalogue, 472 + 249 / 2, 448 + ButtonHeight / 2));
    ASSERT_TRUE(WaitUntil([&] { return !tarvik.Running(); }, 60s));
    EXPECT_NE(tarvik.ExitCode(), 0);
    const StringList log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "Can not manage FRUA modules while the game is running! Closing Tarvik!");
    EXPECT_EQ(log.back(), "Tarvik session ended.");
    EXPECT_FALSE(fs::exists(layout.Designs() + "A.DSN"));
}

TEST_F(ModuleList, IsRefusedWhileTheGameRuns) {
    FakeEmulator game;
    ASSERT_TRUE(game.Start("DOSBox SVN, Cpu speed: 3000 cycles, Program:    CKIT"));
    const ProcessResult result =
        RunProgram(program, {"10", layout.Root() + "GAME/UA"},
                   {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb"}, 60000);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_NE(result.exitCode, 0);
    const StringList log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "Can not open FRUA module list selection while the game is running! Closing "
              "Tarvik!");
    EXPECT_EQ(log.back(), "Tarvik session ended.");
}

// The deliverables never show the module list: on the same kit each of them
// starts the game search, takes no backup and makes none of the list's
// folders.
class DeliverableOnKit : public ::testing::TestWithParam<const char*> {};

TEST_P(DeliverableOnKit, NeverEntersTheModuleListMode) {
    ModuleListKit layout;
    const std::string program = InstallDeliverable(GetParam(), layout.Root() + "Tarvik/");
    const ProcessResult result =
        RunProgram(program, {"10", layout.Root() + "GAME/UA"}, {"DISPLAY="}, 90000);
    ASSERT_FALSE(result.timedOut) << result.output;
    const StringList log = LogMessages(layout.LogPath());
    EXPECT_TRUE(Contains(log, "Trying to find game window with identifiers \"DOSBox SVN\" and "
                              "\"CKIT\"."))
        << ::testing::PrintToString(log);
    EXPECT_FALSE(Contains(log, "Showing FRUA module list."));
    EXPECT_FALSE(fs::exists(layout.kit.root() + "MM_BACKUP"));
    EXPECT_FALSE(fs::exists(layout.kit.root() + "MM_TEMPORARY"));
    EXPECT_EQ(layout.KitFiles(), layout.kit.originals());
    EXPECT_EQ(log.back(), "Tarvik session ended.");
}

INSTANTIATE_TEST_SUITE_P(Deliverables, DeliverableOnKit,
                         ::testing::Values("Tarvik_Audio", "Tarvik_Edit", "Tarvik"));

} // namespace
} // namespace tarvik::test
