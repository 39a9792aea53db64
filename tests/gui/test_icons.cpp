// Combat icons composed from tile sheets the tests generate: recolouring by
// the colour fields, masks taken before recolouring, the three palettes,
// large figures, whole icons, custom and death pictures, and the mirrored
// and stretched pictures.
#include "core/Tarvik_Global.h"
#include "tests/support/IconSheets.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvik::test {
namespace {

constexpr QRgb Transparent = 0xFF555555u;
// The EGA colours the palettes are made of.
constexpr QRgb Black = 0xFF000000u, DarkGrey = 0xFF555555u, LightGreen = 0xFF55FF55u,
               Magenta = 0xFFAA00AAu, Blue = 0xFF0000AAu, Red = 0xFFAA0000u;

class Icons : public ::testing::Test {
  protected:
    void Load(int palette = 2) {
        ResetSharedState();
        game_ = PartyGameDat();
        game_.set([palette](TGameData& g) { g.icon_palette = palette; });
        ASSERT_FALSE(game_.write(data_).empty());
        ASSERT_TRUE(LoadGameData(data_)) << GameDataError;
        DataFolder = data_;
        PartyCount = 1;
        // Records are laid out by the builder's copy, which keeps the name's
        // full size.
        record_ = std::make_unique<CharacterRecord>(game_.data());
        record_->name("ALIAS");
    }
    void TearDown() override { ResetSharedState(); }
    // Body tiles painted by Body, head tiles by Head (16 x 8 and 8 x 4 tiles).
    void Sheets(
        const std::function<void(QImage&, int)>& body,
        const std::function<void(QImage&, int)>& head = [](QImage&, int) {}) {
        ASSERT_TRUE(WritePicture(TileSheet(16, 8, body), data_ + "Body.bmp"));
        ASSERT_TRUE(WritePicture(TileSheet(8, 4, head), data_ + "Head.bmp"));
    }
    void Build() {
        CharacterBytes[1] = record_->bytes();
        Party[1].address = 0x4000;
        Party[1].name = "ALIAS";
        Party[1].icon_dirty = 1;
        LoadIconImages();
        BuildCombatIcon(1, false);
    }
    // The pixel of tile pixel (x, y) in picture N (each tile pixel is 2 x 2).
    QRgb At(int picture, int x, int y) const {
        return IconPictures[1][picture].pixel(2 * x, 2 * y);
    }

    TempTree tree_{"icons"};
    std::string data_ = tree_.path();
    GameDatBuilder game_;
    std::unique_ptr<CharacterRecord> record_;
};

TEST_F(Icons, EachPartTakesItsNibbleOfTheColourField) {
    Load(2);
    Sheets([](QImage& t, int i) {
        if (i == 0) {
            t.setPixel(1, 1, 0xFF0000AA); // body, first colour
            t.setPixel(2, 2, 0xFF5555FF); // body, second colour
        }
        if (i == 64)
            t.setPixel(3, 3, 0xFF0000AA); // the second frame's body
    });
    record_->set(159, 0x5A).set(165, 0x5A);
    Build();
    EXPECT_EQ(At(1, 1, 1), LightGreen); // $5A: index 10 for parts 0 to 5
    EXPECT_EQ(At(1, 2, 2), Magenta);    // index 5 for parts 6 to 11
    EXPECT_EQ(At(1, 0, 0), Transparent);
    EXPECT_EQ(At(2, 3, 3), LightGreen);
    EXPECT_EQ(At(2, 1, 1), Transparent);
    EXPECT_EQ(Party[1].icon_dirty, 0);
    EXPECT_EQ(Party[1].previous_icon_colors[1], 0x5A);
}

TEST_F(Icons, MasksAreTakenBeforeAnyPixelIsRecoloured) {
    Load(2);
    Sheets([](QImage& t, int i) {
        if (i == 0)
            t.setPixel(1, 1, 0xFFAAAAAA); // weapon
    });
    // The weapon becomes blue, the body's template colour; the body part's
    // red must not take it again.
    record_->set(158, 0x01).set(159, 0x04);
    Build();
    EXPECT_EQ(At(1, 1, 1), Blue);
}

struct PaletteCase {
    int palette;
    QRgb index0;
    QRgb index8;
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
    *os << "palette " << c.palette;
}

class IconPalette : public Icons, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(IconPalette, IndexesZeroAndEightByPalette) {
    Load(GetParam().palette);
    Sheets([](QImage& t, int i) {
        if (i == 0) {
            t.setPixel(1, 1, 0xFF0000AA); // body
            t.setPixel(2, 2, 0xFF00AA00); // arm
        }
    });
    record_->set(159, 0x00).set(162, 0x08);
    Build();
    EXPECT_EQ(At(1, 1, 1), GetParam().index0);
    EXPECT_EQ(At(1, 2, 2), GetParam().index8);
}

INSTANTIATE_TEST_SUITE_P(ZeroOneTwo, IconPalette,
                         ::testing::Values(PaletteCase{0, DarkGrey, Black},
                                           PaletteCase{1, DarkGrey, Black},
                                           PaletteCase{2, Black, DarkGrey}));

// Body tiles fill the lower half, head tiles the top rows, each in a colour
// of its own.
void PaintBodyRows(QImage& t, int i) {
    for (int y = 12; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            t.setPixel(x, y, TileColour(0, i));
}
void PaintHeadRows(QImage& t, int i) {
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 24; ++x)
            t.setPixel(x, y, TileColour(1, i));
}

TEST_F(Icons, HeadOverBodyAndLargeFiguresUseFurtherTiles) {
    Load(2);
    Sheets(PaintBodyRows, PaintHeadRows);
    record_->set(155, 1).set(156, 2).set(157, 2);
    Build();
    EXPECT_EQ(At(1, 5, 20), TileColour(0, 34)); // body + 32
    EXPECT_EQ(At(1, 5, 2), TileColour(1, 15));  // head + 14
    EXPECT_EQ(At(1, 5, 8), Transparent);
    EXPECT_EQ(At(2, 5, 20), TileColour(0, 98)); // second frame: body + 32 + 64
    EXPECT_EQ(At(2, 5, 2), TileColour(1, 15));
    EXPECT_EQ(Party[1].previous_icon_size, 2);
    EXPECT_EQ(Party[1].previous_icon, -1);
}

TEST_F(Icons, TilesOutsideTheSheetDrawNothing) {
    Load(2);
    Sheets(PaintBodyRows, PaintHeadRows);
    record_->set(155, 200).set(156, 100); // frame 2 wants body tile 164 of 128
    Build();
    EXPECT_EQ(At(1, 5, 2), Transparent);
    EXPECT_EQ(At(1, 5, 20), TileColour(0, 100));
    EXPECT_EQ(At(2, 5, 20), Transparent);
}

TEST_F(Icons, MirroredAndStretchedPictures) {
    Load(2);
    Sheets(
        [](QImage& t, int i) {
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x)
                    t.setPixel(x, y, qRgb(x * 10, y * 10, i));
        },
        [](QImage&, int) {});
    Build();
    const auto& p = IconPictures[1];
    for (int n : {1, 2})
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(p[n + 2].pixel(x, y), p[n].pixel(47 - x, y)) << n << " " << x << "," << y;
    for (int n = 1; n <= 4; ++n) {
        const QImage& source = p[n];
        const QImage& stretched = p[4 + n];
        ASSERT_EQ(stretched.size(), QSize(48, 48));
        for (int x = 0; x < 48; ++x) {
            EXPECT_EQ(stretched.pixel(x, 0), Transparent);
            EXPECT_EQ(stretched.pixel(x, 1), Transparent);
            for (int y = 27; y < 48; ++y)
                ASSERT_EQ(stretched.pixel(x, y), source.pixel(x, y));
        }
        // Rows 2..26 show source rows 0..22 in order, each at least once.
        int expected = 0;
        for (int y = 2; y <= 26; ++y) {
            const QRgb pixel = stretched.pixel(3, y);
            if (expected <= 22 && pixel == source.pixel(3, expected)) {
                ++expected;
                continue;
            }
            ASSERT_GT(expected, 0) << "row " << y;
            ASSERT_EQ(pixel, source.pixel(3, expected - 1)) << "row " << y;
        }
        EXPECT_EQ(expected, 23);
    }
}

TEST_F(Icons, WholeIconsWithoutBodySheet) {
    Load(2);
    ASSERT_TRUE(WritePicture(TileSheet(2, 2, [](QImage& t, int i) { t.fill(TileColour(2, i)); }),
                             data_ + "Icon.bmp"));
    record_->set(170, 1);
    Build();
    EXPECT_EQ(At(1, 7, 7), TileColour(2, 1));
    EXPECT_EQ(At(2, 7, 7), TileColour(2, 3)); // the second half of the sheet
    EXPECT_EQ(Party[1].previous_icon, 1);
    EXPECT_EQ(Party[1].previous_icon_head, -1);

    Party[1].npc = 1;
    BuildCombatIcon(1, false);
    EXPECT_EQ(At(1, 7, 7), Transparent);
    EXPECT_EQ(At(2, 7, 7), Transparent);
}

TEST_F(Icons, CustomPictureReplacesAFrameOnlyWithAPlainName) {
    Load(2);
    Sheets(PaintBodyRows);
    QImage custom(16, 16, QImage::Format_RGB32);
    custom.fill(TileColour(3, 7));
    ASSERT_TRUE(WritePicture(custom, data_ + "ALIAS_1.bmp"));
    Build();
    for (int y = 0; y < 48; y += 5)
        for (int x = 0; x < 48; x += 5)
            ASSERT_EQ(IconPictures[1][1].pixel(x, y), TileColour(3, 7));
    EXPECT_EQ(At(2, 5, 20), TileColour(0, 64)); // composed on a 24 x 24 tile

    // A name that would leave the data folder is no file name.
    EXPECT_EQ(CustomIconPath("../ALIAS", 1), "");
    EXPECT_EQ(CustomIconPath("A/B", 1), "");
    EXPECT_EQ(CustomIconPath("", 1), "");
    EXPECT_EQ(CustomIconPath("ALIAS", 2), data_ + "ALIAS_2.bmp");
    ASSERT_TRUE(WritePicture(custom, tree_.path() + "../ESCAPE_1.bmp"));
    Party[1].name = "../ESCAPE";
    BuildCombatIcon(1, false);
    std::filesystem::remove(tree_.path() + "../ESCAPE_1.bmp");
    EXPECT_EQ(At(1, 5, 20), TileColour(0, 0));
}

TEST_F(Icons, CorruptPicturesCountAsMissing) {
    Load(2);
    tree_.file("Body.bmp", "BM this is no bitmap");
    ASSERT_TRUE(WritePicture(TileSheet(2, 1, [](QImage& t, int i) { t.fill(TileColour(2, i)); }),
                             data_ + "Icon.bmp"));
    tree_.file("ALIAS_1.bmp", "garbage");
    Build();
    EXPECT_TRUE(IconImageLists[0].empty());
    EXPECT_EQ(At(1, 3, 3), TileColour(2, 0)); // whole-icon mode, composed
}

TEST_F(Icons, PartialTilesAndDeathPictures) {
    Load(2);
    QImage sheet(50, 24, QImage::Format_RGB32);
    sheet.fill(TileColour(4, 1));
    ASSERT_TRUE(WritePicture(sheet, data_ + "Head.bmp"));
    QImage death(10, 10, QImage::Format_RGB32);
    death.fill(TileColour(5, 1));
    ASSERT_TRUE(WritePicture(death, data_ + "Death_1.bmp"));
    DeathBitmaps[2] = QImage(48, 48, QImage::Format_RGB32);
    DeathBitmaps[2].fill(Qt::black);
    LoadIconImages();
    ASSERT_EQ(IconImageLists[1].size(), 3u);
    EXPECT_EQ(IconImageLists[1][2].pixel(1, 5), TileColour(4, 1));
    EXPECT_EQ(IconImageLists[1][2].pixel(2, 5), Transparent);
    ASSERT_EQ(DeathBitmaps[1].size(), QSize(48, 48));
    EXPECT_EQ(DeathBitmaps[1].pixel(47, 47), TileColour(5, 1));
    EXPECT_EQ(DeathBitmaps[2].pixel(0, 0), Black); // missing: left as it was
}

TEST_F(Icons, SlotWithoutRecordIsLeftForALaterTick) {
    Load(2);
    Sheets(PaintBodyRows);
    Build();
    Party[1].address = 0;
    Party[1].icon_dirty = 1;
    BuildCombatIcon(1, false);
    EXPECT_EQ(Party[1].icon_dirty, 1);
    Party[1].address = 0x4000;
    BuildCombatIcon(2, false); // beyond PartyCount
    BuildCombatIcon(1, false);
    EXPECT_EQ(Party[1].icon_dirty, 0);
}

TEST_F(Icons, EditorPreviewUsesTheEditorStateOnly) {
    Load(2);
    Sheets([](QImage& t, int i) {
        if (i == 3)
            t.setPixel(1, 1, 0xFF0000AA);
    });
    Build();
    const QImage before = IconPictures[1][1];
    EditorIconState = TEditorIconState{};
    EditorIconState.body = 3;
    EditorIconState.colours[1] = 4;
    BuildCombatIcon(1, true);
    EXPECT_EQ(EditorIconBitmap.pixel(2, 2), Red);
    EXPECT_EQ(IconPictures[1][1], before);
}

} // namespace
} // namespace tarvik::test
