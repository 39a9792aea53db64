// ReadEffects against a fake emulator: the effect chains of party members
// and monsters as laid out in emulated memory, their display lists, flags,
// durations, the cut at 100 records and the read interval.
#include "tests/e2e/test_readers_world.h"

#include <map>

namespace tarvik::test {
namespace {

class Effects : public ReaderWorld {
  protected:
    void SetUp() override {
        ReaderWorld::SetUp();
        EffectNames = {"- held", "armor", "- helpless", "- asleep", "- charmed", "Zeal", "Bless"};
    }
    // A member whose effects are Records, chained at the record's end.
    void Member(int slot, MemoryImage& image, const std::vector<Bytes>& records, int drained = 0) {
        CharacterRecord r(game.data());
        if (!records.empty()) {
            const auto offsets = image.chain(0, records, game.data().effect_size - 4);
            PointField(r, game.data(), 2, offsets.front());
            chains[slot] = offsets;
        }
        PutMember(slot, r);
        Party[slot].drained = drained;
    }
    GameDatBuilder game = ReaderGame(1);
    std::map<int, std::vector<std::int64_t>> chains;
};

TEST_F(Effects, ListsAreNamedSortedAndFlagged) {
    const int size = game.data().effect_size;
    MemoryImage image(game.data());
    Member(1, image,
           {EffectRecord(size, 6, 0), EffectRecord(size, 0x45, 3), EffectRecord(size, 1, 300),
            EffectRecord(size, 2, 0), EffectRecord(size, 7, 5), EffectRecord(size, 2, 1)});
    Member(2, image, {EffectRecord(size, 3, 0), EffectRecord(size, 4, 0), EffectRecord(size, 5, 9)},
           2);
    Member(3, image, {}, 1);
    // Stale cells of an earlier read must not survive.
    EffectBytes[3][0][0] = 9;
    EffectBytes[2][3][0] = 9;
    PartyCount = 3;
    Install(game.data(), image);

    EXPECT_TRUE(ReadEffects());

    const StringList first{"- held (300)", "armor", "armor (1)", "Bless (5)", "Zeal"};
    EXPECT_EQ(EffectLists[1], first);
    const StringList second{"- 2 levels drained", "- asleep", "- charmed (9)", "- helpless"};
    EXPECT_EQ(EffectLists[2], second);
    EXPECT_EQ(EffectLists[3], StringList{"- 1 levels drained"});
    EXPECT_EQ(MostEffectLines, 5);

    EXPECT_EQ(Party[1].held, 1);
    EXPECT_EQ(Party[1].helpless + Party[1].asleep + Party[1].charmed, 0);
    EXPECT_EQ(Party[2].held, 0);
    EXPECT_EQ(Party[2].helpless, 1);
    EXPECT_EQ(Party[2].asleep, 1);
    EXPECT_EQ(Party[2].charmed, 1);

    // The unnamed effect is kept as read, only not listed.
    EXPECT_EQ(EffectBytes[1][1][0], 0x45);
    EXPECT_EQ(EffectBytes[1][1][1], 3);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(EffectAddresses[1][k], At(chains[1][k]));
        const Bytes record = fake.Read(static_cast<std::uint64_t>(chains[1][k]), size);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), EffectBytes[1][k].begin())) << k;
    }
    EXPECT_EQ(EffectBytes[1][6][0], 0);
    EXPECT_EQ(EffectBytes[2][3][0], 0);
    EXPECT_EQ(EffectBytes[3][0][0], 0);
}

TEST_F(Effects, FlagsAreClearedWhenTheEffectEnds) {
    const int size = game.data().effect_size;
    MemoryImage image(game.data());
    Member(1, image, {EffectRecord(size, 1, 0)});
    PartyCount = 1;
    Install(game.data(), image);
    ReadEffects();
    ASSERT_EQ(Party[1].held, 1);
    // The game drops the effect: the member's pointer becomes null.
    CharacterBytes[1][4] = CharacterBytes[1][5] = CharacterBytes[1][6] = CharacterBytes[1][7] = 0;
    EffectRefreshCountdown = 0;
    ReadEffects();
    EXPECT_EQ(Party[1].held, 0);
    EXPECT_TRUE(EffectLists[1].empty());
    EXPECT_EQ(MostEffectLines, 0);
}

TEST_F(Effects, DurationBytesDependOnTheGame) {
    struct Case {
        int game;
        std::uint8_t frua;
        int expected;
    };
    // Bytes 1..3 of the record: 7, 0x2C, 0x01.
    for (const Case c : {Case{1, 0, 7 + 0x2C * 256}, Case{10, 1, 300}}) {
        StartCase();
        EffectNames = {"bless"};
        game = ReaderGame(c.game);
        game.set([&](TGameData& g) { g.frua_module = c.frua; });
        MemoryImage image(game.data());
        Bytes record = EffectRecord(game.data().effect_size, 1, 0);
        record[1] = 7, record[2] = 0x2C, record[3] = 0x01;
        Member(1, image, {record});
        PartyCount = 1;
        Install(game.data(), image);
        ReadEffects();
        EXPECT_EQ(EffectLists[1], StringList{Format("bless (%d)", c.expected)}) << c.game;
    }
}

TEST_F(Effects, RecordSizesUpToTwentyOne) {
    for (const int size : {5, 7, 21}) {
        StartCase();
        EffectNames = {"bless", "curse"};
        game.set([size](TGameData& g) { g.effect_size = size; });
        MemoryImage image(game.data());
        Bytes last = EffectRecord(size, 1, 0);
        if (size == 21)
            last[16] = 0xAB; // the byte before the link is kept too
        Member(1, image, {EffectRecord(size, 2, 0), last});
        PartyCount = 1;
        Install(game.data(), image);
        ASSERT_TRUE(ReadEffects()) << size;
        EXPECT_EQ(EffectLists[1].size(), 2u) << size;
        EXPECT_EQ(EffectAddresses[1][1], At(chains[1][1]));
        EXPECT_EQ(EffectBytes[1][2][0], 0);
        if (size == 21) {
            EXPECT_EQ(EffectBytes[1][1][16], 0xAB);
        }
    }
}

TEST_F(Effects, ACyclicChainStopsAtOneHundred) {
    const int size = game.data().effect_size;
    MemoryImage image(game.data());
    const std::int64_t a = image.allocate(size);
    const std::int64_t b = image.allocate(size);
    Bytes first = EffectRecord(size, 2, 0);
    Bytes second = EffectRecord(size, 0x50, 0);
    const Bytes toB = FarPointerBytes(b), toA = FarPointerBytes(a);
    std::copy(toB.begin(), toB.end(), first.end() - 4);
    std::copy(toA.begin(), toA.end(), second.end() - 4);
    image.put(a, first).put(b, second);
    CharacterRecord r(game.data());
    PointField(r, game.data(), 2, a);
    PutMember(1, r);
    PartyCount = 1;
    Install(game.data(), image);

    ReadEffects();

    EXPECT_EQ(EffectLists[1].size(), 50u); // the unnamed half is not listed
    EXPECT_EQ(MostEffectLines, 50);
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(EffectAddresses[1][k], At(k % 2 == 0 ? a : b)) << k;
        EXPECT_EQ(EffectBytes[1][k][0], k % 2 == 0 ? 2 : 0x50) << k;
    }
}

TEST_F(Effects, ReadOnEverySixteenthCall) {
    const int size = game.data().effect_size;
    MemoryImage image(game.data());
    Member(1, image, {EffectRecord(size, 2, 4)});
    PartyCount = 1;
    Install(game.data(), image);
    ASSERT_TRUE(ReadEffects());
    EXPECT_EQ(EffectRefreshCountdown, 15);
    // The game changes the duration; the next fifteen calls do not look.
    ASSERT_TRUE(fake.Write(static_cast<std::uint64_t>(chains[1][0]) + 1, {9}));
    for (int call = 1; call <= 15; ++call) {
        EXPECT_FALSE(ReadEffects()) << call;
        EXPECT_EQ(EffectLists[1], StringList{"armor (4)"});
    }
    EXPECT_TRUE(ReadEffects());
    EXPECT_EQ(EffectLists[1], StringList{"armor (9)"});
}

TEST_F(Effects, MonstersAreReadInCombatButDoNotSizeTheHud) {
    const int size = game.data().effect_size;
    MemoryImage image(game.data());
    Member(1, image, {EffectRecord(size, 2, 0)});
    Member(2, image,
           {EffectRecord(size, 1, 0), EffectRecord(size, 2, 0), EffectRecord(size, 6, 0)});
    PartyCount = 1;
    CombatantCount = 2;
    InCombat = true;
    Install(game.data(), image);
    ReadEffects();
    EXPECT_EQ(EffectLists[2].size(), 3u);
    EXPECT_EQ(Party[2].held, 1);
    EXPECT_EQ(MostEffectLines, 1);
    // Out of combat only the party is read.
    StartCase();
    EffectNames = {"- held", "armor"};
    PartyCount = 1;
    CombatantCount = 2;
    Member(2, image, {EffectRecord(size, 1, 0)});
    Install(game.data(), image);
    ReadEffects();
    EXPECT_TRUE(EffectLists[2].empty());
    EXPECT_EQ(Party[2].held, 0);
}

TEST_F(Effects, NothingWithoutTheFieldOrTheBase) {
    MemoryImage image(game.data());
    Member(1, image, {EffectRecord(game.data().effect_size, 2, 0)});
    PartyCount = 1;
    EffectLists[1] = {"old"};
    game.set([](TGameData& g) { g.field_table[2].size = 0; });
    Install(game.data(), image);
    EXPECT_FALSE(ReadEffects());
    EXPECT_EQ(EffectLists[1], StringList{"old"});
    EXPECT_EQ(EffectRefreshCountdown, 0);
}

TEST_F(Effects, AShortReadEndsTheChain) {
    // A page of its own with an unreadable page behind it stands in for the
    // emulated memory: the second record runs into the unreadable page.
    const int size = game.data().effect_size;
    Bytes page(0x200, 0);
    const Bytes first = EffectRecord(size, 2, 0);
    std::copy(first.begin(), first.end(), page.begin() + 0x100);
    // Link to MemoryBase + 32 + 0xFF * 16 + 0x0C = page + 0xFFC.
    const Bytes link{0x0C, 0x00, 0xFF, 0x00};
    std::copy(link.begin(), link.end(), page.begin() + 0x100 + size - 4);
    const ProcessAddress region = fake.Region("rw-", page);
    ASSERT_NE(region, 0u);
    // The readable start of the second record names an effect: read in part,
    // it would show up in the list.
    platform::ProcessHandle handle;
    ASSERT_TRUE(handle.Open(fake.Pid()));
    const std::uint8_t partial[4] = {2, 0, 0, 0};
    ASSERT_EQ(handle.Write(region + 0xFFC, partial, 4), 4u);
    GameData = game.data();
    DetachGameMemory();
    MemoryBase = region - 32;
    CharacterRecord r(game.data());
    const Bytes head{0x00, 0x00, 0x10, 0x00}; // page + 0x100
    std::copy(head.begin(), head.end(), r.bytes().begin() + 4);
    PutMember(1, r);
    PartyCount = 1;
    EffectBytes[1][1].fill(7); // what a previous read left

    ReadEffects();

    EXPECT_EQ(EffectLists[1], StringList{"armor"});
    EXPECT_EQ(EffectAddresses[1][0], region + 0x100);
    EXPECT_EQ(EffectBytes[1][1][0], 0);
    MemoryBase = 0;
}

} // namespace
} // namespace tarvik::test
