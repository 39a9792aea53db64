// Combat readers against a fake emulator: the combat list read from game
// memory, the monsters that follow the party in the character chain, the
// acting combatant, and the debugging aid that weakens the monsters.
#include "tests/e2e/test_readers_world.h"
#include "tests/support/TempTree.h"

#include <vector>

namespace tarvik::test {
namespace {

// ActivePtr is where the game keeps a far pointer to the acting combatant's record.
constexpr std::int64_t CombatPos = GameOffsetOf(0x30100);
constexpr std::int64_t ActivePtr = GameOffsetOf(0x30020);

// Tests build a chain of two members followed by monsters. They install it and set the party state
// as loading would have left it.
class Combat : public ReaderWorld {
  protected:
    void SetUp() override {
        ReaderWorld::SetUp();
        game.set([](TGameData& g) {
            g.combat_pos = static_cast<std::int32_t>(CombatPos);
            g.active_ptr = static_cast<std::int32_t>(ActivePtr);
        });
        // Fields only the weakening touches.
        game.field(30, 0x65, 1).field(31, 0x66, 1).field(173, 0x67, 1);
    }

    CharacterRecord Monster(const std::string& name, int hp, int hostile) {
        CharacterRecord r(game.data());
        // Field 50 is current and field 49 maximum hit points. Field 54 set to 1 shows up as
        // enabled, and field 150 as hostile.
        r.name(name).set(50, hp).set(49, hp + 10).set(54, 1).set(150, hostile);
        r.set(30, 0xAA).set(31, 0xBB);
        // Set by byte so it is present even when field 173 is given size 0.
        r.bytes()[0x67] = 0xCC; // magic resistance, where the game has it
        return r;
    }

    // Two members followed in the chain by Monsters; the records' offsets,
    // members first.
    std::vector<std::int64_t> Battle(const std::vector<CharacterRecord>& monsters,
                                     std::int64_t activeIndex) {
        image = std::make_unique<MemoryImage>(game.data());
        std::vector<Bytes> records;
        CharacterRecord first(game.data()), second(game.data());
        first.name("ALIAS").set(50, 20).set(54, 1);
        second.name("BRUNO").set(50, 18).set(54, 1);
        records.push_back(first.bytes());
        records.push_back(second.bytes());
        for (const CharacterRecord& m : monsters)
            records.push_back(m.bytes());
        // Members come first and monsters follow them in the chain from first_ptr, linked at byte
        // 0.
        const auto offsets = image->chain(game.data().first_ptr, records, 0);
        // activeIndex -1 leaves the acting pointer unwritten.
        if (activeIndex >= 0)
            image->farPointer(ActivePtr, offsets[activeIndex]);
        Install(game.data(), *image);
        // Party loading read the members (with their links) before.
        for (int slot = 1; slot <= 2; ++slot) {
            CharacterRecord member(game.data());
            member.bytes() = image->get(offsets[slot - 1], game.data().character_size);
            // PutMember gets each member's offset, and the bytes copied from the image keep the
            // member's link. ReadMonsters can then follow the last member to the monsters.
            PutMember(slot, member, offsets[slot - 1]);
        }
        PartyCount = 2;
        InCombat = true;
        return offsets;
    }

    GameDatBuilder game = ReaderGame(1);
    std::unique_ptr<MemoryImage> image;
};

TEST_F(Combat, CoordinatesAreReadFromTheGame) {
    for (const int number : {1, 7}) {
        game.set([number](TGameData& g) { g.game_number = static_cast<std::uint8_t>(number); });
        image = std::make_unique<MemoryImage>(game.data());
        const bool wide = number == 7;
        // Room for 80 entries; game 7 uses 6-byte entries with y at byte 2, and the others use
        // 4-byte entries.
        Bytes list(80 * (wide ? 6 : 4), 0);
        const int entries[3][4] = {{3, 4, 1, 1}, {10, 2, 2, 0}, {12, 20, 3, 5}};
        for (int i = 0; i < 3; ++i) {
            std::uint8_t* at = list.data() + i * (wide ? 6 : 4);
            const int* e = entries[i];
            if (wide)
                at[0] = e[0], at[2] = e[1], at[4] = e[2], at[5] = e[3];
            else
                at[0] = e[0], at[1] = e[1], at[2] = e[2], at[3] = e[3];
        }
        image->put(CombatPos, list);
        Install(game.data(), *image);
        // Preset so the test sees a successful read clear the error.
        LastReadError = "GEO1 READ ERROR!";
        ASSERT_TRUE(ReadCombatCoordinates()) << number;
        EXPECT_EQ(LastReadError, "");
        EXPECT_EQ(CombatantCount, 3);
        EXPECT_EQ(Party[3].combat_x, 12);
        EXPECT_EQ(Party[3].combat_width, 3);
        EXPECT_EQ(Party[3].combat_height, 2);
        EXPECT_EQ(CombatMinX, 3);
        EXPECT_EQ(CombatMaxY, 20);
        // 12 - 3 + 1 = 10, from the smallest and largest x among the entries.
        EXPECT_EQ(BattleWidth, 10);
    }
}

TEST_F(Combat, CoordinatesFailWithoutTheListOrTheGame) {
    image = std::make_unique<MemoryImage>(game.data());
    Install(game.data(), *image);
    CombatantCount = 5;
    // Without combat_pos the read fails quietly: the count is reset and no error is set.
    game.set([](TGameData& g) { g.combat_pos = 0; });
    GameData = game.data();
    EXPECT_FALSE(ReadCombatCoordinates());
    EXPECT_EQ(CombatantCount, 0);
    EXPECT_EQ(LastReadError, "");
    game.set([](TGameData& g) { g.combat_pos = static_cast<std::int32_t>(CombatPos); });
    GameData = game.data();
    // A dead process sets the error text, unlike the missing position.
    fake.Kill();
    CombatantCount = 5;
    EXPECT_FALSE(ReadCombatCoordinates());
    EXPECT_EQ(CombatantCount, 0);
    EXPECT_EQ(LastReadError, "ERROR WHILE READING COMBAT COORDINATES!");
}

TEST_F(Combat, MonstersFollowTheLastMember) {
    const auto offsets =
        Battle({Monster("ORC", 15, 1), Monster("GOBLIN", 8, 1), Monster("TROLL", 40, 1)}, 3);
    // Two members plus two monsters, so the chain's third monster is never read.
    CombatantCount = 4; // the third monster is not in this combat's list
    LastHitPoints[3] = 20;
    LastHitPoints[4] = 5;
    ASSERT_TRUE(ReadMonsters());
    EXPECT_EQ(LastReadError, "");
    EXPECT_EQ(Party[3].name, "ORC");
    EXPECT_EQ(Party[4].name, "GOBLIN");
    EXPECT_EQ(Party[3].address, At(offsets[2]));
    EXPECT_EQ(Party[4].address, At(offsets[3]));
    EXPECT_EQ(Party[3].hit_points_current, 15);
    // The maximum is field 49: 15 + 10 = 25.
    EXPECT_EQ(Party[3].hit_points_maximum, 25);
    EXPECT_EQ(Party[3].enabled, 1);
    EXPECT_EQ(Party[3].hostile, 1);
    // ORC fell from 20 to 15 hit points and starts a flash countdown of 4. GOBLIN rose from 5 to 8
    // and gets none.
    EXPECT_EQ(HitFlashCountdown[3], 4);
    EXPECT_EQ(HitFlashCountdown[4], 0);
    EXPECT_EQ(LastHitPoints[3], 15);
    EXPECT_EQ(LastHitPoints[4], 8);
    EXPECT_TRUE(Party[5].name.empty());
    EXPECT_EQ(ActiveRecordAddress, At(offsets[3]));
    // The acting pointer names the record at index 3, GOBLIN, which sits in slot 4.
    EXPECT_EQ(ActiveCombatant, 4);
    EXPECT_EQ(CharacterBytes[3], image->get(offsets[2], game.data().character_size));
}

// The names of a game whose names are length-prefixed, with the game
// definition read from its file (where a text field's size is not kept).
TEST_F(Combat, MonsterNamesFromALoadedGameDefinition) {
    const auto offsets = Battle({Monster("ORC", 15, 1), Monster("GOBLIN", 8, 1)}, 2);
    TempTree tree("monster-names");
    // The definition goes through Game.dat on disk, where name_counted comes back set.
    ASSERT_FALSE(game.write(tree.path()).empty());
    ASSERT_TRUE(LoadGameData(tree.path()));
    ASSERT_EQ(GameData.name_counted, 1);
    CombatantCount = 4;
    ASSERT_TRUE(ReadMonsters());
    EXPECT_EQ(Party[3].name, "ORC");
    EXPECT_EQ(Party[4].name, "GOBLIN");
    EXPECT_EQ(Party[4].address, At(offsets[3]));
}

TEST_F(Combat, ActingPartyMemberAndUnknownActor) {
    Battle({Monster("ORC", 15, 1)}, 0);
    CombatantCount = 3;
    ASSERT_TRUE(ReadMonsters());
    EXPECT_EQ(ActiveCombatant, 1);
    // No acting record: nobody acts, not even a member whose address is 0.
    Battle({Monster("ORC", 15, 1)}, -1);
    Party[2].address = 0;
    CombatantCount = 3;
    ASSERT_TRUE(ReadMonsters());
    EXPECT_EQ(ActiveRecordAddress, 0u);
    EXPECT_EQ(ActiveCombatant, 0);
    // A game without the pointer.
    game.set([](TGameData& g) { g.active_ptr = 0; });
    Battle({Monster("ORC", 15, 1)}, 0);
    CombatantCount = 3;
    ASSERT_TRUE(ReadMonsters());
    EXPECT_EQ(ActiveRecordAddress, 0u);
    EXPECT_EQ(ActiveCombatant, 0);
}

TEST_F(Combat, MonstersNeedTheCombatListAndTheGame) {
    Battle({Monster("ORC", 15, 1)}, 2);
    // A count of 1 is below the two party members, so there are no monster slots to read.
    CombatantCount = 1;
    EXPECT_FALSE(ReadMonsters());
    EXPECT_EQ(Party[3].name, "");
    CombatantCount = 3;
    fake.Kill();
    EXPECT_FALSE(ReadMonsters());
    EXPECT_EQ(LastReadError, "ERROR WHILE READING MONSTER DATA!");
}

TEST_F(Combat, WeakenMonstersWritesFieldsWithTheirSizes) {
    // Field 173 has size 0, so byte 0x67 must stay 0xCC.
    game.set([](TGameData& g) { g.field_table[173].size = 0; }); // the game lacks it
    const auto offsets =
        Battle({Monster("ORC", 0x0130, 1), Monster("FRIEND", 30, 0), Monster("DEAD", 0, 1)}, -1);
    CombatantCount = 5;
    ASSERT_TRUE(ReadMonsters());
    InCombat = false;
    // Out of combat nothing is written: ORC's low hit-point byte is still 0x30.
    WeakenMonsters();
    EXPECT_EQ(Peek(offsets[2] + 0x2E), 0x30);
    InCombat = true;
    WeakenMonsters();
    const auto bytes = [&](int index, int at, int count) {
        return fake.Read(static_cast<std::uint64_t>(offsets[index] + at), count);
    };
    // ORC's hit points of 0x0130 become 1 across both bytes, and fields 30 and 31 become 0.
    EXPECT_EQ(bytes(2, 0x2E, 2), (Bytes{1, 0})); // both bytes of the hit points
    EXPECT_EQ(bytes(2, 0x65, 3), (Bytes{0, 0, 0xCC}));
    // FRIEND is not hostile and DEAD has 0 hit points; neither is changed.
    EXPECT_EQ(bytes(3, 0x2E, 2), (Bytes{30, 0}));
    EXPECT_EQ(bytes(3, 0x65, 3), (Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(bytes(4, 0x65, 3), (Bytes{0xAA, 0xBB, 0xCC}));
    // The members are never touched.
    EXPECT_EQ(bytes(0, 0x2E, 2), (Bytes{20, 0}));
}

} // namespace
} // namespace tarvik::test
