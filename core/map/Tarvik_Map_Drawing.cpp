#include "core/map/Tarvik_Map_Drawing.h"

#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Canvas.h"
#include "core/map/Tarvik_Map.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tarvik {

std::int32_t MapOffsetX = 0;
std::int32_t MapOffsetY = 0;

namespace {

// ---- What the display holds over the map picture ---------------------------------

// What was drawn over MapDisplayBitmap since it was last renewed from
// MapRenderBitmap (the party marker, the hover frame, the window's texts),
// while the display is known to be MapRenderBitmap plus exactly these.
struct Overlay {
    QRect rect;       // every pixel it touched
    std::string what; // what it shows, to tell whether it changed
    bool operator==(const Overlay&) const = default;
};
std::vector<Overlay> Overlays;
qint64 OverlaysDisplayKey = -1; // MapDisplayBitmap's cache key when Overlays was true
qint64 OverlaysRenderKey = -1;  // MapRenderBitmap's cache key the display was renewed from

bool DisplayTracked() {
    return MapDisplayBitmap.cacheKey() == OverlaysDisplayKey &&
           MapRenderBitmap.cacheKey() == OverlaysRenderKey &&
           MapDisplayBitmap.size() == MapRenderBitmap.size() &&
           MapDisplayBitmap.format() == QImage::Format_RGB32 &&
           MapRenderBitmap.format() == QImage::Format_RGB32;
}

// Copies Rect of MapRenderBitmap into MapDisplayBitmap (both RGB32, the
// same size).
void RestoreFromRender(const QRect& rect) {
    const QRect r = rect & MapDisplayBitmap.rect();
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(MapDisplayBitmap.scanLine(y) + r.left() * 4,
                    MapRenderBitmap.constScanLine(y) + r.left() * 4,
                    static_cast<std::size_t>(r.width()) * 4);
}

// The pixels an overlay left in MapDisplayBitmap, kept with what lay under
// it: the same overlay drawn again over the same picture and the same
// overlays before it leaves the same pixels, so they are copied back
// instead of being painted once more every tick.
struct OverlayPixels {
    qint64 renderKey = -1;
    std::vector<Overlay> under; // the overlays drawn before it, in order
    Overlay overlay;
    QRect rect; // overlay.rect inside the display
    QImage pixels;
};
constexpr std::size_t KeptOverlayCount = 8;
std::vector<OverlayPixels> KeptOverlays;

void CopyRect(QImage& to, const QImage& from, const QRect& rect, QPoint fromAt) {
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(to.scanLine(rect.top() + y) + rect.left() * 4,
                    from.constScanLine(fromAt.y() + y) + fromAt.x() * 4,
                    static_cast<std::size_t>(rect.width()) * 4);
}

// Keeps the pixels Overlay just left, drawn over the tracked display.
void KeepOverlayPixels(const Overlay& overlay) {
    const QRect r = overlay.rect & MapDisplayBitmap.rect();
    if (r.isEmpty())
        return;
    OverlayPixels kept{MapRenderBitmap.cacheKey(), Overlays, overlay, r, QImage()};
    kept.pixels = QImage(r.size(), QImage::Format_RGB32);
    CopyRect(kept.pixels, MapDisplayBitmap, QRect(QPoint(0, 0), r.size()), r.topLeft());
    const auto same = std::find_if(KeptOverlays.begin(), KeptOverlays.end(), [&](const auto& k) {
        return k.under == kept.under && k.overlay == kept.overlay;
    });
    if (same != KeptOverlays.end())
        KeptOverlays.erase(same);
    if (KeptOverlays.size() == KeptOverlayCount)
        KeptOverlays.erase(KeptOverlays.begin());
    KeptOverlays.push_back(std::move(kept));
}

void AddOverlay(const Overlay& overlay) {
    if (std::find(Overlays.begin(), Overlays.end(), overlay) == Overlays.end())
        Overlays.push_back(overlay);
    OverlaysDisplayKey = MapDisplayBitmap.cacheKey();
}

} // namespace

bool ReplayMapOverlay(const QRect& rect, const std::string& what) {
    if (!DisplayTracked())
        return false;
    const Overlay overlay{rect, what};
    const qint64 render = MapRenderBitmap.cacheKey();
    for (const OverlayPixels& k : KeptOverlays) {
        if (k.renderKey != render || !(k.overlay == overlay) || k.under != Overlays)
            continue;
        CopyRect(MapDisplayBitmap, k.pixels, k.rect, QPoint(0, 0));
        AddOverlay(overlay);
        return true;
    }
    return false;
}

void RenewMapDisplay() {
    if (!DisplayTracked()) {
        MapDisplayBitmap = MapRenderBitmap;
    } else {
        for (const Overlay& o : Overlays)
            RestoreFromRender(o.rect);
    }
    Overlays.clear();
    OverlaysDisplayKey = MapDisplayBitmap.cacheKey();
    OverlaysRenderKey = MapRenderBitmap.cacheKey();
}

void NoteMapOverlay(bool trackedBefore, const QRect& rect, const std::string& what) {
    if (!trackedBefore) {
        OverlaysDisplayKey = -1;
        return;
    }
    // The same drawing again over itself changes no pixel.
    const Overlay overlay{rect, what};
    KeepOverlayPixels(overlay);
    AddOverlay(overlay);
}

bool MapDisplayTracked() {
    return DisplayTracked();
}

MapDisplayState CurrentMapDisplay() {
    MapDisplayState state;
    state.tracked = DisplayTracked();
    state.renderKey = MapRenderBitmap.cacheKey();
    for (const Overlay& o : Overlays)
        state.overlays.push_back({o.rect, o.what});
    return state;
}

void FrameBorderlessMap(QPainter& painter, int width, int height) {
    if (!MapFormHasBorder)
        DoubleFrame(painter, 0, 0, width, height, MapWallColor);
}

namespace {

void FramePicture(QImage& image) {
    QPainter p;
    BeginCanvas(p, image);
    FrameBorderlessMap(p, image.width(), image.height());
}

// The cases without a map in which the picture is cleared: the game's title
// or start screens and a few screens between maps.
bool ClearsWithoutMap() {
    const int game = GameData.game_number;
    return (Geo2 == 0 && Ecl == 0) || (game == 2 && Ecl == 82) ||
           (game == 3 && Geo2 == 0 && (Ecl == 3 || Ecl == 17)) ||
           (game == 5 && Geo2 == 0 && (Ecl == 36 || Ecl == 57)) ||
           (game == 6 && Geo2 == 0 && Ecl == 2) || (game == 7 && Geo2 == 0 && Ecl == 7);
}

bool Explored(std::int32_t x, std::int32_t y) {
    if (CurrentMapIndex < 1 || CurrentMapIndex > ExploredMapCount)
        return false;
    const auto& record = ExploredMaps[static_cast<std::size_t>(CurrentMapIndex)];
    return record.explored[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] != 0;
}

// Where one cell lies and the lengths derived from the cell size.
struct CellBox {
    int x, y;       // the cell
    int px, py;     // its top-left pixel
    int px2, py2;   // px + S, py + S
    int q4, q5, q7; // S div 4, 5, 7
};

CellBox BoxOf(int x, int y, int s) {
    const int px = MapOffsetX + MapMargin + s * x;
    const int py = MapOffsetY + MapMargin + s * y;
    return {x, y, px, py, px + s, py + s, s / 4, s / 5, s / 7};
}

const TMapSide& Side(int x, int y, int side) {
    return MapCells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].sides[side];
}

// A note label as drawn: black one pixel down and right of its place, then
// white at it, on a transparent background. Labels repeat from cell to cell
// and tick to tick, so each is drawn once per font and then copied.
struct LabelPicture {
    QImage image;
    int width = 0;  // the text's width
    int height = 0; // the font's line height
};

const LabelPicture& LabelOf(const QPainter& p, const std::string& label) {
    static std::map<std::string, LabelPicture> pictures;
    static QFont font;
    if (p.font() != font || pictures.size() > 4000) {
        pictures.clear();
        font = p.font();
    }
    auto found = pictures.find(label);
    if (found != pictures.end())
        return found->second;
    LabelPicture picture;
    picture.width = TextWidth(p, label);
    picture.height = TextHeight(p);
    picture.image = QImage(std::max(picture.width + 1, 1), std::max(picture.height + 1, 1),
                           QImage::Format_ARGB32_Premultiplied);
    picture.image.fill(Qt::transparent);
    QPainter text;
    BeginCanvas(text, picture.image);
    text.setFont(font);
    TextOut(text, 1, 1, label, Qt::black);
    TextOut(text, 0, 0, label, Qt::white);
    text.end();
    return pictures.emplace(label, std::move(picture)).first->second;
}

void DrawNoteLabel(QPainter& p, const CellBox& c, int s) {
    const std::string& label =
        NoteLabels[static_cast<std::size_t>(c.x)][static_cast<std::size_t>(c.y)];
    if (label.empty())
        return;
    FillRect(p, c.px + c.q7, c.py + c.q7, c.px + s - c.q7 + 1, c.py + s - c.q7 + 1,
             MapNoteBoxColor);
    const LabelPicture& picture = LabelOf(p, label);
    const int tx = c.px + (s - picture.width) / 2;
    const int ty = c.py + (s - picture.height) / 2;
    p.drawImage(tx, ty, picture.image);
}

// Display mode 1: the cell's area number on the colour of the tile.
void DrawAreaNumber(QPainter& p, const QImage& image, const CellBox& c, int s) {
    int number = Side(c.x, c.y, SideN).area;
    if (number <= 0)
        return;
    if (!GameData.spell_bitmask && !GameData.frua_module)
        number &= 0x7F;
    if (number <= 0)
        return;
    const std::string text = std::to_string(number);
    const int tx = c.px + (s - TextWidth(p, text)) / 2;
    const int ty = c.py + (s - TextHeight(p)) / 2;
    if (image.rect().contains(c.px + 1, c.py + 1))
        FillRect(p, tx, ty, tx + TextWidth(p, text), ty + TextHeight(p),
                 image.pixelColor(c.px + 1, c.py + 1));
    TextOut(p, tx, ty, text, Qt::black);
}

void DrawCell(QPainter& p, const QImage& image, const CellBox& c, int s) {
    const bool flagged = Side(c.x, c.y, SideN).flag;
    p.drawImage(c.px + 1, c.py + 1, flagged ? FlaggedTileBitmap : PlainTileBitmap);
    if (MapDisplayMode == 0)
        DrawNoteLabel(p, c, s);
    else if (MapDisplayMode == 1)
        DrawAreaNumber(p, image, c, s);
}

// A three-pixel band over the cell edge for classes 7 to 11.
void DrawWallBand(QPainter& p, const CellBox& c, int side) {
    switch (side) {
    case SideN:
        FillRect(p, c.px - 1, c.py - 1, c.px2 + 2, c.py + 2, MapWallColor);
        break;
    case SideE:
        FillRect(p, c.px2 - 1, c.py - 1, c.px2 + 2, c.py2 + 2, MapWallColor);
        break;
    case SideS:
        FillRect(p, c.px - 1, c.py2 - 1, c.px2 + 2, c.py2 + 2, MapWallColor);
        break;
    default:
        FillRect(p, c.px - 1, c.py - 1, c.px + 2, c.py2 + 2, MapWallColor);
        break;
    }
}

// Every other pixel from (x0, y0) toward (x1, y1), the end point excluded
// (the lines are horizontal or vertical).
void DottedLine(QImage& image, int x0, int y0, int x1, int y1) {
    const int dx = x1 > x0 ? 1 : 0;
    const int dy = y1 > y0 ? 1 : 0;
    const int steps = dx != 0 ? x1 - x0 : y1 - y0;
    for (int i = 0; i < steps; i += 2) {
        const int x = x0 + i * dx;
        const int y = y0 + i * dy;
        if (image.rect().contains(x, y))
            image.setPixel(x, y, qRgb(0, 0, 0));
    }
}

void DrawRubble(QImage& image, const CellBox& c, int side) {
    switch (side) {
    case SideN:
        DottedLine(image, c.px, c.py, c.px2 + 2, c.py);
        break;
    case SideE:
        DottedLine(image, c.px2, c.py, c.px2, c.py2 + 2);
        break;
    case SideS:
        DottedLine(image, c.px, c.py2, c.px2 + 2, c.py2);
        break;
    default:
        DottedLine(image, c.px, c.py, c.px, c.py2 + 2);
        break;
    }
}

// Two stubs, one at each end of the edge.
void DrawArchway(QPainter& p, const CellBox& c, int side) {
    const QColor& w = MapWallColor;
    switch (side) {
    case SideN:
        FillRect(p, c.px - 1, c.py - 1, c.px + c.q5, c.py + 2, w);
        FillRect(p, c.px2 - c.q5 + 1, c.py - 1, c.px2 + 2, c.py + 2, w);
        break;
    case SideE:
        FillRect(p, c.px2 - 1, c.py - 1, c.px2 + 2, c.py + c.q5, w);
        FillRect(p, c.px2 - 1, c.py2 - c.q5 + 1, c.px2 + 2, c.py2, w);
        break;
    case SideS:
        FillRect(p, c.px - 1, c.py2 - 1, c.px + c.q5, c.py2 + 2, w);
        FillRect(p, c.px2 - c.q5 + 1, c.py2 - 1, c.px2 + 2, c.py2 + 2, w);
        break;
    default:
        FillRect(p, c.px - 1, c.py - 1, c.px + 2, c.py + c.q5, w);
        FillRect(p, c.px - 1, c.py2 - c.q5 + 1, c.px + 2, c.py2, w);
        break;
    }
}

// A door: a frame and a bar across the middle of the edge. Doors on the
// outer edge reach into the margin; an N or W door joins the facing door
// of its neighbour across the edge.
void DrawDoor(QPainter& p, const CellBox& c, int side) {
    const bool firstRow = c.y == 0;
    const bool firstColumn = c.x == 0;
    const bool lastColumn = c.x == MapWidth - 1;
    const bool lastRow = c.y == MapHeight - 1;
    switch (side) {
    case SideN: {
        const int top = firstRow ? c.py - 4 : c.py;
        const bool joined = c.y > 0 && Side(c.x, c.y - 1, SideS).wall_class == WallDoor;
        const int barTop = joined ? c.py - 1 : (firstRow ? c.py - 3 : c.py + 2);
        FrameRect(p, c.px + c.q4, top, c.px2 - c.q4 + 1, c.py + c.q7, MapWallColor);
        FillRect(p, c.px + c.q4 + 1, barTop, c.px2 - c.q4, c.py + c.q7 - 1, MapDoorBarColor);
        break;
    }
    case SideE: {
        const int right = lastColumn ? c.px2 + 5 : c.px2;
        const int barRight = lastColumn ? c.px2 + 4 : c.px2 - 1;
        FrameRect(p, c.px2 - c.q7 + 1, c.py + c.q4, right, c.py2 - c.q4 + 1, MapWallColor);
        FillRect(p, c.px2 - c.q7 + 2, c.py + c.q4 + 1, barRight, c.py2 - c.q4, MapDoorBarColor);
        break;
    }
    case SideS: {
        const int bottom = lastRow ? c.py2 + 5 : c.py2;
        const int barBottom = lastRow ? c.py2 + 4 : c.py2 - 1;
        FrameRect(p, c.px + c.q4, c.py2 - c.q7 + 1, c.px2 - c.q4 + 1, bottom, MapWallColor);
        FillRect(p, c.px + c.q4 + 1, c.py2 - c.q7 + 2, c.px2 - c.q4, barBottom, MapDoorBarColor);
        break;
    }
    default: {
        const int left = firstColumn ? c.px - 4 : c.px;
        const bool joined = c.x > 0 && Side(c.x - 1, c.y, SideE).wall_class == WallDoor;
        const int barLeft = joined ? c.px - 1 : (firstColumn ? c.px - 3 : c.px + 2);
        FrameRect(p, left, c.py + c.q4, c.px + c.q7, c.py2 - c.q4 + 1, MapWallColor);
        FillRect(p, barLeft, c.py + c.q4 + 1, c.px + c.q7 - 1, c.py2 - c.q4, MapDoorBarColor);
        break;
    }
    }
}

// Per cell: bands N, E, S, W; dotted lines; archways; doors.
void DrawCellWalls(QPainter& p, QImage& image, const CellBox& c) {
    for (int side = SideN; side <= SideW; ++side)
        if (Side(c.x, c.y, side).wall_class >= WallSolid)
            DrawWallBand(p, c, side);
    for (int side = SideN; side <= SideW; ++side)
        if (Side(c.x, c.y, side).wall_class == WallRubble)
            DrawRubble(image, c, side);
    for (int side = SideN; side <= SideW; ++side)
        if (Side(c.x, c.y, side).wall_class == WallArchway)
            DrawArchway(p, c, side);
    for (int side = SideN; side <= SideW; ++side)
        if (Side(c.x, c.y, side).wall_class == WallDoor)
            DrawDoor(p, c, side);
}

// The cell side S: the paint box (or the given width or height) less the
// margins, divided among the cells of the longer side.
int CellSize(std::int32_t width, std::int32_t height) {
    const int w = width != 0 ? width : MapPaintBoxWidth;
    const int h = width != 0 ? height : MapPaintBoxHeight;
    return MapWidth >= MapHeight ? (w - 2 * MapMargin) / MapWidth : (h - 2 * MapMargin) / MapHeight;
}

// Note labels in "Verdana" of S div 3 points; area numbers in "Consolas" 8.
void SetLabelFont(QPainter& p, int s) {
    if (MapDisplayMode == 1)
        SetCanvasFont(p, "Consolas", PointsToPixels(8.0));
    else
        SetCanvasFont(p, "Verdana", PointsToPixels(static_cast<double>(s / 3)));
}

void DrawMapCells(QImage& image, int s) {
    QPainter p;
    BeginCanvas(p, image);
    SetLabelFont(p, s);
    for (int y = 0; y < MapHeight; ++y)
        for (int x = 0; x < MapWidth; ++x)
            if (Explored(x, y))
                DrawCell(p, image, BoxOf(x, y, s), s);
    for (int y = 0; y < MapHeight; ++y)
        for (int x = 0; x < MapWidth; ++x)
            if (Explored(x, y))
                DrawCellWalls(p, image, BoxOf(x, y, s));
}

} // namespace

void ClearMapPicture() {
    MapRenderBitmap = FilledImage(MapPaintBoxWidth, MapPaintBoxHeight, MapBackgroundColor);
    FramePicture(MapRenderBitmap);
    MapDisplayBitmap = MapRenderBitmap;
}

namespace {

// What the map picture was last drawn from: it is drawn again only when one
// of these changed, or the picture was replaced or changed since.
struct DrawnFrom {
    bool cleared = false; // the picture without a map
    std::int32_t index = 0, mapWidth = 0, mapHeight = 0, boxWidth = 0, boxHeight = 0;
    std::int32_t width = 0, height = 0, mode = 0, cell = 0, offsetX = 0, offsetY = 0;
    bool border = false, spellBitmask = false, frua = false;
    bool operator==(const DrawnFrom&) const = default;
};
DrawnFrom Drawn;
qint64 DrawnRenderKey = -1;
// The cells and note labels the picture shows, as the counts of their
// changes (comparing a 50 x 50 map's cells, 200 KB, and its 2,500 labels
// every tick would be its biggest steady cost), and its explored marks.
std::uint64_t DrawnCellChanges = 0;
std::uint64_t DrawnLabelChanges = 0;
std::array<std::array<std::uint8_t, NoteGridSize>, NoteGridSize> DrawnExplored{};

const std::array<std::array<std::uint8_t, NoteGridSize>, NoteGridSize>& ExploredCells() {
    static const std::array<std::array<std::uint8_t, NoteGridSize>, NoteGridSize> none{};
    if (CurrentMapIndex < 1 || CurrentMapIndex > ExploredMapCount)
        return none;
    return ExploredMaps[static_cast<std::size_t>(CurrentMapIndex)].explored;
}

DrawnFrom InputsNow(std::int32_t width, std::int32_t height, bool cleared) {
    DrawnFrom d;
    d.cleared = cleared;
    d.index = CurrentMapIndex;
    d.mapWidth = MapWidth;
    d.mapHeight = MapHeight;
    d.boxWidth = MapPaintBoxWidth;
    d.boxHeight = MapPaintBoxHeight;
    d.width = width;
    d.height = height;
    d.mode = MapDisplayMode;
    d.cell = Settings.map_cell_size;
    d.offsetX = MapOffsetX;
    d.offsetY = MapOffsetY;
    d.border = MapFormHasBorder;
    d.spellBitmask = GameData.spell_bitmask != 0;
    d.frua = GameData.frua_module != 0;
    return d;
}

// Whether the picture in MapRenderBitmap was drawn from exactly what the
// drawing would draw now.
bool PictureUpToDate(const DrawnFrom& now) {
    if (!(now == Drawn) || MapRenderBitmap.cacheKey() != DrawnRenderKey)
        return false;
    if (now.cleared)
        return true;
    if (MapCellsChanges() != DrawnCellChanges || NoteLabelsChanges() != DrawnLabelChanges)
        return false;
    // Only the cells of the map are drawn (its size is the same as drawn):
    // the rest of the grid never shows.
    const auto columns = static_cast<std::size_t>(std::clamp(MapWidth, 0, MaxMapSide));
    const auto rows = static_cast<std::size_t>(std::clamp(MapHeight, 0, MaxMapSide));
    const auto& explored = ExploredCells();
    for (std::size_t x = 0; x < columns; ++x)
        if (std::memcmp(DrawnExplored[x].data(), explored[x].data(), rows) != 0)
            return false;
    return true;
}

void RememberDrawn(std::int32_t width, std::int32_t height, bool cleared) {
    Drawn = InputsNow(width, height, cleared);
    DrawnRenderKey = MapRenderBitmap.cacheKey();
    if (cleared)
        return;
    DrawnCellChanges = MapCellsChanges();
    DrawnLabelChanges = NoteLabelsChanges();
    DrawnExplored = ExploredCells();
}

} // namespace

void DrawDungeonMap(std::int32_t width, std::int32_t height) {
    if (CurrentMapIndex == 0) {
        if (!ClearsWithoutMap())
            return;
        if (PictureUpToDate(InputsNow(width, height, true))) {
            RenewMapDisplay();
            return;
        }
        ClearMapPicture();
        RememberDrawn(width, height, true);
        RenewMapDisplay();
        return;
    }
    // A size outside 1..50 leaves nothing to draw (and nothing to index).
    if (MapWidth < 1 || MapWidth > MaxMapSide || MapHeight < 1 || MapHeight > MaxMapSide)
        return;
    const int s = CellSize(width, height);
    if (s <= 0) {
        Settings.map_cell_size = 0;
        return;
    }
    const int w = MapPaintBoxWidth;
    const int h = MapPaintBoxHeight;
    const int offsetX = (w - (s * MapWidth + 2 * MapMargin)) / 2;
    const int offsetY = (h - (s * MapHeight + 2 * MapMargin)) / 2;
    if (Settings.map_cell_size == s && MapOffsetX == offsetX && MapOffsetY == offsetY &&
        PictureUpToDate(InputsNow(width, height, false))) {
        RenewMapDisplay();
        return;
    }
    Settings.map_cell_size = s;
    FlaggedTileBitmap = FilledImage(s - 1, s - 1, MapWindowColor);
    PlainTileBitmap = FilledImage(s - 1, s - 1, MapPlainTileColor);
    QImage picture = FilledImage(w, h, MapBackgroundColor);
    MapOffsetX = offsetX;
    MapOffsetY = offsetY;
    DrawMapCells(picture, s);
    FramePicture(picture);
    MapRenderBitmap = picture;
    RememberDrawn(width, height, false);
    RenewMapDisplay();
}

namespace {

QPolygon MarkerTriangle(int px, int py, int s) {
    const int i = s / 5;
    const int h = s / 2;
    switch (IndoorFacing) {
    case 0:
        return QPolygon({{px + i, py + s - i}, {px + h, py + i}, {px + s - i, py + s - i}});
    case 2:
        return QPolygon({{px + i, py + i}, {px + s - i, py + h}, {px + i, py + s - i}});
    case 4:
        return QPolygon({{px + i, py + i}, {px + h, py + s - i}, {px + s - i, py + i}});
    default:
        return QPolygon({{px + s - i, py + i}, {px + i, py + h}, {px + s - i, py + s - i}});
    }
}

// The two-pixel white frame of the cell whose top left pixel is (Hx, Hy).
void DrawHoverFrame(QPainter& p, int hx, int hy, int s) {
    DoubleFrame(p, hx, hy, hx + s + 1, hy + s + 1, Qt::white);
}

} // namespace

void DrawPartyMarker(std::int32_t hoveredX, std::int32_t hoveredY) {
    if (GameData.indoor_pos == 0 || ExploreHoldCounter > 0)
        return;
    const int s = Settings.map_cell_size;
    if (s <= 0)
        return;
    // The marker goes over the map picture kept in MapDisplayBitmap: only
    // what was drawn over it before is put back from MapRenderBitmap.
    RenewMapDisplay();
    const int px = IndoorX * s + MapOffsetX + MapMargin;
    const int py = IndoorY * s + MapOffsetY + MapMargin;
    const int outline = s >= 32 ? 2 : 1;
    const QPolygon triangle = MarkerTriangle(px, py, s);
    const QRect markerRect = triangle.boundingRect().adjusted(-3, -3, 3, 3);
    const std::string marker = Format("marker %d,%d,%d,%d,%d", px, py, s, IndoorFacing, outline);
    if (!ReplayMapOverlay(markerRect, marker)) {
        const bool tracked = MapDisplayTracked();
        QPainter p;
        BeginCanvas(p, MapDisplayBitmap);
        p.setPen(QPen(MapPartyOutlineColor, outline));
        p.setBrush(MapPartyColor);
        p.drawPolygon(triangle);
        p.end();
        NoteMapOverlay(tracked, markerRect, marker);
    }
    if (hoveredX == -1 || hoveredY == -1)
        return;
    const int hx = MapOffsetX + MapMargin + s * hoveredX;
    const int hy = MapOffsetY + MapMargin + s * hoveredY;
    const QRect hoverRect(hx, hy, s + 1, s + 1);
    const std::string hover = Format("hover %d,%d,%d", hx, hy, s);
    if (ReplayMapOverlay(hoverRect, hover))
        return;
    const bool hoverTracked = MapDisplayTracked();
    QPainter p;
    BeginCanvas(p, MapDisplayBitmap);
    DrawHoverFrame(p, hx, hy, s);
    p.end();
    NoteMapOverlay(hoverTracked, hoverRect, hover);
}

} // namespace tarvik
