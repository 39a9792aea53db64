#pragma once
// The combat grid: in combat the map window shows, instead of the map, a
// square grid of cells around the combatants with one coloured box per
// combatant and its hit points in it, a red cross over those that cannot act
// and a short red flash on those just hit. The picture is drawn into
// CombatBitmap at the map window's paint-box size; each drawn box is stored
// in its combatant's screen_box, where the window's mouse handlers find the
// combatant under the mouse.
#include <QColor>

#include <cstdint>

namespace tarvik {

// The left-over half margin of the last drawn grid.
extern std::int32_t CombatGridMargin;

// The colour with its red part replaced by min(255, Round(red x Factor)),
// halves to even; green and blue unchanged.
QColor ScaleRed(const QColor& color, float factor);
// Cells across the grid for a battle whose larger extent is Extent cells.
std::int32_t CombatGridCells(std::int32_t extent);
// Draws the grid and the combatants 1..CombatantCount into CombatBitmap,
// counts the hit flashes down and stores the boxes.
void DrawCombatGrid();

} // namespace tarvik
