// The demo for newcomers as the run command starts it: the launcher under
// Xvfb with openbox (a common 1920 x 1080 screen) shows DOSBox saying that
// the demo game runs, Tarvik's HUD on the emulator and its map beside it on
// the screen, docked right or left; the strip's buttons open the journal
// viewer with the entry's picture and the level-up dialog for the member who
// may advance; ending Tarvik ends DOSBox.
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoGame.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Text.h"

#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace tarvik::test {
namespace {

constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;
// DOSBox's text screen: characters 8 x 16 pixels, light grey on black.
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;

// The pid of the first top-level window whose title contains Title; 0 when none.
int WindowOwner(const std::string& title, platform::WindowHandle* found = nullptr) {
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (w.title.find(title) != std::string::npos) {
            if (found != nullptr)
                *found = w.window;
            return platform::GetWindowProcessId(w.window);
        }
    return 0;
}

QRect Rect(const platform::ScreenRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Whether text row Row of the emulator's screen (client area Screen) shows
// Text: a character cell holds lit pixels exactly where Text has a
// character other than a blank, and the rest of the row is dark.
bool RowShows(const QImage& screen, int row, const std::string& text, std::string& seen) {
    seen.clear();
    for (int cell = 0; cell * CellWidth < screen.width(); ++cell) {
        bool lit = false;
        for (int y = row * CellHeight; y < (row + 1) * CellHeight && !lit; ++y)
            for (int x = cell * CellWidth; x < (cell + 1) * CellWidth && !lit; ++x)
                lit = (screen.pixel(x, y) & 0xFFFFFFu) != 0;
        seen += lit ? '#' : ' ';
    }
    std::string expected;
    for (std::size_t i = 0; i < seen.size(); ++i)
        expected += i < text.size() && text[i] != ' ' ? '#' : ' ';
    return seen == expected;
}

// Pixels within a small distance of Colour (the picture went through JPEG).
int PixelsNear(const QImage& image, QRgb colour) {
    const QColor c(colour);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p(image.pixel(x, y));
            count += std::abs(p.red() - c.red()) <= 12 && std::abs(p.green() - c.green()) <= 12 &&
                             std::abs(p.blue() - c.blue()) <= 12
                         ? 1
                         : 0;
        }
    return count;
}

// The editor's client area: 1242 x 713, the form grey #AAAAAA, its enabled
// edits, combo boxes and display panels #CCCCCC with black text.
constexpr int EditorWidth = 1242, EditorHeight = 713;
constexpr QRgb ControlGrey = 0xCCCCCC;

bool Ink(QRgb p) {
    return qRed(p) < 0x60 && qGreen(p) < 0x60 && qBlue(p) < 0x60;
}

// The top-left corners of the #CCCCCC boxes (at least 20 x 14) inside Area
// whose text begins with a minus: a first glyph at most 3 pixels high.
StringList BoxesStartingWithAMinus(const QImage& shot, const QRect& area) {
    StringList found;
    std::vector<char> seen(static_cast<std::size_t>(shot.width() * shot.height()), 0);
    const auto grey = [&](int x, int y) {
        return area.contains(x, y) && (shot.pixel(x, y) & 0xFFFFFFu) == ControlGrey;
    };
    for (int y0 = area.top(); y0 <= area.bottom(); ++y0)
        for (int x0 = area.left(); x0 <= area.right(); ++x0) {
            if (!grey(x0, y0) || seen[static_cast<std::size_t>(y0 * shot.width() + x0)])
                continue;
            // The box: the bounds of the grey pixels joined to this one.
            QRect box(x0, y0, 1, 1);
            std::vector<QPoint> open{{x0, y0}};
            seen[static_cast<std::size_t>(y0 * shot.width() + x0)] = 1;
            while (!open.empty()) {
                const QPoint p = open.back();
                open.pop_back();
                box |= QRect(p, QSize(1, 1));
                for (const QPoint n :
                     {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                    const std::size_t at = static_cast<std::size_t>(n.y() * shot.width() + n.x());
                    if (grey(n.x(), n.y()) && !seen[at]) {
                        seen[at] = 1;
                        open.push_back(n);
                    }
                }
            }
            if (box.width() < 20 || box.height() < 14)
                continue;
            // The first glyph: the first run of columns holding ink.
            int top = box.bottom(), bottom = box.top(), columns = 0;
            for (int x = box.left(); x <= box.right(); ++x) {
                bool inked = false;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    if (Ink(shot.pixel(x, y))) {
                        inked = true;
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                if (inked)
                    ++columns;
                else if (columns > 0)
                    break;
            }
            if (columns >= 3 && bottom - top + 1 <= 3)
                found.push_back(std::to_string(box.left()) + "," + std::to_string(box.top()));
        }
    return found;
}

// Pixels of Area darker than the form's grey by far (a caption's text).
int DarkPixels(const QImage& shot, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(shot.pixel(x, y)) < 0x70 ? 1 : 0;
    return count;
}

// The whole screen saved as $TARVIK_SCREENSHOTS/<Name>.png when that is set.
void KeepScreen(const std::string& name) {
    if (const char* folder = std::getenv("TARVIK_SCREENSHOTS"))
        GrabScreen().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// The paths below the build folder that a text names (up to a blank, a
// quote or a line end) and that do not exist.
StringList MissingPaths(const std::string& text) {
    StringList missing;
    const std::string build = TARVIK_BUILD_DIR;
    for (std::size_t at = text.find(build); at != std::string::npos;
         at = text.find(build, at + 1)) {
        const std::size_t end = text.find_first_of(" \"\n", at);
        std::string path = text.substr(at, end == std::string::npos ? end : end - at);
        while (!path.empty() && (path.back() == '.' || path.back() == ';'))
            path.pop_back();
        if (!std::filesystem::exists(path))
            missing.push_back(path);
    }
    return missing;
}

// A DOSBox that cannot start (here SDL has no such video driver) is not
// waited for: the launcher ends at once with DOSBox's last lines, and names
// no file it has removed.
TEST(Demo, ADOSBoxThatCannotStartIsToldAtOnceWithItsLastLines) {
    // A display of the test's own: one named at random may be another
    // test's, and end under the demo.
    Xvfb x;
    ASSERT_TRUE(x.Start());
    TempTree tree("demo-no-dosbox");
    ChildProcess demo;
    ChildProcess::Options options;
    options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo"};
    options.environment = x.Environment();
    options.environment.push_back("SDL_VIDEODRIVER=nosuchdriver");
    options.logFile = tree.path() + "demo-output.txt";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(demo.Start(options));
    ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(60)));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(10)) << "the launcher waited for a DOSBox that had quit";
    EXPECT_NE(demo.ExitCode(), 0);
    std::string output;
    ReadFileBytes(tree.path() + "demo-output.txt", output);
    EXPECT_NE(output.find("DOSBox did not start the demo game. The last lines of its output:\n"
                          "DOSBox version 0.74"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Exit to error: Can't init SDL"), std::string::npos) << output;
    EXPECT_EQ(MissingPaths(output), StringList{}) << output;
}

// A DISPLAY that names no X server is told before DOSBox starts (which,
// without a display, writes its screen into the terminal).
TEST(Demo, ADisplayThatDoesNotOpenIsToldBeforeDOSBoxStarts) {
    int number = 900;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = Format(":%d", number);
    TempTree tree("demo-no-display");
    ChildProcess demo;
    ChildProcess::Options options;
    options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo"};
    options.environment = {"DISPLAY=" + display};
    options.logFile = tree.path() + "demo-output.txt";
    ASSERT_TRUE(demo.Start(options));
    ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(60)));
    EXPECT_NE(demo.ExitCode(), 0);
    std::string output;
    ReadFileBytes(tree.path() + "demo-output.txt", output);
    EXPECT_EQ(output, "Tarvik demo: the X display \"" + display +
                          "\" (DISPLAY) could not be opened; the demo shows DOSBox and Tarvik's "
                          "windows on a running X display.\n");
}

// The pid of the running child of Parent whose program name is Name; 0 when
// none.
int ChildNamed(int parent, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks, so it is
        // cut at its last parenthesis.
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z' && line.substr(open + 1, close - open - 1) == name)
            return std::stoi(pid);
    }
    return 0;
}

// A Tarvik killed during the demo left no message of its own: the launcher
// names the signal, and keeps its files.
TEST(Demo, AKilledTarvikIsToldWithItsSignal) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    TempTree tree("demo-killed");
    ChildProcess demo;
    ChildProcess::Options options;
    options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo", "--folder", tree.path()};
    options.environment = x.Environment();
    options.logFile = tree.path() + "demo-output.txt";
    ASSERT_TRUE(demo.Start(options));
    const std::string log = tree.path() + "Tarvik/Log.txt";
    int tarvik = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const StringList messages = LogMessages(log);
            tarvik = ChildNamed(demo.Pid(), "Tarvik_Audio");
            return tarvik != 0 && !messages.empty();
        },
        std::chrono::seconds(60)))
        << JoinLines(LogMessages(log));
    ASSERT_EQ(kill(tarvik, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(30)));
    EXPECT_NE(demo.ExitCode(), 0);
    std::string output;
    ReadFileBytes(tree.path() + "demo-output.txt", output);
    EXPECT_NE(output.find("Tarvik demo: Tarvik was ended by the signal SIGKILL (Killed); its files "
                          "are kept in " +
                          tree.path()),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("its messages above"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(log));
}

// Two ends the launcher must explain: no DOSBox on PATH (said at once, with
// how to install it), and Ctrl+C, which a terminal sends to the launcher,
// DOSBox and Tarvik together (said, everything ended, and the exit status a
// shell expects of a program Ctrl+C ended).
TEST(Demo, NoDOSBoxAndCtrlCAreToldWithTheirExitStatus) {
    const struct {
        const char* what;
        bool dosboxOnPath;
        int exitCode;
        std::string said;
    } cases[] = {
        {"no dosbox on PATH", false, 1,
         "Tarvik demo: DOSBox was not found (no program \"dosbox\" on PATH). Install it with "
         "\"sudo apt-get install dosbox\" (sh scripts/run installs it too), then start the demo "
         "again.\n"},
        {"Ctrl+C", true, 130, "Tarvik demo: interrupted (Ctrl+C); DOSBox and Tarvik were ended.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Xvfb x;
        ASSERT_TRUE(x.Start());
        TempTree tree("demo-ends");
        ChildProcess demo;
        ChildProcess::Options options;
        options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo", "--folder",
                             tree.path()};
        options.environment = x.Environment();
        if (!c.dosboxOnPath)
            options.environment.push_back("PATH=" + tree.folder("bin"));
        options.logFile = tree.path() + "demo-output.txt";
        ASSERT_TRUE(demo.Start(options));
        int tarvik = 0, dosbox = 0;
        if (c.dosboxOnPath) {
            // Once Tarvik has attached to the demo game, Ctrl+C.
            const std::string log = tree.path() + "Tarvik/Log.txt";
            ASSERT_TRUE(WaitUntil(
                [&] {
                    tarvik = ChildNamed(demo.Pid(), "Tarvik_Audio");
                    dosbox = ChildNamed(demo.Pid(), "dosbox");
                    return tarvik != 0 && dosbox != 0 &&
                           JoinLines(LogMessages(log)).find("2nd identifier matches") !=
                               std::string::npos;
                },
                std::chrono::seconds(60)))
                << JoinLines(LogMessages(log));
            for (const int pid : {demo.Pid(), tarvik, dosbox})
                ASSERT_EQ(kill(pid, SIGINT), 0);
        }
        ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(30)));
        EXPECT_EQ(demo.ExitCode(), c.exitCode);
        std::string output;
        ReadFileBytes(tree.path() + "demo-output.txt", output);
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        for (const int pid : {tarvik, dosbox})
            if (pid != 0) {
                EXPECT_TRUE(WaitUntil([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(10)))
                    << "process " << pid << " still runs";
            }
    }
}

// A folder kept by "--folder" is used again by the next demo started with
// it: the program left there from the first run is replaced, never a reason
// to end (it ended on an uncaught error). DOSBox is left off PATH, so each
// run ends right after it has set up its folders.
TEST(Demo, AKeptFolderServesTheNextDemoToo) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    TempTree tree("demo-again");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ChildProcess demo;
        ChildProcess::Options options;
        options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo", "--folder",
                             tree.path() + "kept"};
        options.environment = x.Environment();
        options.environment.push_back("PATH=" + tree.folder("bin"));
        options.logFile = tree.path() + "demo-output.txt";
        ASSERT_TRUE(demo.Start(options));
        ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(30)));
        std::string output;
        ReadFileBytes(options.logFile, output);
        EXPECT_EQ(demo.EndSignal(), 0) << output;
        EXPECT_EQ(demo.ExitCode(), 1) << output;
        EXPECT_NE(output.find("DOSBox was not found"), std::string::npos) << output;
        EXPECT_TRUE(std::filesystem::exists(tree.path() + "kept/Tarvik/Tarvik_Audio"));
    }
}

// The demo launcher run with its folder in Folder (on this process's
// display), its output into "demo-output.txt" there.
ChildProcess::Options DemoIn(const std::string& folder) {
    ChildProcess::Options options;
    options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo", "--folder", folder};
    options.logFile = folder + "demo-output.txt";
    return options;
}

// The demo's way to end as its launcher tells it ("Left-click Tarvik's
// strip and press Ctrl+Q"), early: one click on the strip a second after
// the map shows gives the strip the keys, and Ctrl+Q ends Tarvik, the demo
// and its DOSBox.
TEST(Demo, AFirstClickOnTheStripSoonAfterTheMapShowsGivesItCtrlQ) {
    Xvfb x({.windowManager = true, .width = ScreenWidth, .height = ScreenHeight});
    ASSERT_TRUE(x.Start());
    TempTree tree("demo-first-click");
    ChildProcess demo;
    ASSERT_TRUE(demo.Start(DemoIn(tree.path())));
    const std::string log = tree.path() + "Tarvik/Log.txt";
    int tarvik = 0;
    platform::WindowHandle map = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            tarvik = WindowOwner("Map", &map);
            return map != 0 && !Rect(OuterRect(map)).isEmpty();
        },
        std::chrono::seconds(60)))
        << JoinLines(LogMessages(log));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QRect strip = Rect(OuterRect(FindWindowOf(tarvik, "Tarvik")));
    ASSERT_FALSE(strip.isEmpty());
    // Its corner, beside every button.
    ASSERT_TRUE(ClickAt(strip.left() + 3, strip.top() + 3));
    // The window manager gives the strip the keyboard for the click; the
    // player's keys come after that.
    const platform::WindowHandle stripWindow = FindWindowOf(tarvik, "Tarvik");
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == stripWindow; }))
        << "the click left the focus on " << ActiveWindow();
    ASSERT_TRUE(XDoTool({"key", "ctrl+q"}));
    ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(20)))
        << "Tarvik did not end; its log:\n"
        << JoinLines(LogMessages(log));
    EXPECT_EQ(demo.ExitCode(), 0);
    const StringList messages = LogMessages(log);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Tarvik quit from the HUD by the user.");
    EXPECT_EQ(messages.back(), "Tarvik session ended.");
}

TEST(Demo, ShowsWhatTarvikDoesBesideDOSBoxRunningTheDemoGame) {
    Xvfb x({.windowManager = true, .width = ScreenWidth, .height = ScreenHeight});
    ASSERT_TRUE(x.Start());
    TempTree tree("demo-run");
    ChildProcess demo;
    ASSERT_TRUE(demo.Start(DemoIn(tree.path())));
    const std::string log = tree.path() + "Tarvik/Log.txt";
    auto logged = [&] {
        const StringList messages = LogMessages(log);
        return std::find(messages.begin(), messages.end(), "Opening HUD. Party size is 4.") !=
               messages.end();
    };
    ASSERT_TRUE(WaitUntil(logged, std::chrono::seconds(60))) << JoinLines(LogMessages(log));
    platform::WindowHandle dosboxWindow = 0;
    const int dosbox = WindowOwner("DOSBox 0.74", &dosboxWindow);
    ASSERT_NE(dosbox, 0);
    int tarvik = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
            if (w.title == "Tarvik")
                tarvik = platform::GetWindowProcessId(w.window);
        return tarvik != 0;
    }));
    EXPECT_NE(tarvik, dosbox);
    const platform::WindowHandle hud = FindWindowOf(tarvik, "Tarvik");
    const auto emulator = [&] { return Rect(OuterRect(dosboxWindow)); };
    // The strip stands on the emulator window.
    ASSERT_TRUE(WaitUntil([&] { return OuterRect(hud).bottom == OuterRect(dosboxWindow).top; }));

    // DOSBox's screen says, from its first row, that the demo game runs.
    const StringList banner = DemoBanner();
    const platform::ScreenRect client = ClientRect(dosboxWindow);
    const QImage text = GrabScreen(client.left, client.top, client.right - client.left,
                                   static_cast<int>(banner.size()) * CellHeight);
    for (std::size_t row = 0; row < banner.size(); ++row) {
        std::string seen;
        EXPECT_TRUE(RowShows(text, static_cast<int>(row), banner[row], seen))
            << "row " << row << " shows \"" << seen << "\", not \"" << banner[row] << "\"";
    }

    // The map docked right of the emulator, then (MAP DOCKING twice: free,
    // left) left of it, each wholly on the screen.
    const auto map = [&] { return Rect(OuterRect(FindWindowOf(tarvik, "Map"))); };
    const QRect screen(0, 0, ScreenWidth, ScreenHeight);
    ASSERT_TRUE(WaitUntil([&] { return map().left() == emulator().right() + 1; }))
        << map().left() << " / " << emulator().right();
    EXPECT_TRUE(screen.contains(map()))
        << map().left() << "," << map().top() << " " << map().width() << "x" << map().height();
    KeepScreen("demo-docked-right");
    ASSERT_TRUE(ClickStripButton(hud, 15));
    // Free, it stands where it stood, its frame at the emulator's top.
    ASSERT_TRUE(WaitUntil([&] { return map().top() == emulator().top(); }));
    ASSERT_TRUE(ClickStripButton(hud, 15));
    // Docked left it ends at the emulator's frame. (Coming from free it has
    // been seen to cover the frame's outermost pixel: the window placement's
    // business, not the demo's.)
    ASSERT_TRUE(WaitUntil([&] {
        const int gap = emulator().left() - (map().right() + 1);
        return gap == 0 || gap == -1;
    })) << map().right()
        << " / " << emulator().left();
    EXPECT_TRUE(screen.contains(map()))
        << map().left() << "," << map().top() << " " << map().width() << "x" << map().height();
    KeepScreen("demo-docked-left");

    // JOURNALS, then entry 1 on the journal page: the viewer shows the
    // entry's picture over the emulator.
    ASSERT_TRUE(ClickStripButton(hud, 1));
    ASSERT_TRUE(ClickStripButton(hud, 1, 25));
    const auto viewer = [&] { return Rect(OuterRect(FindWindowOf(tarvik, "Journal"))); };
    ASSERT_TRUE(WaitUntil([&] { return !viewer().isEmpty(); }));
    const QRect page = viewer();
    EXPECT_TRUE(emulator().contains(page));
    const int ground = (DemoJournalPictureWidth - 24) * (DemoJournalPictureHeight - 24);
    int shown = 0;
    EXPECT_TRUE(WaitUntil([&] {
        shown = PixelsNear(GrabScreen(page.left(), page.top(), page.width(), page.height()),
                           DemoJournalGround);
        return shown > ground / 2;
    })) << shown
        << " pixels of the picture's ground";
    KeepScreen("demo-journal");
    ASSERT_TRUE(ClickAt(page.center().x(), page.center().y()));
    ASSERT_TRUE(WaitUntil([&] { return viewer().isEmpty(); }));

    // LEVEL UP: the dialog for the member who may advance; Esc closes it.
    ASSERT_TRUE(ClickStripButton(hud, 8));
    const auto leveler = [&] { return Rect(OuterRect(FindWindowOf(tarvik, "Tarvik_Leveler"))); };
    ASSERT_TRUE(WaitUntil([&] { return !leveler().isEmpty(); }));
    EXPECT_TRUE(screen.contains(leveler()));
    KeepScreen("demo-level-up");
    ASSERT_TRUE(
        WaitUntil([&] { return ActiveWindow() == FindWindowOf(tarvik, "Tarvik_Leveler"); }));
    ASSERT_TRUE(XDoTool({"key", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return leveler().isEmpty(); }));

    // EDITOR: every value the editor shows of the first member is one the
    // game can hold (no "-1" of a field the demo's game lacks), and the
    // disabled "XP tables" caption (the demo has no "XP.txt") stands out
    // from its grey.
    ASSERT_TRUE(ClickStripButton(hud, 13));
    const auto editorWindow = [&] { return FindWindowOf(tarvik, "Editor"); };
    ASSERT_TRUE(WaitUntil([&] { return !Rect(OuterRect(editorWindow())).isEmpty(); }));
    QImage shot;
    ASSERT_TRUE(WaitUntil([&] {
        const QRect outer = Rect(OuterRect(editorWindow()));
        const int border = (outer.width() - EditorWidth) / 2;
        const QImage before = shot;
        shot = GrabScreen(outer.left() + border, outer.bottom() + 1 - border - EditorHeight,
                          EditorWidth, EditorHeight);
        // Painted, and the same twice.
        return (shot.pixel(152, 600) & 0xFFFFFFu) == 0xAAAAAAu && shot == before;
    }));
    KeepScreen("demo-editor");
    // The left column and the stats: the controls showing fields.
    EXPECT_EQ(BoxesStartingWithAMinus(shot, QRect(0, 0, 536, EditorHeight)), StringList{});
    EXPECT_GT(DarkPixels(shot, QRect(8, 497, 137, 25)), 30) << "the XP tables caption";
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == editorWindow(); }));
    ASSERT_TRUE(XDoTool({"key", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return Rect(OuterRect(editorWindow())).isEmpty(); }));

    // Ending Tarvik ends the demo and its DOSBox.
    ASSERT_TRUE(ClickAt(OuterRect(hud).left + 3, OuterRect(hud).top + 3));
    ASSERT_TRUE(XDoTool({"key", "ctrl+q"}));
    ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(demo.ExitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return WindowOwner("DOSBox 0.74") == 0; }));
    // What the launcher pointed at is still there.
    std::string output;
    ReadFileBytes(tree.path() + "demo-output.txt", output);
    EXPECT_NE(output.find(log), std::string::npos) << output;
    EXPECT_EQ(MissingPaths(output), StringList{}) << output;
}

} // namespace
} // namespace tarvik::test
