#include "core/map/Tarvik_Map_Combat.h"

#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Canvas.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "core/map/Tarvik_Map_Palette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvik {

std::int32_t CombatGridMargin = 0;

namespace {

constexpr std::int32_t FlashStart = 4;

// The grid as laid out for this drawing.
struct GridLayout {
    int w = 0, h = 0;   // the picture
    int cells = 0;      // b: cells across and down
    int ox = 0, oy = 0; // the battle cell in the first column and row
    int s = 0;          // cell size
    int m = 0;          // the left-over half margin
    int g = 0;          // where the grid starts on both axes
};

GridLayout LayOutGrid(int w, int h) {
    GridLayout l;
    l.w = w;
    l.h = h;
    l.cells = CombatGridCells(std::max(BattleWidth, BattleHeight));
    l.ox = (CombatMaxX - CombatMinX) / 2 + CombatMinX - l.cells / 2 + 1;
    l.oy = (CombatMaxY - CombatMinY) / 2 + CombatMinY - l.cells / 2 + 1;
    l.s = (w - 20) / l.cells;
    l.m = (w - l.cells * l.s - 20) / 2;
    l.g = l.m + 10;
    return l;
}

void DrawGridLines(QPainter& painter, const GridLayout& l) {
    for (int j = 0; j <= l.cells; ++j) {
        const int p = l.g + j * l.s;
        DrawLine(painter, p, l.g, p, l.h - 10 - l.m, CombatGridColor);
        DrawLine(painter, l.g, p, l.w - 10 - l.m, p, CombatGridColor);
    }
}

// Fill and frame of combatant I, the first case that holds; a flash counts
// down.
void BoxColours(int i, QColor& fill, QColor& frame) {
    std::int32_t& flash = HitFlashCountdown[static_cast<std::size_t>(i)];
    const tcharacter& c = Party[static_cast<std::size_t>(i)];
    if (flash > 0) {
        fill = ScaleRed(CombatHostileColor, static_cast<float>(flash) / FlashStart + 1.0f);
        frame = CombatFlashFrameColor;
        flash -= 1;
    } else if (i == ActiveCombatant) {
        fill = CombatActiveColor;
        frame = CombatActiveFrameColor;
    } else if (c.hostile == 1) {
        fill = CombatHostileColor;
        frame = CombatHostileFrameColor;
    } else {
        fill = MapPartyColor;
        frame = MapPartyOutlineColor;
    }
}

void DrawCombatant(QPainter& painter, const GridLayout& l, int i) {
    tcharacter& c = Party[static_cast<std::size_t>(i)];
    const int left = l.g + (c.combat_x - l.ox) * l.s + 1;
    const int top = l.g + (c.combat_y - l.oy) * l.s + 1;
    const int right = left + c.combat_width * l.s - 1;
    const int bottom = top + c.combat_height * l.s - 1;
    QColor fill, frame;
    BoxColours(i, fill, frame);
    FillRect(painter, left, top, right, bottom, fill);
    if (c.held != 0 || c.helpless != 0 || c.asleep != 0) {
        DrawLine(painter, left + 1, top + 1, right - 1, bottom - 1, CombatCrossColor, 2);
        DrawLine(painter, right - 1, top + 1, left + 1, bottom - 1, CombatCrossColor, 2);
    }
    const std::string label = Format("%d", c.hit_points_current);
    const int x = (right - left - TextWidth(painter, label) - 1) / 2 + left;
    const int y = (bottom - top - TextHeight(painter)) / 2 + top;
    TextOut(painter, x + 1, y + 1, label, Qt::black);
    TextOut(painter, x, y, label, Qt::white);
    FrameRect(painter, left, top, right, bottom, frame);
    c.screen_box = {left, top, right, bottom};
}

void DrawFrames(QPainter& painter, const GridLayout& l) {
    DoubleFrame(painter, l.g, l.g, l.w - 10 - l.m, l.h - 10 - l.m, MapWallColor);
    FrameBorderlessMap(painter, l.w, l.h);
    if (CombatCursorX >= 0 && CombatCursorX <= 49 && CombatCursorY >= 0 && CombatCursorY <= 24) {
        const int left = l.g + (CombatCursorX - l.ox) * l.s;
        const int top = l.g + (CombatCursorY - l.oy) * l.s;
        DoubleFrame(painter, left, top, left + l.s, top + l.s, Qt::white);
    }
}

// What the picture shows, in numbers: the layout, the frames and every
// combatant drawn with its box, colours and label. A flash still running
// counts down with each drawing, so the picture is then always drawn.
std::vector<std::int32_t> GridInputs(const GridLayout& l, bool& flashing) {
    std::vector<std::int32_t> in = {
        l.w,           l.h,           l.cells,        l.ox, l.oy, l.s, l.m, MapFormHasBorder,
        CombatCursorX, CombatCursorY, ActiveCombatant};
    flashing = false;
    const int count = std::clamp(CombatantCount, 0, MaxSlots);
    for (int i = 1; i <= count; ++i) {
        const tcharacter& c = Party[static_cast<std::size_t>(i)];
        if (c.enabled == 0)
            continue;
        flashing = flashing || HitFlashCountdown[static_cast<std::size_t>(i)] > 0;
        in.insert(in.end(), {i, c.combat_x, c.combat_y, c.combat_width, c.combat_height, c.hostile,
                             c.hit_points_current, c.held, c.helpless, c.asleep});
    }
    return in;
}

std::vector<std::int32_t> DrawnGrid;
qint64 DrawnGridKey = -1;

} // namespace

QColor ScaleRed(const QColor& color, float factor) {
    const float red = std::nearbyint(static_cast<float>(color.red()) * factor);
    QColor scaled = color;
    scaled.setRed(static_cast<int>(std::clamp(red, 0.0f, 255.0f)));
    return scaled;
}

std::int32_t CombatGridCells(std::int32_t extent) {
    for (std::int32_t cells = 20; cells <= 45; cells += 5)
        if (extent < cells)
            return cells;
    return 50;
}

void DrawCombatGrid() {
    const int w = MapPaintBoxWidth;
    const int h = MapPaintBoxHeight;
    if (w <= 0 || h <= 0)
        return;
    const GridLayout l = LayOutGrid(w, h);
    // Nothing changed since the last drawing: the picture and the screen
    // boxes stand.
    bool flashing = false;
    std::vector<std::int32_t> inputs = GridInputs(l, flashing);
    if (!flashing && inputs == DrawnGrid && CombatBitmap.cacheKey() == DrawnGridKey)
        return;
    // A flash drawn now must be drawn away on the next call.
    DrawnGrid = flashing ? std::vector<std::int32_t>{} : std::move(inputs);
    if (CombatBitmap.width() != w || CombatBitmap.height() != h)
        CombatBitmap = QImage(w, h, QImage::Format_RGB32);
    CombatGridMargin = l.m;
    CombatBitmap.fill(MapWindowColor);
    DrawnGridKey = CombatBitmap.cacheKey();
    if (l.s <= 0)
        return; // a picture too small for one pixel a cell shows the ground only
    QPainter painter;
    BeginCanvas(painter, CombatBitmap);
    DrawGridLines(painter, l);
    SetCanvasFont(painter, "Arial Narrow",
                  PointsToPixels(std::nearbyint(static_cast<double>(l.s) * 0.32)));
    const int count = std::clamp(CombatantCount, 0, MaxSlots);
    for (int i = 1; i <= count; ++i)
        if (Party[static_cast<std::size_t>(i)].enabled != 0)
            DrawCombatant(painter, l, i);
    DrawFrames(painter, l);
    painter.end();
    DrawnGridKey = CombatBitmap.cacheKey();
}

} // namespace tarvik
