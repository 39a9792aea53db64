/*
 * Draws the bitmap sheets the icon tests read, with no game data needed. TileSheet is the core:
 * for each tile it makes a fresh 24 x 24 picture filled with the transparent colour, lets a
 * callback draw on it, then paints it into its row-by-row place on the sheet. The figure sheets
 * pass callbacks that build a small figure from Fill rectangles in the template colours.
 * WritePicture saves any result as BMP.
 */
#include "tests/support/IconSheets.h"

#include <QPainter>

namespace tarvik::test {

namespace {

constexpr int Tile = 24;
constexpr QRgb Transparent = 0xFF555555u;

// The template colours of the twelve recolourable parts.
constexpr QRgb Weapon = 0xFFAAAAAA, Body = 0xFF0000AA, Hair = 0xFFAA0000, Shield = 0xFFAA5500,
               Arm = 0xFF00AA00, Leg = 0xFF00AAAA, Weapon2 = 0xFFFFFFFF, Body2 = 0xFF5555FF,
               Face = 0xFFFF5555, Shield2 = 0xFFFFFF55, Leg2 = 0xFF55FFFF;

// Clips only at the tile's right and bottom edges, so a rectangle running past pixel 23 is cut off
// there.
void Fill(QImage& t, int x, int y, int w, int h, QRgb colour) {
    for (int yy = y; yy < y + h && yy < Tile; ++yy)
        for (int xx = x; xx < x + w && xx < Tile; ++xx)
            t.setPixel(xx, yy, colour);
}

} // namespace

QRgb TileColour(int sheet, int index) {
    // Red steps by 8 with the sheet and green is the index, so sheet 2, index 44 gives (32, 44,
    // 200). An index above 255 wraps: 300 gives the same colour as 44.
    return qRgb(16 + 8 * (sheet & 7), index & 0xFF, 0xC8);
}

QImage TileSheet(int columns, int rows, const std::function<void(QImage&, int)>& paint) {
    QImage sheet(columns * Tile, rows * Tile, QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            QImage tile(Tile, Tile, QImage::Format_RGB32);
            tile.fill(Transparent);
            // Tiles are numbered row by row: with 16 columns, row 1, column 2 is tile 18.
            paint(tile, r * columns + c);
            painter.drawImage(c * Tile, r * Tile, tile);
        }
    return sheet;
}

bool WritePicture(const QImage& picture, const std::string& path) {
    return picture.save(QString::fromLocal8Bit(path.c_str()), "BMP");
}

QImage FigureBodySheet() {
    return TileSheet(16, 8, [](QImage& t, int i) {
        // The sheet has 128 tiles, so tiles 64..127 repeat 0..63 with the legs spread apart.
        const bool stepping = i >= 64; // the second frame
        const int variant = i % 32;    // large figures use +32: a broader body
        // Tile 80 is stepping, variant 16, width 10: the body runs from x 7 to 16 and the arms sit
        // at x 5 and 17.
        const int width = variant >= 16 ? 10 : 8;
        Fill(t, 12 - width / 2, 9, width, 7, Body);
        Fill(t, 12 - width / 2, 13, width, 2, Body2);
        Fill(t, 12 - width / 2 - 2, 9, 2, 6, Arm);
        Fill(t, 12 + width / 2, 9, 2, 6, Arm);
        Fill(t, stepping ? 7 : 9, 16, 2, 8, Leg);
        Fill(t, stepping ? 15 : 13, 16, 2, 8, Leg2);
        Fill(t, 19, 3, 2, 11, Weapon);
        Fill(t, 19, 3, 2, 2, Weapon2);
        Fill(t, 2, 9, 4, 7, Shield);
        Fill(t, 3, 11, 2, 3, Shield2);
    });
}

QImage FigureHeadSheet() {
    return TileSheet(8, 4, [](QImage& t, int i) {
        // Hair is 1 to 3 rows tall, starting one row above the face and covering its top rows.
        const int hair = 1 + i % 3;
        Fill(t, 9, 2, 6, 7, Face);
        Fill(t, 9, 1, 6, hair, Hair);
        Fill(t, 10, 5, 1, 1, 0xFF000000);
        Fill(t, 13, 5, 1, 1, 0xFF000000);
    });
}

} // namespace tarvik::test
