// The demo for newcomers: lays out the project's own demo game (a party of
// four with icons, effects and items in a small, partly explored dungeon;
// a generated "Game.dat" and generated tile pictures), starts DOSBox with
// the test DOS program holding it (its screen says that the demo game runs),
// moves the emulator window so that the HUD fits above it and the map beside
// it, and starts Tarvik_Audio beside it. Ending Tarvik ends the
// demo's DOSBox too.
//
//   tarvik_demo [--folder <folder to keep its files in>]
#include "tests/support/DemoGame.h"
#include "tests/support/DosBox.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/XScreen.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Text.h"
#include "platform/X11Windows.h"

#include <QGuiApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <unistd.h>

using namespace tarvik;
using namespace tarvik::test;

namespace {

// The signal that asked the demo to stop (Ctrl+C's SIGINT, or SIGTERM); 0
// while none did.
volatile std::sig_atomic_t StopRequested = 0;

void RequestStop(int signal) {
    StopRequested = signal;
}

// Stopped by a signal: said, and the exit status a shell expects of a
// program a signal ended (130 for Ctrl+C).
int Interrupted() {
    const int signal = StopRequested;
    std::fprintf(stderr, "Tarvik demo: interrupted (%s); DOSBox and Tarvik were ended.\n",
                 signal == SIGINT ? "Ctrl+C" : "SIGTERM");
    return 128 + signal;
}

// Whether Program is an executable file in a folder of PATH.
bool OnPath(const std::string& program) {
    const char* variable = std::getenv("PATH");
    const std::string path = variable != nullptr ? variable : "";
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t colon = std::min(path.find(':', from), path.size());
        const std::string folder = path.substr(from, colon - from);
        if (!folder.empty() && access((IncludeTrailingSlash(folder) + program).c_str(), X_OK) == 0)
            return true;
        from = colon + 1;
    }
    return false;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "Tarvik demo: %s\n", message.c_str());
    return 1;
}

// The last Count lines of a text file, each ending in a line end (the file
// itself goes with the demo's temporary folders).
std::string LastLines(const std::string& path, std::size_t count) {
    std::string text;
    ReadFileBytes(path, text);
    const StringList lines = SplitLines(text);
    std::string last;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        last += lines[i] + "\n";
    return last;
}

// Where the emulator window goes: low enough for the HUD strip above it,
// and far enough from the screen's left edge for the map docked left of it
// (a square as high as the emulator); on a screen wide enough, centred with
// room for the map on either side.
QPoint EmulatorPlace(platform::WindowHandle emulator) {
    const platform::ScreenRect outer = OuterRect(emulator);
    const int width = outer.right - outer.left;
    const int map = outer.bottom - outer.top;
    const int screen = GrabScreen().width();
    return QPoint(std::max(map, (screen - width - 2 * map) / 2 + map), 220);
}

} // namespace

int main(int argc, char** argv) {
    std::string keep;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--folder")
            keep = argv[i + 1];
    if (qgetenv("DISPLAY").isEmpty())
        return Fail("no X display (DISPLAY is not set); the demo shows DOSBox and Tarvik's "
                    "windows on one.");
    // A display that does not open is told before DOSBox starts: without one
    // DOSBox falls back to writing its screen into the terminal.
    if (!platform::DisplayAvailable())
        return Fail("the X display \"" + qgetenv("DISPLAY").toStdString() +
                    "\" (DISPLAY) could not be opened; the demo shows DOSBox and Tarvik's "
                    "windows on a running X display.");
    // This launcher draws its pictures off screen; Tarvik gets the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    std::unique_ptr<TempTree> temporary;
    std::string root;
    if (keep.empty()) {
        temporary = std::make_unique<TempTree>("demo");
        root = temporary->path();
    } else {
        std::error_code error;
        std::filesystem::create_directories(keep, error);
        root = IncludeTrailingSlash(std::filesystem::absolute(keep).string());
    }
    const std::string program = root + "Tarvik/";
    const std::string game = root + "Game/";
    std::error_code error;
    std::filesystem::create_directories(program, error);
    std::filesystem::create_directories(game, error);

    auto demo = BuildDemoGame();
    if (!WriteDemoFolders(*demo, program, game)) {
        if (temporary != nullptr)
            temporary->keep();
        return Fail("could not write the demo's folders below " + root);
    }
    const std::string tarvik = InstallDeliverable("Tarvik_Audio", program);

    if (!OnPath("dosbox"))
        return Fail("DOSBox was not found (no program \"dosbox\" on PATH). Install it with "
                    "\"sudo apt-get install dosbox\" (sh scripts/run installs it too), then start "
                    "the demo again.");
    DosBox dosbox({.program = "START", .image = demo->image->fileBytes(), .banner = DemoBanner()});
    const bool started = dosbox.StartAndWaitForImage(demo->game.data()) != 0;
    if (StopRequested != 0) {
        dosbox.Stop();
        return Interrupted();
    }
    if (!started)
        return Fail("DOSBox did not start the demo game. The last lines of its output:\n" +
                    LastLines(dosbox.LogFile(), 20));
    const QPoint place = EmulatorPlace(dosbox.Window());
    XDoTool({"windowmove", std::to_string(dosbox.Window()), std::to_string(place.x()),
             std::to_string(place.y())});

    ChildProcess session;
    ChildProcess::Options options;
    options.arguments = {tarvik, "1", game};
    options.environment = {"QT_QPA_PLATFORM=xcb"};
    options.logFile = program + "output.txt";
    if (!session.Start(options))
        return Fail("Tarvik did not start");
    std::printf("Tarvik demo: DOSBox runs the demo game and Tarvik attaches to it within a few "
                "seconds.\nLeft-click Tarvik's strip and press Ctrl+Q to end the demo.\n");
    // Only a kept folder is named: the temporary one goes with the demo.
    if (temporary == nullptr)
        std::printf("Tarvik's log: %sLog.txt\n", program.c_str());
    else
        std::printf("The demo's files go when it ends; \"tarvik_demo --folder <folder>\" keeps "
                    "them.\n");
    std::fflush(stdout);
    while (!StopRequested && session.Running() && dosbox.Running())
        WaitUntil([] { return StopRequested != 0; }, std::chrono::milliseconds(250));
    const bool ended = !session.Running();
    session.Stop();
    dosbox.Stop();
    if (StopRequested != 0)
        return Interrupted();
    // Tarvik's console goes to a file: when it ended on an error, its
    // messages are shown here, and the folder they name is kept. A Tarvik
    // ended by a signal (killed, or a crash) had no time for a message: the
    // signal is named.
    if (ended && session.ExitCode() != 0) {
        std::string output;
        ReadFileBytes(program + "output.txt", output);
        std::fputs(output.c_str(), stderr);
        if (temporary != nullptr)
            temporary->keep();
        if (const int signal = session.EndSignal(); signal != 0) {
            const char* abbreviation = sigabbrev_np(signal);
            const std::string name = abbreviation != nullptr ? "SIG" + std::string(abbreviation)
                                                             : "number " + std::to_string(signal);
            return Fail("Tarvik was ended by the signal " + name + " (" + strsignal(signal) +
                        "); its files are kept in " + root);
        }
        return Fail("Tarvik ended on an error (its messages above); its files are kept in " + root);
    }
    return 0;
}
