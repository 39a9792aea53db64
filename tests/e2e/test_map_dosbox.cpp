// The automap as the player meets it: the real session attached to real
// DOSBox running the test DOS program, with a dungeon map built into the
// game's memory (keys, map pointer, four wall planes at a non-zero offset of
// the map data, the party's position), Qt on the test's own X server (with
// openbox) so that the map window is a real window beside the emulator's.
// The tests check the window's place through the X server, the pixels on
// the screen at the cells' places, the explored cells and "Explored.dat",
// and the plane search when the map moves or differs from its reference.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Files.h"
#include "core/map/Tarvik_Map.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DamageWatch.h"
#include "tests/support/DosBox.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/MapColours.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>

namespace tarvik::test {
namespace {

using namespace MapColour;

// Qt on the X server of the test (the session's windows are real windows).
void EnsureXApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static int argc = 1;
    static char name[] = "tarvik_e2e_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    QFont::insertSubstitution("Consolas", "DejaVu Sans Mono");
}

// The test map: 16 x 16, a solid wall around it, a door on the E side of
// (6, 4), flagged cells in row 6, area bytes all over (so plane 3 is no run
// of zeros), door bits on the E side of (6, 4).
MapPlanes TestMap() {
    MapPlanes map(16, 16);
    map.border(7);
    map.wall(6, 4, SideE, 8).door(6, 4, SideE, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            map.area(x, y, y == 6 ? 0x80 | (x + 1) : 1 + (x * 3 + y) % 13);
    return map;
}

// Bytes of DOSBox's emulated memory at a game offset (empty when unreadable).
Bytes PeekGame(const DosBox& dosbox, ProcessAddress base, std::int64_t offset, std::size_t size) {
    return dosbox.Read(base + static_cast<ProcessAddress>(offset), size);
}

class MapInDosBox : public ::testing::Test {
  protected:
    void SetUp() override { ResetSharedState(); }
    // The session ends (and saves what it saves) before the state is reset.
    void TearDown() override {
        Map_Form = nullptr;
        form_.reset();
        session_.reset();
        ResetSharedState();
    }
    void Attach(int docking, const std::function<void(GameDatBuilder&)>& changeGame = {},
                int mapSize = 0) {
        ASSERT_TRUE(x_.Start());
        EnsureXApplication();
        game_ = GameInImage(MapGameDat(PartyGameDat()), 1);
        AddMap(game_, 1, "Cellar", 1, 2, map_);
        if (changeGame)
            changeGame(game_);
        image_ = std::make_unique<MemoryImage>(game_.data());
        placement_ = LayOutPartyInMap(*image_, game_.data(), 1, map_, {3, 4, 2});
        dosbox_ = std::make_unique<DosBox>(
            DosBox::Options{.program = "START", .image = image_->fileBytes()});
        base_ = dosbox_->StartAndWaitForImage(game_.data());
        ASSERT_NE(base_, 0u) << "see " << dosbox_->LogFile();
        // The emulator where the strip above it and a map docked right of
        // it fit on the screen.
        const std::string emulator = std::to_string(dosbox_->Window());
        ASSERT_EQ(RunProgram("/usr/bin/xdotool", {"windowmove", "--sync", emulator, "20", "300"},
                             x_.Environment())
                      .exitCode,
                  0);
        session_.emplace(); // Qt already runs on the test's X server
        ASSERT_TRUE(session_->Create(1, game_));
        Settings.map_docking = docking;
        Settings.map_window_on = 1;
        Settings.map_left = 20;
        Settings.map_top = 30;
        Settings.map_size = mapSize;
        form_ = std::make_unique<TMap_Form>();
        Map_Form = form_.get();
        session_->form().SearchGame_TimerTimer();
        ASSERT_EQ(MemoryBase, base_);
    }
    void Poke(std::int64_t offset, const Bytes& bytes) {
        ASSERT_TRUE(dosbox_->Write(base_ + static_cast<ProcessAddress>(offset), bytes));
    }
    Bytes Peek(std::int64_t offset, std::size_t size) {
        return PeekGame(*dosbox_, base_, offset, size);
    }
    // The map is shown, decoded and the party marked (the hold is over).
    bool WaitForMap() {
        return session_->RunUntil([] {
            return Map_Form->isVisible() && CurrentMapIndex == 1 && !MapRereadPending &&
                   ExploreHoldCounter == 0 && LastMarkedMapIndex == 1;
        });
    }
    // The map window's outer rectangle as the X server has it.
    platform::ScreenRect MapRect() {
        platform::ScreenRect rect;
        EXPECT_TRUE(platform::GetWindowRect(form_->winId(), rect));
        return rect;
    }
    // The screen as the player sees it.
    QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    // The screen position of pixel (X, Y) of a cell, by the cell geometry:
    // S from the client's side, the margins centring the grid.
    QPoint CellPixel(int cx, int cy, int x, int y) {
        const QPoint client = form_->mapToGlobal(QPoint(0, 0));
        const int side = form_->width();
        const int s = (side - 20) / 16;
        const int offset = (side - (s * 16 + 20)) / 2;
        return client + QPoint(offset + 10 + s * cx + x, offset + 10 + s * cy + y);
    }
    int CellSide() { return (form_->width() - 20) / 16; }
    // Waits until the screen shows Colour at the cell's pixel.
    bool ScreenShows(int cx, int cy, int x, int y, const QColor& colour) {
        return session_->RunUntil(
            [&] {
                const QPoint at = CellPixel(cx, cy, x, y);
                return Screen().pixelColor(at) == colour;
            },
            std::chrono::seconds(10));
    }

    Xvfb x_{Xvfb::Options{.windowManager = true}};
    MapPlanes map_ = TestMap();
    GameDatBuilder game_;
    std::unique_ptr<MemoryImage> image_;
    MapPlacement placement_;
    std::unique_ptr<DosBox> dosbox_;
    ProcessAddress base_ = 0;
    std::optional<Session> session_;
    std::unique_ptr<TMap_Form> form_;
};

TEST_F(MapInDosBox, DockedRightFollowsTheEmulatorAndShowsTheMap) {
    Attach(1, {}, 600); // cells of 36 pixels: door bars two pixels wide
    ASSERT_TRUE(WaitForMap());
    EXPECT_EQ(PlaneAddresses[1], base_ + static_cast<ProcessAddress>(placement_.planes[1]));
    EXPECT_EQ(PlaneAddresses[4], base_ + static_cast<ProcessAddress>(placement_.planes[4]));
    EXPECT_EQ(MapTitle, "Cellar");

    // Docked right: the window's left edge is the emulator's right edge, its
    // top below the emulator's caption, its side the emulator's height
    // without the caption; no frame of its own.
    const int side = 600;
    ASSERT_TRUE(session_->RunUntil([&] {
        const platform::ScreenRect r = MapRect();
        return r.left == GameWindowRect.right && r.top == GameWindowRect.top + CaptionHeight &&
               r.right - r.left == side && r.bottom - r.top == side;
    })) << MapRect().left
        << "," << MapRect().top << " emulator right " << GameWindowRect.right;
    EXPECT_GT(CaptionHeight, 0) << "openbox frames the emulator";
    EXPECT_FALSE(form_->HasBorder());
    // The emulator keeps the focus.
    ProcessResult active = RunProgram("/usr/bin/xdotool", {"getactivewindow"}, x_.Environment());
    EXPECT_EQ(Trim(active.output), std::to_string(dosbox_->Window()));

    // The party's cell shows the marker, facing east, on its tile.
    const int s = CellSide();
    ASSERT_EQ(s, 36);
    EXPECT_TRUE(ScreenShows(3, 4, s / 2, s / 2, Marker));
    EXPECT_TRUE(ScreenShows(3, 4, 2, 2, PlainTile));
    EXPECT_TRUE(ScreenShows(4, 4, s / 2, s / 2, Background)) << "unexplored";

    // The emulator window moves: the map follows.
    const std::string window = std::to_string(dosbox_->Window());
    ProcessResult moved = RunProgram(
        "/usr/bin/xdotool", {"windowmove", "--sync", window, "10", "320"}, x_.Environment());
    ASSERT_EQ(moved.exitCode, 0) << moved.output;
    ASSERT_TRUE(session_->RunUntil([&] {
        return MapRect().left == GameWindowRect.right && GameWindowRect.left <= 15 &&
               MapRect().top == GameWindowRect.top + CaptionHeight;
    })) << MapRect().left;

    // The party walks east: each cell is marked and the marker follows; the
    // fourth new cell writes "Explored.dat".
    const std::string explored = session_->saveFolder() + "Explored.dat";
    std::filesystem::remove(explored);
    for (int x : {4, 5, 6}) {
        Poke(MapIndoorPos, {static_cast<std::uint8_t>(x), 4, 2});
        ASSERT_TRUE(session_->RunUntil([x] { return ExploredMaps[1].explored[x][4] == 1; })) << x;
        EXPECT_TRUE(ScreenShows(x, 4, s / 2, s / 2, Marker)) << x;
    }
    EXPECT_TRUE(ScreenShows(4, 4, 2, 2, PlainTile));
    // The door on the E side of (6, 4): the wall band over the edge and the
    // bar from px2 - Q7 + 2 to px2 - 1 across the middle (Q7 = 5).
    EXPECT_TRUE(ScreenShows(6, 4, s, s / 2, Wall));
    EXPECT_TRUE(ScreenShows(6, 4, s - 3, s / 2, DoorBar));
    EXPECT_TRUE(ScreenShows(6, 4, s - 4, s / 2, Wall)); // the door's frame
    // The fourth cell marked since the map's own save wrote the file.
    ASSERT_TRUE(session_->RunUntil([&] { return std::filesystem::exists(explored); }));
    const auto savedCell = [&](int x, int y) {
        std::ifstream in(explored, std::ios::binary);
        const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(data.size(), 131800u);
        const std::size_t at = 32 + static_cast<std::size_t>(x * 51 + y); // record 1
        return data.size() > at ? data[at] : -1;
    };
    for (const auto& [x, y] : {std::pair{3, 4}, {4, 4}, {5, 4}, {6, 4}})
        EXPECT_EQ(savedCell(x, y), 1) << x << "," << y;
    Poke(MapIndoorPos, {6, 5, 4});
    ASSERT_TRUE(session_->RunUntil([] { return ExploredMaps[1].explored[6][5] == 1; }));
    EXPECT_EQ(savedCell(6, 5), 0) << "one new cell waits for the next save";
    // The S wall of row 15 is unexplored: the bottom margin stays clear.
    EXPECT_TRUE(ScreenShows(6, 15, s / 2, s, Background));
}

TEST_F(MapInDosBox, DockedLeftAndFreeBySetting) {
    Attach(-1);
    ASSERT_TRUE(WaitForMap());
    const int side = GameWindowHeight - CaptionHeight;
    // Its right edge on the emulator's left edge, or at the screen's left
    // edge where the screen has no room for it there.
    ASSERT_TRUE(session_->RunUntil([&] {
        const platform::ScreenRect r = MapRect();
        return r.left == std::max(GameWindowRect.left - side, 0) &&
               r.top == GameWindowRect.top + CaptionHeight && r.right - r.left == side;
    })) << MapRect().left
        << " emulator left " << GameWindowRect.left;

    // The same session switched to free: a title bar, the client as high
    // as the emulator window, the window where the test put it.
    Settings.map_docking = 0;
    Settings.map_title_bar = 1;
    ASSERT_TRUE(session_->RunUntil([&] {
        return form_->HasBorder() && form_->width() == GameWindowHeight &&
               form_->height() == GameWindowHeight;
    }));
    form_->PlaceFreeWindowAt(20, 30); // as a saved place is taken
    ASSERT_TRUE(session_->RunUntil([&] {
        const platform::ScreenRect r = MapRect();
        return r.left == 20 && r.top == 30 && r.bottom - r.top > GameWindowHeight;
    })) << MapRect().left
        << "," << MapRect().top << "-" << MapRect().right << "," << MapRect().bottom << " pos "
        << form_->pos().x() << "," << form_->pos().y() << " " << form_->geometry().x() << ","
        << form_->geometry().y() << " " << GameWindowHeight;
    // The main loop keeps the free window's place.
    ASSERT_TRUE(
        session_->RunUntil([] { return Settings.map_left == 20 && Settings.map_top == 30; }));
    // A docking value other than -1 and 1 counts as free.
    Settings.map_docking = 7;
    ASSERT_TRUE(session_->RunTicks(3));
    EXPECT_TRUE(form_->HasBorder());
    EXPECT_EQ(MapRect().left, 20);
}

TEST_F(MapInDosBox, MovedMapIsFoundAgainAndWrongPlanesWaitUntilMended) {
    Attach(1);
    ASSERT_TRUE(WaitForMap());
    // A copy of the map data elsewhere, the planes 0x100 further in.
    const std::int64_t moved = placement_.data + 0x8000;
    Bytes block = Peek(placement_.data, 0x2000);
    ASSERT_EQ(block.size(), 0x2000u);
    Bytes shifted(0x2000, 0);
    std::copy(block.begin(), block.begin() + 0x1000, shifted.begin() + 0x100);
    Poke(moved, shifted);
    const std::int64_t plane1 = moved + 0x100 + FirstPlaneOffset;
    // A wrong byte in plane 1 (a wall type the reference lacks).
    Poke(plane1 + 16 * 5 + 5, {0x55});
    Poke(MapDataPtrPos, FarPointerBytes(moved));
    ASSERT_TRUE(session_->RunUntil([] { return MapRereadPending; }));
    EXPECT_EQ(CurrentMapIndex, 1);
    ASSERT_TRUE(session_->RunTicks(5));
    EXPECT_TRUE(MapRereadPending) << "plane 1 must match exactly";
    // Nothing of the previous decode shows while the map is pending.
    EXPECT_EQ(MapCells[0][0].sides[SideN].wall_class, 0);
    Poke(plane1 + 16 * 5 + 5, {map_.plane(1)[16 * 5 + 5]});
    ASSERT_TRUE(session_->RunUntil([] { return !MapRereadPending; }));
    EXPECT_EQ(PlaneAddresses[1], base_ + static_cast<ProcessAddress>(plane1));
    EXPECT_EQ(MapCells[0][0].sides[SideN].wall_class, WallSolid);

    // Plane 3 with 128 equal bytes of 256 is accepted where it stands, with
    // 127 it is not.
    const std::int64_t plane3 = moved + 0x100 + FirstPlaneOffset + 2 * (256 + 16);
    const auto changeTail = [&](int count) {
        Bytes tail(map_.plane(3).begin() + (256 - count), map_.plane(3).end());
        for (auto& b : tail)
            b = static_cast<std::uint8_t>(b ^ 0x40);
        Poke(plane3 + (256 - count), tail);
    };
    changeTail(129);
    Poke(MapGeo2Pos, {9}); // an unknown map first, then the map again
    ASSERT_TRUE(session_->RunUntil([] { return CurrentMapIndex == 0; }));
    Poke(MapGeo2Pos, {2});
    ASSERT_TRUE(session_->RunUntil([] { return CurrentMapIndex == 1; }));
    ASSERT_TRUE(session_->RunTicks(3));
    EXPECT_TRUE(MapRereadPending) << "127 equal bytes";
    Poke(plane3 + 127, {map_.plane(3)[127]});
    ASSERT_TRUE(session_->RunUntil([] { return !MapRereadPending; })) << "128 equal bytes";
    EXPECT_EQ(PlaneAddresses[3], base_ + static_cast<ProcessAddress>(plane3));
}

// Maps whose size the game keeps in its map data: a size of 0 or 51 makes
// the map pending with nothing to index; a good size decodes it.
TEST_F(MapInDosBox, MapSizesOutsideTheGridIndexNothing) {
    Attach(1, [](GameDatBuilder& game) { game.set([](TGameData& g) { g.spell_bitmask = 1; }); });
    ASSERT_TRUE(WaitForMap());
    int cell = 9;
    for (const std::uint8_t size : {0, 51}) {
        ++cell;
        const std::int64_t other = placement_.data + 0x8000;
        Bytes block = Peek(placement_.data, 0x1000);
        ASSERT_EQ(block.size(), 0x1000u);
        block[0] = size;
        block[1] = 16;
        Poke(other, block);
        Poke(MapDataPtrPos, FarPointerBytes(other));
        ASSERT_TRUE(session_->RunUntil([] { return MapRereadPending; })) << int{size};
        const int marked = LastMarkedX;
        Poke(MapIndoorPos, {static_cast<std::uint8_t>(cell), static_cast<std::uint8_t>(cell), 0});
        ASSERT_TRUE(session_->RunTicks(30));
        EXPECT_EQ(MapWidth, 0) << int{size};
        EXPECT_EQ(MapHeight, 0) << int{size};
        EXPECT_TRUE(MapRereadPending);
        EXPECT_EQ(ExploredMaps[1].explored[cell][cell], 0);
        EXPECT_EQ(LastMarkedX, marked);
        // Mended: the map is located and decoded again.
        Poke(other, {16});
        ASSERT_TRUE(session_->RunUntil([] { return !MapRereadPending && MapWidth == 16; }));
        Poke(MapDataPtrPos, FarPointerBytes(placement_.data));
        ASSERT_TRUE(session_->RunUntil([this] {
            return MapDataAddress == base_ + static_cast<ProcessAddress>(placement_.data);
        }));
        Poke(MapIndoorPos, {3, 4, 2});
        ASSERT_TRUE(session_->RunUntil([] { return !MapRereadPending; }));
    }
}

// The real deliverables as second processes beside DOSBox (TarvikOnScreen): Ctrl+left click
// on a cell of the map window moves the party in the editing build and does
// nothing in the plain one (no move, no note dialog).
// The strip and the map over real DOSBox, both real windows: the main loop's
// one question to the window server, where the pointer is, is asked only
// after the mouse moved (the server tells of every move of a mouse, real or
// made through it), and at least every 25th tick all the same (a warp tells
// of nothing).
class StripAndMapInDosBox : public MapInDosBox {
  protected:
    void TearDown() override {
        HUD_Form = nullptr;
        hud_.reset();
        MapInDosBox::TearDown();
    }
    void AttachWithStrip() {
        Attach(1);
        hud_ = std::make_unique<THUD_Form>();
        HUD_Form = hud_.get();
    }
    // The strip's outer rectangle as the X server has it.
    QRect Strip() {
        platform::ScreenRect r;
        EXPECT_TRUE(platform::GetWindowRect(hud_->winId(), r));
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // The X round trips of this process over the next N ticks.
    std::uint64_t TripsOver(std::uint64_t n) {
        const std::uint64_t before = platform::XRoundTrips();
        EXPECT_TRUE(session_->RunTicks(n));
        return platform::XRoundTrips() - before;
    }
    // Moves the mouse to At through the X server (as a mouse, or by a warp)
    // and gives the ticks run until the strip shows Page (NeverShown when it
    // never does).
    long TicksUntilPage(QPoint at, std::int32_t page, bool warp = false) {
        EXPECT_TRUE(warp ? WarpPointerTo(at.x(), at.y()) : MouseTo(at.x(), at.y()));
        const std::uint64_t moved = TicksRun;
        if (!session_->RunUntil([page] { return HUDPage == page; }))
            return NeverShown;
        return static_cast<long>(TicksRun - moved);
    }
    static constexpr long NeverShown = std::numeric_limits<long>::max();
    std::unique_ptr<THUD_Form> hud_;
};

TEST_F(StripAndMapInDosBox, AStillPointerIsNotAskedForAndAMovedOneIsSeenOnTheNextTick) {
    AttachWithStrip();
    ASSERT_TRUE(WaitForMap());
    ASSERT_TRUE(session_->RunUntil([] { return HUD_Form->isVisible(); }));
    // The mouse rests over the emulator: none of our windows.
    const QPoint emulator((GameWindowRect.left + GameWindowRect.right) / 2,
                          (GameWindowRect.top + GameWindowRect.bottom) / 2);
    ASSERT_NE(TicksUntilPage(emulator, PagePartyPanel), NeverShown);
    ASSERT_TRUE(session_->RunTicks(3)); // the strip and the map stand still

    // 50 ticks with the mouse still: the one question of each is not asked,
    // but for the two of the ticks that ask all the same.
    EXPECT_LE(TripsOver(50), 2u);

    // The mouse comes onto the strip: its buttons show from the next tick.
    const QRect strip = Strip();
    EXPECT_LE(TicksUntilPage(strip.topLeft() + QPoint(3, 3), PageMainButtons), 2);
    const QPoint button = StripButtonRect(strip, 9).topLeft();
    EXPECT_TRUE(
        session_->RunUntil([&] { return ScreenPixel(button.x(), button.y()) == HUDButtonFrame; }));
    EXPECT_LE(TripsOver(50), 2u) << "resting on the strip";

    // And leaves it again: the party panel from the next tick.
    EXPECT_LE(TicksUntilPage(emulator, PagePartyPanel), 2);
    EXPECT_TRUE(
        session_->RunUntil([&] { return ScreenPixel(button.x(), button.y()) != HUDButtonFrame; }));

    // A warp makes no raw event, but the strip's own enter and leave events
    // tell of it: onto the strip and off it again as fast as a mouse.
    EXPECT_LE(TicksUntilPage(strip.topLeft() + QPoint(5, 5), PageMainButtons, true), 2);
    EXPECT_TRUE(
        session_->RunUntil([&] { return ScreenPixel(button.x(), button.y()) == HUDButtonFrame; }));
    EXPECT_LE(TicksUntilPage(emulator, PagePartyPanel, true), 2);
}

class MapProcess : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        game_ = GameInImage(MapGameDat(PartyGameDat()), 1);
        AddMap(game_, 1, "Cellar", 1, 2, map_);
        MemoryImage image(game_.data());
        LayOutPartyInMap(image, game_.data(), 1, map_, {3, 4, 2});
        ASSERT_TRUE(screen_.StartEmulator(game_.data(), image.fileBytes()));
        EnsureXApplication(); // for the screen grabs
        ASSERT_FALSE(game_.write(screen_.DataFolder("01. Pool of Radiance")).empty());
        ASSERT_TRUE(screen_.StartTarvik({"1", gameFolder_}, GetParam()));
    }
    Bytes Peek(std::int64_t offset, std::size_t size) {
        return PeekGame(*dosbox_, base_, offset, size);
    }
    // The top-level window titled exactly Title; 0 when none.
    static platform::WindowHandle WindowTitled(const std::string& title) {
        for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
            if (w.title == title)
                return w.window;
        return 0;
    }
    // The screen position of the centre of a cell of the borderless map
    // window, by the cell geometry of its side.
    static QPoint CellCentre(const platform::ScreenRect& r, int cx, int cy) {
        const int side = r.right - r.left;
        const int s = (side - 20) / 16;
        const int offset = (side - (s * 16 + 20)) / 2;
        return {r.left + offset + 10 + s * cx + s / 2, r.top + offset + 10 + s * cy + s / 2};
    }
    bool Xdotool(const StringList& arguments) {
        return RunProgram("/usr/bin/xdotool", arguments, x_.Environment()).exitCode == 0;
    }

    // The map window's rectangle once the party's marker shows in cell (3, 4):
    // the map is decoded and the hold is over.
    bool WaitForMarker(platform::ScreenRect& r) {
        platform::WindowHandle map = 0;
        if (!WaitUntil([&] { return (map = WindowTitled("Map")) != 0; }, std::chrono::seconds(30)))
            return false;
        return WaitUntil(
            [&] {
                return platform::GetWindowRect(map, r) &&
                       QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(
                           CellCentre(r, 3, 4)) == Marker;
            },
            std::chrono::seconds(30));
    }

    // Whether the note text shows near the top of the map (some white
    // pixels in the 16 rows from 5 % of its height down).
    static bool NoteTextShown(const platform::ScreenRect& r) {
        const int side = r.right - r.left;
        const QImage rows = GrabScreen(r.left, r.top + static_cast<int>(side * 0.05), side, 16);
        int white = 0;
        for (int y = 0; y < rows.height(); ++y)
            for (int x = 0; x < rows.width(); ++x)
                white += (rows.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu ? 1 : 0;
        return white > 10;
    }

    TarvikOnScreen screen_;
    Xvfb& x_ = screen_.x;
    MapPlanes map_ = TestMap();
    GameDatBuilder game_;
    std::unique_ptr<DosBox>& dosbox_ = screen_.dosbox;
    const ProcessAddress& base_ = screen_.base;
    const std::string& gameFolder_ = screen_.gameFolder;
    ChildProcess& tarvik_ = screen_.tarvik;
};

TEST_P(MapProcess, CtrlLeftClickMovesThePartyOnlyInTheEditingBuild) {
    const bool editing = std::string(GetParam()) == "Tarvik_Edit";
    platform::ScreenRect r;
    ASSERT_TRUE(WaitForMarker(r));
    const QPoint target = CellCentre(r, 7, 9);
    ASSERT_TRUE(Xdotool(
        {"mousemove", "--sync", std::to_string(target.x() - 2), std::to_string(target.y())}));
    ASSERT_TRUE(
        Xdotool({"mousemove", "--sync", std::to_string(target.x()), std::to_string(target.y())}));
    ASSERT_TRUE(Xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    if (editing) {
        ASSERT_TRUE(WaitUntil([&] {
            return Peek(MapIndoorPos, 3) == Bytes{7, 9, 2};
        })) << "the party did not move";
    } else {
        // A plain click on another cell opens the note dialog: once it shows,
        // the Ctrl+click before it has had its chance to act.
        const QPoint other = CellCentre(r, 8, 9);
        ASSERT_TRUE(
            Xdotool({"mousemove", "--sync", std::to_string(other.x()), std::to_string(other.y())}));
        ASSERT_TRUE(Xdotool({"click", "1"}));
        ASSERT_TRUE(WaitUntil([&] { return WindowTitled("Map note") != 0; }));
        EXPECT_EQ(Peek(MapIndoorPos, 3), (Bytes{3, 4, 2})) << "Tarvik moved the party";
        ASSERT_TRUE(Xdotool({"key", "Escape"}));
    }
    EXPECT_FALSE(std::filesystem::exists(gameFolder_ + "/SAVE/Notes.txt"));
}

// The note dialogs as the player meets them in the real program: label and
// text by keyboard, the text shown when hovering, cancel, empty label.
TEST_P(MapProcess, NotesThroughTheRealDialogs) {
    if (std::string(GetParam()) != "Tarvik")
        GTEST_SKIP() << "the dialogs are the same in every build";
    platform::ScreenRect r;
    ASSERT_TRUE(WaitForMarker(r));
    const std::string notes = gameFolder_ + "/SAVE/Notes.txt";
    const auto readNotes = [&] {
        std::ifstream in(notes, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const QPoint cell = CellCentre(r, 8, 9);
    const auto clickCell = [&] {
        ASSERT_TRUE(Xdotool(
            {"mousemove", "--sync", std::to_string(cell.x() + 40), std::to_string(cell.y())}));
        ASSERT_TRUE(
            Xdotool({"mousemove", "--sync", std::to_string(cell.x()), std::to_string(cell.y())}));
        ASSERT_TRUE(Xdotool({"click", "1"}));
    };
    // Answers the dialog that opens next (a new window) with keys.
    platform::WindowHandle last = 0;
    const auto answer = [&](const StringList& keys) {
        platform::WindowHandle dialog = 0;
        ASSERT_TRUE(WaitUntil([&] {
            dialog = WindowTitled("Map note");
            return dialog != 0 && dialog != last;
        }));
        last = dialog;
        ASSERT_TRUE(Xdotool({"windowactivate", "--sync", std::to_string(dialog)}));
        for (const std::string& k : keys) {
            const bool typed = k.rfind("type:", 0) == 0;
            ASSERT_TRUE(typed ? Xdotool({"type", "--delay", "20", k.substr(5)})
                              : Xdotool({"key", k}));
        }
    };
    clickCell();
    answer({"ctrl+a", "type:Q", "Return"});
    answer({"ctrl+a", "type:Old well", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return readNotes() == "#2,8,9\r\nQ\r\nOld well\r\n"; }))
        << readNotes();
    // Hovering the cell shows the text near the top of the map.
    const auto textShown = [&] { return NoteTextShown(r); };
    const auto mouseTo = [&](QPoint at) {
        return Xdotool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())});
    };
    ASSERT_TRUE(mouseTo(cell + QPoint(40, 0)));
    ASSERT_TRUE(mouseTo(cell));
    EXPECT_TRUE(WaitUntil(textShown, std::chrono::seconds(10)));
    // The pointer leaves the map from the cell and comes back onto it while
    // the cell's hold would still run: resting there, the text shows for the
    // whole hold (51 ticks, about 2 s), not for what was left of it.
    ASSERT_TRUE(mouseTo(QPoint(r.left - 60, cell.y())));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // The hold is timed by the X server, which tells when the map drew into
    // the text's rows: from the drawing that showed the text to the one that
    // took it away (a test slow to look would see both late).
    std::vector<DamageWatch::Drawn> textDrawn;
    {
        DamageWatch drawn(WindowTitled("Map"));
        ASSERT_TRUE(drawn.Watching());
        // Leaving the map took the text away: that drawing is not counted.
        ASSERT_TRUE(WaitUntil([&] { return !textShown(); }, std::chrono::seconds(8)));
        drawn.Take();
        ASSERT_TRUE(mouseTo(cell));
        const int textTop = static_cast<int>((r.right - r.left) * 0.05);
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const DamageWatch::Drawn& d : drawn.Take())
                    if (d.y < textTop + 16 && d.y + d.height > textTop)
                        textDrawn.push_back(d);
                return textDrawn.size() >= 2 && !textShown();
            },
            std::chrono::seconds(10)))
            << "the hold never ends";
    }
    ASSERT_GE(textDrawn.size(), 2u) << "the text's rows were drawn when it showed and went";
    const unsigned long shownFor = textDrawn.back().time - textDrawn.front().time;
    std::string drawings;
    for (const DamageWatch::Drawn& d : textDrawn)
        drawings += Format(" %d ms: %d,%d %dx%d;", static_cast<int>(d.time - textDrawn[0].time),
                           d.x, d.y, d.width, d.height);
    EXPECT_GE(shownFor, 1700u) << "the text showed for " << shownFor
                               << " ms; the text's rows were drawn at" << drawings;
    if (const char* folder = std::getenv("TARVIK_TEST_SCREENS")) {
        ASSERT_TRUE(mouseTo(cell + QPoint(40, 0)));
        ASSERT_TRUE(mouseTo(cell));
        ASSERT_TRUE(WaitUntil(textShown, std::chrono::seconds(2)));
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString(std::string(folder) + "/map-note-text.png"), "PNG");
    }
    // Cancel keeps the file byte for byte.
    clickCell();
    answer({"Escape"});
    ASSERT_TRUE(WaitUntil([&] { return WindowTitled("Map note") == 0; }));
    EXPECT_EQ(readNotes(), "#2,8,9\r\nQ\r\nOld well\r\n");
    // An empty label deletes the note.
    clickCell();
    answer({"ctrl+a", "BackSpace", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return readNotes().empty(); })) << readNotes();
    EXPECT_TRUE(std::filesystem::exists(notes));
}

// A map with a note on cell (7, 9), as "Notes.txt" holds it when Tarvik starts.
class MapProcessWithNote : public MapProcess {
  protected:
    static constexpr char NoteFile[] = "#2,7,9\r\nW\r\nWell\r\n";
    void SetUp() override {
        std::filesystem::create_directories(screen_.gameFolder + "SAVE");
        std::ofstream(screen_.gameFolder + "SAVE/Notes.txt", std::ios::binary) << NoteFile;
        MapProcess::SetUp();
    }
};

// A click acts on the cell under the pointer however long the pointer rested
// there: after the note's text has come and gone (the hover's 2 s hold is
// over, the main loop has forgotten the hovered cell), a left click opens the
// note dialog and, in the editing build, a Ctrl+left click moves the party.
TEST_P(MapProcessWithNote, AClickAfterALongRestActsOnTheCellUnderThePointer) {
    const bool editing = std::string(GetParam()) == "Tarvik_Edit";
    platform::ScreenRect r;
    ASSERT_TRUE(WaitForMarker(r));
    const QPoint cell = CellCentre(r, 7, 9);
    struct Gesture {
        const char* name;
        StringList keys;
        bool acts; // whether the build acts on it
        std::function<bool()> done;
    };
    const std::vector<Gesture> gestures = {
        {"left click", {"click", "1"}, true, [&] { return WindowTitled("Map note") != 0; }},
        {"Ctrl+left click",
         {"keydown", "ctrl", "click", "1", "keyup", "ctrl"},
         editing,
         [&] {
             return Peek(MapIndoorPos, 3) == Bytes{7, 9, 2};
         }},
    };
    for (const Gesture& g : gestures) {
        if (!g.acts)
            continue;
        ASSERT_TRUE(MouseTo(cell.x() + 40, cell.y()));
        ASSERT_TRUE(MouseTo(cell.x(), cell.y()));
        ASSERT_TRUE(WaitUntil([&] { return NoteTextShown(r); })) << g.name;
        ASSERT_TRUE(WaitUntil([&] { return !NoteTextShown(r); }, std::chrono::seconds(10)))
            << g.name;
        // The rest goes on a while after the hold.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(Xdotool(g.keys)) << g.name;
        EXPECT_TRUE(WaitUntil(g.done)) << g.name << " after a rest did nothing";
        if (WindowTitled("Map note") != 0) {
            ASSERT_TRUE(Xdotool({"key", "Escape"}));
            ASSERT_TRUE(WaitUntil([&] { return WindowTitled("Map note") == 0; }));
        }
    }
    std::string notes;
    ASSERT_TRUE(ReadFileBytes(gameFolder_ + "SAVE/Notes.txt", notes));
    EXPECT_EQ(notes, NoteFile);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, MapProcessWithNote,
                         ::testing::Values("Tarvik_Edit", "Tarvik"));

INSTANTIATE_TEST_SUITE_P(Deliverables, MapProcess, ::testing::Values("Tarvik_Edit", "Tarvik"));

} // namespace
} // namespace tarvik::test
