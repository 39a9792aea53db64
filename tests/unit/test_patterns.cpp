// Signature text, the four pattern searches, far pointers and the write
// bounds of the emulator link: pure functions and state, no X server.
#include "core/Tarvik_Global.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tarvik {
namespace {

struct HexCase {
    const char* hex;
    bool ok;
    Bytes pattern;
};

TEST(SignatureText, HexTextBecomesBytes) {
    const HexCase cases[] = {
        {"12 ab CD", true, {0x12, 0xAB, 0xCD}},
        {"12 ab  CD", true, {0x12, 0xAB, 0xCD}},
        {"12abCD", true, {0x12, 0xAB, 0xCD}},
        {"12 ab C", true, {0x12, 0xAB}}, // a trailing odd digit is ignored
        {"12 xz CD", false, {}},         // a pair that is not hexadecimal: no pattern
        {"", false, {}},
        {"1", false, {}},
        {"   ", false, {}},
        {"00 FF", true, {0x00, 0xFF}},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.hex);
        Bytes pattern = {9};
        EXPECT_EQ(BuildSignaturePattern("", c.hex, pattern), c.ok);
        EXPECT_EQ(pattern, c.pattern);
    }
}

TEST(SignatureText, RawTextWinsOverHex) {
    Bytes pattern;
    EXPECT_TRUE(BuildSignaturePattern("AB", "zz", pattern));
    EXPECT_EQ(pattern, Bytes({'A', 'B'}));
}

TEST(SignatureText, NoPatternMeansNoScanAndNoMatch) {
    ScanRegionBase = 1;
    ScanRegionSize = 1;
    EXPECT_EQ(ScanForSignature("", "12 xz", 0, 0), 0u);
    EXPECT_EQ(ScanRegionBase, 0u);
    EXPECT_EQ(ScanRegionSize, 0);
    EXPECT_FALSE(MatchSignatureAt("", "", 0x1000));
}

struct SearchCase {
    const char* what;
    Bytes data;
    Bytes pattern;
    std::int32_t from;
    std::int32_t found; // FindPatternFrom
};

TEST(PatternSearch, FirstOccurrenceFromAnOffset) {
    const SearchCase cases[] = {
        {"at the start", {1, 2, 3, 1, 2, 3}, {1, 2}, 0, 0},
        {"from 1 skips the start", {1, 2, 3, 1, 2, 3}, {1, 2}, 1, 3},
        {"at the very end", {0, 0, 0, 7, 8}, {7, 8}, 0, 3},
        {"a partial match at the end does not count", {0, 0, 7}, {7, 8}, 0, -1},
        {"empty pattern", {1, 2}, {}, 0, -1},
        {"data shorter than the pattern", {1}, {1, 2}, 0, -1},
        {"from beyond the last candidate", {1, 2, 1, 2}, {1, 2}, 3, -1},
        {"overlapping candidates", {1, 1, 1, 2}, {1, 1, 2}, 0, 1},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindPatternFrom(c.data, c.pattern, c.from), c.found);
        if (c.from == 0) {
            EXPECT_EQ(FindPattern(c.data, c.pattern), c.found);
        }
    }
}

TEST(PatternSearch, FastSearchAgreesWithTheNaiveOne) {
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        // Small alphabets make many near misses.
        const int alphabet = 2 + round % 3;
        Bytes data(static_cast<std::size_t>(random() % 200));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random() % alphabet);
        Bytes pattern(1 + random() % 6);
        for (auto& b : pattern)
            b = static_cast<std::uint8_t>(random() % alphabet);
        const std::size_t from = random() % (data.size() + 2);
        ASSERT_EQ(SearchBytes(data.data(), data.size(), pattern.data(), pattern.size(), from),
                  SearchBytesNaive(data.data(), data.size(), pattern.data(), pattern.size(), from))
            << "round " << round;
    }
}

TEST(PatternSearch, BestMatchKeepsTheLongestPartialMatch) {
    const Bytes data = {'A', 'B', 'X', 'A', 'B', 'C'};
    EXPECT_EQ(FindBestMatch(data, {'A', 'B', 'C'}), 3);
    EXPECT_EQ(BestMatchOffset, 3);
    EXPECT_EQ(BestMatchLength, 3);

    EXPECT_EQ(FindBestMatch(data, {'A', 'B', 'D'}), -1);
    EXPECT_EQ(BestMatchOffset, 0); // the earliest of equal lengths stays
    EXPECT_EQ(BestMatchLength, 2);

    // A partial match past the last candidate position is not examined.
    EXPECT_EQ(FindBestMatch({'X', 'X', 'X', 'A', 'B'}, {'A', 'B', 'C'}), -1);
    EXPECT_EQ(BestMatchLength, 0);

    EXPECT_EQ(FindBestMatch(data, {}), -1);
    EXPECT_EQ(BestMatchLength, 0);
}

TEST(PatternSearch, CountEqualBytesOnlyWhereThePatternFits) {
    const Bytes data = {1, 2, 3, 4, 5};
    struct {
        Bytes pattern;
        std::int32_t offset;
        std::int32_t equal;
    } cases[] = {
        {{1, 9, 3}, 0, 2}, {{3, 4, 5}, 2, 3}, {{3, 4, 5}, 3, 0}, // does not fit
        {{}, 0, 0},        {{1}, -1, 0},      {{9, 9}, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountEqualBytes(data, c.pattern, c.offset), c.equal) << "offset " << c.offset;
}

class LinkState : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetSharedState(); }
    void TearDown() override { test::ResetSharedState(); }
};

// Stored far-pointer bytes (offset low, offset high, segment low, segment
// high) read big-endian, as the readers take them.
std::uint32_t StoredValue(Bytes b) {
    return std::uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

TEST_F(LinkState, FarPointersBecomeProcessAddresses) {
    MemoryBase = 0x7F0000001000;
    struct {
        Bytes stored;
        ProcessAddress expected;
    } cases[] = {
        {{0x10, 0x00, 0x00, 0x00}, 0},                             // segment 0: none
        {{0x10, 0x00, 0x01, 0x00}, 0x7F0000001000 + 32 + 16 + 16}, // 0001:0010
        {{0x34, 0x12, 0x00, 0x20}, 0x7F0000001000 + 32 + 0x20000 + 0x1234},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0x7F0000001000 + 32 + 0xFFFF0 + 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FarPointerToAddress(StoredValue(c.stored)), c.expected);
        ReadBuffer = Bytes{0xEE};
        ReadBuffer.insert(ReadBuffer.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(BufferPointerAddress(1), c.expected);
    }
    EXPECT_EQ(BufferPointerAddress(2), 0u); // the 4 bytes would run past the buffer
    EXPECT_EQ(BufferPointerAddress(-1), 0u);
    MemoryBase = 0;
    EXPECT_EQ(FarPointerToAddress(StoredValue({0x10, 0x00, 0x01, 0x00})), 0u);
}

TEST_F(LinkState, FieldPointersComeFromTheSlotsRawRecord) {
    MemoryBase = 0x10000;
    GameData.field_table[1].offset = 4;
    GameData.field_table[1].size = 4;
    CharacterBytes[2] = {0, 0, 0, 0, 0x08, 0x00, 0x00, 0x30};
    EXPECT_EQ(FieldPointerAddress(2, 1), 0x10000u + 32 + 0x30000 + 8);
    GameData.field_table[1].size = 0; // the game has no such field
    EXPECT_EQ(FieldPointerAddress(2, 1), 0u);
    GameData.field_table[1].size = 4;
    GameData.field_table[1].offset = 5; // runs past the record
    EXPECT_EQ(FieldPointerAddress(2, 1), 0u);
    EXPECT_EQ(FieldPointerAddress(0, 1), 0u);
    EXPECT_EQ(FieldPointerAddress(81, 1), 0u);
    EXPECT_EQ(FieldPointerAddress(2, 800), 0u);
    CharacterBytes[2].clear();
    GameData.field_table[1] = FieldDescriptor{};
}

TEST_F(LinkState, WritesMustLieWhollyInsideTheEmulatedMemory) {
    EXPECT_FALSE(IsInsideGameMemory(0x1000, 1)); // not attached
    EXPECT_EQ(WriteGameBytes("DOSBox", 0x1000, {1}), 0);
    MemoryBase = 0x100000;
    GameRegionSize = 0x1000;
    struct {
        ProcessAddress address;
        std::uint64_t size;
        bool inside;
    } cases[] = {
        {0x100000 + 32, 1, true},
        {0x100000 + 31, 1, false}, // before DOS address 0
        {0x100FFC, 4, true},
        {0x100FFD, 4, false}, // over the end
        {0x101000, 1, false},
        {0x100100, 0, false},
        {~ProcessAddress{0} - 1, 4, false}, // would wrap around
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideGameMemory(c.address, c.size), c.inside) << std::hex << c.address;
    // The writes these bounds refuse are checked against a real process with
    // its window (WriteBounds, e2e): here, without a display, every write
    // would fail anyway.
}

// A failed write is logged once an attachment: a tick that repeats it adds
// nothing, and a new attachment (the shared reset detaches) logs its own.
TEST_F(LinkState, AFailedWriteIsLoggedOnceAnAttachment) {
    const auto logged = [] {
        const StringList messages = test::LogMessagesOf(LogLines);
        return std::count(messages.begin(), messages.end(), "Could not write game memory.");
    };
    LogFailedGameWriteOnce();
    LogFailedGameWriteOnce();
    EXPECT_EQ(logged(), 1);
    test::ResetSharedState();
    LogFailedGameWriteOnce();
    EXPECT_EQ(logged(), 1);
}

TEST_F(LinkState, GameRegionSearchNeedsAttachment) {
    EXPECT_EQ(FindInGameRegion({1, 2}), -1);
    MemoryBase = 0x100000;
    GameRegionSize = 1;
    EXPECT_EQ(FindInGameRegion({1, 2}), -1); // longer than the region
}

TEST(GameProgramNames, NameThePrograms) {
    EXPECT_EQ(GameProgramNames[1], "START");
    EXPECT_EQ(GameProgramNames[4], "GAME");
    EXPECT_EQ(GameProgramNames[7], "DQK");
    EXPECT_EQ(GameProgramNames[9], "GAME");
    EXPECT_EQ(GameProgramNames[10], "CKIT");
    EXPECT_EQ(GameProgramNames[11], "");
    EXPECT_EQ(GameProgramNames[0], "");
}

} // namespace
} // namespace tarvik
