// The demo for newcomers as the run command starts it: the launcher under
// Xvfb with openbox shows DOSBox with the demo game and Tarvik's HUD and map
// beside it, and ending Tarvik ends DOSBox.
#include "tests/support/ChildProcess.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include "core/Tarvik_Global_Text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvik::test {
namespace {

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

TEST(Demo, ShowsDOSBoxWithTheDemoGameAndTarvikBesideIt) {
    Xvfb x({.windowManager = true});
    ASSERT_TRUE(x.Start());
    TempTree tree("demo-run");
    ChildProcess demo;
    ChildProcess::Options options;
    options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo", "--folder", tree.path()};
    options.logFile = tree.path() + "demo-output.txt";
    ASSERT_TRUE(demo.Start(options));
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
    // The strip stands on the emulator window.
    const platform::WindowHandle hud = FindWindowOf(tarvik, "Tarvik");
    ASSERT_TRUE(WaitUntil([&] { return OuterRect(hud).bottom == OuterRect(dosboxWindow).top; }));
    if (const char* shot = std::getenv("TARVIK_SCREENSHOT")) {
        WaitUntil([] { return false; }, std::chrono::seconds(2));
        GrabScreen().save(QString::fromLocal8Bit(shot));
    }
    // Ending Tarvik ends the demo and its DOSBox.
    ASSERT_TRUE(ClickAt(OuterRect(hud).left + 3, OuterRect(hud).top + 3));
    ASSERT_TRUE(XDoTool({"key", "ctrl+q"}));
    ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(demo.ExitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return WindowOwner("DOSBox 0.74") == 0; }));
}

} // namespace
} // namespace tarvik::test
