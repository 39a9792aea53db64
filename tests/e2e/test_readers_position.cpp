// Position readers against a fake emulator: the party's cell and facing
// inside a map with the explored-cell marking and its holds, the world-map
// position per game, and moving the party with WriteIndoorPosition.
#include "core/map/Tarvik_Map_World.h"
#include "tests/e2e/test_readers_world.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarvik::test {
namespace {

// Every position the tests write or read goes through these offsets, and Prepare points the game
// data's indoor and world position fields at them, so the raw writes below hit the bytes the
// readers look at.
constexpr std::int64_t IndoorPos = GameOffsetOf(0x30000);
constexpr std::int64_t WorldPos = GameOffsetOf(0x30010);
constexpr std::int64_t Game1WorldPage = 91868; // below the image: written directly

class Positions : public ReaderWorld {
  protected:
    // Points the indoor position field at indoor and the world position field at WorldPos. The
    // test passes 0 to make a game with no indoor position. It then loads the image into the fake
    // emulator and leaves map 1, 16 by 16, in force, so the map checks of ReadIndoorPosition pass.
    void Prepare(int number, std::int64_t indoor = IndoorPos) {
        game = ReaderGame(number);
        game.set([indoor](TGameData& g) {
            g.indoor_pos = static_cast<std::int32_t>(indoor);
            g.world_pos = static_cast<std::int32_t>(WorldPos);
        });
        image = std::make_unique<MemoryImage>(game.data());
        Install(game.data(), *image);
        CurrentMapIndex = 1;
        MapWidth = MapHeight = 16;
    }
    // Writes the three bytes x, y and facing at IndoorPos; the casts keep only the low byte, so
    // only values 0 to 255 arrive as given.
    void Stand(int x, int y, int facing) {
        ASSERT_TRUE(
            fake.Write(IndoorPos, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(facing)}));
    }
    // Counts the nonzero cells of a map's explored grid, indexed explored[x][y]; the tests compare
    // it with 1 or 0 to see that a read marked exactly one cell or none.
    int MarkedCells(int map) const {
        int n = 0;
        for (const auto& column : ExploredMaps[map].explored)
            for (std::uint8_t b : column)
                n += b != 0 ? 1 : 0;
        return n;
    }
    GameDatBuilder game = ReaderGame(1);
    std::unique_ptr<MemoryImage> image;
};

TEST_F(Positions, IndoorPositionValidity) {
    struct Case {
        int x, y, facing;
        bool valid;
    };
    // Only x and y below 16 with facing 0, 2, 4 or 6 pass; 16 on either axis, 255, and facings 1
    // and 8 are refused.
    const Case cases[] = {{3, 4, 2, true},  {16, 4, 2, false}, {3, 16, 2, false},
                          {3, 4, 1, false}, {15, 15, 6, true}, {0, 0, 0, true},
                          {3, 4, 8, false}, {0, 15, 4, true},  {255, 0, 0, false}};
    Prepare(1);
    for (const Case& c : cases) {
        // Each case starts from blank marks, so MarkedCells sees only this case's cell.
        ExploredMaps = ExploredBlank;
        ExploreHoldUsed = true; // no hold for "still on the last map's cell"
        // Seeded with 9 so the invalid branch can tell that a refused read cleared all five
        // fields, whose sum must then be 0.
        IndoorX = IndoorY = IndoorFacing = LastMarkedX = LastMarkedY = 9;
        LastMarkedMapIndex = 1;
        Stand(c.x, c.y, c.facing);
        EXPECT_EQ(ReadIndoorPosition(), c.valid) << c.x << "," << c.y << "," << c.facing;
        if (c.valid) {
            EXPECT_EQ(IndoorX, c.x);
            EXPECT_EQ(IndoorY, c.y);
            EXPECT_EQ(IndoorFacing, c.facing);
            EXPECT_EQ(ExploredMaps[1].explored[c.x][c.y], 1);
            EXPECT_EQ(MarkedCells(1), 1);
        } else {
            EXPECT_EQ(IndoorX + IndoorY + IndoorFacing + LastMarkedX + LastMarkedY, 0);
            EXPECT_EQ(MarkedCells(1), 0);
        }
    }
}

TEST_F(Positions, NothingWithoutAMapOrAPosition) {
    Prepare(1);
    Stand(3, 4, 2);
    ExploreHoldUsed = true;
    // Map indices 0 and 51 are refused, and so are widths and heights of 0 or 51, although the
    // party's bytes are valid.
    CurrentMapIndex = 0;
    EXPECT_FALSE(ReadIndoorPosition());
    CurrentMapIndex = 51;
    EXPECT_FALSE(ReadIndoorPosition());
    CurrentMapIndex = 1;
    for (const int size : {0, 51}) {
        MapWidth = size;
        EXPECT_FALSE(ReadIndoorPosition()) << size;
        MapWidth = 16;
        MapHeight = size;
        EXPECT_FALSE(ReadIndoorPosition()) << size;
        MapHeight = 16;
    }
    // No call succeeded, so the position from the shared reset is untouched.
    EXPECT_EQ(IndoorX, 0);
    // With the indoor position field at 0, the reader refuses before marking anything.
    Prepare(1, 0);
    ExploreHoldUsed = true;
    EXPECT_FALSE(ReadIndoorPosition());
    EXPECT_EQ(MarkedCells(1), 0);
}

TEST_F(Positions, PendingMapsAndHoldsMarkNothing) {
    Prepare(1);
    Stand(3, 4, 2);
    ExploreHoldUsed = true;
    // A pending map reread still yields the position but marks no cell.
    MapRereadPending = true;
    EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_EQ(IndoorX, 3);
    EXPECT_EQ(MarkedCells(1), 0);
    MapRereadPending = false;
    // The counter is spent one read at a time: two reads take it from 2 to 0 without marking, and
    // the third read marks.
    ExploreHoldCounter = 2;
    EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_EQ(ExploreHoldCounter, 0);
    EXPECT_EQ(MarkedCells(1), 0);
    EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_EQ(MarkedCells(1), 1);
}

TEST_F(Positions, HoldOfTwentyFiveAfterAMapChange) {
    Prepare(1);
    ExploreHoldUsed = true;
    Stand(5, 5, 0);
    ASSERT_TRUE(ReadIndoorPosition());
    ASSERT_EQ(LastMarkedMapIndex, 1);
    // The map changes; the game still reports the old map's last cell.
    CurrentMapIndex = 2;
    // Clearing the flag arms the hold for this map change; the first read then sets the counter to
    // 25 and the flag back to true.
    ExploreHoldUsed = false;
    EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_EQ(ExploreHoldCounter, 25);
    EXPECT_TRUE(ExploreHoldUsed);
    // Twenty-five further reads count the hold down from 25 to 0, each one still returning the
    // position and marking nothing.
    for (int call = 1; call <= 25; ++call)
        EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_EQ(ExploreHoldCounter, 0);
    EXPECT_EQ(MarkedCells(2), 0);
    // The hold is used once per map change: now the cell is marked.
    EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_EQ(ExploredMaps[2].explored[5][5], 1);
    EXPECT_EQ(LastMarkedMapIndex, 2);
    // A change to a map where the party stands elsewhere marks at once.
    CurrentMapIndex = 3;
    ExploreHoldUsed = false;
    Stand(6, 5, 0);
    EXPECT_TRUE(ReadIndoorPosition());
    EXPECT_EQ(ExploreHoldCounter, 0);
    EXPECT_EQ(ExploredMaps[3].explored[6][5], 1);
}

TEST_F(Positions, FourNewCellsWriteExploredDat) {
    TempTree tree("readers-explored");
    SaveFolder = tree.folder("SAVE") + "/";
    GameFolder = tree.path();
    const std::string file = SaveFolder + "Explored.dat";
    Prepare(1);
    CurrentMapIndex = 3;
    ExploreHoldUsed = true;
    // Five steps over four distinct cells: (1, 2) comes twice and the repeat adds no new cell, so
    // the file appears only after the fifth step, which brings the fourth new cell.
    const std::pair<int, int> walk[] = {{1, 1}, {1, 2}, {1, 3}, {1, 2}, {2, 3}};
    for (int step = 0; step < 5; ++step) {
        const auto [x, y] = walk[step];
        // Each step moves the party through the fake emulator and reads it back, so the reader
        // marks the cell just written.
        ASSERT_TRUE(WriteIndoorPosition(x, y));
        ASSERT_TRUE(ReadIndoorPosition());
        if (step < 4) {
            EXPECT_FALSE(std::filesystem::exists(file)) << step;
        }
    }
    // Writing the file resets the count of unsaved changes.
    EXPECT_EQ(ExploredChanges, 0);
    std::ifstream in(file, std::ios::binary);
    const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(data.size(), 131800u);
    for (const auto& [x, y] : {std::pair{1, 1}, {1, 2}, {1, 3}, {2, 3}})
        EXPECT_EQ(data[2 * 2636 + 32 + x * 51 + y], 1) << x << "," << y;
    int set = 0;
    for (std::uint8_t b : data)
        set += b != 0 ? 1 : 0;
    // Exactly the four marked cells are nonzero; every other byte of the 131800 stays 0.
    EXPECT_EQ(set, 4);
    // Clears the shared folders this case pointed into its temporary tree.
    SaveFolder.clear();
    GameFolder.clear();
}

TEST_F(Positions, WriteIndoorPositionKeepsTheFacing) {
    Prepare(1);
    Stand(1, 1, 6);
    EXPECT_TRUE(WriteIndoorPosition(5, 7));
    // The facing byte 6 written by Stand survives; only the first two bytes change.
    EXPECT_EQ(fake.Read(IndoorPos, 3), (Bytes{5, 7, 6}));
    // 51 and -1 are refused and leave the three bytes as they were.
    EXPECT_FALSE(WriteIndoorPosition(51, 7));
    EXPECT_FALSE(WriteIndoorPosition(5, -1));
    EXPECT_EQ(fake.Read(IndoorPos, 3), (Bytes{5, 7, 6}));
    // Without an indoor position field, nothing is written.
    Prepare(1, 0);
    EXPECT_FALSE(WriteIndoorPosition(5, 7));
}

// Counts log lines that are exactly the failed-write message, so repeated failures show as a count
// rather than a yes or no.
int FailedWriteLines() {
    const StringList messages = LogMessagesOf(LogLines);
    return static_cast<int>(
        std::count(messages.begin(), messages.end(), "Could not write game memory."));
}

// Moves of the party that do not land (here refused: the emulated memory
// seems to end below the positions) are logged, once a process.
TEST_F(Positions, AWorldMapMoveThatDoesNotLandIsLogged) {
    Prepare(5);
    // With a 20-wide grid of 10 by 10 cells from origin (0, 0), the point (45, 35) divides down to
    // (3, 2). Game 5 stores x in byte 0 and y in byte 2, and byte 1 reads 0.
    GameData.world_grid_width = 20;
    WorldCellWidth = WorldCellHeight = 10;
    WorldOriginX = WorldOriginY = 0;
    MoveOnWorldMap(45, 35); // cell (3, 2)
    EXPECT_EQ(fake.Read(WorldPos, 3), (Bytes{3, 0, 2}));
    EXPECT_EQ(FailedWriteLines(), 0);
    const std::int64_t region = GameRegionSize;
    // Ending the region at IndoorPos puts WorldPos past its end, so both moves are refused, the
    // bytes keep (3, 2), and the two failures give a single log line.
    GameRegionSize = IndoorPos;
    MoveOnWorldMap(55, 35);
    MoveOnWorldMap(65, 35);
    GameRegionSize = region;
    EXPECT_EQ(fake.Read(WorldPos, 3), (Bytes{3, 0, 2}));
    EXPECT_EQ(FailedWriteLines(), 1);
}

TEST_F(Positions, AnIndoorMoveThatDoesNotLandIsLogged) {
    Prepare(1);
    Stand(1, 1, 6);
    const std::int64_t region = GameRegionSize;
    // The region now ends where the indoor position starts, so both writes fail, the bytes from
    // Stand stay, and only one failure line is logged.
    GameRegionSize = IndoorPos;
    EXPECT_FALSE(WriteIndoorPosition(5, 7));
    EXPECT_FALSE(WriteIndoorPosition(6, 7));
    GameRegionSize = region;
    EXPECT_EQ(fake.Read(IndoorPos, 3), (Bytes{1, 1, 6}));
    EXPECT_EQ(FailedWriteLines(), 1);
}

TEST_F(Positions, WorldPositionPerGame) {
    struct Case {
        int game;
        int x, y;
    };
    // world_pos holds 10, 99, 20; game 1's page byte holds 27.
    const Case cases[] = {{1, 10 + 13 * 2, 20}, {5, 10, 20}, {4, 10, 99}, {6, 10, 99},
                          {7, 10, 99},          {2, -1, -1}, {3, -1, -1}, {8, -1, -1},
                          {9, -1, -1},          {10, -1, -1}};
    for (const Case& c : cases) {
        Prepare(c.game);
        ASSERT_TRUE(fake.Write(WorldPos, {10, 99, 20}));
        // The page byte is written for every game, but only game 1's x is expected to depend on
        // it.
        ASSERT_TRUE(fake.Write(Game1WorldPage, {27}));
        WorldX = WorldY = -1;
        EXPECT_TRUE(ReadOutdoorPosition()) << c.game;
        EXPECT_EQ(WorldX, c.x) << c.game;
        EXPECT_EQ(WorldY, c.y) << c.game;
    }
    // A page byte below 25 moves the position west.
    Prepare(1);
    ASSERT_TRUE(fake.Write(WorldPos, {40, 0, 3}));
    ASSERT_TRUE(fake.Write(Game1WorldPage, {24}));
    EXPECT_TRUE(ReadOutdoorPosition());
    // Page byte 24 takes 13 off x: 40 - 13 = 27.
    EXPECT_EQ(WorldX, 27);
    EXPECT_EQ(WorldY, 3);
}

TEST_F(Positions, FailedReadsWhenTheEmulatorIsGone) {
    Prepare(1);
    Stand(3, 4, 2);
    ExploreHoldUsed = true;
    ASSERT_TRUE(ReadIndoorPosition());
    // Once the fake is killed, the readers and the writer all fail.
    fake.Kill();
    EXPECT_FALSE(ReadIndoorPosition());
    EXPECT_EQ(IndoorX, 3); // the last position stays
    EXPECT_FALSE(ReadOutdoorPosition());
    EXPECT_FALSE(WriteIndoorPosition(1, 1));
}

} // namespace
} // namespace tarvik::test
