// Construction-kit maps: level files "geo%3.3d.dat" made by the test in a
// module folder, the level's cell and event blocks laid into the memory of
// a fake emulator, and the map model's loading, search and decoding.
#include "core/map/Tarvik_Map_Kit.h"
#include "tests/e2e/test_readers_world.h"
#include "tests/support/KitLevel.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

namespace tarvik::test {
namespace {

// A level file of W x H cells named Name: every cell's walls given by Wall,
// cell (x, y) with event number x + 1.
Bytes LevelFile(int w, int h, const std::string& name, std::uint8_t wall = 0x01,
                std::size_t size = 0) {
    return KitLevelFile(
        w, h, name,
        [wall](int x, int y) {
            KitCell c{};
            for (int side = 0; side < 4; ++side)
                c[side] = static_cast<std::uint8_t>(wall + side * 0x10 + y);
            c[4] = static_cast<std::uint8_t>(x + 1);
            return c;
        },
        size);
}

TEST(CheckLevelFile, NeedsTheEventBlockAndEveryCell) {
    const struct {
        int w, h;
        std::size_t size;
        bool usable;
    } cases[] = {
        {10, 10, 5786, true}, {10, 10, 5785, false}, {50, 50, 15322, true}, {50, 50, 15321, false},
        {0, 10, 6000, false}, {10, 0, 6000, false},  {51, 10, 9000, false}, {1, 1, 5786, true},
    };
    for (const auto& c : cases) {
        Bytes file(c.size, 0);
        file[LevelWidthOffset] = static_cast<std::uint8_t>(c.w);
        file[LevelHeightOffset] = static_cast<std::uint8_t>(c.h);
        std::int32_t w = 0, h = 0;
        EXPECT_EQ(CheckLevelFile(file, w, h), c.usable) << c.w << "x" << c.h << " " << c.size;
    }
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(CheckLevelFile(Bytes(20, 1), w, h));
}

class KitMaps : public ReaderWorld {
  protected:
    void SetUp() override {
        ReaderWorld::SetUp();
        game.set([](TGameData& g) {
            g.game_number = 10;
            g.frua_module = 1;
        });
        GameData = game.data();
        ASSERT_TRUE(fake.SetTitle(TitleOf(10)));
        DesignsFolder = tree.path();
        Settings.names[0] = "TEST.DSN";
        Geo2 = 7;
    }
    void WriteLevel(int level, const Bytes& file) {
        tree.file(Format("test.dsn/GEO%3.3d.DAT", level), std::string(file.begin(), file.end()));
    }
    // The level's blocks in emulated memory at the given offsets.
    void Place(const Bytes& file, std::int64_t cells, std::int64_t events) {
        ASSERT_TRUE(fake.Write(cells, KitLevelCells(file)));
        ASSERT_TRUE(fake.Write(events, KitLevelEvents(file)));
    }
    GameDatBuilder game = ReaderGame(10);
    TempTree tree{"kitmaps"};
};

TEST_F(KitMaps, LevelIsLoadedLocatedAndDecoded) {
    const Bytes file = LevelFile(12, 9, "crypt of bones\0xyz");
    WriteLevel(7, file);
    Place(file, 0x45000, 0x52000);
    ASSERT_TRUE(LoadModuleMap()) << LastReadError;
    EXPECT_EQ(MapWidth, 12);
    EXPECT_EQ(MapHeight, 9);
    EXPECT_EQ(MapTitle, "crypt of bones");
    EXPECT_EQ(PlaneAddresses[1], MemoryBase + 0x45000);
    EXPECT_EQ(PlaneAddresses[3], MemoryBase + 0x52000);
    EXPECT_EQ(ModuleEventData, KitLevelEvents(file));
    EXPECT_FALSE(MapRereadPending);
    EXPECT_EQ(ExploreHoldCounter, 20);
    ASSERT_GT(CurrentMapIndex, 0);
    EXPECT_EQ(ExploredMaps[CurrentMapIndex].key, 7);
    EXPECT_EQ(ExploredMaps[CurrentMapIndex].name, "crypt of bones");
    EXPECT_EQ(MapTitleCountdown, 50);
    // Row 0: N 0x01 (door), E 0x11, S 0x21, W 0x31; cell (4, 0) holds event 5.
    EXPECT_EQ(MapCells[4][0].sides[SideN].wall_type, 0x01);
    EXPECT_EQ(MapCells[4][0].sides[SideN].wall_class, WallDoor);
    EXPECT_EQ(MapCells[4][0].sides[SideN].area, 5);
    EXPECT_EQ(MapCells[4][2].sides[SideE].wall_type, 0x13);
}

TEST_F(KitMaps, WallBytesMakeDoorsWallsOrNothing) {
    const struct {
        std::uint8_t wall;
        std::int32_t wallClass;
    } cases[] = {{0x01, WallDoor}, {0xE1, WallPlain}, {0x10, WallNone},
                 {0xF0, WallNone}, {0xCF, WallDoor},  {0xFF, WallPlain}};
    for (const auto& c : cases) {
        MapWidth = 3, MapHeight = 3, CurrentMapIndex = 1;
        ModuleWallData.assign(6 * 9, 0);
        ModuleWallData[6 * 4 + 0] = c.wall; // N side of the middle cell (1, 1)
        ChangeMapCells() = MapCellsBlank;
        DecodeModuleMapCells();
        EXPECT_EQ(MapCells[1][1].sides[SideN].wall_class, c.wallClass) << int(c.wall);
        EXPECT_EQ(MapCells[1][0].sides[SideS].wall_class, c.wallClass == WallPlain ? WallPlain : 0)
            << int(c.wall) << ": only plain walls are mirrored";
    }
}

TEST_F(KitMaps, BlockAcrossTwoChunksIsFound) {
    const Bytes file = LevelFile(10, 10, "edge");
    WriteLevel(7, file);
    // Chunks of 30720 bytes overlap by the block's length: this block starts
    // 50 bytes before the end of the first chunk and is found in the next.
    Place(file, LevelSearchChunk - 50, 0x60000);
    ASSERT_TRUE(LoadModuleMap()) << LastReadError;
    EXPECT_EQ(PlaneAddresses[1], MemoryBase + LevelSearchChunk - 50);
}

TEST_F(KitMaps, MissingBrokenOrUnplacedLevelLeavesNoMapAndIsRetried) {
    // A level known before must not be drawn or marked while the next fails.
    const Bytes first = LevelFile(8, 8, "first");
    WriteLevel(7, first);
    Place(first, 0x45000, 0x52000);
    ASSERT_TRUE(LoadModuleMap());

    Geo2 = 8;
    EXPECT_FALSE(LoadModuleMap());
    EXPECT_EQ(LastReadError, "FILE \"geo008.dat\" MISSING!");
    EXPECT_EQ(CurrentMapIndex, 0);
    EXPECT_TRUE(MapRereadPending) << "tried again while GEO2 stays";

    WriteLevel(8, LevelFile(8, 8, "broken", 0x01, 5785));
    LastReadError.clear();
    EXPECT_FALSE(LoadModuleMap());
    EXPECT_EQ(LastReadError, "FILE \"geo008.dat\" ERROR!");
    EXPECT_EQ(CurrentMapIndex, 0);

    const Bytes second = LevelFile(6, 5, "second", 0x02);
    WriteLevel(8, second); // repaired, but not yet in game memory
    LastReadError.clear();
    EXPECT_FALSE(LoadModuleMap());
    EXPECT_EQ(LastReadError, "");
    EXPECT_EQ(CurrentMapIndex, 0);
    EXPECT_TRUE(MapRereadPending);
    Place(second, 0x70000, 0x78000);
    ASSERT_TRUE(LoadModuleMap());
    EXPECT_EQ(MapTitle, "second");
    EXPECT_EQ(MapWidth, 6);
}

TEST_F(KitMaps, ReturningToALevelReadsItsFileAgainAfterTheCacheWasEmptied) {
    const Bytes first = LevelFile(8, 8, "first");
    WriteLevel(7, first);
    Place(first, 0x45000, 0x52000);
    ASSERT_TRUE(LoadModuleMap());
    const std::int32_t record = CurrentMapIndex;
    Geo2 = 9; // missing: the cached file is emptied
    EXPECT_FALSE(LoadModuleMap());
    const Bytes renamed = LevelFile(8, 8, "first again", 0x03);
    WriteLevel(7, renamed);
    Place(renamed, 0x45000, 0x52000);
    Geo2 = 7;
    ASSERT_TRUE(LoadModuleMap());
    EXPECT_EQ(MapTitle, "first again");
    EXPECT_EQ(CurrentMapIndex, record) << "its explored record is found by its key";
}

TEST_F(KitMaps, ModuleNameThatIsNoPlainFolderFindsNoLevel) {
    tree.file("geo007.dat", "outside the module");
    Settings.names[0] = "..";
    EXPECT_FALSE(LoadModuleMap());
    EXPECT_EQ(LastReadError, "FILE \"geo007.dat\" MISSING!");
}

} // namespace
} // namespace tarvik::test
