// The automap model without game memory: decoding the four wall planes into
// cells, identifying maps and world maps by their keys, map titles, explored
// records of the construction kit, and the plane search's best match.
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MapImage.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <random>

namespace tarvik::test {
namespace {

class MapModel : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        game_ = MapGameDat(GameDatBuilder());
    }
    // Decodes Map as map 1 of the game with the given classes and rules.
    void Decode(const MapPlanes& map, const std::array<std::int32_t, 16>* classes = nullptr,
                std::initializer_list<TDoorRule> rules = {}) {
        AddMap(game_, 1, "Cellar", 1, 2, map, classes);
        std::size_t r = 1;
        for (const TDoorRule& rule : rules)
            game_.data().maps[1].door_rules[r++] = rule;
        if (rules.size() > 0 && r <= 5)
            game_.data().maps[1].door_rules[r].type = -1;
        GameData = game_.data();
        CurrentMapIndex = 1;
        MapWidth = map.width();
        MapHeight = map.height();
        for (int p = 1; p <= 4; ++p)
            MapPlaneBytes[static_cast<std::size_t>(p)] = map.plane(p);
        DecodeMapPlanes();
    }
    static const TMapSide& At(int x, int y, int side) {
        return MapCells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].sides[side];
    }
    GameDatBuilder game_;
};

TEST_F(MapModel, PlanesGiveTypesClassesAreasFlagsAndDoorBits) {
    MapPlanes map(4, 3);
    map.wall(1, 1, SideN, 7).wall(1, 1, SideE, 2).wall(1, 1, SideS, 3).wall(1, 1, SideW, 5);
    map.area(1, 1, 0x85).door(1, 1, SideE, 2);
    Decode(map);
    EXPECT_EQ(At(1, 1, SideN).wall_type, 7);
    EXPECT_EQ(At(1, 1, SideE).wall_type, 2);
    EXPECT_EQ(At(1, 1, SideS).wall_type, 3);
    EXPECT_EQ(At(1, 1, SideW).wall_type, 5);
    EXPECT_EQ(At(1, 1, SideN).wall_class, WallSolid);
    EXPECT_EQ(At(1, 1, SideE).wall_class, WallRubble);
    EXPECT_EQ(At(1, 1, SideS).wall_class, WallArchway);
    EXPECT_EQ(At(1, 1, SideW).wall_class, WallEmpty); // type 5 -> class 1
    EXPECT_EQ(At(1, 1, SideN).area, 0x85);
    EXPECT_TRUE(At(1, 1, SideN).flag);
    EXPECT_EQ(At(1, 1, SideN).door_bits, 2 << 2);
    // Area, flag and door bits live in the N side only.
    EXPECT_EQ(At(1, 1, SideE).area, 0);
    EXPECT_FALSE(At(1, 1, SideE).flag);
    EXPECT_EQ(At(1, 1, SideE).door_bits, 0);
    EXPECT_FALSE(At(2, 1, SideN).flag);
    EXPECT_EQ(WallClassNames[11], "illusionary_wall");
    EXPECT_EQ(WallClassNames[12], "");
}

TEST_F(MapModel, PlainWallsAreMirroredToTheNeighbourButNotOverTheEdge) {
    MapPlanes map(3, 3);
    map.wall(1, 1, SideN, 8).wall(1, 1, SideE, 8).wall(1, 1, SideS, 8).wall(1, 1, SideW, 8);
    map.wall(0, 0, SideN, 8).wall(2, 2, SideE, 8); // outer edges: no neighbour
    Decode(map);
    EXPECT_EQ(At(1, 0, SideS).wall_class, WallPlain);
    EXPECT_EQ(At(2, 1, SideW).wall_class, WallPlain);
    EXPECT_EQ(At(1, 2, SideN).wall_class, WallPlain);
    EXPECT_EQ(At(0, 1, SideE).wall_class, WallPlain);
    EXPECT_EQ(At(0, 0, SideN).wall_class, WallPlain);
    EXPECT_EQ(At(2, 2, SideE).wall_class, WallPlain);
    // The raw types of the neighbours stay theirs.
    EXPECT_EQ(At(1, 0, SideS).wall_type, 0);
}

TEST_F(MapModel, PlainWallsWithADoorBitBecomeDoorsWhenNoRuleMatches) {
    struct Case {
        int bits;
        int expected;
    };
    const Case cases[] = {{0, WallPlain}, {1, WallDoor}, {2, WallDoor}, {3, WallDoor}};
    for (const Case& c : cases) {
        for (int side = SideN; side <= SideW; ++side) {
            MapPlanes map(3, 3);
            map.wall(1, 1, side, 8).door(1, 1, side, c.bits);
            Decode(map);
            EXPECT_EQ(At(1, 1, side).wall_class, c.expected) << side << " bits " << c.bits;
        }
    }
    // A door class is not mirrored.
    MapPlanes map(3, 3);
    map.wall(1, 1, SideN, 8).door(1, 1, SideN, 1);
    Decode(map);
    EXPECT_EQ(At(1, 0, SideS).wall_class, WallPlain);
}

TEST_F(MapModel, DoorRulesAreSignedAndTheLastMatchWins) {
    MapPlanes map(3, 3);
    map.wall(1, 1, SideE, 5).door(1, 1, SideE, 3).wall(1, 1, SideN, 8).door(1, 1, SideN, 1);
    map.wall(1, 1, SideS, 6).door(1, 1, SideS, 1);
    Decode(map, nullptr,
           {{5, 1, 10},  // E: type 5, bit 1 set -> secret door
            {5, 2, 11},  // E: bit 2 set too -> the later rule stands
            {6, -1, 9},  // a negative mask never matches
            {8, 2, 3}}); // N: bit 2 not set -> no match, the door bit makes a door
    EXPECT_EQ(At(1, 1, SideE).wall_class, WallIllusionary);
    EXPECT_EQ(At(1, 1, SideS).wall_class, WallEmpty);
    EXPECT_EQ(At(1, 1, SideN).wall_class, WallDoor);
    // A rule that matches stops the door-bit rule, whatever class it gives.
    Decode(map, nullptr, {{8, 1, 2}});
    EXPECT_EQ(At(1, 1, SideN).wall_class, WallRubble);
    // A list that starts with 0xFF tests no rule.
    Decode(map, nullptr, {{-1, 1, 2}, {8, 1, 2}});
    EXPECT_EQ(At(1, 1, SideN).wall_class, WallDoor);
    // Signed classes pass through as they stand.
    Decode(map, nullptr, {{5, 1, -3}});
    EXPECT_EQ(At(1, 1, SideE).wall_class, -3);
}

TEST_F(MapModel, ShortPlanesOrNoMapLeaveABlankGrid) {
    MapPlanes map(3, 3);
    map.wall(1, 1, SideN, 7);
    Decode(map);
    ASSERT_EQ(At(1, 1, SideN).wall_class, WallSolid);
    MapPlaneBytes[4].resize(8);
    DecodeMapPlanes();
    EXPECT_EQ(At(1, 1, SideN).wall_class, 0);
    Decode(map);
    CurrentMapIndex = 0;
    DecodeMapPlanes();
    EXPECT_EQ(At(1, 1, SideN).wall_class, 0);
    Decode(map);
    MapWidth = 51; // a size the grid cannot hold decodes nothing
    DecodeMapPlanes();
    EXPECT_EQ(At(1, 1, SideN).wall_class, 0);
}

TEST_F(MapModel, MapsAreFoundByBothKeys) {
    MapPlanes map(2, 2);
    AddMap(game_, 1, "Cellar", 1, 2, map);
    AddMap(game_, 2, "Tower", 1, 3, map);
    AddMap(game_, 3, "Tower twin", 1, 3, map);
    AddMap(game_, 4, "geo 4", 2, 2, map);
    AddMap(game_, 5, "Geo hall", 3, 2, map);
    GameData = game_.data();
    EXPECT_EQ(FindMapIndex(1, 2), 1);
    EXPECT_EQ(FindMapIndex(1, 3), 2); // the first of two
    EXPECT_EQ(FindMapIndex(2, 3), 0);
    EXPECT_EQ(GetMapTitle(1, 3), "Tower");
    EXPECT_EQ(GetMapTitle(2, 2), "");         // "geo" names are none
    EXPECT_EQ(GetMapTitle(3, 2), "Geo hall"); // case counts
    EXPECT_EQ(GetMapTitle(9, 9), "");
}

TEST_F(MapModel, WorldMapsAndTheirTitlesByGame) {
    struct Case {
        int game;
        bool space;
        int ecl;
        int geo2;
        bool world;
        const char* title; // when world
    };
    const Case cases[] = {
        {4, false, 17, 5, true, "Realms (craters) - world map"},
        {4, false, 25, 5, true, "Realms - world map"},
        {4, false, 51, 5, true, "Moander dimension - world map"},
        {4, false, 80, 5, true, "Web dimension - world map"},
        {4, false, 30, 5, false, ""},
        {9, false, 0, 50, false, ""},
        {9, false, 0, 51, true, "World map / Menu-town"},
        {1, true, 0, 7, true, "World map / Spaceport"},
        {1, true, 0, 2, false, "Cellar"},
        {1, false, 0, 7, false, ""},
    };
    for (const Case& c : cases) {
        MapPlanes map(2, 2);
        GameDatBuilder game = MapGameDat(GameDatBuilder());
        AddMap(game, 1, "Cellar", 1, 2, map);
        game.set([&c](TGameData& g) {
            g.game_number = static_cast<std::uint8_t>(c.game);
            g.space_rules = c.space ? 1 : 0;
        });
        GameData = game.data();
        Ecl = c.ecl;
        WorldMapShown = false;
        EXPECT_EQ(IsWorldMap(1, c.geo2), c.world) << c.game << " " << c.ecl << " " << c.geo2;
        EXPECT_EQ(GetMapTitle(1, c.geo2), c.title) << c.game << " " << c.ecl << " " << c.geo2;
    }
    // The kit: levels 1 to 4 are world maps.
    game_.set([](TGameData& g) {
        g.game_number = 10;
        g.frua_module = 1;
    });
    GameData = game_.data();
    EXPECT_TRUE(IsWorldMap(1, 4));
    EXPECT_FALSE(IsWorldMap(1, 5));
    // Shown on the world map, any keys give the world title.
    WorldMapShown = true;
    EXPECT_EQ(GetMapTitle(1, 77), "World map / Menu-town");
}

TEST_F(MapModel, ExploredSlotsOfTheKit) {
    ExploredMaps = ExploredBlank;
    EXPECT_EQ(FindExploredSlot(7, "First", false), 0);
    EXPECT_EQ(FindExploredSlot(7, "A map with a long long name", true), 1);
    EXPECT_EQ(ExploredMaps[1].used, 1);
    EXPECT_EQ(ExploredMaps[1].key, 7);
    EXPECT_EQ(ExploredMaps[1].name, "A map with a long lo");
    EXPECT_EQ(FindExploredSlot(9, "Second", true), 2);
    EXPECT_EQ(FindExploredSlot(7, "Other", true), 1);
    ExploredMaps[1].key = 0; // a freed record is taken first
    EXPECT_EQ(FindExploredSlot(11, "Third", true), 1);
    for (int m = 1; m <= 50; ++m)
        ExploredMaps[static_cast<std::size_t>(m)].key = 100 + m;
    EXPECT_EQ(FindExploredSlot(5, "Full", true), 0);
    EXPECT_EQ(FindExploredSlot(150, "Last", true), 50);
    ExploredMaps = ExploredBlank;
}

// The longest prefix of Pattern at each position, by definition.
std::int32_t NaiveBestMatch(const Bytes& data, const Bytes& pattern, std::int32_t& bestOffset,
                            std::int32_t& bestLength) {
    bestOffset = bestLength = 0;
    if (pattern.empty() || data.size() < pattern.size())
        return -1;
    for (std::size_t p = 0; p + pattern.size() <= data.size(); ++p) {
        std::size_t i = 0;
        while (i < pattern.size() && data[p + i] == pattern[i])
            ++i;
        if (static_cast<std::int32_t>(i) > bestLength) {
            bestOffset = static_cast<std::int32_t>(p);
            bestLength = static_cast<std::int32_t>(i);
        }
        if (i == pattern.size())
            return static_cast<std::int32_t>(p);
    }
    return -1;
}

TEST(MapPlaneSearch, BestMatchIsTheLongestPrefixEarliestOnTies) {
    struct Case {
        Bytes data, pattern;
        std::int32_t found, offset, length;
    };
    const Case cases[] = {
        {{1, 2, 3, 1, 2, 4}, {1, 2, 4}, 3, 3, 3},
        {{1, 2, 9, 1, 2, 8, 0}, {1, 2, 4}, -1, 0, 2}, // tie: the earlier
        {{5, 1, 2, 3, 1, 2}, {1, 2, 3, 4}, -1, 1, 3},
        {{0, 0, 0, 0}, {0, 0, 0, 0, 0}, -1, 0, 0}, // longer than the data
        {{7, 7, 7}, {}, -1, 0, 0},
        {{1, 1, 1, 2}, {1, 1, 2}, 1, 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindBestMatch(c.data, c.pattern), c.found);
        EXPECT_EQ(BestMatchOffset, c.offset);
        EXPECT_EQ(BestMatchLength, c.length);
    }
    // Random blocks of few distinct bytes (long partial matches everywhere).
    std::mt19937 random(8);
    for (int round = 0; round < 300; ++round) {
        const int symbols = 1 + round % 3;
        Bytes data(static_cast<std::size_t>(50 + random() % 400));
        Bytes pattern(static_cast<std::size_t>(1 + random() % 40));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random() % symbols);
        for (auto& b : pattern)
            b = static_cast<std::uint8_t>(random() % symbols);
        std::int32_t offset = 0, length = 0;
        const std::int32_t expected = NaiveBestMatch(data, pattern, offset, length);
        ASSERT_EQ(FindBestMatch(data, pattern), expected) << round;
        ASSERT_EQ(BestMatchOffset, offset) << round;
        ASSERT_EQ(BestMatchLength, length) << round;
    }
}

} // namespace
} // namespace tarvik::test
