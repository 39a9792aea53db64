// Docking as the player meets it: the real program (Tarvik_Edit) on the
// test's Xvfb with openbox beside real DOSBox, a party of one standing in a
// dungeon map. The map is docked, freed and hidden by clicks on the strip's
// MAP DOCKING button, the strip is freed and docked again by Ctrl+D, and
// every step is checked where the window server has the windows: each lands
// where its docking puts it, whatever frame it had before.
#include "core/Tarvik_Global_Files.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/e2e/test_party_on_screen.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/WindowNotices.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr int MapDockingSlot = 15; // "MAP DOCKING", main page
constexpr int ExploreMapSlot = 12; // "EXPLORE MAP", main page

class DockingOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartEmulatorWithPartyInDungeon(screen, game));
        // Room left of the emulator for most of a map docked there (openbox
        // keeps a tenth of a window on the screen).
        const platform::WindowHandle emulatorWindow = screen.dosbox->Window();
        ASSERT_TRUE(XDoTool({"windowmove", std::to_string(emulatorWindow), "100", "300"}));
        ASSERT_TRUE(WaitUntil([&] { return OuterRect(emulatorWindow).left == 100; }));
        ASSERT_NO_FATAL_FAILURE(StartTarvikToTheHUD(screen));
        const platform::WindowHandle window = screen.dosbox->Window();
        emulator = Rect(OuterRect(window));
        caption = ClientRect(window).top - emulator.top();
        ASSERT_GT(caption, 0) << "openbox frames the emulator with a title bar";
    }

    // The map's window of the program (0 while it has none).
    platform::WindowHandle MapWindow() const { return FindWindowOf(screen.tarvik.Pid(), "Map"); }
    // Waits until the map stands at Outer (frame included) with its own area
    // Side x Side, then for a second more that it stays there.
    bool MapStands(const QRect& outer, int side, const char* step) {
        QRect seen, client;
        const auto there = [&] {
            const platform::WindowHandle map = MapWindow();
            seen = screen.Window("Map");
            client = Rect(ClientRect(map));
            return seen == outer && client.width() == side && client.height() == side;
        };
        if (WaitUntil(there, 10s) && !WaitUntil([&] { return !there(); }, 1s))
            return true;
        ADD_FAILURE() << step << ": the map stands at " << Text(seen) << " (own area "
                      << Text(client) << "), not at " << Text(outer) << " with " << side << "x"
                      << side << screen.Report();
        return false;
    }

    GameDatBuilder game;
    TarvikOnScreen screen;
    QRect emulator;
    int caption = 0;
};

// Right, free, left, hidden, right: every click of MAP DOCKING puts the map
// where its step says, also after the free map had a title bar. The free map
// keeps the docked map's size and has no buttons on its title bar.
TEST_F(DockingOnScreen, EveryDockingStepLandsWhereItBelongs) {
    const int side = emulator.height() - caption; // docked: the emulator's height below its caption
    const QRect right(emulator.right() + 1, emulator.top() + caption, side, side);
    ASSERT_TRUE(MapStands(right, side, "docked right at the start"));
    KeepScreen("docking-right-map");

    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
    // Free: at the emulator's top right corner, with a title bar, as big as
    // it was docked.
    QRect free;
    ASSERT_TRUE(WaitUntil([&] {
        free = screen.Window("Map");
        return free.topLeft() == QPoint(emulator.right() + 1, emulator.top()) &&
               free.height() > Rect(ClientRect(MapWindow())).height();
    })) << "free map at "
        << Text(free) << screen.Report();
    const QRect client = Rect(ClientRect(MapWindow()));
    EXPECT_EQ(client.size(), QSize(side, side)) << "the free map keeps the docked map's size";
    KeepScreen("docking-free-map");
    // Its frame offers moving only: no maximise or resize (openbox keeps
    // its close and minimise buttons whatever a window asks; Tarvik follows
    // them, see below).
    const std::vector<std::string> actions = AllowedActions(MapWindow());
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "_NET_WM_ACTION_MOVE"), 1)
        << "openbox lists the actions it offers";
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_FULLSCREEN"})
        EXPECT_EQ(std::count(actions.begin(), actions.end(), action), 0) << action;

    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
    // Docked left; with no room for the whole map left of the emulator it
    // stands at the screen's left edge, not off the screen.
    const QRect left(std::max(emulator.left() - side, 0), emulator.top() + caption, side, side);
    ASSERT_TRUE(MapStands(left, side, "docked left after the free map"));
    KeepScreen("docking-left-map");

    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
    EXPECT_TRUE(WaitUntil([&] { return screen.Window("Map").isEmpty(); })) << "hidden";
    KeepScreen("docking-hidden-map");

    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
    EXPECT_TRUE(MapStands(right, side, "docked right again"));
    KeepScreen("docking-right-again-map");
}

// The windows stay on the screen whatever the emulator's place and the
// wheel do: the map docked left of an emulator at x = 20 stands at the
// screen's left edge; the map docked right grows with the wheel only while
// it fits on the screen beside the emulator; the free strip widened with the
// wheel ends at the screen's right edge.
TEST_F(DockingOnScreen, DockedAndWidenedWindowsStayOnTheScreen) {
    const QRect onScreen(0, 0, 1280, 1024);
    const platform::WindowHandle emulatorWindow = screen.dosbox->Window();
    const auto moveEmulator = [&](int x) {
        ASSERT_TRUE(XDoTool({"windowmove", std::to_string(emulatorWindow), std::to_string(x),
                             std::to_string(emulator.top())}));
        ASSERT_TRUE(WaitUntil([&] { return OuterRect(emulatorWindow).left == x; }));
        emulator = Rect(OuterRect(emulatorWindow));
    };
    const int side = emulator.height() - caption;
    moveEmulator(20);
    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8)); // free
    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8)); // docked left
    ASSERT_TRUE(MapStands(QRect(0, emulator.top() + caption, side, side), side,
                          "docked left of the emulator at x = 20"));
    KeepScreen("docking-left-on-screen");

    // Docked right with room on the screen beside the emulator for two
    // steps of the wheel, not three.
    const int room = side + 40;
    moveEmulator(1280 - room - emulator.width());
    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8)); // hidden
    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8)); // docked right
    ASSERT_TRUE(MapStands(QRect(emulator.right() + 1, emulator.top() + caption, side, side), side,
                          "docked right"));
    const QRect before = screen.Window("Map");
    ASSERT_TRUE(MouseTo(before.center().x(), before.center().y()));
    ASSERT_TRUE(XDoTool({"click", "--repeat", "12", "--delay", "60", "4"})); // wheel up
    // Grown in steps of 16 as long as it fits: to the last side within the room.
    const int grown = side + 32;
    ASSERT_TRUE(MapStands(QRect(emulator.right() + 1, emulator.top() + caption, grown, grown),
                          grown, "grown by the wheel"));
    EXPECT_TRUE(onScreen.contains(screen.Window("Map"))) << Text(screen.Window("Map"));
    KeepScreen("docking-right-grown");

    // The strip freed by Ctrl+D and widened by the wheel: to the screen's edge.
    platform::WindowHandle strip = 0;
    ASSERT_TRUE(WaitUntil([&] { return (strip = screen.StripWindow()) != 0; })) << screen.Report();
    const QRect docked = Rect(OuterRect(strip));
    ASSERT_TRUE(ClickAt(docked.left() + 2, docked.top() + 2));
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == strip; }));
    ASSERT_TRUE(XDoTool({"key", "--clearmodifiers", "ctrl+d"}));
    ASSERT_TRUE(WaitUntil([&] {
        return Rect(OuterRect(strip)).height() > Rect(ClientRect(strip)).height();
    })) << "free, with a title bar";
    // Once it stands on the emulator with its frame (the wheel over the
    // emulator's title bar would be the window manager's).
    QRect free;
    ASSERT_TRUE(WaitUntil([&] {
        free = Rect(OuterRect(strip));
        return free.bottom() + 1 == emulator.top();
    })) << "free at "
        << Text(free);
    ASSERT_TRUE(MouseTo(free.center().x(), free.center().y()));
    const int steps = (1280 - free.right()) / 8 + 4; // more than the room takes
    ASSERT_TRUE(
        XDoTool({"click", "--repeat", std::to_string(steps), "--delay", "30", "4"})); // wheel up
    QRect widened;
    EXPECT_TRUE(WaitUntil([&] {
        widened = Rect(OuterRect(strip));
        return widened.right() >= 1279 - 8;
    })) << "widened to "
        << Text(widened);
    EXPECT_FALSE(WaitUntil([&] { return Rect(OuterRect(strip)).right() > 1279; }, 1s))
        << "past the screen's edge: " << Text(Rect(OuterRect(strip)));
    KeepScreen("docking-strip-widened");
}

// However the window server closes or hides the free map (closed by the
// window manager as by its close button, its minimise button, another
// client unmapping it), Tarvik counts it hidden: EXPLORE MAP is disabled and the next MAP
// DOCKING click shows it docked right, as after the cycle's hidden step.
// Freed again, the map comes back where it stood free (the emulator's top
// right corner), not where the window server had it on its way off the
// screen.
TEST_F(DockingOnScreen, AFreeMapClosedByTheWindowServerIsHiddenForTarvikToo) {
    const int side = emulator.height() - caption;
    const QRect right(emulator.right() + 1, emulator.top() + caption, side, side);
    ASSERT_TRUE(MapStands(right, side, "docked right at the start"));
    const struct {
        const char* how;
        std::function<bool(platform::WindowHandle)> close;
    } ways[] = {
        {"closed", [](platform::WindowHandle map) { return CloseByWindowManager(map); }},
        {"minimised",
         [](platform::WindowHandle map) {
             return XDoTool({"windowminimize", std::to_string(map)});
         }},
        {"unmapped",
         [](platform::WindowHandle map) {
             return XDoTool({"windowunmap", std::to_string(map)});
         }},
    };
    const auto freeAtTheCorner = [&] {
        if (!screen.ClickStripButton(MapDockingSlot, 8))
            return false;
        QRect freeMap;
        const bool there = WaitUntil([&] {
            freeMap = screen.Window("Map");
            return freeMap.topLeft() == QPoint(emulator.right() + 1, emulator.top());
        });
        EXPECT_TRUE(there) << "free map at " << Text(freeMap) << " (own area "
                           << Text(Rect(ClientRect(MapWindow()))) << ")" << screen.Report();
        return there;
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(freeAtTheCorner());

        ASSERT_TRUE(way.close(MapWindow()));
        ASSERT_TRUE(WaitUntil([&] { return screen.Window("Map").isEmpty(); }));
        // The main page under the mouse: EXPLORE MAP drawn disabled.
        const QRect explore = screen.StripButton(ExploreMapSlot, 8);
        ASSERT_TRUE(MouseTo(explore.center().x(), explore.center().y()));
        EXPECT_TRUE(WaitUntil([&] {
            return TarvikOnScreen::Pixel(screen.StripButton(ExploreMapSlot, 8).topLeft()) ==
                   HUDDisabledButtonFrame;
        })) << "EXPLORE MAP with the map gone";
        KeepScreen((std::string("docking-map-") + way.how).c_str());

        ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
        ASSERT_TRUE(MapStands(right, side, "shown again by the next click"));
    }
    SCOPED_TRACE("freed after the last way");
    EXPECT_TRUE(freeAtTheCorner());
}

// Ctrl+D frees the docked strip: it gets a title bar and keeps its bottom
// edge on the emulator's frame (the window manager's frame around it does
// not push it down over the emulator's title bar). Ctrl+D again docks it:
// it sits on the emulator's frame, not a frame's size lower.
TEST_F(DockingOnScreen, TheStripDockedAgainSitsOnTheEmulator) {
    platform::WindowHandle strip = 0;
    ASSERT_TRUE(WaitUntil([&] { return (strip = screen.StripWindow()) != 0; })) << screen.Report();
    const auto docked = [&] {
        const QRect s = Rect(OuterRect(strip));
        return s.left() == emulator.left() && s.width() == emulator.width() &&
               s.bottom() + 1 == emulator.top();
    };
    const auto framed = [&] {
        return Rect(OuterRect(strip)).height() > Rect(ClientRect(strip)).height();
    };
    ASSERT_TRUE(WaitUntil(docked)) << Text(Rect(OuterRect(strip)));
    KeepScreen("docking-strip-docked");
    // The strip takes the keys after a left click on it (off its buttons).
    const QRect s = Rect(OuterRect(strip));
    ASSERT_TRUE(ClickAt(s.left() + 2, s.top() + 2));
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == strip; }));
    ASSERT_TRUE(XDoTool({"key", "--clearmodifiers", "ctrl+d"}));
    ASSERT_TRUE(WaitUntil(framed)) << "free, with a title bar: " << Text(Rect(OuterRect(strip)));
    // Free, the strip stands on the emulator with its frame (its left edge
    // and bottom where the docked strip's were) and stays there.
    const auto freeOnEmulator = [&] {
        const QRect f = Rect(OuterRect(strip));
        return f.left() == emulator.left() && f.bottom() + 1 == emulator.top();
    };
    ASSERT_TRUE(WaitUntil(freeOnEmulator)) << "free at " << Text(Rect(OuterRect(strip)));
    EXPECT_FALSE(WaitUntil([&] { return !freeOnEmulator(); }, 1s));
    KeepScreen("docking-strip-free");
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == strip; }));
    ASSERT_TRUE(XDoTool({"key", "--clearmodifiers", "ctrl+d"}));
    EXPECT_TRUE(WaitUntil([&] { return docked() && !framed(); }, 10s))
        << "docked again at " << Text(Rect(OuterRect(strip))) << " above the emulator at "
        << Text(emulator) << screen.Report();
    EXPECT_FALSE(WaitUntil([&] { return !docked(); }, 1s)) << "and it stays there";
    KeepScreen("docking-strip-docked-again");
}

// The free strip (Ctrl+D) follows every way the window manager closes or
// hides it: closed by its title bar's close button, minimised (no taskbar
// entry would bring a tool window back) or unmapped by another client, it
// comes back shown where the player left it, never where the window stood
// on its way off the screen, and not framed a border aside on its way back
// either. Minimising is tried twice: openbox's animation made the place seen
// on the way differ from run to run.
TEST_F(DockingOnScreen, AFreeStripClosedOrHiddenByTheWindowManagerComesBackWhereItStood) {
    platform::WindowHandle strip = 0;
    ASSERT_TRUE(WaitUntil([&] { return (strip = screen.StripWindow()) != 0; })) << screen.Report();
    const QRect s = Rect(OuterRect(strip));
    ASSERT_TRUE(ClickAt(s.left() + 2, s.top() + 2));
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == strip; }));
    ASSERT_TRUE(XDoTool({"key", "--clearmodifiers", "ctrl+d"}));
    // Free, with a title bar, standing on the emulator.
    ASSERT_TRUE(WaitUntil([&] {
        const QRect f = Rect(OuterRect(strip));
        return f.height() > Rect(ClientRect(strip)).height() && f.left() == emulator.left() &&
               f.bottom() + 1 == emulator.top();
    })) << "free on the emulator: "
        << Text(Rect(OuterRect(strip)));
    // The player drags it elsewhere, up and right, once the last move's
    // hold is over: it stays where it was dropped, both ways.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(XDoTool({"windowmove", std::to_string(strip), "150", "90"}));
    const auto dropped = [&] { return Rect(ClientRect(strip)).topLeft() == QPoint(150, 90); };
    ASSERT_TRUE(WaitUntil(dropped)) << "moved to " << Text(Rect(ClientRect(strip)));
    EXPECT_FALSE(WaitUntil([&] { return !dropped(); }, 1500ms))
        << "the strip left the place it was dropped at for " << Text(Rect(ClientRect(strip)));
    const QRect kept = Rect(OuterRect(strip));
    const QRect keptOwn = Rect(ClientRect(strip));
    const auto shownWhereKept = [&] {
        return platform::IsWindowShown(strip) && Rect(OuterRect(strip)) == kept;
    };
    const struct {
        const char* how;
        std::function<bool()> hide;
    } ways[] = {
        {"closed", [&] { return CloseByWindowManager(strip); }},
        {"minimised",
         [&] {
             return XDoTool({"windowminimize", std::to_string(strip)});
         }},
        {"minimised again",
         [&] {
             return XDoTool({"windowminimize", std::to_string(strip)});
         }},
        {"unmapped",
         [&] {
             return XDoTool({"windowunmap", std::to_string(strip)});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        UnmapWatch off(strip);
        ShownPlaces shown(strip);
        ASSERT_TRUE(way.hide());
        // Once off the screen, the strip is shown again only where it is
        // kept: each place the server shows it at on the way is taken.
        std::set<std::string> shownAt;
        for (const ShownPlaces::Place& place : shown.Take(2s))
            if (place.again && (place.outer != kept || place.own != keptOwn))
                shownAt.insert(Text(place.outer) + " (own area " + Text(place.own) + ")");
        EXPECT_TRUE(off.Unmapped());
        EXPECT_TRUE(shownAt.empty()) << "shown on the way at " << ::testing::PrintToString(shownAt);
        EXPECT_TRUE(WaitUntil(shownWhereKept, 5s))
            << "the strip is " << (platform::IsWindowShown(strip) ? "shown" : "not shown") << " at "
            << Text(Rect(OuterRect(strip))) << ", kept at " << Text(kept) << screen.Report();
        EXPECT_FALSE(WaitUntil([&] { return !shownWhereKept(); }, 1s)) << "and it stays there";
        KeepScreen((std::string("strip-free-") + way.how).c_str());
    }
}

} // namespace
} // namespace tarvik::test
