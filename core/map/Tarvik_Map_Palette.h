#pragma once
// The colours of the map window's pictures, one table for the dungeon map,
// the world map and the combat grid: they share the window's brown tones,
// the frames around a picture shown without a border, and the party's green.
#include <QColor>

namespace tarvik {

// ---- The window and every picture in it ------------------------------------------
// #A2843E, the window's own colour: also the combat ground and the tile of a
// cell whose flag is set.
inline const QColor MapWindowColor{0xA2, 0x84, 0x3E};
inline const QColor MapBackgroundColor{0xB2, 0x94, 0x4E};   // #B2944E: ground of both maps
inline const QColor MapWallColor{0x59, 0x4A, 0x2D};         // #594A2D: walls and every frame
inline const QColor MapPartyColor{0x00, 0xAA, 0x00};        // #00AA00: party triangle, own boxes
inline const QColor MapPartyOutlineColor{0x00, 0x55, 0x00}; // #005500: their outline

// ---- The dungeon map ----------------------------------------------------------------
inline const QColor MapPlainTileColor{0xAA, 0x8C, 0x46}; // #AA8C46: other explored cells
inline const QColor MapNoteBoxColor{0xF2, 0x84, 0x3E};   // #F2843E
inline const QColor MapDoorBarColor{0xCC, 0xCC, 0xCC};   // #CCCCCC

// ---- The world map ------------------------------------------------------------------
inline const QColor WorldTitleBoxColor{0x80, 0x80, 0x80};        // #808080
inline const QColor WorldTriangleOutlineColor{0x33, 0x33, 0x33}; // #333333

// ---- The combat grid ----------------------------------------------------------------
inline const QColor CombatGridColor{0x8A, 0x72, 0x2A};         // #8A722A
inline const QColor CombatHostileColor{0xCC, 0x00, 0x00};      // #CC0000
inline const QColor CombatHostileFrameColor{0x55, 0x00, 0x00}; // #550000
inline const QColor CombatFlashFrameColor{0x88, 0x00, 0x00};   // #880000
inline const QColor CombatActiveColor{0x99, 0x99, 0x99};       // #999999
inline const QColor CombatActiveFrameColor{0x00, 0x44, 0x00};  // #004400
inline const QColor CombatCrossColor{0xFF, 0x00, 0x00};        // #FF0000

} // namespace tarvik
