// Character icons: tile sheets, death pictures and the composition of each
// party member's combat icon.
#include "core/Tarvik_Global_Icons.h"

#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"

#include <algorithm>

namespace tarvik {

const std::array<QRgb, 12> IconTemplateColors = {0xFFAAAAAA, 0xFF0000AA, 0xFFAA0000, 0xFFAA5500,
                                                 0xFF00AA00, 0xFF00AAAA, 0xFFFFFFFF, 0xFF5555FF,
                                                 0xFFFF5555, 0xFFFFFF55, 0xFF55FF55, 0xFF55FFFF};

namespace {

// The standard 16-colour EGA palette.
constexpr std::array<QRgb, 16> EgaPalette = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

// Palettes 0 and 1: entries 0 and 8 exchanged, so index 0 is transparent.
constexpr std::array<QRgb, 16> SwappedEgaPalette() {
    std::array<QRgb, 16> p = EgaPalette;
    std::swap(p[0], p[8]);
    return p;
}

constexpr int IconPictureSize = 48;
constexpr int IconFrameCount = 2;
constexpr int LargeHeadStep = 14;
constexpr int LargeBodyStep = 32;
constexpr int SecondFrameBodyStep = 64;
constexpr int FieldIconColorCount = 12;

const char* const SheetFiles[3] = {"Body.bmp", "Head.bmp", "Icon.bmp"};
const char* const DeathFiles[3] = {"", "Death_1.bmp", "Death_2.bmp"};

// A picture file of the data folder; a null image when it is missing or not
// a readable picture.
QImage LoadPicture(const std::string& path) {
    QImage image;
    if (!path.empty() && FileExists(path))
        image = ReadOutsidePicture(path, IconPictureLimit);
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage BlankTile() {
    QImage tile(IconTileSize, IconTileSize, QImage::Format_RGB32);
    tile.fill(IconTransparentColor);
    return tile;
}

// Nearest-pixel scaling onto a Width x Height picture.
QImage ScaledNearest(const QImage& source, int width, int height) {
    QImage result(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const int sy = y * source.height() / height;
        const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        QRgb* to = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[x * source.width() / width];
    }
    return result;
}

// Cuts a sheet into 24 x 24 tiles, rows from the top, each row from the
// left; a partial tile at the right or bottom edge is filled up with the
// transparent colour.
std::vector<QImage> CutTiles(const QImage& sheet) {
    std::vector<QImage> tiles;
    if (sheet.isNull())
        return tiles;
    const int rows = (sheet.height() - 1) / IconTileSize + 1;
    const int columns = (sheet.width() - 1) / IconTileSize + 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QImage tile = BlankTile();
            for (int y = 0; y < IconTileSize && r * IconTileSize + y < sheet.height(); ++y)
                for (int x = 0; x < IconTileSize && c * IconTileSize + x < sheet.width(); ++x)
                    tile.setPixel(x, y, sheet.pixel(c * IconTileSize + x, r * IconTileSize + y));
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

// Draws tile Index of a sheet over Tile, leaving its transparent pixels out.
// An index the sheet does not hold draws nothing.
void DrawTile(QImage& tile, const std::vector<QImage>& sheet, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(sheet.size()))
        return;
    const QImage& from = sheet[static_cast<std::size_t>(index)];
    for (int y = 0; y < IconTileSize; ++y)
        for (int x = 0; x < IconTileSize; ++x) {
            const QRgb pixel = from.pixel(x, y);
            if (pixel != IconTransparentColor)
                tile.setPixel(x, y, pixel);
        }
}

const std::array<QRgb, 16>& ActivePalette() {
    // icon_palette is refused outside 0..2 when "Game.dat" is loaded.
    return IconPalettes[static_cast<std::size_t>(std::clamp(GameData.icon_palette, 0, 2))];
}

// Marks every template colour first, then recolours the marked pixels: a
// pixel recoloured into another template colour is not taken again.
void Recolour(QImage& tile, const std::array<std::int32_t, 12>& paletteIndexes) {
    std::array<std::array<bool, IconTileSize * IconTileSize>, 12> masks{};
    for (int y = 0; y < IconTileSize; ++y)
        for (int x = 0; x < IconTileSize; ++x) {
            const QRgb pixel = tile.pixel(x, y);
            for (int i = 0; i < FieldIconColorCount; ++i)
                masks[i][y * IconTileSize + x] = pixel == IconTemplateColors[i];
        }
    const auto& palette = ActivePalette();
    for (int i = 0; i < FieldIconColorCount; ++i) {
        const QRgb colour = palette[static_cast<std::size_t>(paletteIndexes[i] & 15)];
        for (int p = 0; p < IconTileSize * IconTileSize; ++p)
            if (masks[i][p])
                tile.setPixel(p % IconTileSize, p / IconTileSize, colour);
    }
}

// The palette indexes of a member's twelve parts from its colour fields:
// the low nibble for parts 0 to 5, the high nibble for parts 6 to 11.
std::array<std::int32_t, 12> MemberColours(int slot) {
    std::array<std::int32_t, 12> indexes{};
    for (int i = 0; i < FieldIconColorCount; ++i) {
        const std::int32_t v = GetFieldValue(slot, FieldIconColor1Weapon + i);
        if (i <= 5)
            Party[slot].previous_icon_colors[i] = v;
        indexes[i] = i <= 5 ? (v & 15) : ((v >> 4) & 15);
    }
    return indexes;
}

// The finished frame: scaled onto the whole 48 x 48 picture.
void StoreFrame(const QImage& frame, int slot, int number, bool fromEditor) {
    const QImage picture = ScaledNearest(frame, IconPictureSize, IconPictureSize);
    if (!fromEditor)
        IconPictures[slot][number] = picture;
    else if (number == 1)
        EditorIconBitmap = picture;
}

// Head and body tiles recoloured; a custom picture replaces a frame.
void ComposeFromTiles(int slot, bool fromEditor) {
    tcharacter& c = Party[slot];
    std::int64_t head = 0;
    std::int64_t body = 0;
    bool large = false;
    if (fromEditor) {
        head = EditorIconState.head;
        body = EditorIconState.body;
        large = EditorIconState.large == 2;
    } else {
        head = GetFieldValue(slot, FieldIconHead);
        body = GetFieldValue(slot, FieldIconBody);
        c.previous_icon_head = static_cast<std::int32_t>(head);
        c.previous_icon_body = static_cast<std::int32_t>(body);
        c.previous_icon_size = GetFieldValue(slot, FieldIconSize);
        c.previous_icon = -1;
        large = c.previous_icon_size == 2;
    }
    if (large) {
        head += LargeHeadStep;
        body += LargeBodyStep;
    }
    for (int frame = 1; frame <= IconFrameCount; ++frame) {
        const QImage custom = LoadPicture(CustomIconPath(c.name, frame));
        if (!custom.isNull()) {
            StoreFrame(custom, slot, frame, fromEditor);
        } else {
            QImage tile = BlankTile();
            DrawTile(tile, IconImageLists[0], body);
            DrawTile(tile, IconImageLists[1], head);
            Recolour(tile, fromEditor ? EditorIconState.colours : MemberColours(slot));
            StoreFrame(tile, slot, frame, fromEditor);
        }
        body += SecondFrameBodyStep;
    }
}

// Whole icons: the second frames lie in the second half of the sheet.
void ComposeWholeIcon(int slot, bool fromEditor) {
    tcharacter& c = Party[slot];
    std::int64_t icon = 0;
    if (fromEditor) {
        icon = EditorIconState.body;
    } else {
        icon = GetFieldValue(slot, FieldIcon);
        c.previous_icon = static_cast<std::int32_t>(icon);
        c.previous_icon_head = c.previous_icon_body = c.previous_icon_size = -1;
    }
    const auto& sheet = IconImageLists[2];
    for (int frame = 1; frame <= IconFrameCount; ++frame) {
        QImage tile = BlankTile();
        const QImage custom = LoadPicture(CustomIconPath(c.name, frame));
        if (!custom.isNull())
            tile = custom;
        else if (c.npc == 0)
            DrawTile(tile, sheet, icon);
        StoreFrame(tile, slot, frame, fromEditor);
        icon += static_cast<std::int64_t>(sheet.size()) / 2;
    }
}

// Pictures 3 and 4 mirror 1 and 2; 5 to 8 stretch rows 0..22 of 1 to 4 over
// rows 2..26 (the member rising), rows 0 and 1 transparent.
void BuildDerivedPictures(int slot) {
    auto& pictures = IconPictures[slot];
    pictures[3] = pictures[1].mirrored(true, false);
    pictures[4] = pictures[2].mirrored(true, false);
    constexpr int SourceRows = 23;
    constexpr int TargetRows = 25;
    constexpr int TargetTop = 2;
    for (int n = 1; n <= 4; ++n) {
        const QImage& source = pictures[n];
        QImage stretched = source.copy();
        for (int y = 0; y < TargetTop; ++y)
            for (int x = 0; x < stretched.width(); ++x)
                stretched.setPixel(x, y, IconTransparentColor);
        for (int r = 0; r < TargetRows && TargetTop + r < stretched.height(); ++r) {
            const int from = r * SourceRows / TargetRows;
            for (int x = 0; x < stretched.width(); ++x)
                stretched.setPixel(x, TargetTop + r, source.pixel(x, from));
        }
        pictures[4 + n] = stretched;
    }
}

} // namespace

const std::array<std::array<QRgb, 16>, 3> IconPalettes = {SwappedEgaPalette(), SwappedEgaPalette(),
                                                          EgaPalette};

TEditorIconState EditorIconState;

std::string CustomIconPath(const std::string& name, int frame) {
    const std::string file = Format("%s_%d.bmp", name, frame);
    // Only a name that stays one plain file name inside the data folder.
    if (name.empty() || DataFolder.empty() ||
        file.find_first_of(std::string("/\\\0", 3)) != std::string::npos || file[0] == '.')
        return {};
    return DataFolder + file;
}

void LoadIconImages() {
    for (int k = 0; k < 3; ++k)
        IconImageLists[k] = CutTiles(LoadPicture(DataFolder + SheetFiles[k]));
    for (int k = 1; k <= 2; ++k) {
        const QImage death = LoadPicture(DataFolder + DeathFiles[k]);
        if (!death.isNull())
            DeathBitmaps[k] = ScaledNearest(death, IconPictureSize, IconPictureSize);
    }
}

void BuildCombatIcon(int slot, bool fromEditor) {
    if (slot < 1 || slot > PartyCount || slot > MaxPartyMembers || Party[slot].address == 0 ||
        static_cast<std::int64_t>(CharacterBytes[slot].size()) < GameData.character_size)
        return;
    if (!fromEditor)
        Party[slot].icon_dirty = 0;
    if (!IconImageLists[0].empty())
        ComposeFromTiles(slot, fromEditor);
    else
        ComposeWholeIcon(slot, fromEditor);
    if (!fromEditor)
        BuildDerivedPictures(slot);
}

} // namespace tarvik
