#pragma once
// The world map: while the party is on a game's world map the map window
// shows the world picture of the data folder stretched into the window, the
// place titles, and the party's position: a highlighted cell of a grid over
// the picture, or for games 8 and 9 a frame around the current area with a
// triangle for the party inside it. Drawn into MapRenderBitmap and
// MapDisplayBitmap; the map window paints MapDisplayBitmap.
#include <QImage>

#include <cstdint>
#include <string>

namespace tarvik {

// Pixels per grid cell and the margins that centre the grid; all 0 when the
// game has fewer than two grid columns.
extern std::int32_t WorldCellWidth;
extern std::int32_t WorldCellHeight;
extern std::int32_t WorldOriginX;
extern std::int32_t WorldOriginY;
// The frame of the current area on the picture of game 8 or 9, as last drawn.
extern std::int32_t WorldFrameLeft;
extern std::int32_t WorldFrameTop;
extern std::int32_t WorldFrameRight;
extern std::int32_t WorldFrameBottom;
// The picture last loaded for game 4; cleared to load it again.
extern std::string WorldPicturePath;

// Loads a world picture of the data folder (any letter case) into Picture;
// false, and Picture unchanged, when the file is missing or cannot be
// decoded.
bool LoadWorldPicture(const std::string& path, QImage& picture);
// Draws the world map; Redraw repaints the picture and the titles, without
// it only the party mark is renewed (unless the size or the picture changed).
void DrawWorldMap(bool redraw);
// The party marks of game 8 and game 9, on MapDisplayBitmap.
void DrawGatewayArrow();
void DrawTreasuresArrow();
// Moves the party to the world-map point (X, Y) of the map window
// (Ctrl+left click of the editing builds): games 8 and 9 inside the area's
// frame, games 4 to 7 to the grid cell; other games nothing.
void MoveOnWorldMap(int x, int y);
// Forgets the grid margins and the game-4 picture path (the party was reset).
void ForgetWorldMap();
// Whether a game-4 world picture is being decoded away from the tick: the
// drawing shows the picture before until a later drawing takes the new one.
bool WorldPictureDecoding();

} // namespace tarvik
