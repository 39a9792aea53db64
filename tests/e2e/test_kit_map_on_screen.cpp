// A construction-kit level as the player meets it: the real program
// (Tarvik_Edit) on the test's Xvfb with openbox beside real DOSBox running
// the kit's program, the active module named in "START.DAT" of the designs
// folder, its level file made by the test, and the level's cell and event
// blocks in the game's memory. The map window shows the level's title when
// the level is entered and, once the strip's EXPLORE MAP has marked it
// explored, the level's walls and door.
#include "core/Tarvik_Global_Files.h"
#include "core/map/Tarvik_Canvas.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/KitLevel.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <QFont>

#include <chrono>
#include <cstdlib>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr int Game = 10;
constexpr int Level = 7;
constexpr int Side = 8; // cells across and down
constexpr std::int64_t Geo2Pos = GameOffsetOf(0x30040);
constexpr std::int64_t IndoorPos = GameOffsetOf(0x30044);
constexpr std::int64_t CellsAt = GameOffsetOf(0x40000);
constexpr std::int64_t EventsAt = GameOffsetOf(0x48000);
const std::string Title = "Crypt of Bones";
constexpr int NextLevel = 8; // its file is there, its blocks not yet in memory
constexpr int NextSide = 10;
const std::string NextTitle = "Hall of Echoes";
constexpr std::int64_t NextCellsAt = GameOffsetOf(0x50000);
constexpr std::int64_t NextEventsAt = GameOffsetOf(0x58000);

const QRgb Wall = qRgb(0x59, 0x4A, 0x2D);
const QRgb DoorBar = qRgb(0xCC, 0xCC, 0xCC);
const QRgb PlainTile = qRgb(0xAA, 0x8C, 0x46);
const QRgb White = qRgb(255, 255, 255);
const QRgb Background = qRgb(0xB2, 0x94, 0x4E);
const QRgb Marker = qRgb(0x00, 0xAA, 0x00);

// Plain walls (0xE1) all around the level, a door (0x01) on the east side of
// cell (3, 3); each cell names an event.
KitCell LevelCell(int x, int y) {
    KitCell c{};
    c[0] = y == 0 ? 0xE1 : 0;
    c[1] = x == Side - 1 ? 0xE1 : (x == 3 && y == 3 ? 0x01 : 0);
    c[2] = y == Side - 1 ? 0xE1 : 0;
    c[3] = x == 0 ? 0xE1 : 0;
    c[4] = static_cast<std::uint8_t>(1 + (x + 3 * y) % 11);
    return c;
}

class KitMapOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        QFont::insertSubstitution("Verdana", "DejaVu Sans");
        game = GameInImage(PartyGameDat(), Game);
        game.set([](TGameData& g) {
            g.frua_module = 1;
            g.geo2_pos = static_cast<std::int32_t>(Geo2Pos);
            g.indoor_pos = static_cast<std::int32_t>(IndoorPos);
        });
        // The kit's folders: the game in GAME/UA, the designs in DESIGNS/UA
        // with "START.DAT" naming the module TEST.DSN.
        gameFolder = IncludeTrailingSlash(screen.tree.folder("GAME/UA"));
        const std::string designs = IncludeTrailingSlash(screen.tree.folder("DESIGNS/UA"));
        ASSERT_TRUE(WriteFileAtomic(designs + "START.DAT", std::string("TEST.DSN\0", 9)));
        screen.tree.folder("DESIGNS/UA/TEST.DSN/SAVE");
        level = KitLevelFile(Side, Side, Title, LevelCell);
        ASSERT_TRUE(WriteFileAtomic(designs + Format("TEST.DSN/GEO%3.3d.DAT", Level), level));
        nextLevel = KitLevelFile(NextSide, NextSide, NextTitle, LevelCell);
        ASSERT_TRUE(
            WriteFileAtomic(designs + Format("TEST.DSN/GEO%3.3d.DAT", NextLevel), nextLevel));

        MemoryImage image(game.data());
        image.signatures().value(game.data().indoors_flag_pos, 1, 1);
        image.value(game.data().ecl_pos, 3, 1);
        image.value(Geo2Pos, Level, 1);
        image.put(IndoorPos, {2, 2, 2}); // cell (2, 2), facing east
        image.put(CellsAt, KitLevelCells(level));
        image.put(EventsAt, KitLevelEvents(level));
        CharacterRecord member(game.data());
        member.name("DELVER").set(49, 30).set(50, 30).set(54, 1);
        image.chain(game.data().first_ptr, {member.bytes()}, 0);
        image.value(game.data().party_size_pos, 1, 1);
        ASSERT_TRUE(screen.StartEmulator(game.data(), image.fileBytes(), "CKIT"));
        ASSERT_FALSE(game.write(screen.DataFolder(GameTitles[Game])).empty());
        ASSERT_TRUE(screen.StartTarvik({std::to_string(Game), gameFolder}));
        ASSERT_TRUE(screen.WaitForLog("Opening HUD. Party size is 1.")) << screen.Report();
    }

    // Pixel (X, Y) of cell (Cx, Cy) on the screen: cells of (W - 20) div
    // Cells pixels, the grid centred in the square window.
    QPoint CellPixel(const QRect& map, int cx, int cy, int x, int y, int cells = Side) const {
        const int s = (map.width() - 20) / cells;
        const int offset = (map.width() - (s * cells + 20)) / 2;
        return map.topLeft() + QPoint(offset + 10 + s * cx + x, offset + 10 + s * cy + y);
    }

    // Pixels of the map's picture inside its two-pixel frame that are not
    // the background.
    static int Drawn(const QRect& map) {
        const QImage picture = TarvikOnScreen::Grab(map.adjusted(2, 2, -2, -2));
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += picture.pixel(x, y) != Background ? 1 : 0;
        return count;
    }

    GameDatBuilder game;
    Bytes level;
    Bytes nextLevel;
    std::string gameFolder;
    TarvikOnScreen screen;
};

TEST_F(KitMapOnScreen, LevelFileIsDrawnWithItsTitle) {
    // The title, centred in "Verdana" of W div 35 points, white over black.
    QRect map;
    int titleWidth = 0, whiteLeft = 0, whiteRight = 0;
    ASSERT_TRUE(WaitUntil([&] {
        map = screen.Window("Map");
        if (map.isEmpty())
            return false;
        QImage probe(1, 1, QImage::Format_RGB32);
        QPainter measure;
        BeginCanvas(measure, probe);
        SetCanvasFont(measure, "Verdana", PointsToPixels(map.width() / 35));
        titleWidth = TextWidth(measure, Title);
        const int height = TextHeight(measure);
        measure.end();
        const QImage band = TarvikOnScreen::Grab(
            QRect(map.left(), map.top() + (map.height() - height) / 2, map.width(), height));
        whiteLeft = band.width(), whiteRight = -1;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                if (band.pixel(x, y) == White) {
                    whiteLeft = std::min(whiteLeft, x);
                    whiteRight = std::max(whiteRight, x);
                }
        return whiteRight >= 0;
    })) << screen.Report();
    ASSERT_LE(map.right(), 1279) << "the docked map lies wholly on the screen";
    const int textLeft = (map.width() - titleWidth) / 2;
    EXPECT_LE(std::abs(whiteLeft - textLeft), 3) << whiteLeft << " / " << textLeft;
    EXPECT_LE(std::abs(whiteRight - (textLeft + titleWidth)), 4)
        << whiteRight << " / " << textLeft + titleWidth;

    // EXPLORE MAP (main page, slot 12) marks the level explored; the next
    // tick draws it: the level's walls, its door bar and its plain tiles.
    ASSERT_TRUE(screen.ClickStripButton(12, 8));
    const int s = (map.width() - 20) / Side;
    EXPECT_TRUE(WaitUntil([&] {
        return TarvikOnScreen::Pixel(CellPixel(map, 5, 0, s / 2, 0)) == Wall;
    })) << "the north wall";
    EXPECT_EQ(TarvikOnScreen::Pixel(CellPixel(map, 0, 5, 0, s / 2)), Wall) << "the west wall";
    EXPECT_EQ(TarvikOnScreen::Pixel(CellPixel(map, Side - 1, 5, s, s / 2)), Wall);
    EXPECT_EQ(TarvikOnScreen::Pixel(CellPixel(map, 5, Side - 1, s / 2, s)), Wall);
    EXPECT_EQ(TarvikOnScreen::Pixel(CellPixel(map, 5, 5, s / 2, 1)), PlainTile) << "no wall inside";
    EXPECT_EQ(TarvikOnScreen::Pixel(CellPixel(map, 3, 3, s - 2, s / 2)), DoorBar) << "the door";
    EXPECT_EQ(TarvikOnScreen::Pixel(CellPixel(map, 6, 6, s / 2, s / 2)), PlainTile);
    // The party's marker on its cell, once the level's hold is over.
    EXPECT_TRUE(WaitUntil([&] {
        return TarvikOnScreen::Pixel(CellPixel(map, 2, 2, s / 2, s / 2)) == qRgb(0x00, 0xAA, 0x00);
    }));
}

// The party goes down to the next level, whose blocks the game has not put
// into memory yet: the previous level's walls, the party's mark on it and
// its title go at once, and the picture stays empty until the new level is
// found; then the new level is drawn with its own title.
TEST_F(KitMapOnScreen, ThePreviousLevelGoesWhenTheLevelChanges) {
    QRect map;
    ASSERT_TRUE(WaitUntil([&] { return !(map = screen.Window("Map")).isEmpty(); }))
        << screen.Report();
    ASSERT_TRUE(screen.ClickStripButton(12, 8)); // EXPLORE MAP
    const int s = (map.width() - 20) / Side;
    ASSERT_TRUE(WaitUntil([&] {
        return TarvikOnScreen::Pixel(CellPixel(map, 5, 0, s / 2, 0)) == Wall &&
               TarvikOnScreen::Pixel(CellPixel(map, 2, 2, s / 2, s / 2)) == Marker;
    })) << "level 7 with the party on it";
    // The mouse rests on the emulator, off the strip and the map.
    const platform::ScreenRect e = OuterRect(screen.dosbox->Window());
    ASSERT_TRUE(MouseTo((e.left + e.right) / 2, (e.top + e.bottom) / 2));

    ASSERT_TRUE(screen.Poke(Geo2Pos, {NextLevel}));
    EXPECT_TRUE(WaitUntil([&] { return Drawn(map) == 0; }, 5s))
        << Drawn(map) << " pixels of the previous level are still drawn";
    if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
        GrabScreen().save(QString::fromStdString(std::string(folder) + "/kit-level-changed.png"),
                          "PNG");
    EXPECT_FALSE(WaitUntil([&] { return Drawn(map) != 0; }, 3s))
        << "something is drawn while the level is not found";

    // The game loads the level: found, drawn with its own title.
    ASSERT_TRUE(screen.Poke(NextCellsAt, KitLevelCells(nextLevel)));
    ASSERT_TRUE(screen.Poke(NextEventsAt, KitLevelEvents(nextLevel)));
    EXPECT_TRUE(WaitUntil([&] {
        const QImage band = TarvikOnScreen::Grab(
            QRect(map.left(), map.top() + map.height() / 2 - 20, map.width(), 40));
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                if (band.pixel(x, y) == White)
                    return true;
        return false;
    })) << "the new level's title";
}

// The cell the mouse rested on belongs to the level it was on: once the
// next level shows, no hover frame stands at that cell's place on it (the
// mouse has left the map, so only the level change forgets the cell before
// 2 s have passed).
TEST_F(KitMapOnScreen, TheHoveredCellIsForgottenWhenTheLevelChanges) {
    QRect map;
    ASSERT_TRUE(WaitUntil([&] { return !(map = screen.Window("Map")).isEmpty(); }))
        << screen.Report();
    const int s = (map.width() - 20) / Side;
    ASSERT_TRUE(WaitUntil([&] {
        return TarvikOnScreen::Pixel(CellPixel(map, 2, 2, s / 2, s / 2)) == Marker;
    })) << "level 7 with the party on it";
    const QPoint hovered = CellPixel(map, 1, 1, s / 2, s / 2);
    ASSERT_TRUE(MouseTo(hovered.x(), hovered.y()));
    ASSERT_TRUE(WaitUntil([&] {
        return TarvikOnScreen::Pixel(CellPixel(map, 1, 1, s / 2, 0)) == White;
    })) << "the hovered cell's frame";
    const platform::ScreenRect e = OuterRect(screen.dosbox->Window());
    ASSERT_TRUE(MouseTo((e.left + e.right) / 2, (e.top + e.bottom) / 2));

    // The game has the next level in memory and enters it at cell (3, 3): a
    // cell of its own, so the party shows once the level's hold has passed,
    // well before the hovered cell is forgotten for idling.
    ASSERT_TRUE(screen.Poke(NextCellsAt, KitLevelCells(nextLevel)));
    ASSERT_TRUE(screen.Poke(NextEventsAt, KitLevelEvents(nextLevel)));
    ASSERT_TRUE(screen.Poke(Geo2Pos, {NextLevel}));
    ASSERT_TRUE(screen.Poke(IndoorPos, {3, 3, 2}));
    const int next = (map.width() - 20) / NextSide;
    ASSERT_TRUE(WaitUntil([&] {
        return TarvikOnScreen::Pixel(CellPixel(map, 3, 3, next / 2, next / 2, NextSide)) == Marker;
    })) << "level 8 with the party on it";
    if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
        GrabScreen().save(QString::fromStdString(std::string(folder) + "/kit-level-hover.png"),
                          "PNG");
    for (const QPoint& edge :
         {CellPixel(map, 1, 1, next / 2, 0, NextSide), CellPixel(map, 1, 1, 0, next / 2, NextSide)})
        EXPECT_NE(TarvikOnScreen::Pixel(edge), White)
            << "a frame of the previous level's hovered cell at " << edge.x() << "," << edge.y();
}

} // namespace
} // namespace tarvik::test
