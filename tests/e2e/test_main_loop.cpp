// The main loop as the player meets it: the real session attached to real
// DOSBox running the test DOS program, its 40 ms timer running in Qt's event
// loop. The tests change the game's memory between ticks and watch what the
// session shows (HUD page, which overlays are visible), what it loads and
// what it logs.
#include "core/map/Tarvik_Map.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/FakeEmulator.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarvik::test {
namespace {

// What the session showed and held after one tick.
struct TickState {
    std::uint64_t tick = 0;
    std::int32_t partyCount = 0;
    std::int32_t reloadCountdown = 0;
    ProcessAddress firstMember = 0;
    std::int32_t hudPage = 0;
    bool hudVisible = false;
    bool mapVisible = false;
    bool overlaysHidden = false;
};

Bytes Member(const TGameData& game, const std::string& name, int enabled = 1) {
    CharacterRecord record(game);
    record.set(49, 12).set(50, 12).set(54, enabled).name(name);
    return record.bytes();
}

std::vector<Bytes> Members(const TGameData& game, const StringList& names) {
    std::vector<Bytes> records;
    for (const std::string& name : names)
        records.push_back(Member(game, name));
    return records;
}

class MainLoop : public ::testing::Test {
  protected:
    // Starts Xvfb (with openbox when asked), DOSBox with the image that Fill
    // lays out for Game, and the session, and lets the search find the game.
    void Attach(int gameNumber, const std::function<void(GameDatBuilder&)>& changeGame,
                const std::function<void(MemoryImage&)>& fill, bool windowManager = false) {
        x_.emplace(Xvfb::Options{.windowManager = windowManager});
        ASSERT_TRUE(x_->Start());
        game_ = GameInImage(PartyGameDat(), gameNumber);
        if (changeGame)
            changeGame(game_);
        image_ = std::make_unique<MemoryImage>(game_.data());
        image_->signatures().value(game_.data().indoors_flag_pos, 1, 1);
        fill(*image_);
        dosbox_ = std::make_unique<DosBox>(
            DosBox::Options{.program = ProgramOf(gameNumber), .image = image_->fileBytes()});
        base_ = dosbox_->StartAndWaitForImage(game_.data());
        ASSERT_NE(base_, 0u) << "see " << dosbox_->LogFile();

        ASSERT_TRUE(session_.Create(gameNumber, game_));
        session_.form().SearchGame_TimerTimer(); // no need to wait 5 s for it
        ASSERT_EQ(MemoryBase, base_);
        ASSERT_TRUE(session_.form().Verify_Timer.isActive());
        session_.AfterEachTick([this] {
            states_.push_back({TicksRun, PartyCount, PartyReloadCountdown, Party[1].address,
                               HUDPage, HUDVisible, MapVisible, OverlaysHidden});
        });
    }

    // A party of Names chained from the first-character pointer, with the
    // party-size byte Size.
    std::function<void(MemoryImage&)> PartyOf(const StringList& names, int size) {
        return [this, names, size](MemoryImage& image) {
            records_ = image.chain(game_.data().first_ptr, Members(game_.data(), names), 0);
            image.value(game_.data().party_size_pos, static_cast<std::uint32_t>(size), 1);
        };
    }

    // The same, every member linked to the combat data (field 5): in combat.
    std::function<void(MemoryImage&)> CombatPartyOf(const StringList& names) {
        return [this, names](MemoryImage& image) {
            std::vector<Bytes> records;
            for (const std::string& name : names) {
                CharacterRecord r(game_.data());
                r.set(49, 12).set(50, 12).set(54, 1).set(5, 0x00010001).name(name);
                records.push_back(r.bytes());
            }
            records_ = image.chain(game_.data().first_ptr, records, 0);
            image.value(game_.data().party_size_pos, static_cast<std::uint32_t>(names.size()), 1);
        };
    }

    // Writes into DOSBox's emulated memory, between two ticks.
    void Poke(std::int64_t offset, const Bytes& bytes) {
        ASSERT_TRUE(dosbox_->Write(base_ + static_cast<ProcessAddress>(offset), bytes));
    }
    void PokeSize(int size) {
        Poke(game_.data().party_size_pos, {static_cast<std::uint8_t>(size)});
    }

    // The state after tick N; nullopt when it was not recorded.
    std::optional<TickState> StateAt(std::uint64_t n) const {
        for (const TickState& s : states_)
            if (s.tick == n)
                return s;
        return std::nullopt;
    }

    // The ticks after tick N that ended with a reload of the party scheduled.
    int ReloadsScheduledAfter(std::uint64_t n) const {
        int scheduled = 0;
        for (const TickState& s : states_)
            if (s.tick > n && s.reloadCountdown > 0)
                ++scheduled;
        return scheduled;
    }

    std::int64_t EnabledOffset() const { return game_.data().field_table[54].offset; }
    std::int64_t CombatOffset() const { return game_.data().field_table[5].offset; }

    // A party of two, shown with its map, whose members all go out of
    // action; returns once the main loop has seen the party gone.
    void KnockOutParty() {
        Attach(1, nullptr, PartyOf({"ALIAS", "BRUNO"}, 2));
        ASSERT_TRUE(WaitForParty(2));
        ASSERT_TRUE(session_.RunUntil([] { return MapVisible; }));
        for (std::int64_t record : records_)
            Poke(record + EnabledOffset(), {0});
        ASSERT_TRUE(session_.RunUntil([] { return GonePartyKnown; }));
    }

    bool WaitForParty(int count) {
        return session_.RunUntil([count] { return PartyCount == count; });
    }

    std::optional<Xvfb> x_;
    GameDatBuilder game_;
    std::unique_ptr<MemoryImage> image_;
    std::unique_ptr<DosBox> dosbox_;
    ProcessAddress base_ = 0;
    std::vector<std::int64_t> records_;
    Session session_;
    std::vector<TickState> states_;
};

TEST_F(MainLoop, PartySizeByteSetToFourLoadsThePartyAfterTheSettlingTicks) {
    Attach(1, nullptr, PartyOf({"ALIAS", "BRUNO", "CASSIA", "DORN"}, 0));
    ASSERT_TRUE(session_.RunTicks(5));
    EXPECT_EQ(PartyCount, 0);
    EXPECT_EQ(HUDPage, 0);
    EXPECT_TRUE(HUDVisible) << "the HUD shows its empty page while there is no party";
    EXPECT_FALSE(MapVisible);

    const std::uint64_t written = TicksRun;
    PokeSize(4);
    ASSERT_TRUE(WaitForParty(4));
    ASSERT_TRUE(session_.RunTicks(3));

    for (std::uint64_t n = written + 1; n <= written + 5; ++n) {
        const auto state = StateAt(n);
        ASSERT_TRUE(state.has_value()) << n;
        EXPECT_EQ(state->partyCount, 0) << "nothing new on tick " << n - written;
    }
    const auto loaded = StateAt(written + 6);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->partyCount, 4) << "loaded on the sixth tick";
    const auto opened = StateAt(written + 7);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->hudVisible);
    EXPECT_TRUE(opened->mapVisible);
    EXPECT_EQ(opened->hudPage, 1);

    const StringList names{"ALIAS", "BRUNO", "CASSIA", "DORN"};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(Party[i].name, names[i - 1]);
        EXPECT_EQ(Party[i].address, base_ + static_cast<ProcessAddress>(records_[i - 1]));
    }
    EXPECT_EQ(CountOf(session_.Messages(), "Opening HUD. Party size is 4."), 1);
}

TEST_F(MainLoop, MovedFirstCharacterPointerReloadsOnce) {
    std::vector<std::int64_t> moved;
    Attach(1, nullptr, [&](MemoryImage& image) {
        PartyOf({"ALIAS", "BRUNO", "CASSIA"}, 3)(image);
        moved = image.chain(0, Members(game_.data(), {"ALIAS", "BRUNO", "CASSIA"}), 0);
    });
    ASSERT_TRUE(WaitForParty(3));
    ASSERT_TRUE(session_.RunTicks(3));
    ASSERT_EQ(Party[1].address, base_ + static_cast<ProcessAddress>(records_[0]));

    const std::uint64_t written = TicksRun;
    Poke(game_.data().first_ptr, FarPointerBytes(moved[0]));
    ASSERT_TRUE(session_.RunTicks(30));

    EXPECT_EQ(ReloadsScheduledAfter(written), 1);
    const auto reloaded = StateAt(written + 2);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->firstMember, base_ + static_cast<ProcessAddress>(moved[0]));
    EXPECT_EQ(PartyCount, 3);
    EXPECT_EQ(Party[3].address, base_ + static_cast<ProcessAddress>(moved[2]));
    EXPECT_EQ(CountOf(session_.Messages(), "Opening HUD. Party size is 3."), 1);
}

// The game keeps the hit points in each member's extra block (maximum at
// +0, current at +2) and copies BRUNO's block elsewhere, pointing his field
// 4 at the copy: the party is read again once, and from then on the state
// holds the copy's hit points and its place.
TEST_F(MainLoop, AMovedExtraBlockReloadsOnceAndTheCopyIsRead) {
    constexpr int BlockSize = 0x20;
    const auto block = [](int maximum, int current) {
        Bytes b(BlockSize, 0);
        b[0] = static_cast<std::uint8_t>(maximum);
        b[2] = static_cast<std::uint8_t>(current);
        return b;
    };
    std::int64_t copy = 0;
    PartyLayout layout;
    Attach(
        1,
        [](GameDatBuilder& b) {
            b.set([](TGameData& g) { g.extra_size = BlockSize; });
            b.field(49, 0x100, 2);
            b.field(50, 0x102, 2);
        },
        [&](MemoryImage& image) {
            std::vector<PartyMember> members;
            for (const char* name : {"ALIAS", "BRUNO"}) {
                CharacterRecord r(game_.data());
                r.set(54, 1).name(name);
                PartyMember m{r.bytes(), true};
                m.extra = block(12, 12);
                members.push_back(m);
            }
            layout = LayOutParty(image, game_.data(), members);
            copy = image.allocate(BlockSize);
        });
    ASSERT_TRUE(WaitForParty(2));
    ASSERT_TRUE(session_.RunTicks(3));
    ASSERT_EQ(ExtraBlockAddresses[2], base_ + static_cast<ProcessAddress>(layout.extras[1]));
    ASSERT_EQ(Party[2].hit_points_current, 12);

    const std::uint64_t written = TicksRun;
    Poke(copy, block(30, 7));
    Poke(layout.records[1] + game_.data().field_table[4].offset, FarPointerBytes(copy));
    ASSERT_TRUE(session_.RunTicks(30));

    EXPECT_EQ(ReloadsScheduledAfter(written), 1);
    EXPECT_EQ(PartyCount, 2);
    EXPECT_EQ(ExtraBlockAddresses[2], base_ + static_cast<ProcessAddress>(copy));
    EXPECT_EQ(Party[2].hit_points_maximum, 30);
    EXPECT_EQ(Party[2].hit_points_current, 7);
    EXPECT_EQ(Party[1].hit_points_current, 12);
}

TEST_F(MainLoop, KilledEmulatorHidesTheOverlaysSavesExploredMapsAndEndsTheSession) {
    Attach(1, nullptr, PartyOf({"ALIAS", "BRUNO", "CASSIA", "DORN"}, 4));
    ASSERT_TRUE(WaitForParty(4));
    ASSERT_TRUE(session_.RunUntil([] { return HUDVisible && MapVisible; }));
    // The automap knows the party's map and has marked a cell on it.
    CurrentMapIndex = 1;
    ExploredMaps[1].explored[3][4] = 1;

    const std::uint64_t killed = TicksRun;
    dosbox_->Kill();
    ASSERT_TRUE(session_.RunUntil([&] { return session_.Ended(); }));

    const auto first = StateAt(killed + 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->overlaysHidden);
    EXPECT_FALSE(first->hudVisible);
    EXPECT_FALSE(first->mapVisible);
    EXPECT_GE(TicksRun - killed, 50u) << "2000 ms of 40 ms ticks";
    EXPECT_FALSE(session_.form().Verify_Timer.isActive());

    const StringList messages = session_.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Game window not found for 2 seconds.");
    EXPECT_EQ(messages.back(), "Tarvik session ended.");
    Bytes explored;
    ASSERT_TRUE(ReadFileBytes(session_.saveFolder() + "Explored.dat", explored));
    ASSERT_EQ(explored.size(), 131800u);
    EXPECT_EQ(explored[32 + 3 * 51 + 4], 1) << "map 1, cell (3, 4)";
}

TEST_F(MainLoop, PartyOutOfActionStaysGoneUntilTheGameChangesIt) {
    ASSERT_NO_FATAL_FAILURE(KnockOutParty());
    const std::int64_t enabled = EnabledOffset();
    const std::string explored = session_.saveFolder() + "Explored.dat";
    ASSERT_TRUE(FileExists(explored)) << "saved when the party went";
    std::remove(explored.c_str());

    const std::uint64_t gone = TicksRun;
    ASSERT_TRUE(session_.RunTicks(40));
    for (const TickState& s : states_) {
        if (s.tick <= gone)
            continue;
        EXPECT_EQ(s.partyCount, 0) << s.tick;
        EXPECT_EQ(s.reloadCountdown, 0) << "no reload of the gone party, tick " << s.tick;
        EXPECT_EQ(s.hudPage, 0);
        EXPECT_TRUE(s.hudVisible);
        EXPECT_FALSE(s.mapVisible);
    }
    EXPECT_FALSE(FileExists(explored)) << "no repeated writes of Explored.dat";

    // The game raises the first member and the size byte changes: loaded again.
    Poke(records_[0] + enabled, {1});
    PokeSize(1);
    ASSERT_TRUE(WaitForParty(1));
    ASSERT_TRUE(session_.RunTicks(3));
    EXPECT_EQ(PartyCount, 1);
    EXPECT_EQ(Party[1].name, "ALIAS");
    EXPECT_FALSE(GonePartyKnown);
}

// A save loaded after the whole party fell: the game brings the party back
// in the same records (same size, same addresses) with its members enabled
// again. The party is loaded again.
TEST_F(MainLoop, GonePartyBroughtBackInTheSameRecordsIsLoadedAgain) {
    ASSERT_NO_FATAL_FAILURE(KnockOutParty());
    const std::int64_t enabled = EnabledOffset();
    ASSERT_TRUE(session_.RunTicks(10));
    ASSERT_EQ(PartyCount, 0) << "the fallen party stays gone";

    Poke(records_[1] + enabled, {1}); // the save's party, in the same records
    ASSERT_TRUE(WaitForParty(2));
    EXPECT_FALSE(GonePartyKnown);
    EXPECT_EQ(Party[1].name, "ALIAS");
    EXPECT_EQ(Party[2].name, "BRUNO");
    EXPECT_EQ(Party[1].address, base_ + static_cast<ProcessAddress>(records_[0]));
    ASSERT_TRUE(session_.RunUntil([] { return HUDPage == 1 && MapVisible; }));
    EXPECT_FALSE(PartyGone);
}

struct TitleCase {
    const char* name;
    int game;
    std::function<void(TGameData&)> change;
    std::function<void(MemoryImage&)> fill;
};

void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << c.name;
}

class MainLoopTitle : public MainLoop, public ::testing::WithParamInterface<TitleCase> {};

// Title and load screens: no party, and the HUD offers the save list.
TEST_P(MainLoopTitle, ShowsTheSaveListPage) {
    const TitleCase& c = GetParam();
    Attach(
        c.game, [&](GameDatBuilder& b) { b.set(c.change); },
        [&](MemoryImage& image) {
            image.value(game_.data().party_size_pos, 0, 1);
            c.fill(image);
        });
    ASSERT_TRUE(session_.RunUntil([] { return HUDPage == 6; }));
    EXPECT_TRUE(HUDVisible);
    EXPECT_FALSE(MapVisible);
    EXPECT_EQ(PartyCount, 0);
    // The list was built at start-up; the page rebuilds it at most every 5 s.
    EXPECT_GT(SaveListTick, 0);
}

const TitleCase TitleCases[] = {
    {"FirstTitleByte", 1,
     [](TGameData& g) {
         g.title_check_pos_1 = static_cast<std::int32_t>(TitleByteOffset);
         g.title_check_value_1 = 0x5A;
     },
     [](MemoryImage& image) { image.value(TitleByteOffset, 0x5A, 1); }},
    {"SecondTitleByte", 5,
     [](TGameData& g) {
         g.title_check_pos_1 = static_cast<std::int32_t>(TitleByteOffset);
         g.title_check_value_1 = 0x01;
         g.title_check_pos_2 = static_cast<std::int32_t>(TitleByteOffset + 1);
         g.title_check_value_2 = 0x33;
     },
     [](MemoryImage& image) { image.value(TitleByteOffset + 1, 0x33, 1); }},
    {"LoadScreenOfGame9", 9,
     [](TGameData& g) { g.load_screen_pos = static_cast<std::int32_t>(LoadScreenOffset); },
     [](MemoryImage& image) {
         const std::string text = "Load Which Game";
         image.put(LoadScreenOffset, Bytes(text.begin(), text.end()));
     }},
};

INSTANTIATE_TEST_SUITE_P(Screens, MainLoopTitle, ::testing::ValuesIn(TitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoop, LoadScreenOfGame3RebuildsTheSaveListAtMostEveryFiveSeconds) {
    Attach(
        3,
        [](GameDatBuilder& b) {
            b.set([](TGameData& g) {
                g.load_screen_pos = static_cast<std::int32_t>(LoadScreenOffset);
            });
        },
        [&](MemoryImage& image) {
            image.value(game_.data().party_size_pos, 0, 1);
            const std::string text = "LOAD WHICH GAME";
            image.put(LoadScreenOffset, Bytes(text.begin(), text.end()));
        });
    std::vector<std::int64_t> rebuilt;
    std::uint64_t lastCount = 0;
    std::uint64_t ticksOnPage6 = 0;
    session_.AfterEachTick([&] {
        ticksOnPage6 += HUDPage == 6 ? 1 : 0;
        if (SaveListRebuilds != lastCount)
            rebuilt.push_back(SaveListTick);
        lastCount = SaveListRebuilds;
    });
    ASSERT_TRUE(session_.RunUntil([&] { return rebuilt.size() >= 2; }));

    EXPECT_GT(rebuilt[1] - rebuilt[0], 5000) << "the clock had passed 5 s";
    EXPECT_GT(ticksOnPage6, 2u) << "the page showed on every tick, the list was built twice";
    EXPECT_EQ(HUDPage, 6);
}

class MainLoopDemo : public MainLoop,
                     public ::testing::WithParamInterface<std::tuple<int, int, bool>> {};

// Game, members led by the game's demo leader, and whether that is a demo.
TEST_P(MainLoopDemo, DemoPartyCountsAsNoParty) {
    // Plain variables, not structured bindings: the lambdas below capture them.
    const int game = std::get<0>(GetParam());
    const int members = std::get<1>(GetParam());
    const bool demo = std::get<2>(GetParam());
    const std::string leader = game == 2 ? "TOM" : "LORAC";
    StringList names{leader};
    for (int i = 2; i <= members; ++i)
        names.push_back("MEMBER" + std::to_string(i));
    Attach(game, nullptr, [&](MemoryImage& image) {
        PartyOf(names, members)(image);
        if (game == 2)
            image.value(game_.data().ecl_pos, 82, 1); // the intro runs
    });
    ASSERT_TRUE(session_.RunUntil([] { return DemoRunning || PartyCount > 0; }));
    ASSERT_TRUE(session_.RunTicks(3));
    EXPECT_EQ(DemoRunning, demo);
    EXPECT_EQ(PartyCount, demo ? 0 : members);
    EXPECT_TRUE(HUDVisible);
    if (demo) {
        EXPECT_EQ(HUDPage, 0);
        EXPECT_FALSE(MapVisible);
        EXPECT_EQ(CountOf(session_.Messages(), Format("Opening HUD. Party size is %d.", members)),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(Games, MainLoopDemo,
                         ::testing::Values(std::make_tuple(2, 3, true), std::make_tuple(9, 5, true),
                                           std::make_tuple(9, 7, false)),
                         [](const auto& info) {
                             return "Game" + std::to_string(std::get<0>(info.param)) + "With" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(MainLoop, MinimisedEmulatorHidesTheOverlaysAndRestoringBringsThemBack) {
    Attach(1, nullptr, PartyOf({"ALIAS", "BRUNO", "CASSIA", "DORN"}, 4), true);
    ASSERT_TRUE(WaitForParty(4));
    ASSERT_TRUE(session_.RunUntil([] { return HUDVisible && MapVisible; }));
    const std::string window = std::to_string(dosbox_->Window());

    ProcessResult minimise =
        RunProgram("/usr/bin/xdotool", {"windowminimize", "--sync", window}, x_->Environment());
    ASSERT_EQ(minimise.exitCode, 0) << minimise.output;
    ASSERT_TRUE(session_.RunUntil([] { return OverlaysHidden; }));
    EXPECT_FALSE(HUDVisible);
    EXPECT_FALSE(MapVisible);
    EXPECT_EQ(MapComeBack, 1) << "the map remembers to come back";

    ProcessResult restore =
        RunProgram("/usr/bin/xdotool", {"windowactivate", "--sync", window}, x_->Environment());
    ASSERT_EQ(restore.exitCode, 0) << restore.output;
    ASSERT_TRUE(session_.RunUntil([] { return HUDVisible && MapVisible; }));
    EXPECT_FALSE(OverlaysHidden);
    EXPECT_EQ(HUDPage, 1);
    EXPECT_EQ(PartyCount, 4);
}

// ---- Counters, limits and intervals of the tick ----------------------------

// A tick that finds the game window and both signatures starts the window's
// and the signatures' time limits afresh, and the search's emulator count.
TEST_F(MainLoop, WindowAndSignaturesFoundAgainStartTheirLimitsAfresh) {
    Attach(1, nullptr, PartyOf({"ALIAS"}, 0));
    ASSERT_TRUE(session_.RunTicks(2));
    GameWindowMissingMs = 1960;
    IdentifierMismatchMs = 4960;
    EmulatorMissingSeconds = 7;
    ASSERT_TRUE(session_.RunTicks(1));
    EXPECT_EQ(GameWindowMissingMs, 0);
    EXPECT_EQ(IdentifierMismatchMs, 0);
    EXPECT_EQ(EmulatorMissingSeconds, 0);

    // The signatures lost for one tick: counted from 0, overlays hidden, and
    // back the tick after they match again.
    const Bytes kept = DefaultIdentifier2;
    Poke(game_.data().identifier_2_pos, Bytes(kept.size(), 0xEE));
    ASSERT_TRUE(session_.RunTicks(1));
    EXPECT_EQ(IdentifierMismatchMs, 40);
    EXPECT_TRUE(OverlaysHidden);
    Poke(game_.data().identifier_2_pos, kept);
    ASSERT_TRUE(session_.RunTicks(1));
    EXPECT_EQ(IdentifierMismatchMs, 0);
    EXPECT_FALSE(OverlaysHidden);

    // The window gone after its count restarted: two full seconds again.
    GameWindowMissingMs = 1960;
    ASSERT_TRUE(session_.RunTicks(1));
    const std::uint64_t killed = TicksRun;
    dosbox_->Kill();
    ASSERT_TRUE(session_.RunUntil([&] { return session_.Ended(); }));
    EXPECT_GE(TicksRun - killed, 50u) << "2000 ms of 40 ms ticks";
    const StringList messages = session_.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Game window not found for 2 seconds.");
}

// A right-click on the docked HUD moves it down by the emulator's caption
// height + 3 and keeps it on top; a second one takes it back. The choice is
// saved each time.
TEST_F(MainLoop, RightClickOnTheDockedHUDCoversTheEmulatorCaptionAndBack) {
    Attach(1, nullptr, PartyOf({"ALIAS", "BRUNO"}, 2), true);
    Settings.hud_free = 0;
    ASSERT_TRUE(WaitForParty(2));
    ASSERT_TRUE(session_.RunUntil([] { return HUDVisible; }));
    const int caption = platform::GetCaptionHeight(dosbox_->Window());
    ASSERT_GT(caption, 0) << "openbox frames the emulator";
    const std::string settings = session_.programFolder() + "Tarvik.dat";
    std::remove(settings.c_str());

    HUDRightClickRequest = true;
    ASSERT_TRUE(session_.RunTicks(1));
    EXPECT_FALSE(HUDRightClickRequest);
    EXPECT_EQ(HUDTitleOffset, caption + 3);
    EXPECT_EQ(Settings.hud_title_offset, caption + 3);
    EXPECT_EQ(Settings.hud_on_top, 1);
    EXPECT_TRUE(FileExists(settings)) << "saved";
    std::remove(settings.c_str());

    HUDRightClickRequest = true;
    ASSERT_TRUE(session_.RunTicks(1));
    EXPECT_EQ(HUDTitleOffset, 0);
    EXPECT_EQ(Settings.hud_title_offset, 0);
    EXPECT_EQ(Settings.hud_on_top, 0);
    EXPECT_TRUE(FileExists(settings)) << "saved again";
}

// The hovered map cell is forgotten after more than 50 ticks (2 s) without a
// new one, but not while a map-note dialog is open.
TEST_F(MainLoop, HoveredCellIsForgottenAfterFiftyIdleTicksUnlessADialogIsOpen) {
    Attach(1, nullptr, PartyOf({"ALIAS", "BRUNO"}, 2));
    ASSERT_TRUE(WaitForParty(2));
    ASSERT_TRUE(session_.RunUntil([] { return MapVisible; }));
    const auto hover = [] {
        HoverIdleTicks = 0;
        HoveredCellX = PreviousHoveredCellX = 3;
        HoveredCellY = PreviousHoveredCellY = 4;
    };
    const auto kept = [] {
        return HoveredCellX == 3 && HoveredCellY == 4 && PreviousHoveredCellX == 3 &&
               PreviousHoveredCellY == 4;
    };
    hover();
    ASSERT_TRUE(session_.RunTicks(50));
    EXPECT_EQ(HoverIdleTicks, 50);
    EXPECT_TRUE(kept()) << "still hovered after 50 ticks";
    ASSERT_TRUE(session_.RunTicks(1));
    EXPECT_EQ(HoveredCellX, -1);
    EXPECT_EQ(HoveredCellY, -1);
    EXPECT_EQ(PreviousHoveredCellX, -1);
    EXPECT_EQ(PreviousHoveredCellY, -1);

    hover();
    MapDialogBusy = true;
    ASSERT_TRUE(session_.RunTicks(60));
    EXPECT_TRUE(kept()) << "a note dialog keeps the hovered cell";
    MapDialogBusy = false;
    ASSERT_TRUE(session_.RunTicks(1));
    EXPECT_EQ(HoveredCellX, -1);
}

// In combat with the map shown, positions and monsters are read on every
// third tick (each read starts by forgetting the cursor's combatant).
TEST_F(MainLoop, CombatIsReadEveryThirdTick) {
    Attach(1, nullptr, CombatPartyOf({"ALIAS", "BRUNO"}));
    ASSERT_TRUE(session_.RunUntil([] { return PartyCount == 2 && InCombat && MapVisible; }));
    std::vector<bool> read; // per tick: the cursor's combatant was forgotten
    session_.AfterEachTick([&] {
        read.push_back(CursorCombatant == 0);
        CursorCombatant = 5;
    });
    ASSERT_TRUE(session_.RunTicks(1));
    read.clear();
    ASSERT_TRUE(session_.RunTicks(12));
    ASSERT_GE(read.size(), 12u);
    int reads = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        reads += read[i] ? 1 : 0;
        if (read[i] && i + 3 < read.size()) {
            EXPECT_FALSE(read[i + 1]) << i;
            EXPECT_FALSE(read[i + 2]) << i;
            EXPECT_TRUE(read[i + 3]) << i;
        }
    }
    EXPECT_EQ(reads, 4) << "12 ticks, one read in three";
}

// What the windows asked about the combatants goes with the combat: a click on
// one (the editor's request) and the hover over one (the statistics), both
// left right before the tick that sees the combat end, and the read countdown,
// so that the next combat is read on its first tick. The same requests go
// with a party that went out of action.
TEST_F(MainLoop, WhatTheWindowsAskedOfTheCombatantsGoesWhenTheCombatEnds) {
    Attach(1, nullptr, CombatPartyOf({"ALIAS", "BRUNO"}));
    ASSERT_TRUE(session_.RunUntil([] { return PartyCount == 2 && InCombat && MapVisible; }));
    ASSERT_TRUE(session_.RunUntil([] { return CombatReadCountdown != 0; }));
    for (std::int64_t record : records_)
        Poke(record + CombatOffset(), {0, 0, 0, 0});
    EditorSelectRequest = 2;
    HoveredCombatant = 1;
    ASSERT_TRUE(session_.RunTicks(1));
    ASSERT_FALSE(InCombat);
    EXPECT_EQ(CombatReadCountdown, 0) << "the next combat is read on its first tick";
    EXPECT_EQ(EditorSelectRequest, 0);
    EXPECT_FALSE(EditorVisible) << "the editor opened for a combatant of the ended combat";
    EXPECT_EQ(HoveredCombatant, 0);
    EXPECT_FALSE(StatisticsVisible);

    EditorSelectRequest = 2;
    HoveredCombatant = 1;
    for (std::int64_t record : records_)
        Poke(record + EnabledOffset(), {0});
    ASSERT_TRUE(session_.RunTicks(1));
    ASSERT_TRUE(GonePartyKnown);
    EXPECT_EQ(EditorSelectRequest, 0) << "a request for the next party";
    EXPECT_EQ(HoveredCombatant, 0);
}

// AUTO-AMMO runs its item pass every 2000 ms (50 ticks of 40 ms) outside
// combat; with the editor open the pass is left out but the count restarts
// all the same.
TEST_F(MainLoop, AutoAmmoCountRestartsEveryFiftyTicks) {
    Attach(1, nullptr, PartyOf({"ALIAS", "BRUNO"}, 2));
    Settings.auto_ammo = 1;
    Settings.auto_id = 0;
    ASSERT_TRUE(WaitForParty(2));
    ASSERT_TRUE(session_.RunUntil([] { return MapVisible; }));
    std::vector<std::uint64_t> restarts; // ticks after which the count was 0
    session_.AfterEachTick([&] {
        if (AutoAmmoTicks == 0)
            restarts.push_back(TicksRun);
    });
    for (const bool editorOpen : {false, true}) {
        SCOPED_TRACE(editorOpen ? "editor open" : "editor hidden");
        EditorVisible = editorOpen;
        restarts.clear();
        ASSERT_TRUE(session_.RunUntil([&] { return restarts.size() >= 2; }));
        EXPECT_EQ(restarts[1] - restarts[0], 50u);
        EXPECT_EQ(EditorVisible, editorOpen);
    }
}

// The party-size byte lies where nothing can be read: the tick ends quietly
// instead of taking the bytes of an earlier read for it.
TEST(MainLoopShortRead, UnreadablePartySizeEndsEachTickQuietly) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start("DOSBox 0.74-3, Program:    START"));
    GameDatBuilder game = GameInImage(PartyGameDat(), 1);
    game.set([](TGameData& g) { g.party_size_pos = 0x40000000; }); // far past the block
    MemoryImage image(game.data());
    image.signatures();
    ASSERT_TRUE(fake.Load(image));
    Session session;
    ASSERT_TRUE(session.Create(1, game));
    session.form().SearchGame_TimerTimer();
    ASSERT_EQ(MemoryBase, fake.Base());
    const std::size_t logged = session.Messages().size();

    ASSERT_TRUE(session.RunTicks(10));
    EXPECT_FALSE(HUDVisible) << "a stale read buffer was taken for the party size";
    EXPECT_EQ(HUDPage, 0);
    EXPECT_EQ(PartyCount, 0);
    EXPECT_EQ(PendingPartySize, 0);
    EXPECT_EQ(session.Messages().size(), logged);
    EXPECT_TRUE(session.form().Verify_Timer.isActive());
}

// The real program as a second process: a corrupted signature ends it.
TEST(MainLoopProcess, CorruptedSignatureEndsTheProgramAfterFiveSeconds) {
    TarvikOnScreen screen;
    GameDatBuilder game = GameInImage(PartyGameDat(), 1);
    ASSERT_TRUE(
        screen.StartEmulator(game.data(), MemoryImage(game.data()).signatures().fileBytes()));
    const std::string& program = screen.program;
    ASSERT_FALSE(game.write(screen.DataFolder("01. Pool of Radiance")).empty());
    ASSERT_TRUE(screen.StartTarvik({"1", screen.gameFolder}, "Tarvik"));
    ChildProcess& tarvik = screen.tarvik;
    const auto attached = [&] {
        for (const std::string& m : LogMessages(program + "Log.txt"))
            if (m.rfind("2nd identifier matches.", 0) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(attached, std::chrono::seconds(30)));

    const Bytes garbage(DefaultIdentifier2.size(), 0xEE);
    ASSERT_TRUE(screen.Poke(game.data().identifier_2_pos, garbage));
    ASSERT_TRUE(WaitUntil([&] { return !tarvik.Running(); }, std::chrono::seconds(30)));

    EXPECT_EQ(tarvik.ExitCode(), 0);
    StringList lines;
    ASSERT_TRUE(LoadLines(program + "Log.txt", lines));
    const StringList messages = LogMessagesOf(lines);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2],
              "Base address identifiers did not match for 5 seconds.");
    EXPECT_EQ(messages.back(), "Tarvik session ended.");
}

} // namespace
} // namespace tarvik::test
