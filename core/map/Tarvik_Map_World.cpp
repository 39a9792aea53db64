/*
 * Draws the world map into MapRenderBitmap, copies it into MapDisplayBitmap with the party's mark
 * on the copy, and turns clicks on that map back into game positions. DrawWorldMap lays out the
 * grid from the paint-box size and takes a game-4 picture whose decode an earlier call started. It
 * redraws the stretched picture, frame and titles only when asked, or when the size or the picture
 * changed, then copies the render bitmap and marks the party on the copy. The grid origin, cell
 * size and area frame it leaves in the shared globals are what MoveOnWorldMap reads, so a click is
 * mapped with the layout of the last drawing. ForgetWorldMap resets the origin, the picture paths
 * and any pending decode so the next drawing loads afresh.
 */
#include "core/map/Tarvik_Map_World.h"

#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Canvas.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "core/map/Tarvik_Map_Palette.h"

#include <QPolygon>
#include <QSize>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tarvik {

// Set by LayOutGrid on each DrawWorldMap call that gets past the clearing check, so MoveOnWorldMap
// works with the layout of the last drawing.
std::int32_t WorldCellWidth = 0;
std::int32_t WorldCellHeight = 0;
std::int32_t WorldOriginX = 0;
std::int32_t WorldOriginY = 0;
// Written by StoreAndDrawFrame whenever DrawGatewayArrow or DrawTreasuresArrow draws a frame;
// MoveInsideArea maps clicks through them.
std::int32_t WorldFrameLeft = 0;
std::int32_t WorldFrameTop = 0;
std::int32_t WorldFrameRight = 0;
std::int32_t WorldFrameBottom = 0;
std::string WorldPicturePath;

namespace {

// The world picture stretched to the picture rectangle, kept while neither
// the picture nor the rectangle changes.
QImage StretchedPicture;
// The cacheKey of WorldBitmap when StretchedPicture was made; a replaced or changed WorldBitmap
// has another key, so the stretch is made again.
qint64 StretchedFrom = 0;
// The map window shows the world picture at most about a screen high; a
// larger picture is decoded at this size (in proportion), never larger.
constexpr int WorldPictureSide = 2048;
constexpr QSize WorldPictureFit(WorldPictureSide, WorldPictureSide);

// A game-4 picture that could not be decoded is not tried again every tick.
std::string UndecodablePath;
// The game-4 picture being decoded, and its decode.
std::string WorldDecodePath;
// One decode at a time: LoadGame4Picture forgets a pending one for another path before it starts a
// new one.
TPictureDecode WorldDecode;

// Keeps a world picture decoded from the file at Found in Picture, as the
// map draws it; one that could not be decoded is logged and Picture stays.
bool KeepWorldPicture(const std::string& found, const QImage& decoded, QImage& picture) {
    // A null image counts as a failed decode: the caller gets false and its picture is left
    // untouched.
    if (decoded.isNull()) {
        WriteLog(Format("World picture \"%s\" could not be read.", found), false);
        return false;
    }
    // Stored as RGB32, the same format DrawWorldMap gives MapRenderBitmap.
    picture = decoded.convertToFormat(QImage::Format_RGB32);
    return true;
}

// std::nearbyint follows the current rounding mode, round-half-to-even by default: Round(12.5) is
// 12 and Round(2.4) is 2.
int Round(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// Title places come from "Game.dat" and may be any 32-bit number: they are
// worked out in 64 bits, and a title whose centre lies farther off than any
// screen reaches is not drawn.
constexpr std::int64_t TitleReach = std::int64_t{1} << 20;

// The 64-bit form for title places, so a far-off title does not overflow int before the TitleReach
// check.
std::int64_t Round64(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// The dungeon map's cases of "nothing to show" (title and start screens).
bool ClearingCase() {
    // Geo2 0 with ECL 0 clears in every game, and game 2's ECL 82 clears whatever Geo2 is. The
    // other listed ECLs clear only while Geo2 is 0: game 3 at ECL 17 clears at Geo2 0 but not at
    // Geo2 5.
    const int game = GameData.game_number;
    if (Geo2 == 0 && Ecl == 0)
        return true;
    if (game == 2 && Ecl == 82)
        return true;
    if (Geo2 != 0)
        return false;
    return (game == 3 && (Ecl == 3 || Ecl == 17)) || (game == 5 && (Ecl == 36 || Ecl == 57)) ||
           (game == 6 && Ecl == 2) || (game == 7 && Ecl == 7);
}

// The ECLs whose world map in game 4 has its own picture file; LoadGame4Picture does nothing for
// any other.
bool Game4WorldEcl() {
    return GameData.game_number == GamePoolsOfDarkness &&
           (Ecl == 17 || Ecl == 25 || Ecl == 51 || Ecl == 80);
}

// Ten pixels of margin on each side (the 20) stay out of the grid, cells get the whole-pixel
// share, and the leftover is split into the origin. For example, w 605 with 10 columns gives cells
// of 585 / 10 = 58 and origin (605 - 600) / 2 = 2. One column or no rows sets all four to 0, and
// MoveOnWorldMap then ignores clicks.
void LayOutGrid(int w, int h) {
    const int columns = GameData.world_grid_width, rows = GameData.world_grid_height;
    if (columns > 1 && rows > 0) {
        WorldCellWidth = (w - 20) / columns;
        WorldCellHeight = (h - 20) / rows;
        WorldOriginX = (w - (columns * WorldCellWidth + 20)) / 2;
        WorldOriginY = (h - (rows * WorldCellHeight + 20)) / 2;
    } else {
        WorldCellWidth = WorldCellHeight = WorldOriginX = WorldOriginY = 0;
    }
}

// Game 4's picture for its world map of the current ECL, decoded away from
// the tick: the first tick that asks for it starts the decode, and a later
// one takes the picture; meanwhile the current picture shows. True when a
// new picture was taken. A missing or undecodable one keeps the current
// picture.
bool LoadGame4Picture() {
    if (!Game4WorldEcl())
        return false;
    // ECL 25 gives World_025.bmp under DataFolder; the letter case on disk is resolved only when a
    // decode starts.
    const std::string path = DataFolder + Format("World_%3.3d.bmp", Ecl);
    // Already shown, or known not to decode: the tick costs only two string compares.
    if (path == WorldPicturePath || path == UndecodablePath)
        return false;
    // A decode starts when none is pending, or when the pending one is for another ECL's file,
    // which is dropped first. A missing file is not remembered, so the lookup runs again on every
    // tick.
    if (!WorldDecode.Pending() || path != WorldDecodePath) {
        WorldDecode.Forget();
        const std::string found = FindPathIgnoringCase(path);
        if (!FileExists(found))
            return false;
        WorldDecodePath = path;
        // Start only begins the decode; this call still returns false, and a later tick reaches
        // Take.
        WorldDecode.Start(found, ShownPictureLimit, WorldPictureFit);
        return false;
    }
    QImage picture;
    // Nothing to take yet: the current picture stays shown.
    if (!WorldDecode.Take(picture))
        return false;
    if (!KeepWorldPicture(WorldDecode.Path(), picture, WorldBitmap)) {
        // Remembered so the failing file is not decoded again each tick; ForgetWorldMap clears it.
        UndecodablePath = path;
        return false;
    }
    // Marks the picture as shown; the true return makes DrawWorldMap redraw.
    WorldPicturePath = path;
    return true;
}

void StretchPicture(QPainter& painter, const QRect& target) {
    // An empty picture or a collapsed target draws nothing over the background fill.
    if (WorldBitmap.width() <= 0 || target.width() <= 0 || target.height() <= 0)
        return;
    // Scaling runs only when the target size or the picture's cacheKey changed, so an ordinary
    // redraw reuses the stretch. IgnoreAspectRatio fills the rectangle exactly, and
    // FastTransformation does no smoothing.
    if (StretchedPicture.size() != target.size() || StretchedFrom != WorldBitmap.cacheKey()) {
        StretchedPicture =
            WorldBitmap.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        StretchedFrom = WorldBitmap.cacheKey();
    }
    painter.drawImage(target.topLeft(), StretchedPicture);
}

void DrawTitle(QPainter& painter, int x, int y, const std::string& label) {
    const int game = GameData.game_number;
    // Games 1, 2, 4, 5 and 6 put a WorldTitleBoxColor box behind each shadow copy; the others draw
    // bare text.
    const bool boxed = game == 1 || game == 2 || game == 4 || game == 5 || game == 6;
    const int left = x - TextWidth(painter, label) / 2;
    // Two black copies, 1 and 2 pixels down-right, make the shadow, then the white text goes on
    // top. x is the label's centre, so the text starts half its width to the left.
    for (int shadow = 1; shadow <= 2; ++shadow) {
        if (boxed)
            FillRect(painter, left + shadow, y + shadow, left + shadow + TextWidth(painter, label),
                     y + shadow + TextHeight(painter), WorldTitleBoxColor);
        TextOut(painter, left + shadow, y + shadow, label, Qt::black);
    }
    TextOut(painter, left, y, label, Qt::white);
}

void DrawTitles(QPainter& painter, int w) {
    // The font size follows the width: w 720 gives Round(10.29) = 10 points.
    const int points = Round(w / 70.0);
    SetCanvasFont(painter, "Arial Narrow", PointsToPixels(points));
    const bool grid = GameData.world_grid_width > 1;
    const int a = w - 20;
    // A title tied to another ECL is skipped before the empty-name check, so only an empty name
    // among the titles that apply ends the list.
    for (int i = 1; i <= WorldTitleCount; ++i) {
        const TWorldMapTitle& t = GameData.world_titles[static_cast<std::size_t>(i)];
        if (t.ecl != 0 && t.ecl != Ecl)
            continue;
        // The label keeps at most 30 characters of the name, with a space on each side.
        if (t.name.empty())
            break;
        // Appended, not " " + a temporary: GCC 12 at -O3 warns falsely
        // (-Wrestrict) on a literal put in front of a temporary string.
        const std::string label = std::string(" ").append(t.name, 0, 30).append(" ");
        std::int64_t x, y;
        // On a grid, t.x picks a column and the label is centred on it, and y sits half a cell
        // above the top of row t.y. With cells 58 by 50 at origin (2, 0), t.x 3 and t.y 4 give x =
        // 2 + 10 + 174 + 29 = 215 and y = 0 + 10 + 200 - 25 = 185.
        if (grid) {
            x = WorldOriginX + 10 + std::int64_t{t.x} * WorldCellWidth + WorldCellWidth / 2;
            y = WorldOriginY + 10 + std::int64_t{t.y} * WorldCellHeight - WorldCellHeight / 2;
        } else {
            // Without a grid, t.x and t.y are percentages of the picture width a, both measured
            // along a, and y is lifted by 1.75 times the point size. For w 720, a is 700, and t.x
            // 50 gives x = 350 + WorldOriginX + 10; 10 points lift y by Round64(17.5) = 18.
            x = Round64(t.x / 100.0 * a) + WorldOriginX + 10;
            y = Round64(t.y / 100.0 * a) + WorldOriginY + 10 - Round64(std::abs(points) * 1.75);
        }
        // Places more than 2^20 pixels off are dropped here, so the narrowing casts below stay in
        // int range.
        if (std::abs(x) > TitleReach || std::abs(y) > TitleReach)
            continue;
        DrawTitle(painter, static_cast<int>(x), static_cast<int>(y), label);
    }
}

// Starts from a background fill, so nothing of the previous drawing survives. Picture, frame and
// titles go onto MapRenderBitmap, not onto the display copy.
void DrawPicture(int w, int h) {
    MapRenderBitmap.fill(MapBackgroundColor);
    QPainter painter;
    BeginCanvas(painter, MapRenderBitmap);
    // QRect's right and bottom are inclusive, hence the -1 here and the +1 below: r and b lie one
    // past the last picture pixel.
    const QRect picture(QPoint(WorldOriginX + 10, WorldOriginY + 10),
                        QPoint(w - 10 - WorldOriginX - 1, h - 10 - WorldOriginY - 1));
    StretchPicture(painter, picture);
    const int l = picture.left(), t = picture.top(), r = picture.right() + 1,
              b = picture.bottom() + 1;
    DoubleFrame(painter, l, t, r, b, MapWallColor);
    FrameBorderlessMap(painter, w, h);
    if (Settings.world_map_titles != 0)
        DrawTitles(painter, w);
}

void DrawPartyCell() {
    // A zero world_pos draws no mark, and MoveOnWorldMap ignores clicks then.
    if (GameData.world_pos == 0)
        return;
    QPainter painter;
    // Drawn on the copy DrawWorldMap just made, so the next call's fresh copy drops the old mark.
    BeginCanvas(painter, MapDisplayBitmap);
    const int px = WorldOriginX + 10 + WorldX * WorldCellWidth;
    const int py = WorldOriginY + 10 + WorldY * WorldCellHeight;
    const int r = px + WorldCellWidth, b = py + WorldCellHeight;
    FillRect(painter, px, py, r, b, Qt::white);
    DoubleFrame(painter, px, py, r, b, Qt::black);
}

// The party's triangle of games 8 and 9 around (cx, cy), pointing in the
// facing; an unknown facing draws none.
void DrawPartyTriangle(QPainter& painter, int cx, int cy, int h) {
    // h is the half size: the triangle fits the square cx ± h, cy ± h. Facing 0 points up, 2
    // right, 4 down and 6 left.
    const int x1 = cx - h, x2 = cx + h, y1 = cy - h, y2 = cy + h;
    QPolygon corners;
    switch (IndoorFacing) {
    case 0:
        corners << QPoint(x1, y2) << QPoint(cx, y1) << QPoint(x2, y2);
        break;
    case 2:
        corners << QPoint(x1, y1) << QPoint(x2, cy) << QPoint(x1, y2);
        break;
    case 4:
        corners << QPoint(x1, y1) << QPoint(cx, y2) << QPoint(x2, y1);
        break;
    case 6:
        corners << QPoint(x2, y1) << QPoint(x1, cy) << QPoint(x2, y2);
        break;
    default:
        return;
    }
    QPen pen(WorldTriangleOutlineColor);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(corners);
    // Pen and brush are reset so later drawing on this painter is neither outlined nor filled.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
}

void StoreAndDrawFrame(QPainter& painter, int left, int top, int right, int bottom) {
    // The stored frame is exactly the one drawn, so MoveInsideArea maps a click through the
    // rectangle the player sees.
    WorldFrameLeft = left;
    WorldFrameTop = top;
    WorldFrameRight = right;
    WorldFrameBottom = bottom;
    DoubleFrame(painter, left, top, right, bottom, Qt::white);
}

} // namespace

// The found path, not the one asked for, is decoded and logged. A missing file returns false
// without a log line; an undecodable one is logged through KeepWorldPicture.
bool LoadWorldPicture(const std::string& path, QImage& picture) {
    const std::string found = FindPathIgnoringCase(path);
    if (!FileExists(found))
        return false;
    return KeepWorldPicture(found, ReadOutsidePicture(found, ShownPictureLimit, WorldPictureFit),
                            picture);
}

void DrawWorldMap(bool redraw) {
    const int w = MapPaintBoxWidth, h = MapPaintBoxHeight;
    // A collapsed paint box draws nothing and leaves both bitmaps as they were.
    if (w <= 0 || h <= 0)
        return;
    // A new size gets a new RGB32 render bitmap and forces a full redraw, since the old contents
    // no longer fit.
    if (MapRenderBitmap.width() != w || MapRenderBitmap.height() != h) {
        MapRenderBitmap = QImage(w, h, QImage::Format_RGB32);
        MapDisplayBitmap = MapRenderBitmap;
        redraw = true;
    }
    // A game without a grid size, or a title or start screen, shows only the framed background.
    if (GameData.world_grid_width == 0 || GameData.world_grid_height == 0 || ClearingCase()) {
        if (redraw) {
            MapRenderBitmap.fill(MapBackgroundColor);
            QPainter painter;
            BeginCanvas(painter, MapRenderBitmap);
            FrameBorderlessMap(painter, w, h);
        }
        // copy() gives the display bitmap its own pixels, so marks drawn on it do not reach the
        // render bitmap.
        MapDisplayBitmap = MapRenderBitmap.copy();
        return;
    }
    // The grid is laid out on every call, before the picture and the marks use it.
    LayOutGrid(w, h);
    // LoadGame4Picture comes first in the expression so it runs on every call, even when redraw is
    // already true; a newly taken picture turns redraw on.
    redraw = LoadGame4Picture() || redraw;
    if (redraw)
        DrawPicture(w, h);
    MapDisplayBitmap = MapRenderBitmap.copy();
    // The mark goes on the fresh copy: the two arrow games frame an area, and every other game
    // marks a grid cell.
    if (GameData.game_number == GameGatewayToTheSavageFrontier)
        DrawGatewayArrow();
    else if (GameData.game_number == GameTreasuresOfTheSavageFrontier)
        DrawTreasuresArrow();
    else
        DrawPartyCell();
}

void DrawGatewayArrow() {
    // The picture is cut into squares a quarter of its width, f. Geo2 21 to 24 fill the top row,
    // and other Geo2 values count from 25 in a second row shifted right by 1.25 f. Width 820 gives
    // a = 800 and f = 200; Geo2 23 gives left 410, top 10, and Geo2 26 gives left 250 + 200 + 10 =
    // 460, top 210.
    const int a = MapDisplayBitmap.width() - 20;
    const int f = Round(a / 4.0);
    int left, top;
    if (Geo2 >= 21 && Geo2 <= 24) {
        left = (Geo2 - 21) * f + 10;
        top = 10;
    } else {
        left = static_cast<int>(std::trunc(f * 1.25)) + (Geo2 - 25) * f + 10;
        top = f + 10;
    }
    // For f 200, the frame stands m = Round(2.0) = 2 pixels out from the square.
    const int m = Round(f * 0.01);
    QPainter painter;
    BeginCanvas(painter, MapDisplayBitmap);
    StoreAndDrawFrame(painter, left - m, top - m, left + f + m, top + f + m);
    // The area is 16 steps across, so c = Round(12.5) = 12 for f 200. The triangle sits IndoorX
    // and IndoorY steps in, plus Round(2.4) = 2 pixels, with half size (200 / 10) / 2 = 10.
    const int c = Round(f / 16.0);
    DrawPartyTriangle(painter, left + IndoorX * c + Round(c * 0.2),
                      top + IndoorY * c + Round(c * 0.2), (f / 10) / 2);
}

void DrawTreasuresArrow() {
    // Each Geo2 from 51 to 57 has a fixed rectangle given as truncated shares of a; any other Geo2
    // draws no frame and keeps the last stored one. With a = 800, Geo2 51 gives left 10, top 10,
    // right 200 + 10 = 210 and bottom 216 + 10 = 226.
    const int a = MapDisplayBitmap.width() - 20;
    const auto t = [a](double share) { return static_cast<int>(std::trunc(share * a)); };
    int left, top, right, bottom;
    switch (Geo2) {
    case 51:
        left = 10, top = 10, right = t(0.25) + 10, bottom = t(0.27) + 10;
        break;
    case 52:
        left = t(0.25) + 10, top = 10, right = t(0.25) + left, bottom = t(0.27) + 10;
        break;
    case 53:
        left = t(0.18) + 10, top = t(0.23) + 10, right = t(0.25) + left, bottom = t(0.27) + top;
        break;
    case 54:
        left = t(0.42) + 10, top = t(0.23) + 10, right = t(0.265) + left, bottom = t(0.27) + top;
        break;
    case 55:
        left = t(0.265) + 10, top = t(0.462) + 10, right = t(0.275) + left;
        bottom = t(0.275) + top;
        break;
    case 56:
        left = t(0.5) + 10, top = t(0.462) + 10, right = t(0.277) + left, bottom = t(0.275) + top;
        break;
    case 57:
        left = t(0.72) + 10, top = t(0.462) + 10, right = a + 10, bottom = t(0.275) + top;
        break;
    default:
        return;
    }
    QPainter painter;
    BeginCanvas(painter, MapDisplayBitmap);
    StoreAndDrawFrame(painter, left, top, right, bottom);
    // The step comes from the quarter width, as in DrawGatewayArrow, not from the rectangle's
    // size. For a = 800, q is 200 and c is 12, and the centre sits one step, 12 pixels, in from
    // the left and top, plus IndoorX and IndoorY steps.
    const int q = Round(a / 4.0);
    const int c = Round(q / 16.0);
    DrawPartyTriangle(painter, left + IndoorX * c + c, top + IndoorY * c + c, (q / 10) / 2);
}

namespace {

// Game 7 keeps the party's cell a second time, by half of its world.
constexpr ProcessAddress Game7HalfWorldPosition = 0x41DB8;

// WriteGameBytes returns how many bytes it wrote; any count short of the full size is logged
// through LogFailedGameWriteOnce. Offsets are added to MemoryBase.
void WriteWorldBytes(std::int64_t offset, const Bytes& bytes) {
    if (WriteGameBytes(EmulatorTitle(), MemoryBase + static_cast<ProcessAddress>(offset), bytes) !=
        static_cast<std::int32_t>(bytes.size()))
        LogFailedGameWriteOnce();
}

void MoveInsideArea(int x, int y) {
    // Clicks outside the last stored frame do nothing, and so do clicks when no frame is stored
    // yet, because all zeros give a width of 0.
    const int w = WorldFrameRight - WorldFrameLeft, h = WorldFrameBottom - WorldFrameTop;
    if (w <= 0 || h <= 0 || x < WorldFrameLeft || x > WorldFrameRight || y < WorldFrameTop ||
        y > WorldFrameBottom)
        return;
    // The click's share of the frame becomes one of 16 steps: a frame 200 wide clicked 100 pixels
    // in gives trunc(8.0) = 8, and the & 15 keeps the step within 0 to 15.
    const int cx =
        static_cast<int>(std::trunc(static_cast<double>(x - WorldFrameLeft) / w * 16)) & 15;
    const int cy =
        static_cast<int>(std::trunc(static_cast<double>(y - WorldFrameTop) / h * 16)) & 15;
    (void)WriteIndoorPosition(cx, cy); // it logs a write that failed
}

} // namespace

void MoveOnWorldMap(int x, int y) {
    const int game = GameData.game_number;
    // Games 8 and 9 move inside the framed area; the others need a laid-out grid and a world
    // position.
    if (game == 8 || game == 9) {
        MoveInsideArea(x, y);
        return;
    }
    if (WorldCellWidth <= 0 || WorldCellHeight <= 0 || GameData.world_pos == 0)
        return;
    // The click becomes a cell: with origin 2 and cells of 58, x 200 gives trunc(188 / 58) = 3.
    const int gx =
        static_cast<int>(std::trunc(static_cast<double>(x - 10 - WorldOriginX) / WorldCellWidth)) &
        255;
    const int gy =
        static_cast<int>(std::trunc(static_cast<double>(y - 10 - WorldOriginY) / WorldCellHeight)) &
        255;
    const int columns = GameData.world_grid_width, rows = GameData.world_grid_height;
    const auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
    // Games 4 to 6 accept a column inside the grid and rows 0 to 14. Game 5 stores x, a zero byte
    // and y; games 4 and 6 store just x and y.
    if ((game == 4 || game == 5 || game == 6) && gx < columns && gy < 15) {
        WriteWorldBytes(GameData.world_pos,
                        game == 5 ? Bytes{byte(gx), 0, byte(gy)} : Bytes{byte(gx), byte(gy)});
    } else if (game == 7 && columns > 1 && rows > 1 && gx <= columns && gy <= rows &&
               ((WorldY <= 14 && gy <= 14) || (WorldY >= 15 && gy >= 15))) {
        // Game 7 moves only within the half of the world the party is in (rows 0 to 14, or 15 on).
        // It writes the cell twice: whole at world_pos, and at Game7HalfWorldPosition with the row
        // counted from its half, so row 20 is stored as 5.
        WriteWorldBytes(GameData.world_pos, {byte(gx), byte(gy)});
        WriteWorldBytes(static_cast<std::int64_t>(Game7HalfWorldPosition),
                        {byte(gx), byte(WorldY >= 15 ? gy - 15 : gy)});
    }
}

void ForgetWorldMap() {
    // Only the origin is reset; cell sizes stay until the next LayOutGrid. Clearing both paths and
    // the decode makes the next drawing load the game-4 picture again, including one that failed
    // before.
    WorldOriginX = WorldOriginY = 0;
    WorldPicturePath.clear();
    UndecodablePath.clear();
    WorldDecode.Forget();
}

// Follows WorldDecode's own pending state, set by a decode LoadGame4Picture started.
bool WorldPictureDecoding() {
    return WorldDecode.Pending();
}

} // namespace tarvik
