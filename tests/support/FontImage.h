#pragma once
// Synthetic game fonts for the font tests: a font block of 177 glyphs of
// 8 bytes, and font pictures drawn from a block the way a player draws them
// (a set bit pure white, every other pixel in some other colour).
//
//   Bytes font = SyntheticFont(1);               // 1416 bytes, seeded
//   QImage picture = FontPictureOf(font, 16);    // 16 cells a row, 128 px wide
//   picture.save(QString::fromStdString(folder + "Font_A.bmp"), "BMP");
#include "core/Tarvik_Types.h"

#include <QImage>

namespace tarvik::test {

// 1416 bytes that differ for every seed and hold no long runs of one value.
Bytes SyntheticFont(int seed);

// A picture of the glyphs of Block, CellsPerRow cells a row and as many rows
// as the glyphs need (at least Rows): bit 7 - k of byte 8g + r is pixel
// (x0 + k, y0 + r) of cell g, pure white when set; unset pixels cycle through
// black, grey #888888, off-white #FEFEFE and #FFFFFE. Cells beyond the
// block's glyphs are black.
QImage FontPictureOf(const Bytes& block, int cellsPerRow, int rows = 0,
                     QImage::Format format = QImage::Format_RGB32);

} // namespace tarvik::test
