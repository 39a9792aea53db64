// The world map and the journal viewer as the player meets them: the real
// program (Tarvik_Edit) on the test's Xvfb with openbox beside real DOSBox,
// a party of one out of combat, pictures made by the test in the game's data
// folder. The world map is checked on the screen (the picture's quadrants,
// the party's cell); the viewer is opened through the strip's journal page
// with the mouse, and its page read back from the screen.
#include "core/Tarvik_Global_Files.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/PartyImage.h"
#include "tests/support/Pictures.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

// A grid size as a case prints it (found by its type's namespace, the global
// one).
static void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << " x " << size.height();
}

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;

constexpr int Game = 5; // the world position is x and y in bytes 0 and 2
constexpr std::int64_t WorldPos = GameOffsetOf(0x30040);
constexpr std::int64_t Geo2Pos = GameOffsetOf(0x30044);
const QPoint PartyCell(3, 4);

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb PictureFrame = qRgb(0x59, 0x4A, 0x2D);
const QRgb PageGround = qRgb(0xA2, 0x84, 0x3E);
const QColor JournalColour(0x20, 0x40, 0xC0);

bool Near(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) < 24 &&
           std::abs(qGreen(pixel) - colour.green()) < 24 &&
           std::abs(qBlue(pixel) - colour.blue()) < 24;
}

class PartyOnScreen : public ::testing::Test {
  protected:
    // Lays out one member out of combat (on the world map unless Indoors),
    // lets Prepare add to the game definition and the data folder, and runs
    // the program until the strip opens.
    void Launch(bool indoors,
                const std::function<void(GameDatBuilder&, const std::string&)>& prepare) {
        EnsureApplication();
        game = GameInImage(PartyGameDat(), Game);
        game.set([](TGameData& g) {
            g.world_pos = static_cast<std::int32_t>(WorldPos);
            g.geo2_pos = static_cast<std::int32_t>(Geo2Pos);
        });
        game.set([this](TGameData& g) {
            g.world_grid_width = grid.width();
            g.world_grid_height = grid.height();
        });
        const std::string data = screen.DataFolder(GameTitles[Game]);
        prepare(game, data);
        MemoryImage image(game.data());
        image.signatures().value(game.data().indoors_flag_pos, indoors ? 1 : 0, 1);
        image.value(game.data().ecl_pos, 3, 1); // not one of the game's title screens
        image.put(WorldPos, {static_cast<std::uint8_t>(PartyCell.x()), 0,
                             static_cast<std::uint8_t>(PartyCell.y())});
        CharacterRecord member(game.data());
        member.name("WANDERER").set(49, 30).set(50, 30).set(54, 1);
        image.chain(game.data().first_ptr, {member.bytes()}, 0);
        image.value(game.data().party_size_pos, 1, 1);
        ASSERT_TRUE(screen.StartEmulator(game.data(), image.fileBytes()));
        ASSERT_FALSE(game.write(data).empty());
        ASSERT_TRUE(screen.StartTarvik({std::to_string(Game), screen.gameFolder}));
        ASSERT_TRUE(screen.WaitForLog("Opening HUD. Party size is 1.")) << screen.Report();
    }

    QSize grid{16, 16}; // the world map's grid: columns and rows
    GameDatBuilder game;
    TarvikOnScreen screen;
};

// The world map on a square grid and on one with fewer rows than columns.
class WorldGrid : public PartyOnScreen, public ::testing::WithParamInterface<QSize> {};

TEST_P(WorldGrid, ShowsThePictureAndThePartysCell) {
    grid = GetParam();
    Launch(false, [](GameDatBuilder&, const std::string& data) {
        ASSERT_TRUE(Quadrants(64).save(QString::fromStdString(data + "World.bmp"), "BMP"));
    });
    // The grid's cells over a square window W wide, centred; the picture
    // fills it.
    QRect map;
    int w = 0, cell = 0, origin = 0, cellHeight = 0, originY = 0;
    QRect picture;
    const auto at = [&](int x, int y) {
        return TarvikOnScreen::Pixel(map.topLeft() + QPoint(x, y));
    };
    ASSERT_TRUE(WaitUntil([&] {
        map = screen.Window("Map");
        if (map.isEmpty())
            return false;
        w = map.width();
        cell = (w - 20) / grid.width();
        origin = (w - (grid.width() * cell + 20)) / 2;
        cellHeight = (w - 20) / grid.height();
        originY = (w - (grid.height() * cellHeight + 20)) / 2;
        picture =
            QRect(QPoint(origin + 10, originY + 10), QPoint(w - 11 - origin, w - 11 - originY));
        return at(picture.left() + picture.width() / 8, picture.top() + picture.height() / 8) ==
               qRgb(255, 0, 0);
    })) << screen.Report();
    ASSERT_LE(map.right(), 1279) << "the docked map lies wholly on the screen";
    const int left = picture.left() + picture.width() / 8;
    const int right = picture.right() - picture.width() / 8;
    const int top = picture.top() + picture.height() / 8;
    const int bottom = picture.bottom() - picture.height() / 8;
    EXPECT_EQ(at(right, top), qRgb(0, 255, 0));
    EXPECT_EQ(at(left, bottom), qRgb(0, 0, 255));
    EXPECT_EQ(at(right, bottom), qRgb(255, 255, 0));
    EXPECT_EQ(at(picture.left(), picture.center().y()), PictureFrame);
    EXPECT_EQ(at(picture.left() + 1, picture.center().y()), PictureFrame);
    // The picture's quadrant colour at a point of the window.
    const auto quadrant = [&](int x, int y) {
        const bool leftHalf = x < picture.center().x(), topHalf = y < picture.center().y();
        return leftHalf ? (topHalf ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                        : (topHalf ? qRgb(0, 255, 0) : qRgb(255, 255, 0));
    };
    // The party's cell: white, framed black twice, in its column and row.
    const int px = origin + 10 + PartyCell.x() * cell;
    const int py = originY + 10 + PartyCell.y() * cellHeight;
    EXPECT_EQ(at(px + cell / 2, py + cellHeight / 2), White);
    EXPECT_EQ(at(px, py + cellHeight / 2), Black);
    EXPECT_EQ(at(px + 1, py + cellHeight / 2), Black);
    EXPECT_EQ(at(px + cell - 1, py + cellHeight / 2), Black);
    EXPECT_EQ(at(px + cell / 2, py), Black) << "the row's top";
    EXPECT_EQ(at(px + cell / 2, py + cellHeight - 1), Black) << "the row's bottom";
    EXPECT_EQ(at(px + cell, py + cellHeight / 2), quadrant(px + cell, py + cellHeight / 2))
        << "the picture beside the cell";
    EXPECT_NE(at(px + cell / 2, py + cellHeight + 2), White) << "the row below";

    // The party walks one cell east: the mark follows.
    ASSERT_TRUE(screen.Poke(WorldPos, {static_cast<std::uint8_t>(PartyCell.x() + 1)}));
    EXPECT_TRUE(WaitUntil([&] { return at(px + cell + cell / 2, py + cellHeight / 2) == White; }));
    EXPECT_EQ(at(px + cell / 2, py + cellHeight / 2), quadrant(px + cell / 2, py + cellHeight / 2));
}

INSTANTIATE_TEST_SUITE_P(Grids, WorldGrid, ::testing::Values(QSize(16, 16), QSize(16, 8)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

// JOURNALS on the main page, then the entry's button on the journal page.
bool OpenJournal(const TarvikOnScreen& screen, int number) {
    return screen.ClickStripButton(1, 8) && screen.ClickStripButton(number, 25);
}

// The journal page (entry 2's button framed) shows while the main page
// (its button 9 framed) does not.
bool JournalPageShows(const TarvikOnScreen& screen) {
    const QRgb entry = TarvikOnScreen::Pixel(screen.StripButton(2, 25).topLeft());
    const QRgb main = TarvikOnScreen::Pixel(screen.StripButton(9, 8).topLeft());
    return (entry == HUDButtonFrame || entry == HUDHoveredButtonFrame) && main == Black;
}

// The bounding box of the pixels near Colour; empty when there are none.
QRect PixelsNear(const QImage& image, const QColor& colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Near(image.pixel(x, y), colour))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The viewer has painted its page: the page's ground shows at the top and
// the bottom of its left margin (inside the window's 5-pixel border). Until
// then the window shows what lay under it.
bool PageShows(const QImage& page) {
    const int inside = 5 + 2;
    return page.height() > 2 * inside && page.pixel(inside, inside) == PageGround &&
           page.pixel(inside, page.height() - 1 - inside) == PageGround;
}

int BlackPixels(const QImage& image, int top, int bottom) {
    int count = 0;
    for (int y = top; y <= bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == Black ? 1 : 0;
    return count;
}

TEST_F(PartyOnScreen, JournalPageOpensTheViewerWithThePictureOrTheText) {
    Launch(true, [](GameDatBuilder& g, const std::string& data) {
        g.set([](TGameData& d) { d.journal_count = 4; });
        g.addLines({"<journal 1>", "The first entry.", "</journal>", "<journal 2>",
                    "THE SECOND ENTRY", "</journal>", "<journal 3>", "THE THIRD ENTRY",
                    "</journal>", "<journal 4>", "THE FOURTH ENTRY", "</journal>"});
        QImage picture(240, 160, QImage::Format_RGB32);
        picture.fill(JournalColour);
        ASSERT_TRUE(picture.save(QString::fromStdString(data + "JE_001.jpg"), "JPG", 95));
        ASSERT_TRUE(WriteFileAtomic(data + "JE_002.jpg", std::string("\xFF\xD8\xFF\xE0"
                                                                     "broken")));
        // A small progressive JPEG whose last scan is repeated: a decoder
        // would pass over its 4096 x 512 pixels 103,575 times.
        QImage plain(4096, 512, QImage::Format_RGB32);
        plain.fill(JournalColour);
        ASSERT_TRUE(WriteFileAtomic(data + "JE_003.jpg",
                                    JpegWithRepeatedLastScan(plain, 103575).toStdString()));
        // A PNG picture after 16 compressed texts, each inflated to 7.5 MiB
        // by a decoder that reads them.
        QImage small(240, 160, QImage::Format_RGB32);
        small.fill(JournalColour);
        ASSERT_TRUE(WriteFileAtomic(
            data + "JE_004.jpg",
            PngWithChunksAfterHeader(Png(small), PngCompressedTextChunk(7680).repeated(16))
                .toStdString()));
    });
    // JOURNALS: the journal page comes and stays while the mouse rests on
    // the strip; the main page never takes its place.
    ASSERT_TRUE(screen.ClickStripButton(1, 8));
    ASSERT_TRUE(WaitUntil([&] { return JournalPageShows(screen); }));
    EXPECT_FALSE(WaitUntil([&] { return !JournalPageShows(screen); }, 2s))
        << "the main page replaced the journal page under the mouse";
    ASSERT_TRUE(screen.ClickStripButton(1, 25));
    QRect viewer;
    const auto viewerShows = [&] {
        return WaitUntil([&] { return !(viewer = screen.Window("Journal")).isEmpty(); });
    };
    ASSERT_TRUE(viewerShows());
    const platform::ScreenRect e = OuterRect(screen.dosbox->Window());
    EXPECT_EQ(viewer.left() - e.left, 32);
    EXPECT_EQ(e.right - (viewer.right() + 1), 32);
    EXPECT_EQ(e.bottom - (viewer.bottom() + 1), 32);
    QImage page;
    QRect shown;
    // The entry's picture (240 x 160) shows on the page.
    const auto pictureShows = [&]() -> ::testing::AssertionResult {
        if (!WaitUntil([&] {
                page = TarvikOnScreen::Grab(viewer);
                shown = PixelsNear(page, JournalColour);
                return shown.width() == 240;
            }))
            return ::testing::AssertionFailure()
                   << "picture on the screen: " << shown.width() << "x" << shown.height();
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(pictureShows());
    EXPECT_EQ(shown.height(), 160);
    // Centred on the page: as much ground left as right of it (up to the
    // scroll bar), above as below (inside the window's border).
    int leftGround = 0, rightGround = 0, above = 0, below = 0;
    while (page.pixel(shown.left() - 1 - leftGround, shown.center().y()) == PageGround)
        ++leftGround;
    while (page.pixel(shown.right() + 1 + rightGround, shown.center().y()) == PageGround)
        ++rightGround;
    while (page.pixel(shown.center().x(), shown.top() - 1 - above) == PageGround)
        ++above;
    while (page.pixel(shown.center().x(), shown.bottom() + 1 + below) == PageGround)
        ++below;
    EXPECT_GT(leftGround, 100);
    EXPECT_LE(std::abs(leftGround - rightGround), 1) << leftGround << " / " << rightGround;
    EXPECT_LE(std::abs(above - below), 1) << above << " / " << below;

    // A click on the page closes it.
    const auto closeViewer = [&] {
        return ClickAt(viewer.center().x(), viewer.center().y()) &&
               WaitUntil([&] { return screen.Window("Journal").isEmpty(); });
    };
    ASSERT_TRUE(closeViewer());

    // Entry 2's picture does not decode: its text instead, never entry 1's
    // picture. The lines: heading, an empty line, the entry's line, each one
    // step (font height W div 45, plus 1) lower from 16 pixels inside the page.
    ASSERT_TRUE(OpenJournal(screen, 2));
    ASSERT_TRUE(viewerShows());
    const int step = (e.right - e.left) / 45 + 1;
    const int first = 5 + 16; // the window's border, then the page's margin
    const auto headingShows = [&] {
        return WaitUntil([&] {
            page = TarvikOnScreen::Grab(viewer);
            return PageShows(page) && BlackPixels(page, first, first + step - 3) > 20;
        });
    };
    ASSERT_TRUE(headingShows()) << "no heading";
    EXPECT_TRUE(PixelsNear(page, JournalColour).isEmpty()) << "the previous picture";
    EXPECT_EQ(BlackPixels(page, first + step + 2, first + 2 * step - 3), 0) << "the empty line";
    EXPECT_GT(BlackPixels(page, first + 2 * step + 2, first + 3 * step - 3), 20);
    EXPECT_EQ(BlackPixels(page, first + 3 * step + 2, viewer.height() - 10), 0);

    // Entry 3's picture is made to hold the decoder: it is refused undecoded
    // and the entry's text shows at once.
    ASSERT_TRUE(closeViewer());
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(OpenJournal(screen, 3));
    ASSERT_TRUE(viewerShows());
    ASSERT_TRUE(headingShows()) << "no heading";
    std::printf("[  figures ] entry 3's text shown %.2f s after the click on JOURNALS\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count());
    EXPECT_TRUE(PixelsNear(page, JournalColour).isEmpty()) << "the refused picture";
    EXPECT_GT(BlackPixels(page, first + 2 * step + 2, first + 3 * step - 3), 20);

    // Entry 4's picture shows, its texts never inflated.
    ASSERT_TRUE(closeViewer());
    const auto openedPng = std::chrono::steady_clock::now();
    ASSERT_TRUE(OpenJournal(screen, 4));
    ASSERT_TRUE(viewerShows());
    ASSERT_TRUE(pictureShows());
    EXPECT_EQ(shown.height(), 160);
    std::printf(
        "[  figures ] entry 4's PNG picture shown %.2f s after the click on JOURNALS\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - openedPng).count());

    // The log keeps the reasons; it is written out when the session ends.
    screen.tarvik.Stop();
    const StringList messages = LogMessages(screen.program + "Log.txt");
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("JE_002.jpg\" could not be read.") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("JE_003.jpg\" not read: ") != std::string::npos &&
               m.find("scans") != std::string::npos;
    }));
}

} // namespace
} // namespace tarvik::test
