#pragma once
// Character icons: the data folder's tile sheets and death pictures, and the
// eight 48 x 48 pictures of each party member's combat icon, composed from
// its record (head and body tiles recoloured by twelve colour fields, or a
// whole icon) as the games draw it.
#include "core/Tarvik_Types.h"

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <string>

namespace tarvik {

// The pictures' transparent colour (#555555); tiles are filled with it.
constexpr QRgb IconTransparentColor = 0xFF555555u;

// The colour that marks each of the 12 recolourable parts in the tiles, in
// the order of the colour fields 158..169.
extern const std::array<QRgb, 12> IconTemplateColors;
// [icon_palette 0..2][palette index 0..15].
extern const std::array<std::array<QRgb, 16>, 3> IconPalettes;

// The character editor's icon controls, previewed by BuildCombatIcon(slot,
// true) into EditorIconBitmap.
struct TEditorIconState {
    std::int32_t head = 0;
    std::int32_t body = 0;                  // the icon in whole-icon games
    std::int32_t large = 0;                 // 2 = large
    std::array<std::int32_t, 12> colours{}; // palette indexes 0..15
};
extern TEditorIconState EditorIconState;

// Fills IconImageLists from "Body.bmp", "Head.bmp", "Icon.bmp" and
// DeathBitmaps from "Death_1.bmp", "Death_2.bmp" of DataFolder. A missing
// or unreadable picture counts as missing.
void LoadIconImages();

// FromEditor false: composes both frames of party member Slot from its record
// and fills its eight IconPictures (1, 2 the frames, 3, 4 mirrored, 5..8
// stretched), recording the values used and clearing icon_dirty.
// FromEditor true: composes the first frame from EditorIconState into
// EditorIconBitmap. Nothing when the slot has no loaded record.
void BuildCombatIcon(int slot, bool fromEditor);

// The path of a character's own picture for a frame (1 or 2), or empty when
// the name does not make one plain file name inside the data folder.
std::string CustomIconPath(const std::string& name, int frame);

} // namespace tarvik
