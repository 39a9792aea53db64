// The dungeon map picture on Qt's offscreen platform: cell size and
// margins, tiles, walls, rubble, archways, doors, note labels, the party's
// triangle and the hover frame, pixel by pixel at the places the cell
// geometry gives (px = MapOffsetX + 10 + S * x, likewise py).
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "tests/support/MapColours.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarvik {
namespace {

using namespace test::MapColour;

class MapDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetSharedState();
        GameData.game_number = 1;
        GameData.indoor_pos = 0x1000;
        MapFormHasBorder = true;
        Map(16, 16, 340, 340);
    }
    void TearDown() override { test::ResetSharedState(); }
    void Map(int width, int height, int boxWidth, int boxHeight) {
        CurrentMapIndex = 1;
        MapWidth = width;
        MapHeight = height;
        MapPaintBoxWidth = boxWidth;
        MapPaintBoxHeight = boxHeight;
    }
    static void Explore(int x, int y) {
        ExploredMaps[1].explored[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = 1;
    }
    static void Label(int x, int y, std::string text) {
        ChangeNoteLabels()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
            std::move(text);
    }
    static TMapSide& Side(int x, int y, int side) {
        return ChangeMapCells()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]
            .sides[side];
    }
    static int Px(int x) { return MapOffsetX + 10 + Settings.map_cell_size * x; }
    static int Py(int y) { return MapOffsetY + 10 + Settings.map_cell_size * y; }
    static QColor Render(int x, int y) { return MapRenderBitmap.pixelColor(x, y); }
    static QColor Shown(int x, int y) { return MapDisplayBitmap.pixelColor(x, y); }
    // Pixels of Colour in column X from row Top to Bottom (inclusive).
    static int CountInColumn(const QColor& colour, int x, int top, int bottom) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            n += Shown(x, y) == colour ? 1 : 0;
        return n;
    }
};

TEST_F(MapDrawing, CellSizeAndMarginsFitTheLongerSide) {
    struct Case {
        int width, height, boxWidth, boxHeight;
        int s, offsetX, offsetY;
    };
    const Case cases[] = {
        {16, 16, 340, 340, 20, 0, 0},   // (340 - 20) div 16
        {50, 20, 540, 300, 10, 10, 40}, // the width decides
        {10, 30, 540, 300, 9, 215, 5},  // the height decides
        {7, 3, 101, 101, 11, 2, 24},
    };
    for (const Case& c : cases) {
        Map(c.width, c.height, c.boxWidth, c.boxHeight);
        DrawDungeonMap(0, 0);
        EXPECT_EQ(Settings.map_cell_size, c.s) << c.width << "x" << c.height;
        EXPECT_EQ(MapOffsetX, c.offsetX) << c.width << "x" << c.height;
        EXPECT_EQ(MapOffsetY, c.offsetY) << c.width << "x" << c.height;
        EXPECT_EQ(MapRenderBitmap.size(), QSize(c.boxWidth, c.boxHeight));
        EXPECT_EQ(MapDisplayBitmap.size(), QSize(c.boxWidth, c.boxHeight));
    }
    // Given a width, the cells fit it, the picture keeps the box's size.
    Map(16, 16, 340, 340);
    DrawDungeonMap(180, 180);
    EXPECT_EQ(Settings.map_cell_size, 10);
    EXPECT_EQ(MapRenderBitmap.size(), QSize(340, 340));
}

TEST_F(MapDrawing, ExploredCellsGetTheirTileAndTheLinesBetweenKeepTheBackground) {
    Explore(1, 1);
    Explore(2, 1);
    Side(2, 1, SideN).flag = true;
    Side(4, 4, SideN).wall_class = WallSolid; // unexplored: its wall is not drawn
    DrawDungeonMap(0, 0);
    ASSERT_EQ(Settings.map_cell_size, 20);
    EXPECT_EQ(FlaggedTileBitmap.size(), QSize(19, 19));
    EXPECT_EQ(Render(Px(1) + 1, Py(1) + 1), PlainTile);
    EXPECT_EQ(Render(Px(1) + 19, Py(1) + 19), PlainTile);
    EXPECT_EQ(Render(Px(2) + 10, Py(1) + 10), FlaggedTile);
    EXPECT_EQ(Render(Px(2), Py(1) + 10), Background); // the line between the tiles
    EXPECT_EQ(Render(Px(1) + 10, Py(1)), Background);
    EXPECT_EQ(Render(Px(4) + 10, Py(4)), Background);
    EXPECT_EQ(Render(Px(4) + 10, Py(4) + 10), Background);
    EXPECT_EQ(Render(5, 5), Background);
    EXPECT_EQ(Shown(Px(1) + 5, Py(1) + 5), PlainTile);
}

TEST_F(MapDrawing, WallBandsRubbleAndArchways) {
    Explore(2, 2);
    Side(2, 2, SideN).wall_class = WallSolid;
    Side(2, 2, SideE).wall_class = WallIllusionary;
    Explore(3, 3);
    Side(3, 3, SideN).wall_class = WallRubble;
    Explore(5, 5);
    Side(5, 5, SideN).wall_class = WallArchway;
    Side(5, 5, SideW).wall_class = WallArchway;
    DrawDungeonMap(0, 0);
    // N band (px - 1, py - 1)-(px2 + 2, py + 2): three rows over the edge.
    const int px = Px(2), py = Py(2);
    for (int y : {py - 1, py, py + 1})
        EXPECT_EQ(Render(px + 10, y), Wall) << y;
    EXPECT_EQ(Render(px + 10, py + 2), PlainTile);
    EXPECT_EQ(Render(px + 21, py - 1), Wall); // reaches px2 + 1
    EXPECT_EQ(Render(px + 22, py - 1), Background);
    // E band (px2 - 1, py - 1)-(px2 + 2, py2 + 2).
    for (int x : {px + 19, px + 20, px + 21})
        EXPECT_EQ(Render(x, py + 10), Wall) << x;
    EXPECT_EQ(Render(px + 18, py + 10), PlainTile);
    // Rubble: single black pixels with gaps from (px, py) on.
    EXPECT_EQ(Render(Px(3), Py(3)), QColor(Qt::black));
    EXPECT_NE(Render(Px(3) + 1, Py(3)), QColor(Qt::black));
    EXPECT_EQ(Render(Px(3) + 2, Py(3)), QColor(Qt::black));
    EXPECT_NE(Render(Px(3) + 2, Py(3) + 1), QColor(Qt::black));
    // Archway N: stubs (px - 1, py - 1)-(px + Q5, py + 2) and
    // (px2 - Q5 + 1, py - 1)-(px2 + 2, py + 2), Q5 = 4.
    const int ax = Px(5), ay = Py(5);
    EXPECT_EQ(Render(ax + 3, ay + 1), Wall);
    EXPECT_EQ(Render(ax + 4, ay + 1), PlainTile);
    EXPECT_EQ(Render(ax + 17, ay + 1), Wall);
    EXPECT_EQ(Render(ax + 16, ay + 1), PlainTile);
    EXPECT_EQ(Render(ax + 10, ay + 1), PlainTile);
    // Archway W: (px - 1, py - 1)-(px + 2, py + Q5) and the lower stub.
    EXPECT_EQ(Render(ax + 1, ay + 3), Wall);
    EXPECT_EQ(Render(ax + 1, ay + 4), PlainTile);
    EXPECT_EQ(Render(ax + 1, ay + 17), Wall);
}

TEST_F(MapDrawing, DoorsReachIntoTheMarginAndJoinTheirFacingDoor) {
    // S = 20: Q4 = 5, Q7 = 2.
    Explore(5, 0);
    Side(5, 0, SideN).wall_class = WallDoor;
    Explore(6, 5);
    Side(6, 5, SideS).wall_class = WallDoor;
    Explore(6, 6);
    Side(6, 6, SideN).wall_class = WallDoor;
    Explore(15, 8);
    Side(15, 8, SideE).wall_class = WallDoor;
    Explore(8, 8);
    Side(8, 8, SideE).wall_class = WallDoor;
    DrawDungeonMap(0, 0);
    // First row: frame from py - 4, bar from py - 3.
    int px = Px(5), py = Py(0);
    EXPECT_EQ(Render(px + 5, py - 4), Wall);  // frame's top-left
    EXPECT_EQ(Render(px + 15, py - 4), Wall); // px2 - Q4 is its last column
    EXPECT_EQ(Render(px + 16, py - 4), Background);
    EXPECT_EQ(Render(px + 10, py - 3), DoorBar);
    EXPECT_EQ(Render(px + 10, py), DoorBar);
    EXPECT_EQ(Render(px + 10, py + 1), Wall); // frame bottom: py + Q7 - 1
    EXPECT_EQ(Render(px + 10, py + 2), PlainTile);
    // Facing doors: the lower cell's bar starts one pixel above the edge.
    px = Px(6);
    py = Py(6);
    EXPECT_EQ(Render(px + 10, py - 1), DoorBar);
    EXPECT_EQ(Render(px + 10, py), DoorBar);
    // Last column: E frame to px2 + 5, bar to px2 + 4.
    px = Px(15);
    py = Py(8);
    EXPECT_EQ(Render(px + 20 + 4, py + 10), Wall);
    EXPECT_EQ(Render(px + 20 + 3, py + 10), DoorBar);
    EXPECT_EQ(Render(px + 20, py + 10), DoorBar); // from px2 - Q7 + 2
    EXPECT_EQ(Render(px + 19, py + 10), Wall);
    EXPECT_EQ(Render(px + 20 + 5, py + 10), Background);
    // A door is a wall too: its band lies under the frame and the bar.
    px = Px(8);
    for (int x : {px + 19, px + 20, px + 21})
        EXPECT_EQ(Render(x, py + 2), Wall) << x;
    EXPECT_EQ(Render(px + 18, py + 2), PlainTile);
}

TEST_F(MapDrawing, NoteLabelsSitInTheirBox) {
    Explore(8, 8);
    Label(8, 8, "12");
    Explore(9, 8);
    DrawDungeonMap(0, 0);
    const int px = Px(8), py = Py(8);
    EXPECT_EQ(Render(px + 2, py + 2), NoteBox); // (px + Q7, py + Q7)
    EXPECT_EQ(Render(px + 1, py + 1), PlainTile);
    EXPECT_EQ(Render(px + 18, py + 18), NoteBox); // to px + S - Q7 + 1, excluded
    EXPECT_EQ(Render(px + 19, py + 19), PlainTile);
    int white = 0, black = 0;
    for (int y = py; y < py + 20; ++y)
        for (int x = px; x < px + 20; ++x) {
            white += Render(x, y) == QColor(Qt::white) ? 1 : 0;
            black += Render(x, y) == QColor(Qt::black) ? 1 : 0;
        }
    EXPECT_GT(white, 5);
    EXPECT_GT(black, 5);
    EXPECT_EQ(Render(Px(9) + 2, py + 2), PlainTile);
}

TEST_F(MapDrawing, PartyTriangleByFacingWithItsOutline) {
    struct Case {
        int facing;
        int insideX, insideY;   // a point inside this facing's triangle
        int outsideX, outsideY; // a point inside the other facings' triangles only
    };
    // S = 20: i = 4, h = 10.
    const Case cases[] = {
        {0, 10, 13, 5, 6}, // N: apex at the top
        {2, 7, 10, 15, 5}, // E: apex at the right
        {4, 10, 7, 5, 14}, // S: apex at the bottom
        {6, 13, 10, 5, 5}, // W
        {5, 13, 10, 5, 5}, // any other value draws W
    };
    IndoorX = 7;
    IndoorY = 3;
    for (const Case& c : cases) {
        IndoorFacing = c.facing;
        DrawDungeonMap(0, 0);
        DrawPartyMarker(-1, -1);
        const int px = Px(7), py = Py(3);
        EXPECT_EQ(Shown(px + c.insideX, py + c.insideY), Marker) << c.facing;
        EXPECT_NE(Shown(px + c.outsideX, py + c.outsideY), Marker) << c.facing;
        // The picture under the marker stays clean.
        EXPECT_NE(Render(px + c.insideX, py + c.insideY), Marker) << c.facing;
    }
    // One pixel of outline below 32, two from 32 on (N base at py + S - i).
    IndoorFacing = 0;
    DrawPartyMarker(-1, -1);
    const int thin = CountInColumn(MarkerOutline, Px(7) + 10, Py(3) + 12, Py(3) + 19);
    EXPECT_EQ(thin, 1);
    Map(10, 10, 340, 340); // S = 32
    IndoorX = 3;
    DrawDungeonMap(0, 0);
    ASSERT_EQ(Settings.map_cell_size, 32);
    DrawPartyMarker(-1, -1);
    const int thick = CountInColumn(MarkerOutline, Px(3) + 16, Py(3) + 20, Py(3) + 31);
    EXPECT_EQ(thick, 2);
}

TEST_F(MapDrawing, HoverFrameAndTheHold) {
    DrawDungeonMap(0, 0);
    DrawPartyMarker(1, 2);
    const int hx = Px(1), hy = Py(2);
    const QColor white(Qt::white);
    for (int x : {hx, hx + 1, hx + 19, hx + 20})
        EXPECT_EQ(Shown(x, hy + 10), white) << x;
    EXPECT_NE(Shown(hx + 2, hy + 10), white);
    EXPECT_NE(Shown(hx + 21, hy + 10), white);
    EXPECT_EQ(Shown(hx + 10, hy + 20), white);
    EXPECT_NE(Render(hx, hy + 10), white);
    // During the hold nothing at all is drawn, not even the copy.
    const QImage before = MapDisplayBitmap;
    ExploreHoldCounter = 5;
    DrawPartyMarker(3, 2);
    EXPECT_EQ(MapDisplayBitmap, before);
    ExploreHoldCounter = 0;
    GameData.indoor_pos = 0;
    DrawPartyMarker(3, 2);
    EXPECT_EQ(MapDisplayBitmap, before);
}

// Tick after tick the marker and the hover frame go over the same picture;
// whatever the order of the places, each tick's display is the picture a
// first drawing of that place gives: nothing of an earlier place is left,
// nothing of the place is missing (a hover frame over the party's own cell,
// over the cell beside it, none).
TEST_F(MapDrawing, EveryTickShowsThePlaceAsAFirstDrawingShowsIt) {
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            Explore(x, y);
    Side(4, 4, SideE).wall_class = WallSolid;
    Label(5, 4, "1");
    struct Place {
        int x, y, facing, hoverX, hoverY;
    };
    const Place places[] = {
        {4, 4, 0, -1, -1}, {4, 4, 0, 4, 4},   {4, 4, 2, 4, 4}, {5, 4, 2, 4, 4},
        {5, 4, 2, 5, 4},   {5, 4, 4, -1, -1}, {4, 4, 6, 5, 4}, {15, 15, 6, 15, 15},
    };
    const auto enter = [](const Place& p) {
        IndoorX = p.x;
        IndoorY = p.y;
        IndoorFacing = p.facing;
    };
    // A first drawing of each place: over a picture drawn anew.
    std::vector<QImage> first;
    for (const Place& p : places) {
        enter(p);
        MapRenderBitmap = MapRenderBitmap.copy();
        DrawDungeonMap(0, 0);
        DrawPartyMarker(p.hoverX, p.hoverY);
        first.push_back(MapDisplayBitmap.copy());
    }
    const int order[] = {0, 0, 1, 1, 2, 3, 4, 3, 1, 0, 5, 6, 6, 4, 7, 0, 7, 2, 1};
    for (int i : order) {
        const Place& p = places[i];
        enter(p);
        DrawDungeonMap(0, 0);
        DrawPartyMarker(p.hoverX, p.hoverY);
        EXPECT_EQ(MapDisplayBitmap, first[static_cast<std::size_t>(i)]) << "place " << i;
    }
}

// A steady map keeps its picture, but any change of what it shows is drawn
// on the next tick: the picture then equals a first drawing of the changed
// map and differs from the one before the change.
TEST_F(MapDrawing, EachChangeOfTheMapIsDrawnOnTheNextTick) {
    struct Change {
        const char* what;
        void (*apply)();
    };
    const Change changes[] = {
        {"a wall", [] { Side(3, 3, SideE).wall_class = WallSolid; }},
        {"a flagged cell", [] { Side(2, 6, SideN).flag = true; }},
        {"an explored mark", [] { Explore(10, 10); }},
        {"a note label added", [] { Label(12, 3, "7"); }},
        {"a note label added before the others", [] { Label(0, 0, "7"); }},
        {"a note label added after the others", [] { Label(15, 15, "7"); }},
        {"a note label changed", [] { Label(7, 7, "AC"); }},
        {"a note label removed", [] { Label(5, 4, ""); }},
        {"the last note label removed", [] { Label(7, 7, ""); }},
        {"a note label moved",
         [] {
             Label(5, 4, "");
             Label(5, 5, "1");
         }},
        {"a new map",
         [] {
             CurrentMapIndex = 2;
             for (int x = 0; x < 16; ++x)
                 ExploredMaps[2].explored[static_cast<std::size_t>(x)][3] = 1;
         }},
    };
    for (const Change& change : changes) {
        test::ResetSharedState();
        GameData.game_number = 1;
        GameData.indoor_pos = 0x1000;
        MapFormHasBorder = true;
        Map(16, 16, 340, 340);
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
                if (x != 10 || y != 10)
                    Explore(x, y);
        Label(5, 4, "1");
        Label(7, 7, "AB");
        DrawDungeonMap(0, 0);
        DrawDungeonMap(0, 0);
        const QImage before = MapRenderBitmap.copy();
        change.apply();
        DrawDungeonMap(0, 0);
        const QImage onTick = MapRenderBitmap.copy();
        MapRenderBitmap = MapRenderBitmap.copy(); // a replaced picture is drawn anew
        DrawDungeonMap(0, 0);
        EXPECT_EQ(onTick, MapRenderBitmap) << change.what;
        EXPECT_NE(onTick, before) << change.what;
    }
}

TEST_F(MapDrawing, WithoutAMapThePictureIsClearedOnlyOnTheTitleScreens) {
    Explore(0, 0);
    DrawDungeonMap(0, 0);
    const QImage withMap = MapRenderBitmap;
    CurrentMapIndex = 0;
    Geo2 = 5;
    Ecl = 0;
    DrawDungeonMap(0, 0);
    EXPECT_EQ(MapRenderBitmap, withMap); // the last picture stays
    Geo2 = 0;
    MapFormHasBorder = false;
    DrawDungeonMap(0, 0);
    EXPECT_EQ(Render(170, 170), Background);
    EXPECT_EQ(Render(0, 0), Wall);
    EXPECT_EQ(Render(1, 1), Wall);
    EXPECT_EQ(Render(339, 339), Wall);
    EXPECT_EQ(Render(338, 338), Wall);
    EXPECT_EQ(Render(2, 2), Background);
    EXPECT_EQ(Shown(0, 0), Wall);
    // Game 2 with ECL 82 clears too; with a border there is no frame.
    GameData.game_number = 2;
    Geo2 = 3;
    Ecl = 82;
    MapFormHasBorder = true;
    DrawDungeonMap(0, 0);
    EXPECT_EQ(Render(0, 0), Background);
}

TEST_F(MapDrawing, ABorderlessWindowGetsTwoFrames) {
    MapFormHasBorder = false;
    Explore(0, 0);
    DrawDungeonMap(0, 0);
    EXPECT_EQ(Render(0, 100), Wall);
    EXPECT_EQ(Render(1, 100), Wall);
    EXPECT_EQ(Render(2, 100), Background);
    EXPECT_EQ(Render(339, 100), Wall);
}

TEST_F(MapDrawing, APaintBoxTooSmallForACellDrawsNothing) {
    Explore(0, 0);
    DrawDungeonMap(0, 0);
    const QImage before = MapRenderBitmap;
    for (const int box : {35, 20, 0, -40}) {
        Map(16, 16, box, box);
        DrawDungeonMap(0, 0);
        EXPECT_EQ(Settings.map_cell_size, 0) << box;
        EXPECT_EQ(MapRenderBitmap, before) << box;
        DrawPartyMarker(-1, -1);
    }
    // Sizes outside 1..50 draw nothing either.
    for (const int side : {0, 51, -1}) {
        Map(side, 16, 340, 340);
        Settings.map_cell_size = 7;
        DrawDungeonMap(0, 0);
        EXPECT_EQ(MapRenderBitmap, before) << side;
    }
}

} // namespace
} // namespace tarvik
