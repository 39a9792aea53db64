// A dungeon map of the games other than the construction kit as the player
// meets it: the real program (Tarvik_Edit) on the test's Xvfb with openbox
// beside real DOSBox, a party of one in the "Cellar" (16 x 16). The game
// definition knows two more maps whose data the game already holds: a
// 20 x 14 map without a title and a 12 x 12 "Vault" with doors, in whose
// door plane the game has set bits that its reference plane lacks. The
// pointer moves through XTest as a mouse; what is checked is the screen.
#include "core/Tarvik_Global_Files.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/MapColours.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr int ExploreMapSlot = 12; // "EXPLORE MAP", main page
const QRgb White = qRgb(255, 255, 255);

// Saves the screen as a PNG into $TARVIK_TEST_SCREENS (for a look; nothing
// is written when it is not set).
void KeepScreen(const char* name) {
    if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
        GrabScreen().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"), "PNG");
}

// The map the party starts in: walls around it, areas all over.
MapPlanes Cellar() {
    MapPlanes map(16, 16);
    map.border(7);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            map.area(x, y, 1 + (x * 3 + y) % 13);
    return map;
}

// The map the party goes to in the first test: 20 x 14, its name no title
// (a name beginning with "geo"), so nothing white is drawn on it but a
// hover frame.
MapPlanes WideMap() {
    MapPlanes map(20, 14);
    map.border(7);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x)
            map.area(x, y, 1 + (x + 5 * y) % 11);
    return map;
}

// The vault as the game definition has it: plain walls (type 8) with a door
// bit on the E side of (3, 5) and (3, 6) and on the W side of (8, 5) and
// (8, 6); its door plane holds nothing else.
constexpr int VaultSide = 12;
MapPlanes Vault() {
    MapPlanes map(VaultSide, VaultSide);
    map.border(7);
    for (int y = 0; y < VaultSide; ++y)
        for (int x = 0; x < VaultSide; ++x)
            map.area(x, y, 1 + (x * 5 + y) % 7);
    for (int y : {5, 6}) {
        map.wall(3, y, SideE, 8).door(3, y, SideE, 1);
        map.wall(8, y, SideW, 8).door(8, y, SideW, 1);
    }
    return map;
}

class DungeonMapOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        game = GameInImage(MapGameDat(PartyGameDat()), 1);
        AddMap(game, 1, "Cellar", 1, 2, Cellar());
        AddMap(game, 2, "geo003", 1, 3, WideMap());
        AddMap(game, 3, "Vault", 1, 4, Vault());
        MemoryImage image(game.data());
        // The other maps' data first (each lays its keys and pointer down,
        // which the cellar's then replace).
        wide = LayOutMap(image, game.data(), 2, WideMap());
        // The vault in memory: the game has set the second door bit of the
        // doors of row 5, and the 12 bytes before its door plane are zeros
        // (a row of zeros fits before a mostly-zero plane).
        MapPlanes inMemory = Vault();
        inMemory.door(3, 5, SideE, 3).door(8, 5, SideW, 3);
        vault = LayOutMap(image, game.data(), 3, inMemory);
        image.put(vault.planes[4] - 16, {0xFF, 0xFF, 0xFF, 0xFF});
        LayOutPartyInMap(image, game.data(), 1, Cellar(), {3, 4, 2});
        ASSERT_TRUE(screen.StartEmulator(game.data(), image.fileBytes()));
        ASSERT_FALSE(game.write(screen.DataFolder(GameTitles[1])).empty());
        ASSERT_TRUE(screen.StartTarvik({"1", screen.gameFolder}));
        ASSERT_TRUE(screen.WaitForLog("Opening HUD. Party size is 1.")) << screen.Report();
        ASSERT_TRUE(WaitUntil([&] { return !(map = screen.Window("Map")).isEmpty(); }))
            << screen.Report();
    }

    // Pixel (X, Y) of cell (Cx, Cy) of a map Across x Down on the screen:
    // the cell side fitted to the longer side, the grid centred.
    QPoint CellPixel(int cx, int cy, int x, int y, int across, int down) const {
        const int s = CellSide(across, down);
        const int offsetX = (map.width() - (s * across + 20)) / 2;
        const int offsetY = (map.height() - (s * down + 20)) / 2;
        return map.topLeft() + QPoint(offsetX + 10 + s * cx + x, offsetY + 10 + s * cy + y);
    }
    int CellSide(int across, int down) const {
        return across >= down ? (map.width() - 20) / across : (map.height() - 20) / down;
    }
    bool MarkerAt(int cx, int cy, int across, int down) const {
        const int s = CellSide(across, down);
        return TarvikOnScreen::Pixel(CellPixel(cx, cy, s / 2, s / 2, across, down)) ==
               MapColour::Marker;
    }
    // White pixels inside the map's two-pixel frame.
    int WhitePixels() const {
        const QImage picture = TarvikOnScreen::Grab(map.adjusted(2, 2, -2, -2));
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += picture.pixel(x, y) == White ? 1 : 0;
        return count;
    }
    // The party enters map Index (keys 1 and Geo2, its data at Data) at
    // cell (X, Y) facing east.
    bool EnterMap(int geo2, std::int64_t data, int x, int y) {
        return screen.Poke(MapIndoorPos,
                           {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 2}) &&
               screen.Poke(MapDataPtrPos, FarPointerBytes(data)) &&
               screen.Poke(MapGeo2Pos, {static_cast<std::uint8_t>(geo2)});
    }
    void MouseOnEmulator() {
        const platform::ScreenRect e = OuterRect(screen.dosbox->Window());
        ASSERT_TRUE(MouseTo((e.left + e.right) / 2, (e.top + e.bottom) / 2));
    }

    GameDatBuilder game;
    MapPlacement wide;
    MapPlacement vault;
    TarvikOnScreen screen;
    QRect map;
};

// The cell the mouse rested on belongs to the map it was on: once the next
// map shows with the party on it, no hover frame stands anywhere on it (the
// mouse has left the map, so only the map change forgets the cell before the
// 2 s of an idle hover have passed).
TEST_F(DungeonMapOnScreen, TheHoveredCellIsForgottenWhenTheMapChanges) {
    ASSERT_TRUE(WaitUntil([&] { return MarkerAt(3, 4, 16, 16); })) << "the cellar with the party";
    const int s = CellSide(16, 16);
    const QPoint hovered = CellPixel(8, 2, s / 2, s / 2, 16, 16);
    ASSERT_TRUE(MouseTo(hovered.x(), hovered.y()));
    ASSERT_TRUE(WaitUntil([&] {
        return TarvikOnScreen::Pixel(CellPixel(8, 2, s / 2, 0, 16, 16)) == White;
    })) << "the hovered cell's frame";
    KeepScreen("dungeon-hover-before");
    MouseOnEmulator();

    ASSERT_TRUE(EnterMap(3, wide.data, 5, 7));
    ASSERT_TRUE(WaitUntil([&] { return MarkerAt(5, 7, 20, 14); }, 10s))
        << "the wide map with the party";
    KeepScreen("dungeon-hover-after");
    const int w = CellSide(20, 14);
    EXPECT_NE(TarvikOnScreen::Pixel(CellPixel(8, 2, w / 2, 0, 20, 14)), White)
        << "the previous map's hovered cell framed on the new map";
    EXPECT_FALSE(WaitUntil([&] { return WhitePixels() > 0; }, 1500ms))
        << WhitePixels() << " white pixels on the new map";
}

// The vault's door plane differs from its reference in the bits the game
// set: it is placed where most of its bytes match, and the doors are drawn
// at rows 5 and 6, where the game has them (not a row lower, where the
// longest run of equal bytes would put the plane).
TEST_F(DungeonMapOnScreen, DoorsTheGameChangedAreDrawnWhereTheyAre) {
    ASSERT_TRUE(WaitUntil([&] { return MarkerAt(3, 4, 16, 16); })) << "the cellar with the party";
    ASSERT_TRUE(EnterMap(4, vault.data, 5, 3));
    ASSERT_TRUE(WaitUntil([&] { return MarkerAt(5, 3, VaultSide, VaultSide); }, 10s))
        << "the vault with the party" << screen.Report();
    ASSERT_TRUE(screen.ClickStripButton(ExploreMapSlot, 8));
    MouseOnEmulator();
    const int s = CellSide(VaultSide, VaultSide);
    const auto pixel = [&](int cx, int cy, int x, int y) {
        return TarvikOnScreen::Pixel(CellPixel(cx, cy, x, y, VaultSide, VaultSide));
    };
    ASSERT_TRUE(WaitUntil([&] { return pixel(0, 5, 0, s / 2) == MapColour::Wall; }))
        << "the vault explored";
    KeepScreen("dungeon-vault-doors");
    // An E door's bar ends two pixels inside the cell's right edge, a W
    // door's starts two pixels inside its left edge.
    for (int y = 0; y < VaultSide; ++y) {
        const bool door = y == 5 || y == 6;
        EXPECT_EQ(pixel(3, y, s - 2, s / 2) == MapColour::DoorBar, door) << "E door of row " << y;
        EXPECT_EQ(pixel(8, y, 2, s / 2) == MapColour::DoorBar, door) << "W door of row " << y;
    }
}

} // namespace
} // namespace tarvik::test
