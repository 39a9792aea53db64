// Files Tarvik does not own: a FIFO named like one of them never stalls its
// reader, a large file is never read whole (only the bytes its format needs),
// and a file larger than its format allows is refused with a log line naming
// it. Each reader runs in a child process with a time limit, so a reader that
// would wait for a writer fails the test instead of hanging it.
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Level.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Kit.h"
#include "core/map/Tarvik_Map_World.h"
#include "tests/support/Bounded.h"
#include "tests/support/SaveGames.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>

namespace tarvik::test {
namespace {

constexpr std::int64_t MiB = std::int64_t{1} << 20;
// A reader that needs a few bytes of a file reads far less than this.
constexpr std::int64_t FewBytes = MiB;

// Whether the log holds a line that names Path.
bool LogNames(const std::string& path) {
    for (const std::string& line : LogLines)
        if (line.find("\"" + path + "\"") != std::string::npos)
            return true;
    return false;
}

std::string Flag(bool value) {
    return value ? "1" : "0";
}

// A small BMP picture of Width x Height pixels.
std::string BmpBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

class OutsideFiles : public ::testing::Test {
  protected:
    // The construction kit's saves, with the module MOD.DSN on its level 1.
    void SetUp() override {
        ResetSharedState();
        UseSaveGameLayout(10, tree);
        Settings.names[0] = "MOD.DSN";
        DesignsFolder = tree.path();
        DataFolder = tree.folder("DATA");
        tree.folder("MOD.DSN");
        Geo2 = 1;
    }
    void TearDown() override { ResetSharedState(); }

    // One reader of a file Tarvik does not own.
    struct Reader {
        const char* name;
        const char* file;                  // relative to the test's folder
        std::function<std::string()> read; // what the reader made of the file
        const char* withoutFile;           // its result when the file cannot be read
    };
    std::vector<Reader> Readers() const {
        const std::string data = DataFolder;
        return {
            {"save list", "SAVE/SAVGAMA.DAT",
             [] {
                 const std::string list = ListSaveGames();
                 return Format("%d %s|%s", Ecl, Flag(WorldMapShown), list.substr(0, 1));
             },
             "0 0|"},
            {"START.DAT", "START.DAT", [] { return ReadModuleName(); }, ""},
            {"GAME001.DAT", "MOD.DSN/GAME001.DAT", [] { return ReadModuleTitle("MOD.DSN"); }, ""},
            {"kit level file", "MOD.DSN/geo001.dat",
             [] {
                 LoadModuleMap();
                 return Format("%s|%d", MapTitle, static_cast<int>(ModuleMapFile.size()));
             },
             "|0"},
            {"GameFont.bin", "DATA/GameFont.bin",
             [] { return Flag(LoadDefaultFont()) + Flag(!DefaultFontBlock.empty()); }, "00"},
            {"font picture", "DATA/Font_A.bmp",
             [data] {
                 Bytes block;
                 return Flag(LoadFontPicture(data + "Font_A.bmp", block));
             },
             "0"},
            {"Levels.txt", "DATA/Levels.txt",
             [data] {
                 LoadLevelRules(data);
                 return Format("%d", static_cast<int>(LevelRuleLines.size()));
             },
             "0"},
            {"world picture", "DATA/World.bmp",
             [data] {
                 QImage picture;
                 return Flag(LoadWorldPicture(data + "World.bmp", picture));
             },
             "0"},
            {"journal picture", "DATA/JE_001.jpg",
             [data] {
                 return Flag(!ReadOutsidePicture(data + "JE_001.jpg", ShownPictureLimit).isNull());
             },
             "0"},
        };
    }

    TempTree tree{"outside"};
};

TEST_F(OutsideFiles, AFifoNamedLikeTheFileNeverStallsItsReader) {
    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        const std::string path = tree.path() + reader.file;
        ASSERT_TRUE(MakeFifo(path));
        const BoundedRun run = RunBounded(reader.read, std::chrono::seconds(5));
        EXPECT_TRUE(run.finished) << "the reader waits for a writer of the FIFO";
        EXPECT_EQ(run.output, reader.withoutFile);
        ::unlink(path.c_str());
    }
}

TEST_F(OutsideFiles, ALargeFileIsReadOnlyWhereTheFormatNeedsIt) {
    constexpr std::int64_t large = 256 * MiB;
    std::string save(14, '\0');
    save[12] = 33; // the ECL byte; the area byte 0: the world map
    std::string level(160, '\0');
    level[26] = 1; // height
    level[27] = 1; // width
    level.replace(142, 5, "CAVE", 5);
    const struct {
        const char* reader;
        const char* file;
        std::string head;
        std::string result;
    } cases[] = {
        {"save list", "SAVE/SAVGAMA.DAT", save, "33 1|A"},
        {"START.DAT", "START.DAT", std::string("HEIRS.DSN\0", 10), "HEIRS.DSN"},
        {"GAME001.DAT", "MOD.DSN/GAME001.DAT", std::string("heirs of the crown\0", 19),
         "Heirs of the Crown"},
        {"kit level file", "MOD.DSN/geo001.dat", level, "CAVE|" + std::to_string(LevelFileUsed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        const std::string path = tree.path() + c.file;
        ASSERT_TRUE(MakeSparseFile(path, large, c.head));
        const Reader* reader = nullptr;
        const std::vector<Reader> readers = Readers();
        for (const Reader& r : readers)
            if (std::string(r.name) == c.reader)
                reader = &r;
        ASSERT_NE(reader, nullptr);
        const BoundedRun run = RunBounded(reader->read, std::chrono::seconds(10));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.output, c.result);
        EXPECT_LT(run.bytesRead, FewBytes);
        ::unlink(path.c_str());
    }
}

// A file larger than its format allows is refused before it is read, and
// the log names it; one of the allowed size is read.
TEST_F(OutsideFiles, AFileLargerThanItsFormatIsRefusedWithALogLine) {
    const std::string data = DataFolder;
    const struct {
        const char* file;
        std::int64_t refusedSize;
        std::string allowed; // a file of a size the format takes
        std::function<std::string()> read;
        const char* readAllowed;
    } cases[] = {
        {"GameFont.bin", 64 * MiB, std::string(1416, '\x55'),
         [] { return Flag(LoadDefaultFont()); }, "1"},
        {"Levels.txt", 2 * MiB, "@ max levels\r\nfighter=12\r\n",
         [data] {
             LoadLevelRules(data);
             return Format("%d", static_cast<int>(LevelRuleLines.size()));
         },
         "2"},
        {"Font_A.bmp", 65 * MiB, BmpBytes(8 * 177, 8),
         [data] {
             Bytes block;
             return Flag(LoadFontPicture(data + "Font_A.bmp", block));
         },
         "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = DataFolder + c.file;
        ASSERT_TRUE(MakeSparseFile(path, c.refusedSize, c.allowed));
        const BoundedRun run = RunBounded(
            [&] {
                const std::string result = c.read();
                return result + (LogNames(path) ? " logged" : "");
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.output, "0 logged");
        EXPECT_LT(run.bytesRead, FewBytes);

        tree.file(std::string("DATA/") + c.file, c.allowed);
        EXPECT_EQ(c.read(), c.readAllowed);
    }
}

// A picture whose header declares a size beyond the limits is refused before
// anything is decoded, whatever the size of its file.
TEST_F(OutsideFiles, APictureDeclaringAHugeSizeIsRefusedBeforeDecoding) {
    const struct {
        int width, height;
        bool shown;
    } cases[] = {
        {8, 65500, false},
        {ShownPictureLimit.side + 1, 8, false},
        {8, ShownPictureLimit.side, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Format("%d x %d", c.width, c.height));
        const std::string path = tree.file("DATA/World.bmp", BmpBytes(c.width, c.height));
        LogLines.clear();
        QImage picture;
        EXPECT_EQ(LoadWorldPicture(path, picture), c.shown);
        EXPECT_EQ(LogNames(path), !c.shown);
    }
}

// Each kind of picture is held to what the games' pictures of that kind are:
// a font picture to 256 Ki pixels, an icon sheet to 1 Mi, a world or journal
// picture to 2 Mi; one pixel row more is refused (and logged) unread.
TEST_F(OutsideFiles, EachKindOfPictureIsHeldToTheLimitOfItsKind) {
    const std::string data = DataFolder;
    const struct {
        const char* file;
        int width, allowedHeight;
        std::function<std::string()> read;
    } cases[] = {
        {"Font_A.bmp", 2048, 128,
         [data] {
             Bytes block;
             return Flag(LoadFontPicture(data + "Font_A.bmp", block));
         }},
        {"Body.bmp", 1024, 1024,
         [] {
             LoadIconImages();
             return Flag(!IconImageLists[0].empty());
         }},
        {"World.bmp", 2048, 1024,
         [data] {
             QImage picture;
             return Flag(LoadWorldPicture(data + "World.bmp", picture));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path =
            tree.file(std::string("DATA/") + c.file, BmpBytes(c.width, c.allowedHeight));
        LogLines.clear();
        EXPECT_EQ(c.read(), "1");
        EXPECT_FALSE(LogNames(path));
        tree.file(std::string("DATA/") + c.file, BmpBytes(c.width, c.allowedHeight + 1));
        EXPECT_EQ(c.read(), "0");
        EXPECT_TRUE(LogNames(path));
    }
}

} // namespace
} // namespace tarvik::test
