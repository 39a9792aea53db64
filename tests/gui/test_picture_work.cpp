// What decoding a picture of the data folder may cost. A small progressive
// JPEG whose last scan is written thousands of times is within every size
// limit, yet each scan makes the decoder pass over the whole picture: through
// the journal viewer and the world map it is refused before it is decoded,
// and the log names it. The pictures a player puts there (a baseline or
// progressive JPEG page of the viewer's size, a world map as a bitmap or a
// JPEG) still show; a wide picture that cannot be decoded smaller is cut down
// by nearest pixel, never smoothed pixel by pixel.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Font.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_World.h"
#include "overlays/Tarvik_Viewer.h"
#include "tests/support/Bounded.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Pictures.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>

namespace tarvik::test {
namespace {

void WriteBytes(const std::string& path, const QByteArray& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.constData(), bytes.size());
}

// A JPEG file of Picture as an encoder writes it, baseline or progressive;
// the writer must succeed.
QByteArray WrittenJpeg(const QImage& picture, bool progressive) {
    const QByteArray file = Jpeg(picture, progressive);
    EXPECT_FALSE(file.isEmpty()) << "Qt's JPEG writer failed";
    return file;
}

// Whether a pixel is close to a colour (JPEG changes colours a little).
bool Near(QRgb pixel, QRgb colour) {
    return std::abs(qRed(pixel) - qRed(colour)) < 40 &&
           std::abs(qGreen(pixel) - qGreen(colour)) < 40 &&
           std::abs(qBlue(pixel) - qBlue(colour)) < 40;
}

// Whether Picture still shows the four quadrants of Quadrants().
bool ShowsQuadrants(const QImage& picture) {
    const int w = picture.width(), h = picture.height();
    return !picture.isNull() && Near(picture.pixel(w / 4, h / 4), qRgb(255, 0, 0)) &&
           Near(picture.pixel(3 * w / 4, h / 4), qRgb(0, 255, 0)) &&
           Near(picture.pixel(w / 4, 3 * h / 4), qRgb(0, 0, 255)) &&
           Near(picture.pixel(3 * w / 4, 3 * h / 4), qRgb(255, 255, 0));
}

class PictureWork : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        DataFolder = tree.path();
        // A DOSBox window of 1280 x 1024: the journal page is 1216 wide.
        GameWindowRect = {0, 0, 1280, 1024};
        GameWindowWidth = 1280;
        GameWindowHeight = 1024;
        CaptionHeight = 20;
        ValueNames = {"<journal 3>", "The gate is shut.", "</journal>"};
    }
    void TearDown() override {
        viewer.hide();
        ResetSharedState();
    }
    // Shows the entry's page as it stands once its picture, if any, is
    // decoded.
    void ShowEntry(int number) {
        viewer.hide();
        JournalNumber = number;
        viewer.show();
        ASSERT_TRUE(DeliverPostedEventsWhile([this] { return viewer.PictureDecoding(); }));
    }
    // The log's messages that name Path.
    static StringList LoggedAbout(const std::string& path) {
        StringList named;
        for (const std::string& message : LogMessagesOf(LogLines))
            if (message.find("\"" + path + "\"") != std::string::npos)
                named.push_back(message);
        return named;
    }
    TempTree tree{"picturework"};
    TViewer_Form viewer;
};

// A 4096 x 512 progressive JPEG of 5,271 scans (about 90 KiB) and one of
// 103,575 scans (under 2 MiB): each held the decoder for seconds through
// both readers.
TEST_F(PictureWork, AJpegOfThousandsOfScansIsRefusedUndecodedAndLogged) {
    for (const int scans : {5271, 103575}) {
        SCOPED_TRACE(Format("%d scans", scans));
        const QByteArray file = JpegWithRepeatedLastScan(Plain(4096, 512), scans);
        ASSERT_FALSE(file.isEmpty());
        // A data folder of each file's own: a refusal is logged once a session.
        DataFolder = tree.folder(Format("%d", scans));

        // The journal: the entry's text shows instead, at the page's size.
        const std::string page = DataFolder + "JE_003.jpg";
        WriteBytes(page, file);
        LogLines.clear();
        JournalPicture = QImage();
        ShowEntry(3);
        EXPECT_TRUE(JournalPicture.isNull()) << "the picture was decoded";
        EXPECT_EQ(ViewerBitmap.height(), viewer.Viewer_ScrollBox.height()) << "the text page";
        if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
            ViewerBitmap.save(QString::fromStdString(
                Format("%s/journal-%d-scans.png", std::string(folder), scans)));
        const StringList journalLog = LoggedAbout(page);
        ASSERT_EQ(journalLog.size(), 2u);
        EXPECT_TRUE(journalLog[0].starts_with("File \"" + page + "\" not read: ")) << journalLog[0];
        EXPECT_NE(journalLog[0].find("scans"), std::string::npos) << journalLog[0];
        EXPECT_EQ(journalLog[1], "Journal picture \"" + page + "\" could not be read.");

        // The world map, in a process of its own: the world's picture stays.
        const std::string world = DataFolder + "World.bmp";
        WriteBytes(world, file);
        const BoundedRun run = RunBounded(
            [&world] {
                LogLines.clear();
                WorldBitmap = Quadrants(64);
                const bool loaded = LoadWorldPicture(world, WorldBitmap);
                const StringList logged = LoggedAbout(world);
                return Format("%s %s %d|%s", loaded ? "loaded" : "refused",
                              ShowsQuadrants(WorldBitmap) ? "kept" : "lost",
                              static_cast<int>(logged.size()),
                              logged.empty() ? std::string() : logged[0]);
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.output.starts_with("refused kept 2|File \"" + world + "\" not read: "))
            << run.output;
        EXPECT_NE(run.output.find("scans"), std::string::npos) << run.output;
        std::printf("[  figures ] world JPEG of %d scans, %lld bytes: %.4f s, peak memory +%lld "
                    "KiB\n",
                    scans, static_cast<long long>(file.size()), run.seconds,
                    static_cast<long long>(run.memoryGrowth / 1024));
    }
}

// The font pictures and the icon sheets are read the same way: such a file in
// their place is refused and named in the log, and one an encoder wrote of
// the same size is read.
TEST_F(PictureWork, FontPicturesAndIconSheetsOfThousandsOfScansAreRefused) {
    const std::string data = DataFolder;
    const struct {
        const char* file;
        QSize size;
        std::function<bool()> read;
    } cases[] = {
        {"Font_A.bmp",
         {1416, 8},
         [data] {
             Bytes block;
             return LoadFontPicture(data + "Font_A.bmp", block);
         }},
        {"Body.bmp",
         {384, 528},
         [] {
             LoadIconImages();
             return !IconImageLists[0].empty();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = DataFolder + c.file;
        WriteBytes(path, JpegWithRepeatedLastScan(Plain(c.size.width(), c.size.height()), 5271));
        LogLines.clear();
        EXPECT_FALSE(c.read());
        const StringList logged = LoggedAbout(path);
        ASSERT_FALSE(logged.empty());
        EXPECT_TRUE(logged[0].starts_with("File \"" + path + "\" not read: ")) << logged[0];
        EXPECT_NE(logged[0].find("scans"), std::string::npos) << logged[0];

        WriteBytes(path, WrittenJpeg(Plain(c.size.width(), c.size.height()), true));
        EXPECT_TRUE(c.read());
    }
}

// The pictures a player puts into the data folder still show: journal pages
// of the viewer's size as baseline and progressive JPEG (colour and grey),
// world maps as a bitmap of 256 colours and as a progressive JPEG.
TEST_F(PictureWork, PicturesAsEncodersWriteThemStillShow) {
    const QImage page = Quadrants(64).scaled(1100, 1500);
    const QImage map = Quadrants(64).scaled(2048, 1024);
    QByteArray bitmap;
    {
        QBuffer buffer(&bitmap);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(
            map.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither).save(&buffer, "BMP"));
    }
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        bool grey;
    } cases[] = {
        {"baseline journal page", "JE_003.jpg", WrittenJpeg(page, false), false},
        {"progressive journal page", "JE_003.jpg", WrittenJpeg(page, true), false},
        {"progressive grey journal page", "JE_003.jpg",
         WrittenJpeg(page.convertToFormat(QImage::Format_Grayscale8), true), true},
        {"256-colour bitmap world map", "World.bmp", bitmap, false},
        {"progressive world map", "World.bmp", WrittenJpeg(map, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = DataFolder + c.file;
        WriteBytes(path, c.bytes);
        LogLines.clear();
        QImage shown;
        if (std::string(c.file) == "World.bmp") {
            ASSERT_TRUE(LoadWorldPicture(path, WorldBitmap));
            EXPECT_EQ(WorldBitmap.size(), QSize(2048, 1024));
            shown = WorldBitmap;
        } else {
            JournalPicture = QImage();
            ShowEntry(3);
            EXPECT_EQ(JournalPicture.size(), QSize(1100, 1500));
            if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
                ViewerBitmap.save(QString::fromStdString(
                    Format("%s/journal-%s.png", std::string(folder), std::string(c.name))));
            shown = JournalPicture;
        }
        if (c.grey) {
            EXPECT_LT(qGray(shown.pixel(200, 200)), qGray(shown.pixel(900, 1300)));
        } else {
            EXPECT_TRUE(ShowsQuadrants(shown));
        }
        EXPECT_TRUE(LoggedAbout(path).empty());
    }
}

// A PNG picture of 16 x 16 pixels after 16 compressed text chunks of
// 7.5 KiB (a 120 KiB file), and a font picture after 128 of them (964 KiB,
// inside the font pictures' limit): the decoder inflated each text to
// megabytes while it read the header, for seconds and hundreds of MiB. The
// texts are dropped before the decoder sees the file: each picture is read
// as it is, in a moment, and nothing is logged.
TEST_F(PictureWork, APngsCompressedTextsAreNeverInflated) {
    const QByteArray text = PngCompressedTextChunk(7680);
    const auto texts = [&text](int count) { return text.repeated(count); };
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        std::function<std::string(const std::string&)> read;
    } cases[] = {
        {"world picture", "World.bmp", PngWithChunksAfterHeader(Png(Quadrants(16)), texts(16)),
         [](const std::string& path) {
             WorldBitmap = QImage();
             return std::string(LoadWorldPicture(path, WorldBitmap) && ShowsQuadrants(WorldBitmap)
                                    ? "shown"
                                    : "not shown");
         }},
        {"icon sheet", "Body.bmp", PngWithChunksAfterHeader(Png(Quadrants(48)), texts(16)),
         [](const std::string&) {
             LoadIconImages();
             return Format("%d tiles", static_cast<int>(IconImageLists[0].size()));
         }},
        {"font picture", "Font_A.bmp",
         PngWithChunksAfterHeader(Png(Plain(1416, 8, QImage::Format_Indexed8)), texts(128)),
         [](const std::string& path) {
             Bytes block;
             return std::string(LoadFontPicture(path, block) ? "shown" : "not shown");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const std::string path = DataFolder + c.file;
        WriteBytes(path, c.bytes);
        const BoundedRun run = RunBounded(
            [&c, &path] {
                LogLines.clear();
                const std::string shown = c.read(path);
                return Format("%s, %d lines logged", shown, static_cast<int>(LogLines.size()));
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(run.finished) << "the decoder was still at work after 20 s";
        EXPECT_EQ(run.output, std::string(c.file) == "Body.bmp" ? "4 tiles, 0 lines logged"
                                                                : "shown, 0 lines logged");
        // Each text inflates to over 7 MiB: a decoder that saw them all
        // holds far more than this.
        EXPECT_LT(run.memoryGrowth, std::int64_t{64} << 20);
        std::printf("[  figures ] %s, PNG of %lld bytes with compressed texts: %.4f s, peak "
                    "memory +%lld KiB\n",
                    c.name, static_cast<long long>(c.bytes.size()), run.seconds,
                    static_cast<long long>(run.memoryGrowth / 1024));
    }

    // The journal page the same way, in the viewer itself.
    const std::string page = DataFolder + "JE_003.jpg";
    WriteBytes(page, PngWithChunksAfterHeader(Png(Quadrants(64)), texts(16)));
    LogLines.clear();
    JournalPicture = QImage();
    ShowEntry(3);
    EXPECT_TRUE(ShowsQuadrants(JournalPicture));
    EXPECT_TRUE(LoggedAbout(page).empty());
}

// What the decoder is handed still draws the picture as the file holds it:
// the chunks that change how pixels look (here a palette's transparent
// colour) stay, each with its own sum, in a file whose texts are dropped
// from before and after the picture data.
TEST_F(PictureWork, APngKeepsItsTransparencyWithoutItsTexts) {
    QImage picture = Quadrants(32).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QList<QRgb> colours = picture.colorTable();
    const int red = static_cast<int>(colours.indexOf(qRgb(255, 0, 0)));
    ASSERT_GE(red, 0);
    colours[red] = qRgba(255, 0, 0, 0);
    picture.setColorTable(colours);
    const QByteArray plainText = PngChunk("tEXt", QByteArray("Title\0Map", 9));
    QByteArray file =
        PngWithChunksAfterHeader(Png(picture), PngCompressedTextChunk(100) + plainText);
    ASSERT_TRUE(file.contains("tRNS"));
    // A text after the picture data, before the end chunk.
    file.insert(file.size() - 12, PngCompressedTextChunk(100));
    const std::string path = DataFolder + "Icon.bmp";
    WriteBytes(path, file);
    LogLines.clear();
    const QImage read = ReadOutsidePicture(path, IconPictureLimit);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(qAlpha(read.pixel(4, 4)), 0) << "the transparent colour";
    EXPECT_EQ(read.pixel(28, 4), qRgb(0, 255, 0));
    EXPECT_EQ(read.pixel(28, 28), qRgb(255, 255, 0));
    EXPECT_TRUE(read.textKeys().isEmpty()) << "a text reached the decoder";
    EXPECT_TRUE(LoggedAbout(path).empty());
}

// A PNG picture whose data is split into thousands of tiny chunks is within
// every size limit, yet each chunk is a step of the decoder: one of more
// than 4,096 chunks is refused undecoded and named in the log; one split as
// encoders split it is read.
TEST_F(PictureWork, APngOfThousandsOfChunksIsRefused) {
    // Pixels of no pattern, so that the picture data is not packed to nothing.
    QImage noise(256, 256, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    const QByteArray written = Png(noise);
    ASSERT_FALSE(written.isEmpty());
    ASSERT_GE(written.size(), 6000);
    for (const int chunks : {100, 4096, 4097, 6000}) {
        SCOPED_TRACE(Format("%d chunks", chunks));
        const std::string path = DataFolder + Format("World_%d.bmp", chunks);
        WriteBytes(path, PngWithDataSplit(written, chunks));
        LogLines.clear();
        QImage picture;
        const bool read = LoadWorldPicture(path, picture);
        EXPECT_EQ(read, chunks <= 4096);
        const StringList logged = LoggedAbout(path);
        if (read) {
            EXPECT_EQ(picture, noise);
            EXPECT_TRUE(logged.empty());
        } else {
            ASSERT_FALSE(logged.empty());
            EXPECT_EQ(logged[0], "File \"" + path +
                                     "\" not read: its PNG picture is split into more than 4096 "
                                     "chunks.");
        }
    }
}

// CPU time this thread has used, in milliseconds: it grows only with the
// thread's own work, however loaded the machine is.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Bands and blocks of colour, so that no format packs the picture to
// nothing and its file stays within the limits.
QImage Busy(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             qRgb((x * 7) & 255, (y * 5) & 255, ((x / 16 + y / 16) * 40) & 255));
    return picture;
}

// Pictures within every limit that still take the decoder hundreds of
// milliseconds (a progressive JPEG page of 1448 x 1448 pixels in 37 scans,
// a world of 2048 x 1024 pixels in 16-bit colour) are decoded on a worker:
// the journal command and the world map's tick return having used a small
// part of the CPU time the decode takes, showing the page's ground or the
// picture before; the picture shows once a later look takes it.
TEST_F(PictureWork, TheTickNeverWaitsForADecode) {
    const QByteArray page = JpegWithRepeatedLastScan(Busy(1448, 1448), 37);
    QByteArray world;
    {
        QBuffer buffer(&world);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Busy(2048, 1024).convertToFormat(QImage::Format_RGBA64).save(&buffer, "PNG"));
    }
    ASSERT_FALSE(page.isEmpty());
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
    } cases[] = {{"journal page, progressive JPEG of 37 scans", "JE_003.jpg", page},
                 {"world of game 4, 16-bit PNG", "World_025.bmp", world}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = DataFolder + c.file;
        WriteBytes(path, c.bytes);
        // What the decode takes when it is waited for.
        const double decodeStart = ThreadCpuMs();
        ASSERT_FALSE(ReadOutsidePicture(path, ShownPictureLimit, QSize(2048, 2048)).isNull());
        const double decodeMs = ThreadCpuMs() - decodeStart;

        const bool journal = std::string(c.file) == "JE_003.jpg";
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = ThreadCpuMs();
        bool oldStateShown = false;
        if (journal) {
            viewer.hide();
            JournalNumber = 3;
            viewer.show();
            oldStateShown = viewer.PictureDecoding() &&
                            ViewerBitmap.pixel(ViewerBitmap.width() / 2,
                                               ViewerBitmap.height() / 2) == qRgb(0xA2, 0x84, 0x3E);
        } else {
            GameData.game_number = 4;
            GameData.world_grid_width = GameData.world_grid_height = 16;
            Geo2 = 1;
            Ecl = 25;
            MapPaintBoxWidth = MapPaintBoxHeight = 340;
            WorldBitmap = Quadrants(64);
            DrawWorldMap(false);
            oldStateShown = WorldPictureDecoding() && ShowsQuadrants(WorldBitmap);
        }
        const double tickMs = ThreadCpuMs() - start;
        const double tickWallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count();
        EXPECT_TRUE(oldStateShown);
        EXPECT_LT(tickMs, decodeMs / 4) << "the tick took part in the decode";
        const bool taken = DeliverPostedEventsWhile([&] {
            if (!journal)
                DrawWorldMap(false);
            return journal ? viewer.PictureDecoding() : WorldPictureDecoding();
        });
        const double shownWallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count();
        ASSERT_TRUE(taken);
        if (journal)
            EXPECT_EQ(JournalPicture.width(), viewer.Viewer_PaintBox->width() - 64);
        else
            EXPECT_EQ(WorldBitmap.size(), QSize(2048, 1024));
        std::printf("[  figures ] %s: decode %.1f ms CPU when waited for; the tick %.1f ms CPU, "
                    "%.1f ms wall; picture shown after %.1f ms wall\n",
                    c.name, decodeMs, tickMs, tickWallMs, shownWallMs);
    }
}

// A picture wider than it is shown, in a format that cannot be decoded
// smaller (a PNG of 256 colours or of true colour, a bitmap), is cut down by
// nearest pixel: columns of black and white one pixel wide stay black and
// white, none is blended into grey.
TEST_F(PictureWork, AWidePictureIsCutDownByNearestPixel) {
    QImage stripes(4096, 512, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const struct {
        const char* name;
        const char* format;
        QImage::Format pixels;
    } cases[] = {
        {"PNG 8-bit", "PNG", QImage::Format_Indexed8},
        {"PNG 32-bit", "PNG", QImage::Format_RGB32},
        {"BMP 8-bit", "BMP", QImage::Format_Indexed8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = DataFolder + "World.bmp";
        ASSERT_TRUE(stripes.convertToFormat(c.pixels, Qt::ThresholdDither)
                        .save(QString::fromStdString(path), c.format));
        ASSERT_TRUE(LoadWorldPicture(path, WorldBitmap));
        ASSERT_EQ(WorldBitmap.size(), QSize(2048, 256));
        int blended = 0;
        for (int y = 0; y < WorldBitmap.height(); y += 17)
            for (int x = 0; x < WorldBitmap.width(); ++x) {
                const QRgb pixel = WorldBitmap.pixel(x, y);
                blended += pixel != qRgb(0, 0, 0) && pixel != qRgb(255, 255, 255) ? 1 : 0;
            }
        EXPECT_EQ(blended, 0);
    }
}

} // namespace
} // namespace tarvik::test
