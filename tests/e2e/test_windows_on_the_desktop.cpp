// The overlay windows among what the player's desktop does to windows: the
// real program (Tarvik_Edit) on the test's Xvfb with openbox beside real
// DOSBox, a party of one standing in a dungeon map, the map docked right.
// The desktop is shown and another desktop switched to (openbox's own keys
// and the pager's request), the free map loses and gets its title bar on
// the way through the docking cycle, the emulator is restored while openbox
// holds a step of its animation, the note question is cancelled with
// Escape, and a window manager refuses every place asked of it. Window
// places come from the server's own notices or are waited on; the saved
// settings are read from "Tarvik.dat".
#include "core/Tarvik_Global_Files.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/e2e/test_party_on_screen.h"
#include "tests/support/DemoGame.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/WindowNotices.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr int MapDockingSlot = 15; // "MAP DOCKING", main page

// Fields of "Tarvik.dat" (little-endian int32 unless a byte).
constexpr std::size_t MapDockingAt = 0x0F90;
constexpr std::size_t MapLeftAt = 0x0F94;
constexpr std::size_t MapTopAt = 0x0F98;
constexpr std::size_t MapWindowOnAt = 0x0FB8; // one byte

class WindowsOnTheDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartEmulatorWithPartyInDungeon(screen, game));
        ASSERT_NO_FATAL_FAILURE(StartTarvikToTheHUD(screen));
        emulatorWindow = screen.dosbox->Window();
        emulator = Rect(OuterRect(emulatorWindow));
        caption = ClientRect(emulatorWindow).top - emulator.top();
        ASSERT_GT(caption, 0) << "openbox frames the emulator with a title bar";
        side = emulator.height() - caption;
        mapRight = QRect(emulator.right() + 1, emulator.top() + caption, side, side);
        ASSERT_TRUE(WaitUntil([&] { return (strip = screen.StripWindow()) != 0; }));
        ASSERT_TRUE(MapStands(mapRight, "docked right at the start"));
    }

    platform::WindowHandle MapWindow() const { return FindWindowOf(screen.tarvik.Pid(), "Map"); }
    // The strip stands docked on the emulator (its bottom on the frame's top).
    bool StripDocked() const {
        const QRect s = screen.Window("Tarvik");
        return !s.isEmpty() && s.left() == emulator.left() && s.width() == emulator.width() &&
               s.bottom() + 1 == emulator.top();
    }
    // Waits until the map stands at Outer (frame included) with its own area
    // Side x Side, then for a second more that it stays there.
    bool MapStands(const QRect& outer, const char* step) {
        QRect seen, client;
        const auto there = [&] {
            seen = screen.Window("Map");
            client = Rect(ClientRect(MapWindow()));
            return seen == outer && client.size() == QSize(side, side);
        };
        if (WaitUntil(there, 10s) && !WaitUntil([&] { return !there(); }, 1s))
            return true;
        ADD_FAILURE() << step << ": the map stands at " << Text(seen) << " (own area "
                      << Text(client) << "), not at " << Text(outer) << screen.Report();
        return false;
    }
    // A field of the saved "Tarvik.dat" (-1 when it cannot be read).
    std::int64_t Saved(std::size_t at, std::size_t width = 4) const {
        Bytes bytes;
        if (!ReadFileBytes(screen.program + "Tarvik.dat", bytes) || bytes.size() < at + width)
            return -1;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        return static_cast<std::int32_t>(value);
    }
    bool SettingsSaved() const { return std::filesystem::exists(screen.program + "Tarvik.dat"); }
    // Ctrl+Q on the strip, as the player ends a session; the settings are
    // written at the end.
    bool QuitFromTheStrip() {
        const QRect s = screen.Window("Tarvik");
        return ClickAt(s.left() + 2, s.top() + 2) &&
               WaitUntil([&] { return ActiveWindow() == strip; }) &&
               XDoTool({"key", "--clearmodifiers", "ctrl+q"}) &&
               WaitUntil([&] { return !screen.tarvik.Running(); }, 20s);
    }

    GameDatBuilder game;
    TarvikOnScreen screen;
    platform::WindowHandle emulatorWindow = 0;
    platform::WindowHandle strip = 0;
    QRect emulator;
    int caption = 0;
    int side = 0;
    QRect mapRight;
};

// Super+D (openbox's "show desktop") twice, and a switch to the second
// desktop and back, take DOSBox, the strip and the map off the screen and
// bring them back: the map comes back docked where it was, and nothing of
// it is saved as the player's choice (map docking 1, map window on, also in
// the "Tarvik.dat" written at the end of the session). Away, the desktop
// stays for two seconds: longer than Tarvik gives a window it does not see
// exposed (a second).
TEST_F(WindowsOnTheDesktop, ShowingTheDesktopOrAnotherDesktopTakesTheMapAwayOnlyForTheTime) {
    const struct {
        const char* how;
        std::vector<std::string> away, back;
    } ways[] = {
        {"show desktop twice", {"key", "super+d"}, {"key", "super+d"}},
        {"desktop 2 and back", {"set_desktop", "1"}, {"set_desktop", "0"}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const platform::WindowHandle map = MapWindow();
        ASSERT_TRUE(XDoTool(way.away));
        ASSERT_TRUE(WaitUntil([&] {
            return !platform::IsWindowShown(emulatorWindow) && !platform::IsWindowShown(map) &&
                   !platform::IsWindowShown(strip);
        })) << "everything away"
            << screen.Report();
        std::this_thread::sleep_for(2s);
        EXPECT_FALSE(platform::IsWindowShown(emulatorWindow)) << "the desktop came back by itself";
        ASSERT_TRUE(XDoTool(way.back));
        EXPECT_TRUE(MapStands(mapRight, "back with the emulator"));
        EXPECT_TRUE(WaitUntil([&] { return StripDocked(); })) << Text(screen.Window("Tarvik"));
        if (SettingsSaved()) {
            EXPECT_EQ(Saved(MapDockingAt), 1);
            EXPECT_EQ(Saved(MapWindowOnAt, 1), 1);
        }
        KeepScreen(std::string("desktop-back-") + (way.how[0] == 's' ? "shown" : "switched"));
    }
    ASSERT_TRUE(QuitFromTheStrip()) << screen.Report();
    EXPECT_EQ(Saved(MapDockingAt), 1) << "map docking saved at the end";
    EXPECT_EQ(Saved(MapWindowOnAt, 1), 1) << "map window on, saved at the end";
}

// The free map moved by the player, then three docking cycles (left, hidden,
// right, free), each passing through a free map whose title bar the player
// took away with a right click: every time the map is free again its frame
// stands where the player left it, and that is the place "Tarvik.dat"
// keeps.
TEST_F(WindowsOnTheDesktop, TheFreeMapComesBackWhereThePlayerLeftIt) {
    const auto framed = [&] {
        const platform::WindowHandle map = MapWindow();
        return Rect(OuterRect(map)).height() > Rect(ClientRect(map)).height();
    };
    const auto click = [&](const std::function<bool()>& landed, const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
        ASSERT_TRUE(WaitUntil(landed)) << "the map at " << Text(screen.Window("Map"));
    };
    const auto freeAtTheCorner = [&] {
        return framed() &&
               screen.Window("Map").topLeft() == QPoint(emulator.right() + 1, emulator.top());
    };
    click(freeAtTheCorner, "free");
    // Tarvik puts the freed map there until it sees it standing there; the
    // player moves it once it stands still.
    ASSERT_FALSE(WaitUntil([&] { return !freeAtTheCorner(); }, 1s));
    ASSERT_TRUE(XDoTool({"windowmove", std::to_string(MapWindow()), "700", "150"}));
    ASSERT_TRUE(
        WaitUntil([&] { return Rect(ClientRect(MapWindow())).topLeft() == QPoint(700, 150); }));
    const QPoint left =
        screen.Window("Map").topLeft(); // the frame's corner, where the player left it
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const platform::WindowHandle map = MapWindow();
        ASSERT_TRUE(ClickInWindow(map, side / 2, side / 2, 3));
        ASSERT_TRUE(WaitUntil([&] { return !framed(); })) << "the title bar taken away";
        KeepScreen("free-map-without-title-bar-" + std::to_string(cycle));
        click([&] { return screen.Window("Map").right() < emulator.left() + side; }, "left");
        click([&] { return screen.Window("Map").isEmpty(); }, "hidden");
        click([&] { return screen.Window("Map") == mapRight; }, "right");
        click([&] { return framed() && !screen.Window("Map").isEmpty(); }, "free");
        QRect seen;
        const auto whereLeft = [&] { return (seen = screen.Window("Map")).topLeft() == left; };
        EXPECT_TRUE(WaitUntil(whereLeft, 5s) && !WaitUntil([&] { return !whereLeft(); }, 1s))
            << "the free map stands at " << Text(seen) << ", left at " << left.x() << ","
            << left.y();
        EXPECT_EQ(Saved(MapLeftAt), left.x()) << "map_left saved";
        EXPECT_EQ(Saved(MapTopAt), left.y()) << "map_top saved";
    }
}

// Openbox animates a restored window: its frame, shrunk to the title bar,
// slides from the screen's bottom to its place. Here openbox is held for
// 400 ms (ten of Tarvik's ticks) at a step of that animation, as a loaded
// machine holds it; the strip and the map are mapped again only once the
// emulator stands where it stays, and at their own places, each time, as
// the server's notices tell in their order.
TEST_F(WindowsOnTheDesktop, OverlaysComeBackOnlyWhereTheRestoredEmulatorStays) {
    const platform::WindowHandle map = MapWindow();
    ASSERT_TRUE(WaitUntil([&] { return StripDocked(); }));
    const platform::WindowHandle frame = FrameOf(emulatorWindow);
    const QRect stripPlace = Rect(ClientRect(strip));
    const QRect mapPlace = Rect(ClientRect(map));
    const int openbox = screen.x.WindowManagerPid();
    ASSERT_GT(openbox, 0);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WindowNotices notices({frame, strip, map});
        WindowNotices::Notice n;
        QRect frameAt = emulator; // where the emulator's frame stands, as last told
        ASSERT_TRUE(XDoTool({"windowminimize", std::to_string(emulatorWindow)}));
        ASSERT_TRUE(WaitUntil([&] {
            return !platform::IsWindowShown(strip) && !platform::IsWindowShown(map);
        })) << "the overlays hide with the emulator";
        ASSERT_TRUE(XDoTool({"windowactivate", std::to_string(emulatorWindow)}));
        bool held = false, stripBack = false, mapBack = false;
        std::vector<std::string> misplaced;
        while (!(stripBack && mapBack) && notices.Next(n, 10s)) {
            if (n.window == frame && n.kind == WindowNotices::Kind::Configured) {
                frameAt = n.at;
                if (!held && n.at.height() < emulator.height()) {
                    held = true;
                    kill(openbox, SIGSTOP);
                    std::this_thread::sleep_for(400ms);
                    kill(openbox, SIGCONT);
                }
            }
            if (n.kind != WindowNotices::Kind::Mapped || n.window == frame)
                continue;
            const bool isStrip = n.window == strip;
            (isStrip ? stripBack : mapBack) = true;
            const QRect& place = isStrip ? stripPlace : mapPlace;
            if (frameAt != emulator || n.at.topLeft() != place.topLeft())
                misplaced.push_back(std::string(isStrip ? "strip" : "map") + " mapped at " +
                                    Text(n.at) + " while the emulator's frame stood at " +
                                    Text(frameAt));
        }
        EXPECT_TRUE(held) << "no step of the animation was seen";
        EXPECT_TRUE(stripBack && mapBack) << "the strip " << stripBack << ", the map " << mapBack;
        EXPECT_TRUE(misplaced.empty()) << ::testing::PrintToString(misplaced) << "; the strip "
                                       << "belongs at " << Text(stripPlace) << ", the map at "
                                       << Text(mapPlace) << ", the emulator at " << Text(emulator);
        ASSERT_TRUE(WaitUntil([&] { return Rect(OuterRect(emulatorWindow)) == emulator; }));
        const auto bothShown = [&] {
            return platform::IsWindowShown(strip) && platform::IsWindowShown(map);
        };
        EXPECT_TRUE(WaitUntil(bothShown) && !WaitUntil([&] { return !bothShown(); }, 1s))
            << "the strip and the map stay shown";
        KeepScreen("restored-round-" + std::to_string(round));
    }
}

// A click on a cell opens the note question; Escape cancels it, and the
// keys go back to the game as after an answer.
TEST_F(WindowsOnTheDesktop, EscapeOnTheNoteQuestionGivesTheKeysBackToTheGame) {
    const platform::WindowHandle map = MapWindow();
    ASSERT_TRUE(TarvikOnScreen::ClickMapCell(map, 8, 9));
    platform::WindowHandle question = 0;
    ASSERT_TRUE(WaitUntil([&] {
        question = FindWindowOf(screen.tarvik.Pid(), "Map note");
        return question != 0 && ActiveWindow() == question;
    })) << screen.Report();
    KeepScreen("note-question");
    ASSERT_TRUE(XDoTool({"key", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return !platform::IsWindowShown(question); }));
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == emulatorWindow; }, 5s))
        << "the active window is " << ActiveWindow() << ", the map " << map << ", the emulator "
        << emulatorWindow;
    KeepScreen("note-question-cancelled");
}

// A window manager that refuses every place: the emulator is moved (by
// the manager itself), so the strip and the map are asked to follow it;
// refused, each is asked again a few times after it stood still for a
// second, not every second for ever. Twelve seconds are given, twice what
// the asks again take.
TEST_F(WindowsOnTheDesktop, AManagerThatRefusesEveryPlaceIsNotAskedForEver) {
    const platform::WindowHandle map = MapWindow();
    RefusingWindowManager manager;
    ASSERT_TRUE(manager.Start()) << "openbox did not give the display up";
    ASSERT_TRUE(WaitUntil([&] { return !platform::WindowManagerRunning(); }));
    ASSERT_TRUE(manager.Move(emulatorWindow, 60, 320));
    const auto until = std::chrono::steady_clock::now() + 12s;
    constexpr int MostAsks = 8; // the first ask, five asks again, and a frame's change
    while (std::chrono::steady_clock::now() < until && manager.Refused(map) <= MostAsks)
        manager.Serve(100ms);
    EXPECT_GT(manager.Refused(map), 0) << "the map was asked to follow the emulator";
    EXPECT_LE(manager.Refused(map), MostAsks) << "requests for the map's place";
    EXPECT_LE(manager.Refused(strip), MostAsks) << "requests for the strip's place";
}

// A member with 90 effect lines (the chain holds up to 100): the strip grows
// upward from the emulator's top only as far as the screen's top, and never
// covers the emulator or leaves the screen.
class LongEffectListOnTheDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        demo = BuildDemoGame();
        const TGameData& g = demo->game.data();
        std::vector<Bytes> effects;
        for (int i = 0; i < 90; ++i) {
            Bytes r(static_cast<std::size_t>(g.effect_size), 0);
            r[0] = DemoBless;
            r[1] = static_cast<std::uint8_t>(i + 1);
            effects.push_back(r);
        }
        demo->image->chain(demo->party.records[0] + 4, effects, g.effect_size - 4);
        ASSERT_TRUE(WriteDemoFolders(*demo, screen.program, screen.gameFolder));
        ASSERT_TRUE(screen.StartEmulator(g, demo->image->fileBytes()));
        ASSERT_TRUE(screen.StartTarvik({"1", screen.gameFolder}));
        ASSERT_TRUE(screen.WaitForLog("Opening HUD. Party size is 4.")) << screen.Report();
    }
    std::unique_ptr<DemoGame> demo;
    TarvikOnScreen screen;
};

TEST_F(LongEffectListOnTheDesktop, TheStripStaysOnTheScreenAboveTheEmulator) {
    const QRect emulator = Rect(OuterRect(screen.dosbox->Window()));
    const QRect wanted(emulator.left(), 0, emulator.width(), emulator.top());
    QRect seen;
    const auto there = [&] { return (seen = screen.Window("Tarvik")) == wanted; };
    EXPECT_TRUE(WaitUntil(there, 10s) && !WaitUntil([&] { return !there(); }, 1s))
        << "the strip stands at " << Text(seen) << ", not at " << Text(wanted) << screen.Report();
    KeepScreen("strip-with-90-effect-lines");
}

} // namespace
} // namespace tarvik::test
