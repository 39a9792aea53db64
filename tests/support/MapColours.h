#pragma once
// The automap's colours as the player sees them, for tests that find the
// map's parts on the screen or in its picture: the ground, walls and frames,
// the two kinds of explored cell, a note's box, a door's bar, and the party's
// marker with its outline.
//
//   using namespace tarvik::test::MapColour;
//   EXPECT_EQ(picture.pixelColor(x, y), Wall);
#include <QColor>

namespace tarvik::test::MapColour {

inline const QColor Background(0xB2, 0x94, 0x4E);
inline const QColor Wall(0x59, 0x4A, 0x2D);
inline const QColor FlaggedTile(0xA2, 0x84, 0x3E);
inline const QColor PlainTile(0xAA, 0x8C, 0x46);
inline const QColor NoteBox(0xF2, 0x84, 0x3E);
inline const QColor DoorBar(0xCC, 0xCC, 0xCC);
inline const QColor Marker(0x00, 0xAA, 0x00);
inline const QColor MarkerOutline(0x00, 0x55, 0x00);

} // namespace tarvik::test::MapColour
