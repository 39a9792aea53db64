// The queue of pending field writes: what is queued, where it will be
// written and what is refused. The bytes a flush writes into the game are
// checked against real DOSBox (tests/e2e/test_level_up_dosbox.cpp).
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyImage.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace test;

constexpr ProcessAddress RecordAddress = 0x7F0000100000;
constexpr ProcessAddress BlockAddress = 0x7F0000200000;
constexpr int ExtraSize = 0x20;

class PendingWritesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GameDatBuilder b = LevelUpGameDat();
        // Field 175 moves into an extra block (offsets from character_size on),
        // field 181 to the block's last byte; field 190 runs past the block.
        b.set([](TGameData& g) { g.extra_size = ExtraSize; });
        b.field(175, 0x100 + 4, 1).field(181, 0x100 + ExtraSize - 1, 1);
        b.field(190, 0x100 + ExtraSize - 1, 2).field(64, 0xFE, 4);
        UseLevelUpGame(b);
        CharacterRecord r(GameData);
        r.set(FieldHitPointsMaximum, 30).set(FieldLevelFighter, 3);
        PlaceMember(1, r.bytes(), RecordAddress);
        SelectedCharacter = 1;
    }
};

TEST_F(PendingWritesTest, QueuesAtTheRecordAddressWithTheFieldSize) {
    ASSERT_TRUE(QueueFieldWrite(FieldHitPointsMaximum, 300));
    const TPendingWrite& w = PendingWrites[FieldHitPointsMaximum];
    EXPECT_TRUE(w.pending);
    EXPECT_EQ(w.address, RecordAddress + 0x2C);
    EXPECT_EQ(w.size, 2);
    EXPECT_EQ(w.value, 300);
}

TEST_F(PendingWritesTest, RefusesMarksEqualValuesAndAbsentFields) {
    EXPECT_FALSE(QueueFieldWrite(FieldHitPointsMaximum, NotANumberValue));
    EXPECT_FALSE(QueueFieldWrite(FieldHitPointsMaximum, 30)); // what the game holds
    EXPECT_FALSE(QueueFieldWrite(75, 5));                     // the layout has no monk
    EXPECT_FALSE(QueueFieldWrite(0, 5));
    EXPECT_FALSE(QueueFieldWrite(800, 5));
    EXPECT_FALSE(QueueFieldWrite(-1, 5));
    EXPECT_FALSE(QueueFieldWrite(FieldName, 5)); // 15 bytes: wider than a value
    for (const TPendingWrite& w : PendingWrites) {
        EXPECT_FALSE(w.pending);
    }
}

// A value its field cannot hold (one byte: 0..255, two bytes: 0..65535,
// four bytes: what a write carries, 0..2^31 - 1; the game's fields are
// unsigned) is never wrapped: a player's choice is refused, a rule's result
// is held at the nearest limit, and not queued when the game holds that
// already (save 1 is 0 here). Queued = -1: nothing queued.
struct RangeCase {
    const char* name;
    int field;
    std::int64_t value;
    TBeyondRange beyond;
    std::int64_t queued;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class QueueRangeTest : public PendingWritesTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(QueueRangeTest, AValueIsQueuedOnlyAsItsFieldHoldsIt) {
    const RangeCase& c = GetParam();
    ResetPendingWrites();
    const bool queued = QueueFieldWrite(c.field, c.value, c.beyond);
    EXPECT_EQ(queued, c.queued >= 0);
    EXPECT_EQ(PendingWrites[c.field].pending, c.queued >= 0);
    if (c.queued >= 0) {
        EXPECT_EQ(PendingWrites[c.field].value, c.queued);
    }
}

constexpr int OneByte = FieldSave1, TwoBytes = FieldHitPointsMaximum, FourBytes = FieldExperience;
constexpr std::int64_t Largest = 2147483647;
constexpr auto Refuse = TBeyondRange::Refuse;
constexpr auto Hold = TBeyondRange::HoldAtLimit;

INSTANTIATE_TEST_SUITE_P(
    Values, QueueRangeTest,
    ::testing::Values(RangeCase{"OneByte255", OneByte, 255, Refuse, 255},
                      RangeCase{"OneByte256Refused", OneByte, 256, Refuse, -1},
                      RangeCase{"OneByte299Refused", OneByte, 299, Refuse, -1},
                      RangeCase{"OneByte260Held", OneByte, 260, Hold, 255},
                      RangeCase{"OneByteMinus1Refused", OneByte, -1, Refuse, -1},
                      RangeCase{"OneByteMinus5HeldAtTheZeroItHolds", OneByte, -5, Hold, -1},
                      RangeCase{"NotANumberNeverHeld", OneByte, NotANumberValue, Hold, -1},
                      RangeCase{"TwoBytes300", TwoBytes, 300, Refuse, 300},
                      RangeCase{"TwoBytes65536Refused", TwoBytes, 65536, Refuse, -1},
                      RangeCase{"TwoBytes70000Held", TwoBytes, 70000, Hold, 65535},
                      RangeCase{"TwoBytesMinus3Held", TwoBytes, -3, Hold, 0},
                      RangeCase{"FourBytesLargest", FourBytes, Largest, Refuse, Largest},
                      RangeCase{"FourBytesBeyondRefused", FourBytes, Largest + 1, Refuse, -1},
                      RangeCase{"FourBytesBeyondHeld", FourBytes, Largest + 9, Hold, Largest}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(PendingWritesTest, AnEqualValueKeepsTheEarlierEntryAndALaterValueReplacesIt) {
    ASSERT_TRUE(QueueFieldWrite(FieldHitPointsMaximum, 40));
    EXPECT_FALSE(QueueFieldWrite(FieldHitPointsMaximum, 30));
    EXPECT_EQ(PendingWrites[FieldHitPointsMaximum].value, 40);
    ASSERT_TRUE(QueueFieldWrite(FieldHitPointsMaximum, 45));
    EXPECT_EQ(PendingWrites[FieldHitPointsMaximum].value, 45);
    ResetPendingWrites();
    EXPECT_FALSE(PendingWrites[FieldHitPointsMaximum].pending);
    EXPECT_EQ(PendingWrites[FieldHitPointsMaximum].value, 0);
}

TEST_F(PendingWritesTest, TheFieldOffsetChoosesTheExtraBlock) {
    // Without a block: fields behind the record are refused, fields inside
    // it (also ids above 173) go to the record.
    EXPECT_FALSE(QueueFieldWrite(175, 2));
    ASSERT_TRUE(QueueFieldWrite(174, 2));
    EXPECT_EQ(PendingWrites[174].address, RecordAddress + 0x68);
    ExtraBlockAddresses[1] = BlockAddress;
    ASSERT_TRUE(QueueFieldWrite(175, 2));
    EXPECT_EQ(PendingWrites[175].address, BlockAddress + 4);
    ASSERT_TRUE(QueueFieldWrite(181, 1));
    EXPECT_EQ(PendingWrites[181].address, BlockAddress + ExtraSize - 1);
}

TEST_F(PendingWritesTest, WritesRunningPastTheRecordOrTheBlockAreRefused) {
    ExtraBlockAddresses[1] = BlockAddress;
    EXPECT_FALSE(QueueFieldWrite(190, 1)); // last byte of the block + 1
    EXPECT_FALSE(QueueFieldWrite(64, 1));  // 4 bytes from 0xFE: past the record
}

TEST_F(PendingWritesTest, NothingIsQueuedForARecordWithoutAddress) {
    Party[1].address = 0;
    EXPECT_FALSE(QueueFieldWrite(FieldHitPointsMaximum, 40));
    EXPECT_EQ(CharacterFieldAddress(1, FieldHitPointsMaximum, 2), 0u);
}

TEST_F(PendingWritesTest, KnownSpellsAreQueuedOnlyInBitMaskGames) {
    EXPECT_FALSE(QueueKnownSpell(2, 1, 1, true));
    UseLevelUpGame(LevelUpGameDat(true));
    CharacterRecord r(GameData);
    PlaceMember(1, r.bytes(), RecordAddress);
    SelectedCharacter = 1;
    ASSERT_TRUE(QueueKnownSpell(2, 1, 1, true));
    ASSERT_EQ(PendingSpellBits.size(), 1u);
    EXPECT_EQ(PendingSpellBits[0].bit, 9);
    EXPECT_TRUE(PendingSpellBits[0].known);
    EXPECT_FALSE(QueueKnownSpell(2, 3, 1, true)); // no bit for that spell
    EXPECT_FALSE(QueueKnownSpell(0, 1, 1, true));
    EXPECT_FALSE(QueueKnownSpell(2, 10, 1, true));
    EXPECT_FALSE(QueueKnownSpell(2, 1, 16, true));
    GameData.spell_bits[2][3][1] = 33; // beyond the 4-byte mask
    EXPECT_FALSE(QueueKnownSpell(2, 3, 1, true));
    ResetPendingWrites();
    EXPECT_TRUE(PendingSpellBits.empty());
}

TEST_F(PendingWritesTest, AFlushWithNothingQueuedWritesNothingAndSucceeds) {
    SelectedCharacter = 0;
    EXPECT_TRUE(WritePendingFields());
    SelectedCharacter = 1;
    ASSERT_TRUE(QueueFieldWrite(FieldHitPointsMaximum, 40));
    SelectedCharacter = 0;
    EXPECT_FALSE(WritePendingFields()); // queued but no character: not written
}

TEST_F(PendingWritesTest, AFlushWithoutTheGameReportsFailureAndKeepsTheQueue) {
    ASSERT_TRUE(QueueFieldWrite(FieldHitPointsMaximum, 40));
    EXPECT_FALSE(WritePendingFields());
    EXPECT_TRUE(PendingWrites[FieldHitPointsMaximum].pending);
}

} // namespace
} // namespace tarvik
