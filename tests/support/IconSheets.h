#pragma once
// Generated pictures for the combat icons: tile sheets of 24 x 24 tiles
// (body, head or whole-icon sheets), written as the data folder's ".bmp"
// files. Nothing of a real game is needed.
//
//   QImage body = TileSheet(16, 8, [](QImage& t, int i) { t.fill(TileColour(0, i)); });
//   WritePicture(body, data + "Body.bmp");
#include <QImage>

#include <functional>
#include <string>

namespace tarvik::test {

// A colour that is neither a template colour, nor a palette colour, nor the
// transparent #555555, distinct for each (sheet 0..7, index 0..255).
QRgb TileColour(int sheet, int index);

// A sheet of Columns x Rows tiles; Paint draws tile Index (row by row) on a
// 24 x 24 picture filled with the transparent colour.
QImage TileSheet(int columns, int rows, const std::function<void(QImage&, int)>& paint);

// Writes a picture as a Windows bitmap; false when it could not be written.
bool WritePicture(const QImage& picture, const std::string& path);

// Body and head sheets of a small figure drawn in the template colours
// (weapon, body, hair, shield, arm, leg; face and the second colours), 128
// body tiles and 32 head tiles, the second animation frame's bodies 64 tiles
// further on with the legs apart; the demo game and the icon tests use them.
QImage FigureBodySheet();
QImage FigureHeadSheet();

} // namespace tarvik::test
