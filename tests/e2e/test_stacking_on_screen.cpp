// Docked windows where the screen has no room for them beside the emulator:
// the real program (Tarvik_Edit) on the test's Xvfb with openbox beside real
// DOSBox, a party of one standing in a dungeon map. With the emulator at the
// screen's top, or at its left or right edge, the strip and the docked map
// stand over the emulator window; they are seen there (their pixels on the
// screen), stay seen after the player clicks into the game, and take their
// clicks.
#include "core/Tarvik_Global_Files.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/e2e/test_party_on_screen.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/MapColours.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr int MapDockingSlot = 15; // "MAP DOCKING", main page

// The hit-point bar's colours, a quarter of the maximum a step: #880000,
// #882200, #777700, #226600, #007700.
constexpr std::array<QRgb, 5> HitPointBarColours = {0xFF880000u, 0xFF882200u, 0xFF777700u,
                                                    0xFF226600u, 0xFF007700u};

// Pixels of the screen inside Area whose colour is one of Colours.
template <std::size_t N> int CountOnScreen(const QRect& area, const std::array<QRgb, N>& colours) {
    const QImage image = TarvikOnScreen::Grab(area);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
            for (const QRgb colour : colours)
                count += pixel == colour ? 1 : 0;
        }
    return count;
}

// The dungeon map's own colours: ground, walls, explored cells, the
// party's marker.
std::array<QRgb, 6> MapColours() {
    using namespace MapColour;
    return {Background.rgb(), Wall.rgb(),   FlaggedTile.rgb(),
            PlainTile.rgb(),  Marker.rgb(), MarkerOutline.rgb()};
}

class StackingOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartEmulatorWithPartyInDungeon(screen, game));
        ASSERT_NO_FATAL_FAILURE(StartTarvikToTheHUD(screen));
        emulatorWindow = screen.dosbox->Window();
        // Listed by the window server in its own time under load: waited for.
        ASSERT_TRUE(WaitUntil([&] { return (stripWindow = screen.StripWindow()) != 0; }))
            << screen.Report();
    }

    QRect Emulator() const { return Rect(OuterRect(emulatorWindow)); }
    QRect Strip() const { return Rect(OuterRect(stripWindow)); }

    // Moves the emulator's frame to (X, Y) and waits until it stands there.
    bool MoveEmulator(int x, int y) {
        return XDoTool({"windowmove", std::to_string(emulatorWindow), std::to_string(x),
                        std::to_string(y)}) &&
               WaitUntil([&] { return Emulator().topLeft() == QPoint(x, y); });
    }

    // The player turns to the game: a click into its own area where no
    // window of ours covers it (below the strip, right of Covered), and
    // where nothing of it can be reached, the window manager's activation;
    // either way the manager raises the emulator and gives it the focus.
    bool TurnToTheGame(const QRect& covered = QRect()) {
        QRect visible = Rect(ClientRect(emulatorWindow)).intersected(QRect(0, 0, 1280, 1024));
        if (!covered.isEmpty())
            visible.setLeft(std::max(visible.left(), covered.right() + 1));
        const bool reachable = visible.width() > 20 && visible.height() > 20;
        const bool turned = reachable ? ClickAt(visible.center().x(), visible.bottom() - 10)
                                      : XDoTool({"windowactivate", std::to_string(emulatorWindow)});
        return turned && WaitUntil([&] { return ActiveWindow() == emulatorWindow; });
    }

    // Waits until Count() is Expected, then for a second that it stays so.
    static bool Holds(const std::function<int()>& count, int expected, int& seen) {
        const auto there = [&] { return (seen = count()) == expected; };
        return WaitUntil(there, 10s) && !WaitUntil([&] { return !there(); }, 1s);
    }

    GameDatBuilder game;
    TarvikOnScreen screen;
    platform::WindowHandle emulatorWindow = 0;
    platform::WindowHandle stripWindow = 0;
};

// The strip docked above an emulator at the screen's top stands over the
// emulator's own area, below its title bar: all of its hit-point bar is seen there, as
// where it had room above the emulator, also after a click into the game;
// a click on its MAP DOCKING button reaches it. The map docked left of an
// emulator at x = 20, and docked right of one that reaches past the screen's
// right edge, stands over the emulator: all of it is seen, also after a
// click into the game.
TEST_F(StackingOnScreen, DockedWindowsOverTheEmulatorAreSeenAndTakeTheirClicks) {
    const auto barPixels = [&] { return CountOnScreen(Strip(), HitPointBarColours); };
    // With room above the emulator (it starts at 20,300): the whole bar.
    ASSERT_TRUE(WaitUntil([&] { return Strip().bottom() + 1 == Emulator().top(); }))
        << Text(Strip());
    int wholeBar = 0;
    ASSERT_TRUE(WaitUntil([&] { return (wholeBar = barPixels()) > 0; })) << screen.Report();
    ASSERT_TRUE(Holds(barPixels, wholeBar, wholeBar)) << "the bar does not change by itself";

    ASSERT_TRUE(MoveEmulator(20, 0));
    const int caption = ClientRect(emulatorWindow).top - Emulator().top();
    ASSERT_TRUE(WaitUntil([&] { return Strip().topLeft() == QPoint(20, caption); }))
        << "the strip over the emulator's own area, below its title bar: " << Text(Strip());
    int seen = 0;
    EXPECT_TRUE(Holds(barPixels, wholeBar, seen))
        << seen << " pixels of the bar seen over the emulator, " << wholeBar << " with room above";
    KeepScreen("stacking-strip-at-top");
    ASSERT_TRUE(TurnToTheGame());
    EXPECT_TRUE(Holds(barPixels, wholeBar, seen))
        << seen << " pixels of the bar seen after a click into the game";
    KeepScreen("stacking-strip-after-game-click");

    // MAP DOCKING on the strip over the emulator: right -> free (the map at
    // the emulator's top right corner) -> left.
    const QPoint corner(Emulator().right() + 1, Emulator().top());
    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8)) << "the strip's button under the mouse";
    KeepScreen("stacking-strip-buttons");
    EXPECT_TRUE(WaitUntil([&] { return screen.Window("Map").topLeft() == corner; }))
        << "the click freed the map: " << Text(screen.Window("Map"));
    ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8)); // docked left

    const struct {
        const char* where;
        QPoint emulator;
        int clicks; // MAP DOCKING clicks to get there from the last case
        bool left;  // docked left (else right)
    } cases[] = {
        {"docked left of the emulator at x = 20", {20, 20}, 0, true},
        {"docked right of the emulator reaching past the screen", {1150, 20}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(MoveEmulator(c.emulator.x(), c.emulator.y()));
        for (int i = 0; i < c.clicks; ++i)
            ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
        // The map stands on the screen at its edge, over the emulator.
        QRect map;
        ASSERT_TRUE(WaitUntil([&] {
            map = screen.Window("Map");
            return !map.isEmpty() && (c.left ? map.left() == 0 : map.right() == 1279) &&
                   map.intersects(Emulator());
        })) << "map at "
            << Text(map) << " beside the emulator at " << Text(Emulator()) << screen.Report();
        // Where the map stands over the emulator, all of it: the strip
        // stands beside the map, never over it.
        const QRect over = map.intersected(Emulator());
        const auto mapPixels = [&] { return CountOnScreen(over, MapColours()); };
        // The map's own colours fill its picture but for its texts.
        const int most = over.width() * over.height() * 9 / 10;
        EXPECT_TRUE(Reaches(mapPixels, most, seen))
            << seen << " of " << over.width() * over.height()
            << " pixels of the map seen where it stands over the emulator (" << Text(over) << ")";
        KeepScreen(std::string("stacking-map-") + (c.left ? "left" : "right"));
        ASSERT_TRUE(TurnToTheGame(map));
        EXPECT_TRUE(Reaches(mapPixels, most, seen))
            << seen << " pixels of the map seen after a click into the game";
    }
}

// The emulator minimised and restored by the window manager (whose
// animation moves its frame from the screen's bottom to its place): the
// strip and the docked map are shown again only where they belong, never
// for a moment at a place on the way. Then a map-note question opened by a
// click on a cell goes with the strip and the map when the emulator is
// killed, and no note is written.
TEST_F(StackingOnScreen, OverlaysComeBackOnlyWhereTheyBelongAndANoteQuestionGoesWithThem) {
    // The map comes in its own time after the strip: waited for.
    platform::WindowHandle map = 0;
    ASSERT_TRUE(WaitUntil([&] { return (map = FindWindowOf(screen.tarvik.Pid(), "Map")) != 0; }))
        << screen.Report();
    const auto docked = [&] {
        const QRect e = Emulator(), s = Strip(), m = Rect(OuterRect(map));
        return s.left() == e.left() && s.bottom() + 1 == e.top() && m.left() == e.right() + 1;
    };
    ASSERT_TRUE(WaitUntil(docked)) << Text(Strip()) << " " << Text(Rect(OuterRect(map)));
    const QRect emulator = Emulator();
    const QRect strip = Strip();
    const QRect mapPlace = Rect(OuterRect(map));

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("minimised and restored, round " + std::to_string(round));
        // The manager's own word that the emulator is minimised comes first:
        // under load openbox may still be busy with the last restore and
        // drop the request, which is then made again.
        ASSERT_TRUE(WaitUntil([&] {
            if (platform::IsWindowMinimized(emulatorWindow))
                return true;
            XDoTool({"windowminimize", std::to_string(emulatorWindow)});
            return WaitUntil([&] { return platform::IsWindowMinimized(emulatorWindow); }, 2s);
        })) << "openbox minimises the emulator\n"
            << screen.Report();
        ASSERT_TRUE(WaitUntil([&] {
            return !platform::IsWindowShown(stripWindow) && !platform::IsWindowShown(map);
        })) << "the overlays hide with the emulator\n"
            << screen.Report();
        ASSERT_TRUE(XDoTool({"windowactivate", std::to_string(emulatorWindow)}));
        // Every look while they come back: where a shown window stands.
        std::vector<std::string> misplaced;
        int stripSeen = 0, mapSeen = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < 2s) {
            if (platform::IsWindowShown(stripWindow)) {
                ++stripSeen;
                const QRect at = Strip();
                if (at != strip)
                    misplaced.push_back("strip at " + Text(at));
            }
            if (platform::IsWindowShown(map)) {
                ++mapSeen;
                const QRect at = Rect(OuterRect(map));
                if (at != mapPlace)
                    misplaced.push_back("map at " + Text(at));
            }
        }
        EXPECT_GT(stripSeen, 0) << "the strip came back";
        EXPECT_GT(mapSeen, 0) << "the map came back";
        EXPECT_TRUE(misplaced.empty())
            << misplaced.size() << " looks at a shown window off its place, first "
            << (misplaced.empty() ? "" : misplaced.front()) << "; the strip belongs at "
            << Text(strip) << ", the map at " << Text(mapPlace) << ", the emulator stands at "
            << Text(emulator);
        ASSERT_EQ(Emulator(), emulator) << "the emulator is back at its place";
    }
    KeepScreen("stacking-restored");

    // A click on a cell of the map opens the note question.
    ASSERT_TRUE(TarvikOnScreen::ClickMapCell(map, 8, 9));
    platform::WindowHandle question = 0;
    ASSERT_TRUE(WaitUntil([&] {
        question = FindWindowOf(screen.tarvik.Pid(), "Map note");
        return question != 0 && platform::IsWindowShown(question);
    })) << screen.Report();
    KeepScreen("stacking-note-question");

    screen.dosbox->Kill();
    ASSERT_TRUE(WaitUntil([&] {
        return !platform::IsWindowShown(stripWindow) && !platform::IsWindowShown(map);
    })) << "the strip and the map go when the emulator is gone";
    EXPECT_TRUE(WaitUntil([&] { return !platform::IsWindowShown(question); }, 200ms))
        << "the note question stays alone on the screen";
    EXPECT_FALSE(std::filesystem::exists(screen.gameFolder + "SAVE/Notes.txt"))
        << "a note was written";
}

} // namespace
} // namespace tarvik::test
