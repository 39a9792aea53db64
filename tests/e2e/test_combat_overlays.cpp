// The combat grid and the statistics window as the player meets them: real
// DOSBox running the test DOS program with a battle laid out by the test,
// the real program (Tarvik_Edit) on the test's Xvfb with openbox, the mouse
// moved through the X server and the screen read back.
#include "core/map/Tarvik_Canvas.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <QFont>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t CombatPos = GameOffsetOf(0x30100);
constexpr std::int64_t ActivePtr = GameOffsetOf(0x30020);
constexpr int HitPointsOffset = 0x2E;     // field 50, two bytes
constexpr int CombatPointerOffset = 0x14; // field 5, four bytes: 0 out of combat
constexpr int ArmourOffset = 0xD1;        // field 122 ac_current
constexpr int Thac0Offset = 0xD3;         // field 125 thac0_current

// Two members and two monsters: their battle cells. A combat list entry is
// x, y, slot, size code (1: one cell).
const std::array<QPoint, 5> Cells = {QPoint{}, {2, 2}, {4, 2}, {8, 5}, {10, 5}};
constexpr int GridCells = 20; // the battle is 9 x 4 cells: a 20-cell grid

const QRgb Friendly = qRgb(0x00, 0xAA, 0x00);
const QRgb Active = qRgb(0x99, 0x99, 0x99);
const QRgb Hostile = qRgb(0xCC, 0x00, 0x00);
const QRgb Flash = qRgb(0xFF, 0x00, 0x00);
const QRgb Ground = qRgb(0xA2, 0x84, 0x3E);
const QRgb GridLine = qRgb(0x8A, 0x72, 0x2A);
const QColor StatisticsGround(0x69, 0x5A, 0x3D);
const QColor StatisticsText(0xEE, 0xEE, 0xEE);

// A statistics line drawn the way the window draws it, on its ground (the
// heading in white, the lines below the bar in #EEEEEE).
QImage LinePicture(const std::string& text, int width, int height,
                   const QColor& colour = StatisticsText) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(StatisticsGround);
    QPainter painter;
    BeginCanvas(painter, picture);
    SetCanvasFont(painter, "Verdana", PointsToPixels(9));
    TextOut(painter, 0, 0, text, colour);
    return picture;
}

int Differences(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

class CombatOverlays : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        QFont::insertSubstitution("Verdana", "DejaVu Sans");
        game = GameInImage(PartyGameDat(), 1);
        game.set([](TGameData& g) {
            g.combat_pos = static_cast<std::int32_t>(CombatPos);
            g.active_ptr = static_cast<std::int32_t>(ActivePtr);
        });
        game.field(122, ArmourOffset, 1).field(125, Thac0Offset, 1);
        MemoryImage image(game.data());
        image.signatures().value(game.data().indoors_flag_pos, 1, 1);
        std::vector<Bytes> records;
        for (int i = 1; i <= 4; ++i) {
            CharacterRecord r(game.data());
            r.name(i <= 2 ? "MEMBER" + std::to_string(i) : "ORC" + std::to_string(i));
            r.set(49, 30).set(50, 20 + i).set(54, 1).set(150, i > 2 ? 1 : 0);
            r.set(5, 0x1234); // a combat pointer: the party fights
            r.set(122, 56).set(125, 45);
            records.push_back(r.bytes());
        }
        records_ = image.chain(game.data().first_ptr, records, 0);
        image.value(game.data().party_size_pos, 2, 1);
        image.farPointer(ActivePtr, records_[1]); // member 2 acts
        Bytes list(80 * 4, 0);
        for (int i = 1; i <= 4; ++i) {
            list[(i - 1) * 4 + 0] = static_cast<std::uint8_t>(Cells[i].x());
            list[(i - 1) * 4 + 1] = static_cast<std::uint8_t>(Cells[i].y());
            list[(i - 1) * 4 + 2] = static_cast<std::uint8_t>(i); // slot
            list[(i - 1) * 4 + 3] = 1;                            // one cell
        }
        image.put(CombatPos, list);
        ASSERT_TRUE(screen.StartEmulator(game.data(), image.fileBytes()));
        ASSERT_FALSE(game.write(screen.DataFolder(GameTitles[1])).empty());
        ASSERT_TRUE(screen.StartTarvik({"1", screen.gameFolder}));
        ASSERT_TRUE(screen.WaitForLog("Opening HUD. Party size is 2.")) << screen.Report();
    }

    // The grid of a square picture W wide: cell size, where it starts, and
    // the battle cell of its first column and row (the battle centred).
    struct Grid {
        int s, g, ox, oy;
    };
    static Grid GridOf(int w) {
        const int s = (w - 20) / GridCells;
        const int m = (w - GridCells * s - 20) / 2;
        const int minX = 2, maxX = 10, minY = 2, maxY = 5;
        return {s, m + 10, (maxX - minX) / 2 + minX - GridCells / 2 + 1,
                (maxY - minY) / 2 + minY - GridCells / 2 + 1};
    }
    // The box of combatant I on the screen.
    static QRect Box(const QRect& map, int i) {
        const Grid grid = GridOf(map.width());
        const int left = map.left() + grid.g + (Cells[i].x() - grid.ox) * grid.s + 1;
        const int top = map.top() + grid.g + (Cells[i].y() - grid.oy) * grid.s + 1;
        return QRect(left, top, grid.s - 1, grid.s - 1);
    }
    // A pixel of the box's fill, off its label and frame.
    static QRgb Fill(const QRect& box) {
        return TarvikOnScreen::Pixel(QPoint(box.left() + 2, box.bottom() - 2));
    }

    GameDatBuilder game;
    std::vector<std::int64_t> records_;
    TarvikOnScreen screen;
};

TEST_F(CombatOverlays, GridShowsTheSidesTheFlashAndHoverShowsTheStatistics) {
    QRect map;
    ASSERT_TRUE(WaitUntil([&] {
        map = screen.Window("Map");
        return !map.isEmpty() && Fill(Box(map, 1)) == Friendly;
    })) << "map window "
        << map.left() << "," << map.top() << " " << map.width() << "x" << map.height() << " fill "
        << std::hex << (map.isEmpty() ? 0 : Fill(Box(map, 1))) << std::dec << screen.Report();
    ASSERT_LE(map.right(), 1279) << "the docked map lies wholly on the screen";
    ASSERT_LE(map.bottom(), 1023);
    EXPECT_EQ(Fill(Box(map, 2)), Active) << "the member whose turn it is";
    EXPECT_EQ(Fill(Box(map, 3)), Hostile) << "an enemy";
    EXPECT_EQ(Fill(Box(map, 4)), Hostile);
    // The first grid line and a cell of ground beside the battle.
    const Grid grid = GridOf(map.width());
    EXPECT_EQ(TarvikOnScreen::Pixel(map.topLeft() + QPoint(grid.g + 3 * grid.s, grid.g + 5)),
              GridLine);
    EXPECT_EQ(TarvikOnScreen::Pixel(map.topLeft() + QPoint(grid.g + 5, grid.g + 5)), Ground);

    // A hit: the enemy's hit points drop, its box flashes bright red, then
    // shows its side's colour again.
    ASSERT_TRUE(screen.Poke(records_[2] + HitPointsOffset, {5, 0}));
    EXPECT_TRUE(WaitUntil([&] { return Fill(Box(map, 3)) == Flash; }, 10s, 5ms));
    EXPECT_TRUE(WaitUntil([&] { return Fill(Box(map, 3)) == Hostile; }, 10s)) << "the flash ends";
    EXPECT_EQ(Fill(Box(map, 4)), Hostile) << "only the one hit flashed";

    // The mouse over the other enemy: the statistics window opens left of
    // the mouse (the map lies right of the game), vertically centred on it.
    const QPoint mouse = Box(map, 4).center();
    ASSERT_TRUE(MouseTo(mouse.x(), mouse.y()));
    QRect stats;
    ASSERT_TRUE(WaitUntil([&] { return !(stats = screen.Window("Statistics")).isEmpty(); }));
    EXPECT_EQ(stats.width(), 300);
    EXPECT_EQ(stats.right() + 1, mouse.x() - 16);
    EXPECT_LE(std::abs(stats.top() + stats.height() / 2 - mouse.y()), 1);
    QImage window;
    // The window is mapped before its first paint has reached the screen.
    ASSERT_TRUE(WaitUntil([&] {
        window = TarvikOnScreen::Grab(stats);
        return window.pixel(stats.width() / 2, stats.height() - 1) == qRgb(0x59, 0x4A, 0x2D);
    }));

    // The armour class line: 60 - 56 = 4. Heading, bar, then (this game has
    // no scores, saves or magic resistance) two empty lines: at y = 6L + 22.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter measure;
    BeginCanvas(measure, probe);
    SetCanvasFont(measure, "Verdana", PointsToPixels(9));
    const int l = TextHeight(measure) + 1;
    measure.end();
    const QImage heading = window.copy(l, l, 150, l - 1);
    EXPECT_EQ(Differences(heading, LinePicture("4. ORC4 (10,5)", 150, l - 1, Qt::white)), 0)
        << "slot, name and battle cell";
    const QImage line = window.copy(l, 6 * l + 22, 120, l - 1);
    const int four = Differences(line, LinePicture("AC: 4", 120, l - 1));
    EXPECT_EQ(four, 0) << "the line differs from \"AC: 4\" in " << four << " pixels";
    EXPECT_GT(Differences(line, LinePicture("AC: 61", 120, l - 1)), 20);
    EXPECT_GT(Differences(line, LinePicture("AC: 56", 120, l - 1)), 20);
    const QImage thac0 = window.copy(l, 7 * l + 22, 120, l - 1);
    EXPECT_EQ(Differences(thac0, LinePicture("THAC0: 15", 120, l - 1)), 0);

    ASSERT_TRUE(MouseTo(5, 5));
    EXPECT_TRUE(WaitUntil([&] { return screen.Window("Statistics").isEmpty(); }))
        << "the window hides when the mouse leaves the map";
}

// A pointer that jumps onto a monster (a warp: the emulator does it when it
// lets the mouse go) shows its statistics as a mouse moved there does; no
// answer about the pointer kept from before the jump takes them away again.
// A jump off the map hides them.
TEST_F(CombatOverlays, APointerWarpedOntoAMonsterShowsItsStatistics) {
    QRect map;
    ASSERT_TRUE(WaitUntil([&] {
        map = screen.Window("Map");
        return !map.isEmpty() && Fill(Box(map, 1)) == Friendly;
    })) << screen.Report();
    ASSERT_TRUE(MouseTo(5, 5));
    std::this_thread::sleep_for(500ms); // ticks with the pointer off the map
    const QPoint monster = Box(map, 4).center();
    ASSERT_TRUE(WarpPointerTo(monster.x(), monster.y()));
    QRect stats;
    EXPECT_TRUE(WaitUntil([&] { return !(stats = screen.Window("Statistics")).isEmpty(); }, 5s))
        << "no statistics after the warp" << screen.Report();
    EXPECT_FALSE(WaitUntil([&] { return screen.Window("Statistics").isEmpty(); }, 2s))
        << "the statistics went while the pointer rests on the monster";
    EXPECT_EQ(stats.right() + 1, monster.x() - 16) << "placed by the pointer after the jump";
    ASSERT_TRUE(WarpPointerTo(5, 5));
    EXPECT_TRUE(WaitUntil([&] { return screen.Window("Statistics").isEmpty(); }, 5s))
        << "the statistics stay after the pointer jumped off the map";
}

// The statistics window takes its side from where the map really stands,
// even when the map's program was told a wrong place (left of everything).
TEST_F(CombatOverlays, StatisticsTakeTheirSideFromWhereTheMapReallyStands) {
    QRect map;
    ASSERT_TRUE(WaitUntil([&] {
        map = screen.Window("Map");
        return !map.isEmpty() && Fill(Box(map, 1)) == Friendly;
    })) << screen.Report();
    ASSERT_TRUE(
        TellWindowItStandsAt(FindWindowOf(screen.tarvik.Pid(), "Map"), -map.width(), map.top()));
    const QPoint mouse = Box(map, 4).center();
    ASSERT_TRUE(MouseTo(mouse.x(), mouse.y()));
    QRect stats;
    ASSERT_TRUE(WaitUntil([&] { return !(stats = screen.Window("Statistics")).isEmpty(); }));
    EXPECT_EQ(stats.right() + 1, mouse.x() - 16)
        << "left of the mouse: the map is right of the game";
}

// The statistics window belongs to the fight: when the fight ends it goes,
// also while the mouse stays where the combatant was, and the map shows the
// dungeon again without it.
TEST_F(CombatOverlays, StatisticsGoWhenTheFightEnds) {
    QRect map;
    ASSERT_TRUE(WaitUntil([&] {
        map = screen.Window("Map");
        return !map.isEmpty() && Fill(Box(map, 1)) == Friendly;
    })) << screen.Report();
    const QPoint mouse = Box(map, 4).center();
    ASSERT_TRUE(MouseTo(mouse.x(), mouse.y()));
    QRect stats;
    ASSERT_TRUE(WaitUntil([&] { return !(stats = screen.Window("Statistics")).isEmpty(); }));
    // The party leaves the fight: no member keeps a combat pointer.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            screen.Poke(records_[static_cast<std::size_t>(i)] + CombatPointerOffset, {0, 0, 0, 0}));
    EXPECT_TRUE(WaitUntil([&] { return Fill(Box(map, 1)) != Friendly; }))
        << "the combat grid is gone";
    EXPECT_TRUE(WaitUntil([&] { return screen.Window("Statistics").isEmpty(); }, 5s))
        << "the statistics window is still shown after the fight";
    if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
        GrabScreen().save(QString::fromStdString(std::string(folder) + "/combat-ended.png"), "PNG");
    // Moving the mouse away changes nothing.
    ASSERT_TRUE(MouseTo(5, 5));
    EXPECT_FALSE(WaitUntil([&] { return !screen.Window("Statistics").isEmpty(); }, 2s));
}

} // namespace
} // namespace tarvik::test
