// The world map drawn on Qt's offscreen platform: the world picture of the
// data folder stretched into the window (its quadrants where they belong),
// the party's cell, the titles, game 4's pictures by ECL and the area frames
// and triangles of games 8 and 9.
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_World.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Pictures.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvik::test {
namespace {

const QRgb Background = qRgb(0xB2, 0x94, 0x4E);
const QRgb Frame = qRgb(0x59, 0x4A, 0x2D);
const QRgb White = qRgb(255, 255, 255);

QImage Filled(const QColor& color) {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

class WorldMap : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        GameData.game_number = 1;
        GameData.world_grid_width = 16;
        GameData.world_grid_height = 16;
        GameData.world_pos = 0x100;
        MapPaintBoxWidth = MapPaintBoxHeight = 340;
        DataFolder = tree.path();
        Geo2 = 1;
        WorldX = 3, WorldY = 4;
        // The world map without its titles (shown by default).
        Settings.world_map_titles = 0;
        WorldBitmap = Quadrants(64);
    }
    void TearDown() override { ResetSharedState(); }
    QRgb At(int x, int y) const { return MapDisplayBitmap.pixel(x, y); }
    TempTree tree{"worldmap"};
};

TEST_F(WorldMap, PictureQuadrantsFillTheGridAndThePartysCellIsMarked) {
    DrawWorldMap(true);
    // 16 cells of (340 - 20) div 16 = 20 pixels, no margin: the picture
    // covers (10, 10)-(330, 330), its quadrants meet at (170, 170).
    EXPECT_EQ(At(0, 0), Frame);
    EXPECT_EQ(At(5, 5), Background);
    EXPECT_EQ(At(10, 100), Frame);
    EXPECT_EQ(At(11, 100), Frame);
    EXPECT_EQ(At(30, 20), qRgb(255, 0, 0));
    EXPECT_EQ(At(300, 20), qRgb(0, 255, 0));
    EXPECT_EQ(At(30, 300), qRgb(0, 0, 255));
    EXPECT_EQ(At(300, 300), qRgb(255, 255, 0));
    EXPECT_EQ(At(168, 168), qRgb(255, 0, 0));
    EXPECT_EQ(At(172, 172), qRgb(255, 255, 0));
    // The party at world cell (3, 4): (70, 90)-(90, 110), white framed black twice.
    EXPECT_EQ(At(70, 90), qRgb(0, 0, 0));
    EXPECT_EQ(At(71, 91), qRgb(0, 0, 0));
    EXPECT_EQ(At(72, 92), White);
    EXPECT_EQ(At(87, 107), White);
    EXPECT_EQ(At(90, 110), qRgb(255, 0, 0)) << "the cell ends before (90, 110)";
    EXPECT_EQ(MapRenderBitmap.pixel(75, 95), qRgb(255, 0, 0)) << "the mark is on the copy only";

    WorldX = 10;
    DrawWorldMap(false);
    EXPECT_EQ(At(75, 95), qRgb(255, 0, 0)) << "the old mark is gone";
    EXPECT_EQ(At(215, 95), White);
}

TEST_F(WorldMap, NothingToShowClearsToTheFramedBackground) {
    GameData.world_grid_width = 0;
    DrawWorldMap(true);
    EXPECT_EQ(At(170, 170), Background);
    EXPECT_EQ(At(1, 1), Frame);
    GameData.world_grid_width = 16;
    Geo2 = 0, Ecl = 0; // the title screen
    DrawWorldMap(true);
    EXPECT_EQ(At(170, 170), Background);
}

TEST_F(WorldMap, TitlesOfTheCurrentEclUpToTheFirstEmptyName) {
    Settings.world_map_titles = 1;
    WorldBitmap = Filled(qRgb(0, 0, 255));
    GameData.world_titles[1] = {2, 3, 0, "Phlan"};
    GameData.world_titles[2] = {12, 3, 25, "Elsewhere"}; // another ECL: skipped
    GameData.world_titles[3] = {8, 12, 0, ""};           // ends the titles
    GameData.world_titles[4] = {12, 12, 0, "Never"};
    DrawWorldMap(true);
    // Title 1 centred on x = 10 + 40 + 10 = 60, top 10 + 60 - 10 = 60, on
    // grey boxes (game 1) with white text.
    int white = 0, grey = 0;
    for (int y = 58; y < 80; ++y)
        for (int x = 30; x < 90; ++x) {
            white += At(x, y) == White ? 1 : 0;
            grey += At(x, y) == qRgb(0x80, 0x80, 0x80) ? 1 : 0;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(grey, 10);
    for (const QPoint& p : {QPoint(250, 60), QPoint(250, 240)}) {
        int other = 0;
        for (int y = p.y() - 2; y < p.y() + 20; ++y)
            for (int x = p.x() - 30; x < p.x() + 30; ++x)
                other += At(x, y) != qRgb(0, 0, 255) ? 1 : 0;
        EXPECT_EQ(other, 0) << p.x() << "," << p.y();
    }
}

// Places from "Game.dat" may be any 32-bit number: one whose centre lies far
// off the picture draws nothing, in the grid and in percent, and no product
// wraps round onto the map.
TEST_F(WorldMap, TitlesFarOffThePictureDrawNothing) {
    Settings.world_map_titles = 1;
    WorldBitmap = Filled(qRgb(0, 0, 255));
    // 20-pixel cells: 214748365 x 20 wraps round to 20 in 32 bits, which
    // would put the title on the map's left edge.
    const TWorldMapTitle titles[] = {{214748365, 3, 0, "Wrapped"},
                                     {2, -214748364, 0, "Above"},
                                     {0x7FFFFFFF, 0x7FFFFFFF, 0, "Corner"},
                                     {-0x7FFFFFFF - 1, 5, 0, "Left"}};
    GameData.world_pos = 0; // no party cell
    for (int grid : {16, 1}) {
        SCOPED_TRACE(grid);
        GameData.world_grid_width = grid;
        for (std::size_t i = 0; i < std::size(titles); ++i)
            GameData.world_titles[i + 1] = titles[i];
        DrawWorldMap(true);
        int other = 0;
        for (int y = 12; y < 328; ++y)
            for (int x = 12; x < 328; ++x)
                other += At(x, y) != qRgb(0, 0, 255) ? 1 : 0;
        EXPECT_EQ(other, 0);
    }
}

TEST_F(WorldMap, Game4TakesThePictureOfItsWorldByEcl) {
    GameData.game_number = 4;
    WorldBitmap = Filled(Qt::red); // "World.bmp"
    ASSERT_TRUE(Filled(Qt::green).save(QString::fromStdString(tree.path() + "world_025.bmp")));
    tree.file("World_051.bmp", "BM not a picture");
    // The main loop's ticks draw the world map until the picture under way
    // is taken.
    const auto tickUntilDecoded = [] {
        return DeliverPostedEventsWhile([] {
            DrawWorldMap(false);
            return WorldPictureDecoding();
        });
    };
    Ecl = 17; // no picture: the current one stays
    DrawWorldMap(true);
    EXPECT_FALSE(WorldPictureDecoding());
    EXPECT_EQ(At(170, 170), qRgb(255, 0, 0));
    Ecl = 25;
    DrawWorldMap(false);
    EXPECT_TRUE(WorldPictureDecoding());
    EXPECT_EQ(At(170, 170), qRgb(255, 0, 0)) << "the tick waited for the decoder";
    ASSERT_TRUE(tickUntilDecoded());
    EXPECT_EQ(At(170, 170), qRgb(0, 255, 0)) << "a new picture redraws";
    Ecl = 51; // undecodable: counts as missing
    LogLines.clear();
    DrawWorldMap(true);
    ASSERT_TRUE(tickUntilDecoded());
    EXPECT_EQ(At(170, 170), qRgb(0, 255, 0));
    EXPECT_EQ(LogMessagesOf(LogLines),
              StringList{"World picture \"" + tree.path() + "World_051.bmp\" could not be read."});
    DrawWorldMap(false);
    EXPECT_FALSE(WorldPictureDecoding()) << "an undecodable picture is decoded once";
}

TEST_F(WorldMap, Game8FramesItsAreaWithTheParty) {
    GameData.game_number = 8;
    Geo2 = 23;
    IndoorX = 8, IndoorY = 8, IndoorFacing = 2;
    DrawWorldMap(true);
    // A = 320, F = 80, m = Round(0.8) = 1: the frame of area 23 in the top row.
    EXPECT_EQ(WorldFrameLeft, 2 * 80 + 10 - 1);
    EXPECT_EQ(WorldFrameTop, 9);
    EXPECT_EQ(WorldFrameRight, 2 * 80 + 10 + 80 + 1);
    EXPECT_EQ(WorldFrameBottom, 10 + 80 + 1);
    EXPECT_EQ(At(169, 50), White);
    EXPECT_EQ(At(170, 50), White);
    // c = 5: centre (170 + 40 + 1, 10 + 40 + 1) = (211, 51), half size 4.
    EXPECT_EQ(At(209, 51), White);
    Geo2 = 26;
    DrawWorldMap(false);
    EXPECT_EQ(WorldFrameLeft, 100 + 80 + 10 - 1) << "Trunc(1.25 F) + F + 10 - m in the second row";
    EXPECT_EQ(WorldFrameTop, 80 + 10 - 1);
}

TEST_F(WorldMap, Game9FramesItsAreasAtTheirPlaces) {
    GameData.game_number = 9;
    Geo2 = 57;
    DrawWorldMap(true);
    EXPECT_EQ(WorldFrameRight, 330) << "area 57 reaches the right edge at A + 10";
    EXPECT_EQ(WorldFrameLeft, 230 + 10); // Trunc(0.72 x 320) = 230
    EXPECT_EQ(WorldFrameTop, 147 + 10);  // Trunc(0.462 x 320) = 147
    Geo2 = 60;
    DrawWorldMap(false);
    EXPECT_EQ(WorldFrameRight, 330) << "no frame for another area: the old one is kept";
}

// Quadrants stretched to Width x Height (red, green on top; blue, yellow
// below) in a picture format of Format (an 8-bit one for Indexed8).
QImage WideQuadrants(int width, int height, QImage::Format format) {
    return Quadrants(64)
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(format, Qt::ThresholdDither | Qt::AvoidDither);
}

struct PictureCase {
    const char* name;
    const char* format;
    QImage::Format pixels;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class WorldPictureFile : public WorldMap, public ::testing::WithParamInterface<PictureCase> {};

// A world picture wider than the map can ever show (4096 x 512) is decoded
// at that size in proportion (2048 x 256) from the real file, in every format
// the data folders use, and still fills the picture rectangle quadrant by
// quadrant.
TEST_P(WorldPictureFile, AWidePictureIsDecodedAtTheSizeShown) {
    const PictureCase& c = GetParam();
    const std::string path = tree.path() + "World.bmp";
    ASSERT_TRUE(WideQuadrants(4096, 512, c.pixels).save(QString::fromStdString(path), c.format));
    WorldBitmap = QImage();
    ASSERT_TRUE(LoadWorldPicture(path, WorldBitmap));
    EXPECT_EQ(WorldBitmap.size(), QSize(2048, 256));
    DrawWorldMap(true);
    if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
        MapDisplayBitmap.save(
            QString::fromStdString(std::string(folder) + "/world-" + c.name + ".png"));
    const auto near = [](QRgb pixel, QRgb colour) {
        return std::abs(qRed(pixel) - qRed(colour)) < 40 &&
               std::abs(qGreen(pixel) - qGreen(colour)) < 40 &&
               std::abs(qBlue(pixel) - qBlue(colour)) < 40;
    };
    EXPECT_TRUE(near(At(30, 20), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(At(300, 20), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(At(30, 300), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(At(300, 300), qRgb(255, 255, 0)));
    EXPECT_EQ(At(10, 100), Frame);
}

INSTANTIATE_TEST_SUITE_P(Formats, WorldPictureFile,
                         ::testing::Values(PictureCase{"Png", "PNG", QImage::Format_RGB32},
                                           PictureCase{"Bmp24", "BMP", QImage::Format_RGB888},
                                           PictureCase{"Bmp8", "BMP", QImage::Format_Indexed8},
                                           PictureCase{"Jpeg", "JPG", QImage::Format_RGB32}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

// Pictures of sizes no game's picture has, and pictures of other kinds, are
// refused before anything is decoded (the picture of the world stays): a
// small file that declares 16384 x 2048 pixels, a bitmap of 8192 x 4096
// pixels, one of 2048 x 1025 pixels (just past the limit in all), a PPM picture.
TEST_F(WorldMap, PicturesNoGameHasAreRefusedAndLogged) {
    const struct {
        const char* name;
        QImage picture;
        const char* format;
    } cases[] = {
        {"16384 x 2048 PNG", QImage(16384, 2048, QImage::Format_Mono), "PNG"},
        {"8192 x 4096 BMP", QImage(8192, 4096, QImage::Format_Mono), "BMP"},
        {"2048 x 1025 PNG", QImage(2048, 1025, QImage::Format_Mono), "PNG"},
        {"64 x 64 PPM", Quadrants(64), "PPM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = c.picture;
        if (picture.format() == QImage::Format_Mono)
            picture.fill(0);
        const std::string path = tree.path() + "World.bmp";
        ASSERT_TRUE(picture.save(QString::fromStdString(path), c.format));
        LogLines.clear();
        WorldBitmap = Quadrants(64);
        const qint64 kept = WorldBitmap.cacheKey();
        EXPECT_FALSE(LoadWorldPicture(path, WorldBitmap));
        EXPECT_EQ(WorldBitmap.cacheKey(), kept);
        const StringList logged = LogMessagesOf(LogLines);
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_TRUE(logged[0].starts_with("File \"" + path + "\" not read: ")) << logged[0];
        EXPECT_EQ(logged[1], "World picture \"" + path + "\" could not be read.");
    }
}

} // namespace
} // namespace tarvik::test
