#pragma once
// The game's 8 x 8 text font in game memory and its replacement by a font
// picture of the player's choice ("Font_*.bmp" in the data folder). The
// choice is kept per game slot in Settings.names[slot] and applied again at
// every attachment by the font search.
//
// The game's own font block is the player's: the data folder holds it as
// "GameFont.bin" (1416 bytes). Without it the font is neither searched for
// nor replaced.
#include "core/Tarvik_Types.h"

#include <QImage>

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik {

constexpr int GameFontGlyphs = 177;
constexpr int GameFontGlyphBytes = 8;
constexpr std::size_t GameFontBlockSize = GameFontGlyphs * GameFontGlyphBytes; // 1416
// Name of the file in the data folder that holds the game's own font block.
inline constexpr const char* GameFontFileName = "GameFont.bin";
// Entry 0 of FontFiles: the game's own font.
inline constexpr const char* DefaultFontEntry = "Default";

// Where the game's font block lies; 0 = not found.
extern ProcessAddress GameFontAddress;
// Entry 0 "Default", then the usable font pictures of the data folder,
// sorted; empty when the data folder holds none.
extern StringList FontFiles;
// The game's own font block (GameFontFileName); empty when there is none.
extern Bytes DefaultFontBlock;
// The blocks of FontFiles, entry by entry (entry 0 the default block): the
// blocks that may stand at GameFontAddress besides the last one written.
extern std::vector<Bytes> FontBlocks;

// Reads DataFolder + "GameFont.bin" into DefaultFontBlock. False, and one
// log line, when it is missing or not exactly GameFontBlockSize bytes.
bool LoadDefaultFont();

// The font block of a font picture: its 8 x 8 cells left to right along a
// row of cells, then the next row; a pure white pixel (the alpha byte
// ignored) is a set bit, bit 7 the leftmost. False, and Block empty, when
// the picture is not a multiple of 8 pixels wide or holds fewer than 177
// cells.
bool FontPictureToBlock(const QImage& picture, Bytes& block);
// The same for the picture file at Path; false when it cannot be read too.
bool LoadFontPicture(const std::string& path, Bytes& block);

// With Next false applies the font stored for the current game slot; with
// Next true moves to the following entry of FontFiles (after the last one
// back to "Default") and applies it. Does nothing before the font was found
// or when there is no font picture.
void SwitchGameFont(bool next);

// Forgets the font's place, the lists and the last block written (start of
// a session).
void ResetGameFont();

} // namespace tarvik
