#pragma once
// The dungeon map picture: the explored cells of the current map as a square
// grid in MapRenderBitmap (tiles, thick walls, dotted rubble, archways,
// doors, note labels), copied to MapDisplayBitmap; the party's triangle and
// the frame of the hovered cell are drawn on that copy only, so that they
// can move without redrawing the map. The map window copies
// MapDisplayBitmap to the screen.
//
// The other pictures the map window shows are drawn elsewhere: the world map
// into MapRenderBitmap/MapDisplayBitmap by the world-map drawing
// (DrawWorldMap), the combat grid into CombatBitmap by the combat grid
// (DrawCombatGrid); the window paints CombatBitmap in combat.
//
// Cell (x, y) covers px = MapOffsetX + 10 + S * x .. px + S across and
// likewise down, S = Settings.map_cell_size; rectangles exclude their right
// and bottom edges, a frame is the one-pixel outline inside its rectangle.
// Rubble is drawn as a line of single pixels with one-pixel gaps.
#include "core/map/Tarvik_Map_Palette.h"

#include <QColor>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace tarvik {

constexpr int MapMargin = 10; // pixels around the grid

// The left-over margins that centre the grid, from the last drawing.
extern std::int32_t MapOffsetX;
extern std::int32_t MapOffsetY;

// The two-pixel wall-coloured frame round a map picture of Width x Height,
// drawn only while the map window has no border of its own (the window
// manager's frame marks the window otherwise). Every picture the map window
// shows (dungeon, world map, combat grid) is framed by it.
void FrameBorderlessMap(QPainter& painter, int width, int height);

// Redraws the map picture. Width and Height 0 fit the cells to the paint
// box; other values fit them to that width or height (the picture keeps the
// paint box's size). A paint box too small for one pixel a cell draws
// nothing and leaves Settings.map_cell_size 0.
void DrawDungeonMap(std::int32_t width, std::int32_t height);
// Renews MapDisplayBitmap from MapRenderBitmap and draws the party and the
// frame of the map window's hovered cell (HoveredX, HoveredY; -1 = none) on
// it; nothing at all while the explore hold runs.
void DrawPartyMarker(std::int32_t hoveredX, std::int32_t hoveredY);
// The picture without a map: the background and, for a window without a
// border, its two-pixel frame, into MapRenderBitmap and MapDisplayBitmap.
void ClearMapPicture();

// MapDisplayBitmap := MapRenderBitmap. The picture is redrawn only when what
// it shows changed, so the display is kept: while it is known to hold the
// picture plus what was drawn over it since (NoteMapOverlay), only those
// parts are put back; otherwise it takes the picture whole.
void RenewMapDisplay();
// Tells that Rect of MapDisplayBitmap was just drawn over, showing What.
// TrackedBefore: MapDisplayTracked() right before that drawing.
void NoteMapOverlay(bool trackedBefore, const QRect& rect, const std::string& what);
// Puts back the pixels the same overlay (Rect, What) left when it was last
// drawn over the same picture and the same overlays before it, and notes it;
// false when none are kept, and the caller draws it.
bool ReplayMapOverlay(const QRect& rect, const std::string& what);
// Whether MapDisplayBitmap is known to hold MapRenderBitmap plus the
// overlays noted since its renewal.
bool MapDisplayTracked();
// The display as it stands: the picture it was renewed from and what was
// drawn over it, to tell whether the window must be painted anew.
struct MapDisplayState {
    bool tracked = false;
    qint64 renderKey = 0;
    std::vector<std::pair<QRect, std::string>> overlays;
};
MapDisplayState CurrentMapDisplay();

} // namespace tarvik
