// The docked strip and map follow the emulator wherever the window manager
// puts it, while it puts it there: the real program (Tarvik_Edit) beside
// real DOSBox under openbox, a party of one standing in a dungeon map (the
// map docked right, the strip above). The player drags DOSBox by its title
// bar with the button held (openbox moves the frame all the time and tells
// DOSBox where it stands only when the button is let go), and the window
// manager is replaced by another while everything runs (DOSBox is unframed
// and framed anew).
#include "core/Tarvik_Global_Files.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/e2e/test_party_on_screen.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

using DockingFollowsEmulator = DockedToEmulator;

// The player presses the mouse button on DOSBox's title bar and drags it in
// steps, the button held all the time: after each step the strip and the
// map stand docked to where the frame stands then (within a tick or two,
// long before the button is let go), and again after the button is let go.
TEST_F(DockingFollowsEmulator, DockedWindowsFollowADragOfTheEmulatorsTitleBar) {
    const QRect start = Emulator();
    const QPoint grip(start.left() + start.width() / 3, start.top() + Caption() / 2);
    ASSERT_TRUE(MouseTo(grip.x(), grip.y()));
    ASSERT_TRUE(XDoTool({"mousedown", "1"}));
    // A few pixels with the button held start openbox's move, which moves
    // the frame at each motion that comes after it started. openbox takes
    // the motions waiting for it as one: when it was slow, the move starts
    // on the last of them and the frame stays until the pointer moves
    // again. So the pointer goes on moving a pixel at a time, as a hand on
    // a mouse does, until the frame follows it.
    ASSERT_TRUE(MouseTo(grip.x() + 4, grip.y() + 2));
    int nudge = 0;
    ASSERT_TRUE(WaitUntil([&] {
        nudge = 1 - nudge;
        return MouseTo(grip.x() + 10 + nudge, grip.y() + 5) &&
               WaitUntil(
                   [&] { return Emulator().topLeft() == start.topLeft() + QPoint(10 + nudge, 5); },
                   200ms);
    })) << "openbox did not move the frame with the pointer: it stands at "
        << Text(Emulator());
    struct Step {
        int dx, dy;
    };
    const Step steps[] = {{40, 20}, {100, 50}, {160, 110}, {90, 160}, {20, 60}};
    bool held = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(Text(QRect(step.dx, step.dy, 0, 0)));
        ASSERT_TRUE(MouseTo(grip.x() + step.dx, grip.y() + step.dy));
        // openbox moves the frame with the pointer.
        ASSERT_TRUE(WaitUntil(
            [&] { return Emulator().topLeft() == start.topLeft() + QPoint(step.dx, step.dy); }, 5s))
            << "the frame stands at " << Text(Emulator());
        EXPECT_TRUE(WaitUntil([&] { return Docked(); }, 1s)) << Seen();
        if (step.dx == 160)
            KeepScreen("follow-mid-drag");
        // The button is still held: openbox still drags.
        held = held && Emulator().topLeft() == start.topLeft() + QPoint(step.dx, step.dy);
    }
    EXPECT_TRUE(held);
    ASSERT_TRUE(XDoTool({"mouseup", "1"}));
    const QPoint dropped = start.topLeft() + QPoint(steps[4].dx, steps[4].dy);
    ASSERT_TRUE(WaitUntil([&] { return Emulator().topLeft() == dropped; }));
    EXPECT_TRUE(WaitUntil([&] { return Docked(); }, 1s)) << "after the drop: " << Seen();
    EXPECT_FALSE(WaitUntil([&] { return !Docked(); }, 1s)) << "and it stays: " << Seen();
}

// The window manager is replaced (openbox --replace) a few times while
// Tarvik and DOSBox run: DOSBox loses its frame and gets a new one from the
// new manager. After each replacement the strip and the map stand docked to
// the new frame within a short wait, and stay there.
TEST_F(DockingFollowsEmulator, DockedWindowsFollowTheFrameOfANewWindowManager) {
    std::vector<std::unique_ptr<ChildProcess>> managers;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("replacement " + std::to_string(round));
        const platform::WindowHandle oldCheck = WindowManagerCheck();
        const platform::WindowHandle oldFrame = FrameOf(emulator);
        ASSERT_NE(oldFrame, emulator) << "framed before";
        auto manager = std::make_unique<ChildProcess>();
        ChildProcess::Options options;
        options.arguments = {"openbox", "--replace", "--sm-disable"};
        options.environment = screen.x.Environment();
        options.logFile = screen.x.LogFolder() + "openbox-" + std::to_string(round) + ".log";
        ASSERT_TRUE(manager->Start(options));
        // The new manager runs and has put DOSBox into a frame of its own.
        ASSERT_TRUE(WaitUntil([&] {
            const platform::WindowHandle check = WindowManagerCheck();
            const platform::WindowHandle frame = FrameOf(emulator);
            return check != 0 && check != oldCheck && frame != 0 && frame != oldFrame &&
                   frame != emulator;
        })) << "openbox "
            << manager->Pid() << " took over";
        EXPECT_TRUE(WaitUntil([&] { return Docked(); }, 3s)) << Seen();
        EXPECT_FALSE(WaitUntil([&] { return !Docked(); }, 1s)) << "and it stays: " << Seen();
        KeepScreen("follow-new-manager-" + std::to_string(round));
        managers.push_back(std::move(manager));
    }
}

} // namespace
} // namespace tarvik::test
