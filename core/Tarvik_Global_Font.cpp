#include "core/Tarvik_Global_Font.h"

#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Memory.h"

#include <algorithm>

namespace tarvik {

ProcessAddress GameFontAddress = 0;
StringList FontFiles;
Bytes DefaultFontBlock;
std::vector<Bytes> FontBlocks;

namespace {

// The block this session last wrote into the game; it stands at the font's
// place until the game reloads its font.
Bytes WrittenFontBlock;
bool ForeignFontLogged = false;

bool PureWhite(const QImage& picture, int x, int y) {
    return (picture.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
}

// The eight row bytes of the cell whose top left pixel is (X0, Y0).
void AppendCell(const QImage& picture, int x0, int y0, Bytes& block) {
    for (int row = y0; row < y0 + 8; ++row) {
        std::uint8_t bits = 0;
        for (int k = 0; k < 8; ++k)
            if (PureWhite(picture, x0 + k, row))
                bits = static_cast<std::uint8_t>(bits | (0x80 >> k));
        block.push_back(bits);
    }
}

bool SlotInRange() {
    return Settings.game_slot >= 1 && Settings.game_slot <= SettingsGameSlots;
}

std::string& StoredFontName() {
    return Settings.names[static_cast<std::size_t>(Settings.game_slot)];
}

// What the font's place holds now: a font block this session knows (the
// game's own, one of the pictures', or the one last written), other bytes
// (the game put something else there since the search), or nothing readable.
enum class TFontPlace { Known, Other, Unreadable };

TFontPlace FontPlaceHolds(const GameProcess& process) {
    const auto size = static_cast<std::int32_t>(GameFontBlockSize);
    if (ReadGameMemoryWith(process, GameFontAddress, size) != size)
        return TFontPlace::Unreadable;
    const Bytes now(ReadBuffer.begin(), ReadBuffer.begin() + size);
    if (now == DefaultFontBlock || (!WrittenFontBlock.empty() && now == WrittenFontBlock) ||
        std::find(FontBlocks.begin(), FontBlocks.end(), now) != FontBlocks.end())
        return TFontPlace::Known;
    return TFontPlace::Other;
}

// Writes Block over the game's font, in one write through the logged writer,
// only while the font's place still holds a known font block.
void WriteFontBlock(const Bytes& block) {
    if (block.size() != GameFontBlockSize)
        return;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    const TFontPlace place = process ? FontPlaceHolds(process) : TFontPlace::Unreadable;
    if (place == TFontPlace::Unreadable) {
        LogFailedGameWriteOnce(); // the block was meant to be written
        return;
    }
    if (place == TFontPlace::Other) {
        if (!ForeignFontLogged)
            WriteLog("Game font not replaced: its place in game memory holds other data now.",
                     false);
        ForeignFontLogged = true;
        return;
    }
    if (WriteGameBytesWith(process, GameFontAddress, block.data(), block.size()) ==
        static_cast<std::int32_t>(GameFontBlockSize))
        WrittenFontBlock = block;
}

} // namespace

bool LoadDefaultFont() {
    DefaultFontBlock.clear();
    const std::string path = DataFolder + GameFontFileName;
    Bytes block;
    // A file larger than a font block is refused before any of it is read.
    if (!ReadOutsideBytes(path, static_cast<std::int64_t>(GameFontBlockSize), block) ||
        block.size() != GameFontBlockSize) {
        WriteLog(Format("No game font file \"%s\" of %d bytes: the game font cannot be switched.",
                        path, static_cast<int>(GameFontBlockSize)),
                 false);
        return false;
    }
    DefaultFontBlock = std::move(block);
    return true;
}

bool FontPictureToBlock(const QImage& picture, Bytes& block) {
    block.clear();
    const int width = picture.width();
    if (picture.isNull() || width % 8 != 0 || (width / 8) * (picture.height() / 8) < GameFontGlyphs)
        return false;
    block.reserve(GameFontBlockSize);
    int x0 = 0;
    int y0 = 0;
    for (int glyph = 0; glyph < GameFontGlyphs; ++glyph) {
        AppendCell(picture, x0, y0, block);
        x0 += 8;
        if (x0 == width) {
            x0 = 0;
            y0 += 8;
        }
    }
    return true;
}

bool LoadFontPicture(const std::string& path, Bytes& block) {
    block.clear();
    if (!FileExists(path))
        return false;
    return FontPictureToBlock(ReadOutsidePicture(path, FontPictureLimit), block);
}

void SwitchGameFont(bool next) {
    if (!SlotInRange() || MemoryBase == 0 || GameFontAddress == 0 || FontFiles.size() < 2)
        return;
    int i = std::max(IndexOfText(FontFiles, StoredFontName()), 0);
    if (next && ++i >= static_cast<int>(FontFiles.size()))
        i = 0;
    if (i == 0) {
        StoredFontName().clear();
        WriteFontBlock(DefaultFontBlock);
        SaveSettings();
        return;
    }
    // A picture that vanished or was changed into one that cannot serve
    // since the list was made changes nothing.
    const std::string& name = FontFiles[static_cast<std::size_t>(i)];
    Bytes block;
    if (!LoadFontPicture(DataFolder + name, block))
        return;
    StoredFontName() = name.substr(0, NameCapacity);
    WriteFontBlock(block);
    SaveSettings();
}

void ResetGameFont() {
    GameFontAddress = 0;
    FontFiles.clear();
    DefaultFontBlock.clear();
    FontBlocks.clear();
    WrittenFontBlock.clear();
    ForeignFontLogged = false;
}

} // namespace tarvik
