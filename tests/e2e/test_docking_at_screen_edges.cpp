// Docked windows where the screen has no room for them beside the emulator,
// as the player meets them: the real program (Tarvik_Edit) on the test's
// Xvfb with openbox beside real DOSBox, a party of one standing in a dungeon
// map, the map docked right at the start. DOSBox is put where the strip or
// the map cannot stand beside it; its title bar stays within the player's
// reach, and the strip and the map are both seen whole. DOSBox dragged by
// its title bar, with the button held, moves by every step of the mouse,
// also toward the windows docked to it.
#include "tests/e2e/test_party_on_screen.h"
#include "tests/support/MapColours.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr int MapDockingSlot = 15; // "MAP DOCKING", main page
const QRect Screen(0, 0, 1280, 1024);

// The hit-point bar's colours, a quarter of the maximum a step: #880000,
// #882200, #777700, #226600, #007700.
constexpr std::array<QRgb, 5> HitPointBarColours = {0xFF880000u, 0xFF882200u, 0xFF777700u,
                                                    0xFF226600u, 0xFF007700u};

// The dungeon map's own colours: ground, walls, explored cells, the party's
// marker.
std::array<QRgb, 6> MapColours() {
    using namespace MapColour;
    return {Background.rgb(), Wall.rgb(),   FlaggedTile.rgb(),
            PlainTile.rgb(),  Marker.rgb(), MarkerOutline.rgb()};
}

// Pixels of the screen inside Area whose colour is one of Colours.
template <std::size_t N> int CountOnScreen(const QRect& area, const std::array<QRgb, N>& colours) {
    const QImage image = TarvikOnScreen::Grab(area.intersected(Screen));
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
            count += std::count(colours.begin(), colours.end(), pixel) > 0 ? 1 : 0;
        }
    return count;
}

class DockingAtScreenEdges : public DockedToEmulator {
  protected:
    // The part of the emulator's title bar on the screen.
    QRect TitleBar() const {
        const QRect frame = Emulator();
        return QRect(frame.left(), frame.top(), frame.width(), Caption()).intersected(Screen);
    }

    // Moves the emulator's frame toward (X, Y) and waits until it has moved
    // and stands still (openbox keeps a part of a window on the screen: it
    // may stand elsewhere than asked).
    bool MoveEmulator(int x, int y) {
        const QRect before = Emulator();
        if (!XDoTool(
                {"windowmove", std::to_string(emulator), std::to_string(x), std::to_string(y)}))
            return false;
        QRect now;
        return WaitUntil([&] { return (now = Emulator()) != before; }) &&
               !WaitUntil([&] { return Emulator() != now; }, 300ms);
    }

    // Presses the mouse button on the emulator's title bar at Grip, moves
    // the mouse by Offset with the button held and lets it go: a few pixels
    // first, for openbox to start its move (it takes the motion that starts
    // it for no step), then in ten steps. On a loaded machine openbox now
    // and then takes no move from a press (with or without Tarvik): when the
    // frame has not moved at all, the button is let go and pressed again,
    // three times at most. True when the frame moved by Offset.
    bool Drag(QPoint grip, QPoint offset) {
        const QRect before = Emulator();
        const auto to = [&](QPoint by) { return MouseTo(grip.x() + by.x(), grip.y() + by.y()); };
        for (int press = 1; press <= 3; ++press) {
            if (!to(QPoint()) || !XDoTool({"mousedown", "1"}))
                return false;
            bool moved = to(QPoint(0, 3)) && to(QPoint(0, 6)) && to(QPoint(0, 10));
            for (int i = 1; i <= 10; ++i)
                moved = moved && to(offset * i / 10);
            const bool there = moved && WaitUntil([&] {
                                   return Emulator().topLeft() == before.topLeft() + offset;
                               });
            if (!XDoTool({"mouseup", "1"}) || there)
                return there;
            if (Emulator() != before)
                return false;
        }
        return false;
    }
};

// With DOSBox at 20,100 and at 20,0 (less than a strip's height from the
// screen's top) the strip stands over DOSBox's own area, not over its title
// bar: a press on the title bar (where EXPLORE MAP stood over it) and a drag
// of 200 pixels down move DOSBox, and the strip and the map follow it.
TEST_F(DockingAtScreenEdges, TheTitleBarOfAnEmulatorNearTheScreensTopMovesIt) {
    for (const QPoint at : {QPoint(20, 100), QPoint(20, 0)}) {
        SCOPED_TRACE("DOSBox at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
        ASSERT_TRUE(MoveEmulator(at.x(), at.y()));
        ASSERT_EQ(Emulator().topLeft(), at);
        EXPECT_TRUE(WaitUntil([&] {
            return !Strip().intersects(TitleBar()) && Strip().intersects(Emulator());
        })) << "the strip over DOSBox, its title bar free: "
            << Seen();
        KeepScreen("edges-title-bar-at-" + std::to_string(at.y()));
        const QPoint grip(at.x() + 281, at.y() + Caption() / 2);
        EXPECT_TRUE(Drag(grip, QPoint(0, 200))) << "the press and drag moved DOSBox: " << Seen();
        EXPECT_TRUE(WaitUntil([&] { return Emulator().topLeft() == at + QPoint(0, 200); }))
            << "by 200 pixels: " << Seen();
        EXPECT_TRUE(WaitUntil([&] { return Docked(); }))
            << "and the docked windows followed: " << Seen();
    }
}

// DOSBox put where the docked windows cannot stand beside it: the strip and
// the map stand on the screen without covering each other, away from
// DOSBox's title bar and not over all of DOSBox on the screen: the strip's
// hit-point bar is seen whole (as with room above DOSBox), and the map's
// own colours fill its window but for its texts.
TEST_F(DockingAtScreenEdges, StripAndMapStandBesideEachOtherWhereTheScreenEnds) {
    const auto barPixels = [&] { return CountOnScreen(Strip(), HitPointBarColours); };
    int wholeBar = 0;
    ASSERT_TRUE(WaitUntil([&] { return (wholeBar = barPixels()) > 0; })) << Seen();
    ASSERT_TRUE(Reaches(barPixels, wholeBar, wholeBar));

    const struct {
        QPoint emulator;
        int clicks; // MAP DOCKING clicks to get there from the last case
        const char* docking;
    } places[] = {
        {{20, 0}, 0, "right"},     {{20, 100}, 0, "right"},   {{1150, 20}, 0, "right"},
        {{1000, 60}, 0, "right"},  {{1300, 850}, 0, "right"}, {{20, 20}, 2, "left"},
        {{-300, -100}, 0, "left"},
    };
    for (const auto& place : places) {
        const std::string where = std::to_string(place.emulator.x()) + "," +
                                  std::to_string(place.emulator.y()) + " docked " + place.docking;
        SCOPED_TRACE("DOSBox at " + where);
        ASSERT_TRUE(MoveEmulator(place.emulator.x(), place.emulator.y()));
        for (int i = 0; i < place.clicks; ++i)
            ASSERT_TRUE(screen.ClickStripButton(MapDockingSlot, 8));
        // The mouse off the strip: the strip shows the party again.
        ASSERT_TRUE(MouseTo(Screen.right() - 2, Screen.bottom() - 2));
        QRect map, strip;
        const auto standing = [&] {
            map = Map();
            strip = Strip();
            return !map.isEmpty() && Screen.contains(map) && Screen.contains(strip) &&
                   !map.intersects(strip) && !map.intersects(TitleBar()) &&
                   !strip.intersects(TitleBar()) && !map.contains(Emulator().intersected(Screen)) &&
                   !strip.contains(Emulator().intersected(Screen));
        };
        EXPECT_TRUE(WaitUntil(standing)) << "strip " << Text(strip) << ", map " << Text(map)
                                         << ", DOSBox's title bar " << Text(TitleBar()) << Seen();
        int seen = 0;
        EXPECT_TRUE(Reaches(barPixels, wholeBar, seen))
            << seen << " of " << wholeBar << " pixels of the hit-point bar seen";
        const auto mapPixels = [&] { return CountOnScreen(Map(), MapColours()); };
        const int area = map.width() * map.height();
        EXPECT_TRUE(Reaches(mapPixels, area * 9 / 10, seen))
            << seen << " of " << area << " pixels of the map seen";
        KeepScreen("edges-at-" + std::to_string(place.emulator.x()) + "-" +
                   std::to_string(place.emulator.y()));
    }
}

// DOSBox dragged slowly toward the strip above it, then toward the map
// right of it, one pixel a step with the button held on its title bar: the
// X server places its frame at every step (the window manager does not hold
// it at the docked windows' edges), and they follow.
TEST_F(DockingAtScreenEdges, ASlowDragTowardTheStripMovesTheEmulatorByEveryStep) {
    const QRect start = Emulator();
    const QPoint grip(start.left() + start.width() / 3, start.top() + Caption() / 2);
    // The button pressed on the title bar and the mouse moved away from the
    // strip first, pixel by pixel, far enough for openbox to start its move;
    // the strip follows down. (On a loaded machine openbox now and then
    // takes no move from a press: the button is let go and pressed again.)
    const auto startMove = [&] {
        if (!MouseTo(grip.x(), grip.y()) || !XDoTool({"mousedown", "1"}))
            return false;
        for (int dy = 1; dy <= 12; ++dy)
            if (!MouseTo(grip.x(), grip.y() + dy))
                return false;
        if (WaitUntil([&] { return Emulator().top() == start.top() + 12; }, 3s))
            return true;
        XDoTool({"mouseup", "1"});
        return false;
    };
    bool moving = false;
    for (int press = 1; press <= 3 && !moving; ++press)
        moving = startMove();
    ASSERT_TRUE(moving) << "openbox moves DOSBox: " << Seen();
    EXPECT_TRUE(WaitUntil([&] { return Docked(); })) << Seen();
    ConfigureWatch frame(FrameOf(emulator));
    // Forty steps of one pixel in Direction: the frame's places along it
    // that the server gave (each step waits for the frame to come there, a
    // second at most: a frame held at an edge stays where it was).
    QPoint pointer = grip + QPoint(0, 12);
    const auto slowly = [&](QPoint direction) {
        const auto along = [&](QPoint p) { return direction.x() != 0 ? p.x() : p.y(); };
        const QPoint from = Emulator().topLeft();
        const std::size_t first = frame.Places().size();
        for (int step = 1; step <= 40; ++step) {
            pointer += direction;
            if (!MouseTo(pointer.x(), pointer.y()))
                return std::set<int>();
            const int wanted = along(from + direction * step);
            WaitUntil(
                [&] {
                    const std::vector<QPoint>& places = frame.Places();
                    return places.size() > first && along(places.back()) == wanted;
                },
                1s);
        }
        const std::vector<QPoint>& places = frame.Places();
        std::set<int> seen;
        for (std::size_t i = first; i < places.size(); ++i)
            seen.insert(along(places[i]));
        return seen;
    };
    EXPECT_EQ(slowly(QPoint(0, -1)).size(), 40u) << "places of the frame toward the strip";
    EXPECT_EQ(slowly(QPoint(1, 0)).size(), 40u) << "places of the frame toward the map";
    ASSERT_TRUE(XDoTool({"mouseup", "1"}));
    EXPECT_TRUE(WaitUntil([&] {
        return Emulator().topLeft() == start.topLeft() + QPoint(40, -28) && Docked();
    })) << Seen();
}

} // namespace
} // namespace tarvik::test
