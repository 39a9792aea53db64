// Font pictures become game font blocks: cells left to right along a row of
// cells, then the next row; only pure white pixels are set bits; pictures
// that cannot give 177 whole cells are refused.
#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_Font.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "session/Tarvik_Main_FontSearch.h"
#include "tests/support/FontImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvik::test {
namespace {

TEST(FontPicture, CellsBecomeGlyphsRowByRow) {
    const Bytes font = SyntheticFont(3);
    for (int cellsPerRow : {16, 8, 177, 40}) {
        Bytes block;
        ASSERT_TRUE(FontPictureToBlock(FontPictureOf(font, cellsPerRow), block)) << cellsPerRow;
        EXPECT_EQ(block, font) << cellsPerRow << " cells a row";
    }
}

TEST(FontPicture, A128PixelWidePictureStartsGlyph16AtY8) {
    QImage picture(128, 96, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 0));
    picture.setPixel(0, 8, qRgb(255, 255, 255));   // glyph 16, row 0, leftmost pixel
    picture.setPixel(127, 7, qRgb(255, 255, 255)); // glyph 15, row 7, rightmost pixel
    Bytes block;
    ASSERT_TRUE(FontPictureToBlock(picture, block));
    Bytes expected(1416, 0);
    expected[16 * 8 + 0] = 0x80;
    expected[15 * 8 + 7] = 0x01;
    EXPECT_EQ(block, expected);
}

TEST(FontPicture, OnlyPureWhiteIsForegroundWhateverItsAlpha) {
    QImage picture(128, 96, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 255));
    picture.setPixel(0, 0, qRgba(255, 255, 255, 0)); // transparent white counts
    picture.setPixel(1, 0, qRgba(0xFE, 0xFE, 0xFE, 255));
    picture.setPixel(2, 0, qRgba(0xFF, 0xFF, 0xFE, 255));
    picture.setPixel(3, 0, qRgba(0xFE, 0xFF, 0xFF, 255));
    picture.setPixel(4, 0, qRgba(0x88, 0x88, 0x88, 255));
    picture.setPixel(7, 0, qRgba(255, 255, 255, 255));
    Bytes block;
    ASSERT_TRUE(FontPictureToBlock(picture, block));
    EXPECT_EQ(block[0], 0x81);
    EXPECT_EQ(std::count(block.begin() + 1, block.end(), 0), 1415);
}

TEST(FontPicture, PicturesWithoutWholeCellsForEveryGlyphAreRefused) {
    struct Case {
        int width, height;
        bool usable;
    };
    const Case cases[] = {
        {128, 96, true},   // 16 x 12 = 192 cells
        {1416, 8, true},   // 177 cells in one row
        {1408, 8, false},  // 176 cells
        {128, 88, false},  // 16 x 11 = 176 cells
        {128, 95, false},  // the part row below does not count
        {100, 200, false}, // width not a multiple of 8
        {132, 400, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        QImage picture;
        if (c.width > 0) {
            picture = QImage(c.width, c.height, QImage::Format_RGB32);
            picture.fill(qRgb(255, 255, 255));
        }
        Bytes block;
        EXPECT_EQ(FontPictureToBlock(picture, block), c.usable) << c.width << " x " << c.height;
        EXPECT_EQ(block.size(), c.usable ? 1416u : 0u);
    }
}

TEST(FontPicture, FilesThatAreNoBitmapsAreRefused) {
    TempTree tree("font");
    const Bytes font = SyntheticFont(5);
    const std::string good = tree.path() + "Font_Good.bmp";
    ASSERT_TRUE(FontPictureOf(font, 16).save(QString::fromStdString(good), "BMP"));
    Bytes block;
    ASSERT_TRUE(LoadFontPicture(good, block));
    EXPECT_EQ(block, font);
    EXPECT_FALSE(LoadFontPicture(tree.file("Font_Text.bmp", "not a picture"), block));
    EXPECT_FALSE(LoadFontPicture(tree.path() + "Font_Missing.bmp", block));
    EXPECT_TRUE(block.empty());
}

// "GameFont.bin" holds the game's own font block: a file of any other size
// (shorter, or longer like a dump of more than the block) does not serve,
// and the log says why.
// The font files are read from the data folder of a new process's state.
class FontFiles : public SharedStateTest {
  protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        DataFolder = tree.path();
    }
};
class GameFontFile : public FontFiles {};
class FontPictureNames : public FontFiles {};

TEST_F(GameFontFile, OnlyAFileOfExactlyTheBlocksSizeServes) {
    const Bytes font = SyntheticFont(3);
    const std::string refused = "No game font file \"" + DataFolder +
                                "GameFont.bin\" of 1416 bytes: the game font cannot be switched.";
    struct Case {
        std::size_t size;
        bool serves;
    };
    const Case cases[] = {{0, false}, {1415, false}, {1416, true}, {1417, false}, {2832, false}};
    for (const Case& c : cases) {
        Bytes bytes = font;
        bytes.resize(c.size, 0x5A);
        ASSERT_TRUE(WriteFileAtomic(DataFolder + "GameFont.bin", bytes));
        LogLines.clear();
        EXPECT_EQ(LoadDefaultFont(), c.serves) << c.size;
        EXPECT_EQ(DefaultFontBlock, c.serves ? font : Bytes{}) << c.size;
        const bool logged = std::any_of(LogLines.begin(), LogLines.end(),
                                        [&](const std::string& l) { return l.ends_with(refused); });
        EXPECT_EQ(logged, !c.serves) << c.size;
    }
}

// A font's name is kept in the settings in at most 50 characters: a picture
// whose name has 50 is listed, one of 51 is left out with a log line.
TEST_F(FontPictureNames, FiftyCharactersAreListedFiftyOneLeftOut) {
    const std::string fifty = "Font_" + std::string(41, 'a') + ".bmp";
    const std::string fiftyOne = "Font_" + std::string(42, 'b') + ".bmp";
    ASSERT_EQ(fifty.size(), 50u);
    const Bytes font = SyntheticFont(4);
    for (const std::string& name : {fifty, fiftyOne})
        ASSERT_TRUE(FontPictureOf(font, 16).save(QString::fromStdString(DataFolder + name), "BMP"));
    LogLines.clear();
    StringList names;
    std::vector<Bytes> blocks;
    ListFontPictures(names, blocks);
    EXPECT_EQ(names, StringList{fifty});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], font);
    const std::string leftOut =
        "Font picture \"" + fiftyOne + "\" left out: its name is longer than 50 characters.";
    EXPECT_TRUE(std::any_of(LogLines.begin(), LogLines.end(),
                            [&](const std::string& l) { return l.ends_with(leftOut); }));
}

} // namespace
} // namespace tarvik::test
