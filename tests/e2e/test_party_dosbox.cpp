// Party loading and refresh against real DOSBox under Xvfb: the test DOS
// program holds a party laid out in emulated memory; the test changes bytes
// in DOSBox's memory as the game would and checks what Tarvik reads, derives
// and writes.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Level.h"
#include "overlays/Tarvik_HUD.h"
#include "platform/ProcessMemory.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/support/DosBox.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/PartyDosBox.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tarvik::test {
namespace {

// Field offsets in the standard layout (PartyImage.h); the field ids come
// from Tarvik_Stats.h.
constexpr int OffsetCombat = 0x14, OffsetHp = 0x2E, OffsetEnabled = 0x30, OffsetExperience = 0x34;
constexpr int OffsetLevelFighter = 0x42, OffsetQuickfight = 0x61;

const char* const Names[8] = {"ALIAS", "BRANDT", "CORWIN",   "DELLA",
                              "EMBER", "FARL",   "GRISWOLD", "HALE"};

// Each test runs with its own party in DOSBox (PartyDosBox): its members
// laid out, Tarvik attached, the game current.
class PartyInDosBox : public ::testing::Test, protected PartyDosBox {
  protected:
    void SetUp() override { ResetSharedState(); }
    void TearDown() override { ResetSharedState(); }
    // A fighter of level 4 with 20 of 24 hit points, in action.
    CharacterRecord Member(const GameDatBuilder& game, int i) {
        CharacterRecord r(game.data());
        r.name(Names[i % 8]).set(FieldClass, ClassFighter).set(FieldLevelFighter, 4);
        r.set(FieldHitPointsMaximum, 24)
            .set(FieldHitPointsCurrent, 20)
            .set(FieldEnabled, 1)
            .set(FieldExperience, 9000);
        return r;
    }

    // The first Count default members of the game.
    std::vector<PartyMember> Members(const GameDatBuilder& game, int count) {
        std::vector<PartyMember> members;
        for (int i = 0; i < count; ++i)
            members.push_back(PartyMember{Member(game, i).bytes()});
        return members;
    }

    void Launch(const GameDatBuilder& b, std::vector<PartyMember> members,
                const std::string& program = "START") {
        ASSERT_TRUE(PartyDosBox::Launch(b, std::move(members), {}, program));
    }

    // Loads the party as the main loop does once the size byte settled.
    void Load(int count) {
        PartyCount = count;
        LoadParty();
    }
};

// ---- Loading the chain -------------------------------------------------------

struct ChainCase {
    const char* title;
    int members;
    bool extraBlocks;
    bool nameCounted;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.title;
}

class LoadChain : public PartyInDosBox, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(LoadChain, ReadsEveryMemberWithNameAndExtraBlock) {
    const ChainCase& c = GetParam();
    GameDatBuilder b = PartyGameDat();
    b.set([&](TGameData& g) {
        g.name_counted = c.nameCounted ? 1 : 0;
        g.extra_size = c.extraBlocks ? 0x40 : 0;
    });
    std::vector<PartyMember> members;
    for (int i = 0; i < c.members; ++i) {
        PartyMember m{Member(b, i).bytes()};
        // Member 2 has no block (null pointer); the others alternate between
        // pointers with a low and a high ($80+) offset word.
        m.extraBlock = c.extraBlocks && i != 1;
        m.highOffsetPointer = i % 2 == 0;
        m.extra.assign(0x40, 0);
        m.extra[0x10] = static_cast<std::uint8_t>(0xA0 + i);
        members.push_back(m);
    }
    Launch(b, members);
    Load(c.members);

    ASSERT_EQ(PartyCount, c.members);
    EXPECT_FALSE(DemoRunning);
    EXPECT_EQ(SelectedCharacter, 1);
    for (int i = 1; i <= c.members; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Party[i].address, base + layout.records[i - 1]);
        EXPECT_EQ(Party[i].name, Names[(i - 1) % 8]);
        EXPECT_EQ(Party[i].hit_points_current, 20);
        EXPECT_EQ(Party[i].levels[1], 4);
        const std::int64_t extra = layout.extras[i - 1];
        EXPECT_EQ(ExtraBlockAddresses[i], extra != 0 ? base + extra : 0);
        ASSERT_EQ(CharacterBytes[i].size(), PartyCharacterSize + (c.extraBlocks ? 0x40u : 0u));
        if (c.extraBlocks) {
            EXPECT_EQ(CharacterBytes[i][PartyCharacterSize + 0x10], extra != 0 ? 0xA0 + i - 1 : 0);
        }
    }
    for (int i = c.members + 1; i <= MaxSlots; ++i) {
        EXPECT_EQ(Party[i].address, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parties, LoadChain,
    ::testing::Values(ChainCase{"ThreeCountedNames", 3, false, true},
                      ChainCase{"FiveZeroEndedNames", 5, false, false},
                      ChainCase{"SixWithExtraBlocks", 6, true, true},
                      ChainCase{"EightWithExtraBlocksZeroEndedNames", 8, true, false}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.title); });

TEST_F(PartyInDosBox, ChainShorterThanThePartyLeavesTheRestEmpty) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 3));
    Load(5); // the game says five, the chain ends after three
    EXPECT_EQ(PartyCount, 5);
    EXPECT_EQ(Party[3].address, base + layout.records[2]);
    EXPECT_EQ(Party[4].address, 0u);
    EXPECT_EQ(Party[5].address, 0u);
    EXPECT_FALSE(PartyGone); // empty slots are not members out of action
}

// ---- Refresh -------------------------------------------------------------

TEST_F(PartyInDosBox, RefreshFollowsHitPointsStatusExperienceAndLevels) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 4));
    Poke(PartyIndoorsFlagPos, {1});
    Load(4);
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_FALSE(WorldMapShown);
    EXPECT_EQ(Party[2].xp_needed[1], 18001);
    EXPECT_FALSE(LevelUpReady);

    PokeMember(2, OffsetHp, {7, 0});
    PokeMember(3, OffsetEnabled, {0});
    PokeMember(4, OffsetExperience, {0x51, 0x46, 0x00, 0x00}); // 18001
    PokeMember(1, OffsetLevelFighter, {5});
    Poke(PartyIndoorsFlagPos, {0});
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(Party[2].hit_points_current, 7);
    EXPECT_EQ(Party[3].enabled, 0);
    EXPECT_EQ(Party[3].death_countdown, 40);
    EXPECT_EQ(Party[4].experience, 18001);
    EXPECT_EQ(Party[4].ready_to_level, 1);
    EXPECT_TRUE(LevelUpReady);
    EXPECT_EQ(Party[1].levels[1], 5);
    EXPECT_EQ(Party[1].icon_animation_step, 1); // a level rose from 4 to 5
    EXPECT_EQ(Party[2].icon_animation_step, 0);
    EXPECT_TRUE(WorldMapShown);
    EXPECT_FALSE(InCombat);
    EXPECT_FALSE(PartyGone);
}

TEST_F(PartyInDosBox, CombatHitsKnockoutAndVictory) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 3));
    Load(3);
    ASSERT_EQ(RefreshParty(), 0);
    ASSERT_FALSE(InCombat);

    // Combat begins: the game links member 1 to the combat data.
    PokeMember(1, OffsetCombat, {0x00, 0x00, 0x00, 0x90}); // 9000:0000, negative as int32
    HitFlashCountdown[2] = 3;
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_TRUE(InCombat);
    EXPECT_EQ(HitFlashCountdown[2], 0); // cleared as the combat began
    EXPECT_EQ(LastHitPoints[2], 0);

    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(LastHitPoints[2], 20);
    PokeMember(2, OffsetHp, {15, 0}); // a hit
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(HitFlashCountdown[2], 4);
    EXPECT_EQ(HitFlashCountdown[1], 0);
    EXPECT_EQ(LastHitPoints[2], 15);

    PokeMember(3, OffsetEnabled, {0}); // out of action
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(Party[3].death_countdown, 40);
    EXPECT_EQ(Party[3].icon_animation_delay, 3);

    // Won: the member is back on its feet and the combat link gone.
    PokeMember(3, OffsetEnabled, {1});
    PokeMember(1, OffsetCombat, {0, 0, 0, 0});
    CursorCombatant = 5;
    const std::uint32_t ended = CombatsEnded;
    for (int i = 1; i <= 3; ++i) {
        Party[i].icon_animation_step = 0;
    }
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_FALSE(InCombat);
    EXPECT_FALSE(WasInCombat);
    EXPECT_EQ(CursorCombatant, 0);
    EXPECT_EQ(CombatsEnded, ended + 1) << "one combat ended";
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Party[i].icon_animation_step, 1) << i;
    }
    EXPECT_FALSE(PartyGone);

    // A game without the combat field never fights, whatever the bytes.
    PokeMember(1, OffsetCombat, {0xFF, 0xFF, 0xFF, 0xFF});
    GameData.field_table[FieldCombatAddress].size = 0;
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_FALSE(InCombat);
}

TEST_F(PartyInDosBox, EveryoneDownIsPartyGoneUntilReset) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 3));
    Load(3);
    PokeMember(1, OffsetEnabled, {0});
    PokeMember(2, OffsetEnabled, {0});
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_FALSE(PartyGone);
    PokeMember(3, OffsetEnabled, {0});
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_TRUE(PartyGone);
    PokeMember(3, OffsetEnabled, {1});
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_TRUE(PartyGone); // latched
    ResetParty();
    EXPECT_FALSE(PartyGone);
    EXPECT_EQ(PartyCount, 0);
}

TEST_F(PartyInDosBox, QuickfightAndGame1PaladinWritesUseTheFieldAndNothingElse) {
    GameDatBuilder b = PartyGameDat();
    b.set([](TGameData& g) { g.extra_size = 0x40; });
    std::vector<PartyMember> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(PartyMember{Member(b, i).bytes(), true});
    }
    CharacterRecord paladin = Member(b, 2);
    paladin.set(FieldClass, ClassPaladin).set(FieldLevelPaladin, 7).set(FieldLevelHighest1, 7);
    paladin.set(FieldLevelFighter, 0);
    members[2].record = paladin.bytes();
    Launch(b, members);
    PokeMember(1, OffsetQuickfight, {1});
    PokeMember(2, OffsetQuickfight, {2});
    const Bytes before = Peek(FirstImageOffset, DosImageSize);
    Load(3);

    Bytes expected = before;
    expected[LinearOf(layout.records[0] + OffsetQuickfight) - DosImageStart] = 0;
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), expected); // quickfight 1 -> 0; 2 left

    // In combat the game-1 paladin fights with its highest level, and
    // quickfight is left alone.
    PokeMember(1, OffsetCombat, {0, 0, 0, 0x30});
    PokeMember(1, OffsetQuickfight, {1});
    ASSERT_EQ(RefreshParty(), 0);
    ASSERT_TRUE(InCombat);
    EXPECT_EQ(Peek(layout.records[2] + OffsetLevelFighter, 1), Bytes{7});
    EXPECT_EQ(Peek(layout.records[0] + OffsetQuickfight, 1), Bytes{1});
    PokeMember(1, OffsetCombat, {0, 0, 0, 0});
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(Peek(layout.records[2] + OffsetLevelFighter, 1), Bytes{0});
    EXPECT_EQ(Peek(layout.records[0] + OffsetQuickfight, 1), Bytes{0});

    // A member whose bytes cannot all be read (here its extra block) keeps
    // its old state, and nothing is written on the strength of old bytes:
    // read in combat, its quickfight 1 is not acted on once the combat ends.
    PokeMember(1, OffsetCombat, {0, 0, 0, 0x30});
    PokeMember(2, OffsetQuickfight, {1});
    PokeMember(2, OffsetHp, {3, 0});
    ASSERT_EQ(RefreshParty(), 0);
    ASSERT_EQ(Party[2].hit_points_current, 3);
    PokeMember(1, OffsetCombat, {0, 0, 0, 0});
    PokeMember(2, OffsetHp, {9, 0});
    ExtraBlockAddresses[2] = base + 0x100000000000ull;
    const Bytes kept = CharacterBytes[2];
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_FALSE(InCombat);
    EXPECT_EQ(Party[2].hit_points_current, 3);
    EXPECT_EQ(CharacterBytes[2], kept);
    EXPECT_EQ(Peek(layout.records[1] + OffsetQuickfight, 1), Bytes{1});
}

// A write of the refresh that does not land (here refused: the emulated
// memory seems to end below the record) is logged once, not on every tick.
TEST_F(PartyInDosBox, AWriteThatDoesNotLandIsLoggedOnce) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 2));
    Load(2);
    PokeMember(1, OffsetQuickfight, {1});
    LogLines.clear();
    const std::int64_t region = GameRegionSize;
    GameRegionSize = layout.records[0];
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_EQ(RefreshParty(), 0);
    GameRegionSize = region;
    const StringList messages = LogMessagesOf(LogLines);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Could not write game memory."), 1)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(Peek(layout.records[0] + OffsetQuickfight, 1), Bytes{1});
}

// The encamp fix writes through the same member-field writer: its writes
// that do not land are logged once too, and nothing of the party changes.
TEST_F(PartyInDosBox, AnEncampFixWhoseWritesDoNotLandIsLoggedOnce) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 2));
    Load(2);
    LogLines.clear();
    const Bytes before = Peek(FirstImageOffset, DosImageSize);
    const std::int64_t region = GameRegionSize;
    GameRegionSize = layout.records[0];
    HealParty();
    HealParty();
    GameRegionSize = region;
    const StringList messages = LogMessagesOf(LogLines);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Could not write game memory."), 1)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), before);
}

// A field kept in the extra block is written into the member's block, as it
// is read from there; a member without a block gets no write at all (in
// particular none at record + offset, which is the next record's room).
TEST_F(PartyInDosBox, FieldsInTheExtraBlockAreWrittenIntoTheBlockOnly) {
    constexpr int FighterInBlock = 0x08;
    const GameDatBuilder records = PartyGameDat(); // the layout the records are built in
    GameDatBuilder b = records;
    b.set([](TGameData& g) { g.extra_size = 0x40; });
    b.field(FieldLevelFighter, PartyCharacterSize + FighterInBlock, 1);
    std::vector<PartyMember> members;
    for (int i = 0; i < 3; ++i) {
        CharacterRecord paladin = Member(records, i);
        paladin.set(FieldClass, ClassPaladin).set(FieldLevelPaladin, 7);
        paladin.set(FieldLevelHighest1, 7);
        PartyMember m{paladin.bytes(), i != 1}; // member 2 has no block
        m.extra.assign(0x40, 0);
        members.push_back(m);
    }
    Launch(b, members);
    Load(3);
    const Bytes before = Peek(FirstImageOffset, DosImageSize);

    PokeMember(1, OffsetCombat, {0, 0, 0, 0x30}); // the party fights
    Bytes expected = Peek(FirstImageOffset, DosImageSize);
    ASSERT_EQ(RefreshParty(), 0);
    ASSERT_TRUE(InCombat);
    for (int i : {0, 2}) {
        expected[LinearOf(layout.extras[i] + FighterInBlock) - DosImageStart] = 7;
    }
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), expected);
    EXPECT_EQ(GetFieldValue(1, FieldLevelFighter), 0); // read before the write
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(GetFieldValue(1, FieldLevelFighter), 7);
    EXPECT_EQ(GetFieldValue(2, FieldLevelFighter), 0); // no block: zeros
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), expected);

    PokeMember(1, OffsetCombat, {0, 0, 0, 0}); // won: the fighting level goes back to 0
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), before);
}

// Field 98: only 255 means "not drained"; every other value is the number of
// levels lost. A game with neither composed icons (155) nor one icon number
// (170) has every icon value -1.
TEST_F(PartyInDosBox, DrainedLevelsFromField98AndNoIconFields) {
    GameDatBuilder b = PartyGameDat();
    b.field(FieldDrainedLevels, 0xF0, 4);
    b.field(FieldHighestLevelCleric, 0, 0); // no highest levels: field 98 decides
    for (int id = FieldIconHead; id <= FieldIcon; ++id)
        b.field(id, 0, 0); // a game without icon fields
    Launch(b, Members(b, 1));
    Load(1);
    struct Case {
        Bytes stored;
        std::int32_t drained;
    };
    const Case cases[] = {{{255, 0, 0, 0}, 0},
                          {{0, 0, 0, 0}, 0},
                          {{2, 0, 0, 0}, 2},
                          {{254, 0, 0, 0}, 254},
                          {{0xFE, 0xFF, 0xFF, 0xFF}, -2},
                          {{0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        PokeMember(1, 0xF0, c.stored);
        ASSERT_EQ(RefreshParty(), 0);
        EXPECT_EQ(Party[1].drained, c.drained) << ::testing::PrintToString(c.stored);
    }
    EXPECT_EQ(Party[1].icon_head, -1);
    EXPECT_EQ(Party[1].icon_body, -1);
    EXPECT_EQ(Party[1].icon_size, -1);
    EXPECT_EQ(Party[1].icon, -1);
}

// Where the game keeps the memorized-spell lists: in the record or in the
// extra block, and whether the game has extra blocks at all. Member 4 has no
// block of its own in a game that has them.
struct SpellListCase {
    const char* name;
    bool extraBlocks;
    bool inExtraBlock;
};

void PrintTo(const SpellListCase& c, std::ostream* os) {
    *os << c.name;
}

class SpellLists : public PartyInDosBox, public ::testing::WithParamInterface<SpellListCase> {};

TEST_P(SpellLists, StoreThenRestorePutsBackTheListsAndNothingElse) {
    const bool inExtraBlock = GetParam().inExtraBlock;
    GameDatBuilder b = PartyGameDat();
    if (GetParam().extraBlocks) {
        b.set([](TGameData& g) { g.extra_size = 0x40; });
    }
    if (inExtraBlock) {
        b.field(199, PartyCharacterSize + 0x20, MemorizedSize);
    }
    const int listOffset = inExtraBlock ? 0x20 : MemorizedOffset;
    std::vector<PartyMember> members;
    for (int i = 0; i < 4; ++i) {
        PartyMember m{Member(b, i).bytes()};
        m.extraBlock = GetParam().extraBlocks && i != 3;
        m.highOffsetPointer = i == 0;
        Bytes& where = inExtraBlock ? m.extra : m.record;
        where.resize(std::max<std::size_t>(where.size(), 0x40), 0);
        for (int k = 0; k < MemorizedSize; ++k) {
            where[listOffset + k] = static_cast<std::uint8_t>(5 + (k + i) % 3);
        }
        members.push_back(m);
    }
    Launch(b, members);
    Load(4); // keeps the lists
    Bytes expected = Peek(FirstImageOffset, DosImageSize);
    for (int i = 1; i <= 4; ++i) {
        const std::int64_t at = inExtraBlock ? layout.extras[i - 1] : layout.records[i - 1];
        if (at != 0) {
            Poke(at + listOffset, Bytes(MemorizedSize, 0)); // the spells were cast
        }
    }
    if (GetParam().extraBlocks && !inExtraBlock) {
        // A member without the game's extra block has no list kept: its cast
        // spells stay cast.
        const std::int64_t list = LinearOf(layout.records[3] + listOffset) - DosImageStart;
        std::fill_n(expected.begin() + list, MemorizedSize, 0);
    }
    ASSERT_NE(Peek(FirstImageOffset, DosImageSize), expected);
    RestoreSpells();
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), expected);
    Poke((inExtraBlock ? layout.extras[1] : layout.records[1]) + listOffset, {0, 0});
    RestoreSpells(); // the lists stay kept
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), expected);
}

INSTANTIATE_TEST_SUITE_P(Places, SpellLists,
                         ::testing::Values(SpellListCase{"InRecord", false, false},
                                           SpellListCase{"InExtraBlock", true, true},
                                           SpellListCase{"InRecordBesideExtraBlocks", true, false}),
                         [](const ::testing::TestParamInfo<SpellListCase>& info) {
                             return std::string(info.param.name);
                         });

// A kept list goes back only into the character it was kept from: the game
// puts ZED into ALIAS's record after STORE SPELLS, and RESTORE SPELLS leaves
// ZED's spells as they are while BRANDT, still in his record, gets his list
// back; once ALIAS is in the record again, ALIAS gets ALIAS's list. The
// whole emulated memory is compared before and after each restore.
TEST_F(PartyInDosBox, RestoreSpellsWritesAListOnlyIntoTheCharacterItWasKeptFrom) {
    GameDatBuilder b = PartyGameDat();
    std::vector<PartyMember> members;
    for (int i = 0; i < 2; ++i) {
        CharacterRecord r = Member(b, i);
        for (int k = 0; k < MemorizedSize; ++k)
            r.bytes()[MemorizedOffset + k] = static_cast<std::uint8_t>(5 + i);
        members.push_back(PartyMember{r.bytes()});
    }
    Launch(b, members);
    Load(2);
    StoreSpells();
    CharacterRecord zed = Member(b, 0);
    zed.name("ZED");
    for (int k = 0; k < MemorizedSize; ++k)
        zed.bytes()[MemorizedOffset + k] = 7;
    const Bytes alias = Record(1);
    Poke(layout.records[0], zed.bytes());                               // ZED takes the record
    Poke(layout.records[1] + MemorizedOffset, Bytes(MemorizedSize, 0)); // BRANDT cast his
    const auto list = [&](int member, std::uint8_t code) {
        std::map<std::int64_t, std::uint8_t> bytes;
        for (int k = 0; k < MemorizedSize; ++k)
            bytes[layout.records[static_cast<std::size_t>(member)] + MemorizedOffset + k] = code;
        return bytes;
    };
    Bytes before = dosbox->EmulatedMemory(base);
    ASSERT_FALSE(before.empty());
    LogLines.clear();
    RestoreSpells();
    EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)), list(1, 6))
        << "ZED got ALIAS's spells, or BRANDT not his";
    // The member passed over is in the log, with who holds the record now.
    EXPECT_EQ(LogMessagesOf(LogLines),
              StringList{"RESTORE SPELLS: the record of member 1 holds ZED now, not ALIAS whose "
                         "spells were stored; nothing was written into it."});

    Bytes aliasCast = alias;
    std::fill_n(aliasCast.begin() + MemorizedOffset, MemorizedSize, 0);
    Poke(layout.records[0], aliasCast); // ALIAS back in the record, spells cast
    before = dosbox->EmulatedMemory(base);
    RestoreSpells();
    EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)), list(0, 5));
}

// The encamp fix heals the party only along the chain it was loaded with:
// when the game has linked the records anew (BRANDT first, then ALIAS) and
// the party is not loaded again yet, nothing is written.
TEST_F(PartyInDosBox, EncampFixOnAChainTheGameRelinkedWritesNothing) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 2));
    Load(2);
    const Bytes first = FarPointerBytes(layout.records[1]);
    Poke(b.data().first_ptr, first);
    Poke(layout.records[1] + b.data().field_table[FieldNextCharacterAddress].offset,
         FarPointerBytes(layout.records[0]));
    Poke(layout.records[0] + b.data().field_table[FieldNextCharacterAddress].offset, Bytes(4, 0));
    const Bytes before = dosbox->EmulatedMemory(base);
    ASSERT_FALSE(before.empty());
    HealParty();
    EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)),
              (std::map<std::int64_t, std::uint8_t>{}))
        << "the fix wrote into a record along a chain it did not load";
}

// ENCAMP FIX and RESTORE SPELLS with the emulator's window not to be found
// (its title changed): nothing is written, and the log says why.
TEST_F(PartyInDosBox, CommandsThatCannotOpenTheGameSaySoInTheLog) {
    struct Case {
        const char* name;
        void (*command)();
        const char* logged;
    };
    const Case cases[] = {
        {"ENCAMP FIX", [] { HealParty(); },
         "ENCAMP FIX: the game could not be opened; nothing was written."},
        {"RESTORE SPELLS", [] { RestoreSpells(); },
         "RESTORE SPELLS: the game could not be opened; no spells were written."},
    };
    GameDatBuilder b = PartyGameDat();
    std::vector<PartyMember> members = Members(b, 2);
    for (int k = 0; k < MemorizedSize; ++k)
        members[0].record[MemorizedOffset + k] = 5;
    Launch(b, members);
    Load(2);
    StoreSpells();
    // Spells cast and hit points lost since: both commands would write.
    Poke(layout.records[0] + MemorizedOffset, Bytes(MemorizedSize, 0));
    const Bytes before = dosbox->EmulatedMemory(base);
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseEmulatorTitle("No such emulator window");
        LogLines.clear();
        c.command();
        UseEmulatorTitle();
        EXPECT_EQ(LogMessagesOf(LogLines), StringList{c.logged});
        EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)),
                  (std::map<std::int64_t, std::uint8_t>{}));
    }
}

// ---- Refresh: icons, drain, snapshot, npc, races -----------------------------

// Offsets of the standard layout (PartyImage.h).
constexpr int OffsetRace = 0x2A, OffsetNpc = 0x63, OffsetLevels = 0x40, OffsetHighest = 0x54;

int IconOffset(int fieldId) {
    return 0xB0 + (fieldId - FieldIconHead);
}

// Composed icons (field 155 present): head, body and size, and the first six
// colours, mark the icon for rebuilding when a value changes from one the
// icon was built from; a value never built from (-1) marks nothing.
TEST_F(PartyInDosBox, ComposedIconInputsMarkTheIconWhenTheyChange) {
    GameDatBuilder b = PartyGameDat();
    CharacterRecord r = Member(b, 0);
    r.set(FieldIconHead, 2).set(FieldIconBody, 3).set(FieldIconSize, 1);
    for (int k = 0; k < 12; ++k)
        r.set(FieldIconColor1Weapon + k, 1 + k);
    Launch(b, {PartyMember{r.bytes()}});
    Load(1);
    struct Case {
        const char* what;
        int fieldId;
        std::uint8_t value;
        bool builtFrom; // the previous value is one the icon was built from
        bool dirty;
    };
    const Case cases[] = {
        {"nothing changed", FieldIconHead, 2, true, false},
        {"head", FieldIconHead, 4, true, true},
        {"body", FieldIconBody, 7, true, true},
        {"size", FieldIconSize, 0, true, true},
        {"first colour", FieldIconColor1Weapon, 9, true, true},
        {"sixth colour", FieldIconColor1Weapon + 5, 9, true, true},
        {"seventh colour is not followed", FieldIconColor1Weapon + 6, 9, true, false},
        {"head never built", FieldIconHead, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tcharacter& m = Party[1];
        // Nothing built yet: the refresh reads every input without stopping.
        m.previous_icon_head = m.previous_icon_body = m.previous_icon_size = -1;
        for (int k = 0; k < 12; ++k)
            m.previous_icon_colors[k] = -1;
        m.icon_dirty = 0; // cleared when an icon is built
        ASSERT_EQ(RefreshParty(), 0);
        ASSERT_EQ(m.icon_dirty, 0);
        m.previous_icon_head = c.builtFrom ? m.icon_head : -1;
        m.previous_icon_body = m.icon_body;
        m.previous_icon_size = m.icon_size;
        for (int k = 0; k < 12; ++k)
            m.previous_icon_colors[k] = m.icon_colors[k];
        PokeMember(1, IconOffset(c.fieldId), {c.value});
        ASSERT_EQ(RefreshParty(), 0);
        EXPECT_EQ(Party[1].icon_dirty, c.dirty ? 1 : 0);
        EXPECT_EQ(Party[1].icon, -1);
        if (c.fieldId == FieldIconHead) {
            EXPECT_EQ(Party[1].icon_head, c.value);
        }
        if (c.fieldId == FieldIconColor1Weapon) {
            EXPECT_EQ(Party[1].icon_colors[0], c.value);
        }
    }
}

// One icon number (field 170, no field 155): read once in 11 refreshes; a
// new number marks the icon on the refresh that reads it.
TEST_F(PartyInDosBox, IconNumberIsReadEveryEleventhRefresh) {
    GameDatBuilder b = PartyGameDat();
    b.field(FieldIconHead, 0, 0);
    CharacterRecord r = Member(b, 0);
    r.set(FieldIcon, 6);
    Launch(b, {PartyMember{r.bytes()}});
    Load(1); // reads the number: the countdown starts at 10
    EXPECT_EQ(Party[1].icon, 6);
    EXPECT_EQ(Party[1].icon_head, -1);
    EXPECT_EQ(Party[1].icon_body, -1);
    EXPECT_EQ(Party[1].icon_size, -1);
    EXPECT_EQ(Party[1].icon_countdown, 10);
    Party[1].previous_icon = 6;
    Party[1].icon_dirty = 0;
    PokeMember(1, IconOffset(FieldIcon), {8});
    for (int n = 1; n <= 10; ++n) {
        ASSERT_EQ(RefreshParty(), 0);
        ASSERT_EQ(Party[1].icon, 6) << "refresh " << n;
        EXPECT_EQ(Party[1].icon_countdown, 10 - n);
    }
    ASSERT_EQ(RefreshParty(), 0);
    EXPECT_EQ(Party[1].icon, 8);
    EXPECT_EQ(Party[1].icon_dirty, 1);
    EXPECT_EQ(Party[1].icon_countdown, 10);
}

// With highest-level fields the drain is the sum of the levels lost per
// class; it replaces field 98. While not drained the raw bytes are kept as
// the snapshot that FIX DRAIN restores; a drained member's snapshot stays.
TEST_F(PartyInDosBox, DrainedLevelsAreTheLevelsLostPerClassAndTheSnapshotWaits) {
    GameDatBuilder b = PartyGameDat();
    CharacterRecord r = Member(b, 0);
    r.set(FieldDrainedLevels, 255);
    Launch(b, {PartyMember{r.bytes()}});
    Load(1);
    struct Case {
        const char* what;
        Bytes levels;  // level_cleric .. level_<9th class>
        Bytes highest; // highest_level_cleric ..
        std::int32_t drained;
    };
    const Case cases[] = {
        {"none lost", {0, 0, 4}, {0, 0, 4}, 0},
        {"levels 3/5 of highest 5/5", {3, 0, 5}, {5, 0, 5}, 2},
        {"two classes lost", {3, 0, 2}, {5, 0, 5}, 5},
        {"a level above the highest counts nothing", {6, 0, 3}, {4, 0, 5}, 2},
        {"the ninth class", {0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 4}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes levels = c.levels, highest = c.highest;
        levels.resize(9, 0);
        highest.resize(9, 0);
        PokeMember(1, OffsetLevels, levels);
        PokeMember(1, OffsetHighest, highest);
        PokeMember(1, OffsetHp, {static_cast<std::uint8_t>(10 + c.drained), 0});
        const Bytes before = CharacterSnapshot[1];
        ASSERT_EQ(RefreshParty(), 0);
        EXPECT_EQ(Party[1].drained, c.drained);
        if (c.drained == 0) {
            EXPECT_EQ(CharacterSnapshot[1], CharacterBytes[1]);
        } else {
            EXPECT_EQ(CharacterSnapshot[1], before) << "no snapshot of a drained member";
        }
    }
}

// Bit 7 of field 149 makes a member an npc; a refresh never clears it.
TEST_F(PartyInDosBox, NpcFlagIsBitSevenAndStays) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 1));
    Load(1);
    struct Case {
        std::uint8_t stored;
        std::uint8_t npc;
    };
    for (const Case c :
         {Case{0x00, 0}, Case{0x7F, 0}, Case{0x80, 1}, Case{0x00, 1}, Case{0x7F, 1}}) {
        PokeMember(1, OffsetNpc, {c.stored});
        ASSERT_EQ(RefreshParty(), 0);
        EXPECT_EQ(Party[1].npc, c.npc) << "stored " << static_cast<int>(c.stored);
    }
}

// SetPartyHuman makes every member human and keeps the races it replaced;
// RestorePartyRaces writes them back. Only the race bytes change.
TEST_F(PartyInDosBox, PartyMadeHumanAndItsRacesRestored) {
    GameDatBuilder b = PartyGameDat();
    std::vector<PartyMember> members = Members(b, 3);
    const std::uint8_t races[3] = {1, 0, 2}; // elf, human, dwarf
    for (int i = 0; i < 3; ++i)
        members[i].record[OffsetRace] = races[i];
    Launch(b, members);
    Load(3);
    const Bytes before = Peek(FirstImageOffset, DosImageSize);

    SetPartyHuman();
    Bytes human = before;
    for (int i = 0; i < 3; ++i)
        human[LinearOf(layout.records[i] + OffsetRace) - DosImageStart] = 0;
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), human);
    EXPECT_EQ(Party[1].kept_race, 1);
    EXPECT_EQ(Party[3].kept_race, 2);

    ASSERT_EQ(RefreshParty(), 0); // the game shows them human
    RestorePartyRaces();
    EXPECT_EQ(Peek(FirstImageOffset, DosImageSize), before);
}

// ---- Demo detection ------------------------------------------------------

struct DemoCase {
    const char* title;
    int gameNumber;
    int ecl;
    const char* leader;
    int partySize;
    bool demo;
    bool beforeAnyRecord; // recognised by the ECL byte
};

struct DemoGroup {
    const char* program;
    std::vector<DemoCase> cases;
};

void PrintTo(const DemoGroup& c, std::ostream* os) {
    *os << c.program;
}

class DemoDetection : public PartyInDosBox, public ::testing::WithParamInterface<DemoGroup> {};

TEST_P(DemoDetection, IntroByEclByteAndDemoPartyByLeaderAndSize) {
    GameDatBuilder b = PartyGameDat();
    Launch(b, Members(b, 7), GetParam().program);
    for (const DemoCase& c : GetParam().cases) {
        SCOPED_TRACE(c.title);
        GameData.game_number = static_cast<std::uint8_t>(c.gameNumber);
        Poke(PartyEclPos, {static_cast<std::uint8_t>(c.ecl)});
        CharacterRecord leader(GameData);
        leader.name(c.leader);
        PokeMember(1, NameOffset - 1,
                   Bytes(leader.bytes().begin() + NameOffset - 1,
                         leader.bytes().begin() + NameOffset + NameSize));
        ResetParty();
        Load(c.partySize);
        EXPECT_EQ(DemoRunning, c.demo);
        if (c.demo) {
            EXPECT_EQ(PartyCount, 0);
            EXPECT_EQ(Party[1].address, 0u);
            EXPECT_EQ(Party[1].name, "");
        } else {
            EXPECT_EQ(PartyCount, c.partySize);
            EXPECT_EQ(Party[1].name, c.leader);
            EXPECT_EQ(SelectedCharacter, 1);
        }
        if (c.beforeAnyRecord) {
            EXPECT_TRUE(IsDemoRunning());
        }
    }
}

// The demo markers by game: the ECL byte while the intro runs, the demo
// party's leader and its largest size.
struct DemoMarkerRow {
    int game;
    int introEcl;
    const char* leader;
    int maxSize;
};

const DemoMarkerRow DemoMarkerRows[] = {
    {2, 82, "RUSTLE", 3},       {3, 3, "CAPET", 3},      {4, 4, "SIR CYNEHELM", 3},
    {5, 57, "SIR RINGWALD", 3}, {6, 2, "SIR DRYDEN", 3}, {7, 7, "SIR DISCORE", 3},
    {8, 82, "WHITMAN", 4},      {9, 4, "LORAC", 6},
};

// The intro values and demo parties of every game with markers, plus the
// cases that must stay real parties.
std::vector<DemoGroup> DemoGroups() {
    std::vector<DemoGroup> groups = {{"START", {}}, {"GAME", {}}, {"DQK", {}}};
    for (const DemoMarkerRow& m : DemoMarkerRows) {
        const int game = m.game;
        const int g = game == 7 ? 2 : (game == 4 || game == 8 || game == 9) ? 1 : 0;
        auto& cases = groups[g].cases;
        const int other = (m.introEcl + 1) & 0xFF;
        cases.push_back({"ByEcl", game, m.introEcl, "NOBODY", 4, true, true});
        cases.push_back({"ByLeader", game, other, m.leader, m.maxSize, true, false});
        cases.push_back({"ByLeaderSmaller", game, other, m.leader, 1, true, false});
        cases.push_back(
            {"LeaderWithLargerParty", game, other, m.leader, m.maxSize + 1, false, false});
    }
    groups[0].cases.push_back({"Game1NeverDemo", 1, 82, "RUSTLE", 3, false, false});
    groups[0].cases.push_back({"LeaderNameIsCaseSensitive", 2, 0, "Rustle", 3, false, false});
    groups[0].cases.push_back({"RustleLeadsARealPartyInGame3", 3, 0, "RUSTLE", 3, false, false});
    return groups;
}

INSTANTIATE_TEST_SUITE_P(Programs, DemoDetection, ::testing::ValuesIn(DemoGroups()),
                         [](const ::testing::TestParamInfo<DemoGroup>& info) {
                             return std::string(info.param.program);
                         });

} // namespace
} // namespace tarvik::test
