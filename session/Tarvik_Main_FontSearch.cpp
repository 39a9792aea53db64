// The font search: the main window's font-search timer, started by the game
// search for the games whose font can be replaced. One try after 4 s, then
// every 3 s, at most five tries; it stops for good at the first success.
#include "session/Tarvik_Main_FontSearch.h"

#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Font.h"
#include "session/Tarvik_Main.h"

#include <QColor>

#include <exception>

namespace tarvik {

std::int32_t FontSearchAttempts = 0;

namespace {

// The data folder has no usable "GameFont.bin" (said once in the log).
bool GameFontFileMissing = false;

constexpr int MaxFontSearchAttempts = 5;
constexpr int FontRetryIntervalMs = 3000;
constexpr int PreviewScale = 3;
// The preview shows cells 1 to 5 of the first row: x 8 to 47, y 0 to 7.
constexpr int PreviewCellsLeft = 8;

const QRgb PreviewBlack = qRgb(0, 0, 0);
const QRgb PreviewGrey = qRgb(0x88, 0x88, 0x88);

// Glyphs 1 to 5 of a font block drawn white on black, glyph j at x = 8j.
QImage DefaultFontScratch(const Bytes& block) {
    QImage scratch(48, 8, QImage::Format_RGB32);
    scratch.fill(PreviewBlack);
    for (int j = 1; j <= 5; ++j)
        for (int r = 0; r < 8; ++r) {
            const std::size_t at = static_cast<std::size_t>(8 * j + r);
            const std::uint8_t bits = at < block.size() ? block[at] : 0;
            for (int k = 0; k < 8; ++k)
                if (bits & (0x80 >> k))
                    scratch.setPixel(8 * j + k, r, qRgb(255, 255, 255));
        }
    return scratch;
}

// Copies the area x 8..47, y 0..7 of Source three times enlarged to the
// strip at Left; pixels beyond the source stay black.
void CopyStretched(const QImage& source, int left, QImage& strip) {
    for (int y = 0; y < FontPreviewHeight; ++y)
        for (int x = 0; x < FontPreviewEntryWidth; ++x) {
            const int sx = PreviewCellsLeft + x / PreviewScale;
            const int sy = y / PreviewScale;
            if (source.valid(sx, sy))
                strip.setPixel(left + x, y, source.pixel(sx, sy));
        }
}

void GreyEveryLitPixel(QImage& strip) {
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if ((strip.pixel(x, y) & 0xFFFFFFu) != 0)
                strip.setPixel(x, y, PreviewGrey);
}

// The stored choice: a name no longer listed is forgotten; a listed one is
// written into the game.
void ApplyStoredFont() {
    if (Settings.game_slot < 1 || Settings.game_slot > SettingsGameSlots)
        return;
    std::string& stored = Settings.names[static_cast<std::size_t>(Settings.game_slot)];
    if (stored.empty())
        return;
    if (IndexOfText(FontFiles, stored) < 0)
        stored.clear();
    else
        SwitchGameFont(false);
}

// One try; true when the timer is to run again.
bool SearchFontOnce() {
    if (Settings.game_slot == 0 || MemoryBase == 0)
        return false;
    if (DefaultFontBlock.empty()) {
        if (GameFontFileMissing)
            return false;
        if (!LoadDefaultFont()) {
            GameFontFileMissing = true;
            return false;
        }
    }
    const std::int64_t offset = FindInGameRegion(DefaultFontBlock);
    if (offset < 0)
        return ++FontSearchAttempts < MaxFontSearchAttempts;
    GameFontAddress = MemoryBase + static_cast<ProcessAddress>(offset);
    StringList names;
    std::vector<Bytes> blocks;
    ListFontPictures(names, blocks);
    if (names.empty()) {
        FontFiles.clear();
        FontBlocks.clear();
        return false;
    }
    FontFiles = {DefaultFontEntry};
    FontFiles.insert(FontFiles.end(), names.begin(), names.end());
    FontBlocks = {DefaultFontBlock};
    FontBlocks.insert(FontBlocks.end(), blocks.begin(), blocks.end());
    ApplyStoredFont();
    DrawFontPreview(DefaultFontBlock);
    return false;
}

} // namespace

void ResetFontSearch() {
    FontSearchAttempts = 0;
    GameFontFileMissing = false;
    ResetGameFont();
}

void ListFontPictures(StringList& names, std::vector<Bytes>& blocks) {
    names.clear();
    blocks.clear();
    for (const std::string& name : SplitLines(ListFolderSorted(DataFolder + "Font_*.bmp"))) {
        Bytes block;
        if (name.size() > NameCapacity) {
            WriteLog(Format("Font picture \"%s\" left out: its name is longer than %d characters.",
                            name, static_cast<int>(NameCapacity)),
                     false);
        } else if (!LoadFontPicture(DataFolder + name, block)) {
            WriteLog(Format("Font picture \"%s\" left out: it must be a bitmap a multiple of 8 "
                            "pixels wide holding at least %d cells of 8 x 8 pixels.",
                            name, GameFontGlyphs),
                     false);
        } else {
            names.push_back(name);
            blocks.push_back(std::move(block));
        }
    }
}

void DrawFontPreview(const Bytes& defaultBlock) {
    const int count = static_cast<int>(FontFiles.size());
    if (count == 0) {
        FontPreviewBitmap = QImage();
        return;
    }
    const int width = FontPreviewEntryWidth * count + 24 * (count - 1);
    FontPreviewBitmap = QImage(width, FontPreviewHeight, QImage::Format_RGB32);
    FontPreviewBitmap.fill(PreviewBlack);
    CopyStretched(DefaultFontScratch(defaultBlock), 0, FontPreviewBitmap);
    for (int k = 1; k < count; ++k) {
        const std::string path = DataFolder + FontFiles[static_cast<std::size_t>(k)];
        if (!FileExists(path))
            continue;
        const QImage picture = ReadOutsidePicture(path, FontPictureLimit);
        CopyStretched(picture, FontPreviewEntryStep * k, FontPreviewBitmap);
    }
    GreyEveryLitPixel(FontPreviewBitmap);
}

void TMain_Form::FontSearch_TimerTimer() {
    FontSearch_Timer.stop();
    bool again = false;
    try {
        again = SearchFontOnce();
    } catch (const std::exception& error) {
        WriteLog(Format("Font search error: %s", error.what()), false);
    }
    if (again) {
        FontSearch_Timer.setInterval(FontRetryIntervalMs);
        FontSearch_Timer.start();
    }
}

} // namespace tarvik
