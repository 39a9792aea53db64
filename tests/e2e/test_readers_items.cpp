// ReadItems against a fake emulator: item chains of both record layouts, the
// cut at 16 items, and the two automatic passes that write into game memory:
// AUTO ID and AUTO-AMMO.
#include "tests/e2e/test_readers_world.h"

#include <vector>

namespace tarvik::test {
namespace {

// Each test carries items on member 1 through Carry and runs ReadItems. Unidentified and Amount
// then read back from fake memory what the automatic passes wrote.
class Items : public ReaderWorld {
  protected:
    // Member 1 carrying Items; returns the records' game offsets.
    std::vector<std::int64_t> Carry(const std::vector<Item>& items) {
        // A fresh image on every call lets looping tests start from empty memory each time.
        image = std::make_unique<MemoryImage>(game.data());
        std::vector<Bytes> records;
        for (const Item& item : items)
            records.push_back(ItemRecord(game.data(), item));
        CharacterRecord r(game.data());
        std::vector<std::int64_t> offsets;
        if (!records.empty()) {
            // ItemLinkOf gives the link position for the game's record layout. Field 3 of the
            // character then points at the first record.
            offsets = image->chain(0, records, ItemLinkOf(game.data()));
            PointField(r, game.data(), 3, offsets.front());
        }
        PutMember(1, r);
        PartyCount = 1;
        Install(game.data(), *image);
        return offsets;
    }
    // Reads the byte at the unidentified field of the game's item layout, straight from the fake
    // process.
    std::uint8_t Unidentified(std::int64_t record) {
        return Peek(record + ItemFieldsOf(game.data()).unidentified);
    }
    std::uint8_t Amount(std::int64_t record) {
        return Peek(record + ItemFieldsOf(game.data()).amount);
    }
    GameDatBuilder game = ReaderGame(1);
    std::unique_ptr<MemoryImage> image;
};

TEST_F(Items, CountsAndTheCutAtSixteen) {
    // The counts cover an empty chain, one item, exactly sixteen, and chains past the cut.
    for (const int n : {0, 1, 16, 17, 20}) {
        Settings.auto_id = 1;
        const auto offsets = Carry(std::vector<Item>(n, Item{.unidentified = 1}));
        ReadItems();
        // Any chain longer than sixteen is counted as 17; only sixteen items get addresses and are
        // identified.
        EXPECT_EQ(ItemCounts[1], n > 16 ? 17 : n) << n;
        for (int k = 0; k < std::min(n, 16); ++k) {
            EXPECT_EQ(ItemAddresses[1][k], At(offsets[k])) << k;
            EXPECT_EQ(Unidentified(offsets[k]), 0) << k;
        }
        // Items past the sixteenth are not touched.
        for (int k = 16; k < n; ++k)
            EXPECT_EQ(Unidentified(offsets[k]), 1) << k;
    }
}

TEST_F(Items, BothRecordLayouts) {
    struct Case {
        int game;
        int recordSize;
        int dataStart;
    };
    // Games 7 and 10: 63-byte records linked at byte 0 whatever Game.dat
    // says; others: item_record_size bytes linked at byte 42.
    for (const Case c : {Case{7, 90, 10}, Case{10, 90, 10}, Case{2, 80, 50}, Case{3, 46, 20}}) {
        // StartCase resets shared state between cases so one game's read does not leak into the
        // next.
        StartCase();
        game = ReaderGame(c.game);
        game.set([&](TGameData& g) {
            g.item_record_size = c.recordSize;
            g.item_data_start = c.dataStart;
        });
        const auto offsets = Carry({{.type = 5, .amount = 3}, {.type = 6}, {.type = 7}});
        ReadItems();
        ASSERT_EQ(ItemCounts[1], 3) << c.game;
        // 63 for games 7 and 10, item_record_size for the others, as the case comment says.
        const int size = ItemRecordSizeOf(game.data());
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ItemAddresses[1][k], At(offsets[k]));
            const Bytes record = fake.Read(static_cast<std::uint64_t>(offsets[k]), size);
            EXPECT_TRUE(std::equal(record.begin(), record.end(), ItemBytes[1][k].begin()))
                << c.game << " item " << k;
            // Nothing behind the record is kept.
            for (int i = size; i < 101; ++i)
                ASSERT_EQ(ItemBytes[1][k][i], 0) << c.game;
        }
        EXPECT_EQ(ItemBytes[1][0][ItemFieldsOf(game.data()).type], 5);
    }
}

// One AUTO ID rule case: the game's Krynn and spell-bitmask flags, the item's type and third name,
// the starting unidentified byte, and the byte expected after the pass.
struct IdCase {
    const char* name;
    int game;
    bool krynn, bitmask;
    int type, thirdName, unidentified, expected;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

// Traced from the rows: Krynn games 5 and 6 with type 39 write 32 for third name 119 and 16 for
// 120. With the bitmask, 136 and 152 give 16, while 137 and 151 give 32. A Krynn game without the
// bitmask gives 0, and so does type 38.
const IdCase IdCases[] = {
    {"PlainGame", 1, false, false, 39, 136, 5, 0},
    {"KrynnFiveW", 5, true, false, 39, 119, 1, 32},
    {"KrynnFiveX", 5, true, false, 39, 120, 1, 16},
    {"KrynnFiveOther", 5, true, false, 39, 136, 1, 0},
    {"KrynnFiveOtherType", 5, true, false, 38, 119, 1, 0},
    {"KrynnSixW", 6, true, false, 39, 119, 7, 32},
    {"KrynnSixAlreadyRight", 6, true, false, 39, 120, 16, 16},
    {"Bitmask136", 8, true, true, 39, 136, 1, 16},
    {"Bitmask152", 8, true, true, 39, 152, 1, 16},
    {"Bitmask137", 8, true, true, 39, 137, 1, 32},
    {"Bitmask151", 8, true, true, 39, 151, 1, 32},
    {"BitmaskOther", 8, true, true, 39, 119, 1, 0},
    {"KrynnWithoutBitmask", 9, true, false, 39, 136, 1, 0},
    {"IdentifiedStaysIdentified", 5, true, false, 39, 119, 0, 0},
};

class AutoId : public Items, public ::testing::WithParamInterface<IdCase> {};

TEST_P(AutoId, UnidentifiedByteAfterThePass) {
    const IdCase& c = GetParam();
    game = ReaderGame(c.game);
    game.set([&](TGameData& g) {
        g.krynn_rules = c.krynn;
        g.spell_bitmask = c.bitmask;
    });
    const Item item{.type = c.type, .thirdName = c.thirdName, .unidentified = c.unidentified};
    const auto offsets = Carry({item});
    // Off, and in combat: nothing is written.
    ReadItems();
    Settings.auto_id = 1;
    InCombat = true;
    ReadItems();
    EXPECT_EQ(Unidentified(offsets[0]), c.unidentified);
    InCombat = false;
    ReadItems();
    EXPECT_EQ(Unidentified(offsets[0]), c.expected);
    // The pass also updates the copy in ItemBytes, not only game memory.
    EXPECT_EQ(ItemBytes[1][0][ItemFieldsOf(game.data()).unidentified], c.expected);
}

// Names each instance after its case so a failure shows which rule broke.
INSTANTIATE_TEST_SUITE_P(Rules, AutoId, ::testing::ValuesIn(IdCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AmmoCase {
    const char* name;
    int game;
    int type, amount, bonus, expected;
};

void PrintTo(const AmmoCase& c, std::ostream* os) {
    *os << c.name;
}

// From the rows: arrows refill to 50 only at the bonuses each game allows (game 4 bonus 2 but not
// 3, game 1 bonus 0 but not 1, game 8 bonus 0 only). Game 5 has no type 12. Amounts of 50 or more
// and non-ammunition stay as they are.
const AmmoCase AmmoCases[] = {
    {"Game4BonusTwo", 4, 12, 20, 2, 50},    {"Game4BonusThree", 4, 12, 20, 3, 20},
    {"Game1Arrows", 1, 73, 10, 0, 50},      {"Game1BonusOne", 1, 73, 10, 1, 10},
    {"Game2Type9", 2, 9, 0, 0, 50},         {"Game3Type5", 3, 5, 49, 1, 50},
    {"Game5Type30", 5, 30, 1, 0, 50},       {"Game5HasNoType12", 5, 12, 1, 0, 1},
    {"Game6Type5BonusOne", 6, 5, 2, 1, 50}, {"Game7Type30", 7, 30, 2, 2, 50},
    {"Game8BonusZeroOnly", 8, 28, 2, 1, 2}, {"Game9Type12", 9, 12, 2, 1, 50},
    {"Game10Type5", 10, 5, 2, 1, 50},       {"FullStaysFull", 1, 73, 50, 0, 50},
    {"MoreThanFull", 1, 73, 60, 0, 60},     {"NotAmmunition", 1, 30, 2, 0, 2},
};

class AutoAmmo : public Items, public ::testing::WithParamInterface<AmmoCase> {};

TEST_P(AutoAmmo, AmountAfterThePass) {
    const AmmoCase& c = GetParam();
    game = ReaderGame(c.game);
    // Same order as AutoId: off, then in combat, then the pass that may write.
    const auto offsets = Carry({{.type = c.type, .bonus = c.bonus, .amount = c.amount}});
    ReadItems(); // option off
    Settings.auto_ammo = 1;
    InCombat = true;
    ReadItems(); // in combat
    EXPECT_EQ(Amount(offsets[0]), c.amount);
    InCombat = false;
    ReadItems();
    EXPECT_EQ(Amount(offsets[0]), c.expected);
    EXPECT_EQ(ItemCounts[1], 1);
}

INSTANTIATE_TEST_SUITE_P(Games, AutoAmmo, ::testing::ValuesIn(AmmoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Items, NoRefillWithoutARechargeValue) {
    Settings.auto_ammo = 1;
    // With a recharge value of 0, even type 73 arrows with amount 3 are not refilled.
    ItemRechargeValue = 0;
    const auto offsets = Carry({{.type = 73, .amount = 3}});
    ReadItems();
    EXPECT_EQ(Amount(offsets[0]), 3);
    EXPECT_EQ(ItemCounts[1], 1);
}

TEST_F(Items, PositionsOutsideTheRecordAreNeverWritten) {
    // The data block starts so late that unidentified (7) and amount (10)
    // lie behind the 63-byte record, in bytes that would ask for both passes.
    game.set([](TGameData& g) { g.item_data_start = 57; });
    Settings.auto_id = 1;
    Settings.auto_ammo = 1;
    image = std::make_unique<MemoryImage>(game.data());
    Bytes first(63, 0);
    first[57] = 73; // type: arrows, bonus 0
    // Sixteen extra bytes are allocated so the bytes behind the record exist in the image and can
    // be checked afterwards.
    const std::int64_t at = image->allocate(63 + 16);
    const Bytes behind(16, 0x01); // unidentified 1 at 64, amount 1 at 67
    image->put(at, first).put(at + 63, behind);
    CharacterRecord r(game.data());
    PointField(r, game.data(), 3, at);
    PutMember(1, r);
    PartyCount = 1;
    Install(game.data(), *image);
    ReadItems();
    EXPECT_EQ(ItemCounts[1], 1);
    // Both passes would fire on the bytes behind the record, yet all of them stay at 0x01.
    EXPECT_EQ(fake.Read(static_cast<std::uint64_t>(at + 63), 16), behind);
}

// Slot k carries k empty items. Out of combat only the PartyCount members are read; in combat all
// CombatantCount slots are read.
TEST_F(Items, EveryCombatantInCombat) {
    game = ReaderGame(1);
    image = std::make_unique<MemoryImage>(game.data());
    for (int slot = 1; slot <= 3; ++slot) {
        CharacterRecord r(game.data());
        const auto offsets =
            image->chain(0, std::vector<Bytes>(slot, ItemRecord(game.data(), {})), 42);
        PointField(r, game.data(), 3, offsets.front());
        PutMember(slot, r);
    }
    PartyCount = 1;
    Install(game.data(), *image);
    ReadItems();
    EXPECT_EQ(ItemCounts[1], 1);
    EXPECT_EQ(ItemCounts[2], 0);
    InCombat = true;
    CombatantCount = 3;
    ReadItems();
    EXPECT_EQ(ItemCounts[2], 2);
    EXPECT_EQ(ItemCounts[3], 3);
}

TEST_F(Items, AShortReadIsNoItemAndNotIdentified) {
    // A page of its own with an unreadable page behind it stands in for the
    // emulated memory; the second item runs into the unreadable page with
    // its unidentified byte still readable.
    Settings.auto_id = 1;
    const ProcessAddress region = fake.Region("rw-", Bytes(16, 0));
    ASSERT_NE(region, 0u);
    GameData = game.data();
    DetachGameMemory();
    // With MemoryBase 32 bytes below the page, game offset 32 maps to the page's first byte.
    MemoryBase = region - 32;
    GameRegionSize = 32 + 0x2000; // lets writes into the page through
    // Writes from the AUTO ID pass go to the process with this id.
    AttachedProcessId = fake.Pid();
    // The second record starts 60 bytes before the page end, so only its first 60 bytes are
    // readable.
    const ProcessAddress first = region + 0x100, second = region + 0x1000 - 60;
    Bytes record = ItemRecord(game.data(), {.unidentified = 1});
    // Link to second = region + 0xFC4: segment 0xFC, offset 0x4.
    const Bytes link{0x04, 0x00, 0xFC, 0x00};
    std::copy(link.begin(), link.end(), record.begin() + 42);
    platform::ProcessHandle handle;
    ASSERT_TRUE(handle.Open(fake.Pid()));
    ASSERT_EQ(handle.Write(first, record.data(), record.size()), record.size());
    ASSERT_EQ(handle.Write(second, record.data(), 60), 60u);
    CharacterRecord r(game.data());
    const Bytes head{0x00, 0x00, 0x10, 0x00}; // region + 0x100
    // Bytes 8 to 11 of the character hold the item pointer. Segment 0x10 and offset 0 give 0x100,
    // so the chain starts at region + 0x100.
    std::copy(head.begin(), head.end(), r.bytes().begin() + 8);
    PutMember(1, r);
    PartyCount = 1;

    ReadItems();

    // The short second record is not counted as an item.
    EXPECT_EQ(ItemCounts[1], 1);
    std::uint8_t byte = 9;
    // Byte 53 is the unidentified field in this layout: the first item was identified, the second
    // left at 1.
    ASSERT_EQ(handle.Read(first + 53, &byte, 1), 1u);
    EXPECT_EQ(byte, 0);
    ASSERT_EQ(handle.Read(second + 53, &byte, 1), 1u);
    EXPECT_EQ(byte, 1);
    // Detaching drops the hand-set region so later tests do not read it.
    DetachGameMemory();
}

} // namespace
} // namespace tarvik::test
