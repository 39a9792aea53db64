#pragma once
// The font search: once the game's memory is found, finds the game's 8 x 8
// font in it, lists the font pictures of the data folder, applies the font
// the player chose for this game earlier and draws the preview strip that
// the HUD shows beside the SWITCH FONT button.
#include "core/Tarvik_Types.h"

#include <cstdint>
#include <vector>

namespace tarvik {

// Failed searches of this session (the font-search timer's tag); the search
// gives up after the fifth.
extern std::int32_t FontSearchAttempts;

// A new session: no try made, the font's place and the lists forgotten.
void ResetFontSearch();

// Geometry of the preview strip: one entry per line of FontFiles.
constexpr int FontPreviewEntryWidth = 120;
constexpr int FontPreviewEntryStep = 144; // entry width and a 24-pixel gap
constexpr int FontPreviewHeight = 24;

// The font pictures of DataFolder ("Font_*.bmp") that can serve as a font,
// sorted ignoring case, and their font blocks. A picture with a name longer
// than a settings name, one that cannot be read, is not a multiple of 8
// pixels wide or holds fewer than 177 cells is left out with a log line.
void ListFontPictures(StringList& names, std::vector<Bytes>& blocks);

// Draws FontPreviewBitmap for the entries of FontFiles: glyphs 1 to 5 of
// the default block, then cells 1 to 5 of each picture's first row, each
// stretched three times, every lit pixel grey on black.
void DrawFontPreview(const Bytes& defaultBlock);

} // namespace tarvik
