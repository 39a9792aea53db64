/*
 * Builds seeded pseudo-random font blocks and draws a block's glyphs into a picture, 8×8 pixels
 * per glyph, with set bits in white.
 */
#include "tests/support/FontImage.h"

#include <cstdint>

namespace tarvik::test {

Bytes SyntheticFont(int seed) {
    Bytes block(1416);
    // Xorshift state; seed + 1 keeps seed 0 from starting at zero, a state xorshift never leaves.
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (std::uint8_t& byte : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte takes bits 11..18 of the state after one 13/17/5 xorshift step.
        byte = static_cast<std::uint8_t>(x >> 11);
    }
    return block;
}

QImage FontPictureOf(const Bytes& block, int cellsPerRow, int rows, QImage::Format format) {
    const int glyphs = static_cast<int>(block.size() / 8);
    // Rounds up: 177 glyphs at 16 a row need (177 + 15) / 16 = 12 rows.
    const int neededRows = (glyphs + cellsPerRow - 1) / cellsPerRow;
    QImage picture(cellsPerRow * 8, 8 * (rows > neededRows ? rows : neededRows), format);
    picture.fill(qRgb(0, 0, 0));
    const QRgb background[] = {qRgb(0, 0, 0), qRgb(0x88, 0x88, 0x88), qRgb(0xFE, 0xFE, 0xFE),
                               qRgb(0xFF, 0xFF, 0xFE)};
    for (int g = 0; g < glyphs; ++g) {
        const int x0 = (g % cellsPerRow) * 8;
        const int y0 = (g / cellsPerRow) * 8;
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k) {
                const bool set = (block[static_cast<std::size_t>(8 * g + r)] >> (7 - k)) & 1;
                picture.setPixel(x0 + k, y0 + r,
                                 set ? qRgb(255, 255, 255) : background[(g + r + k) % 4]);
            }
    }
    return picture;
}

} // namespace tarvik::test
