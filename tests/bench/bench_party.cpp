// Costs of the party readers that run inside the 40 ms main-loop tick,
// against a running DOSBox under Xvfb whose memory holds an 8-member party:
// one RefreshParty of the whole party, one ReadEffects of a chain of 20
// effect records and one ReadItems of a chain of 16 items (per member, for
// one member and for all eight). Each reports time per call and X round
// trips per call. A full refresh of 8 members should stay well under 2 ms.
//
// Run: build-dir/tests/bench/tarvik_bench --benchmark_filter=Party
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Stats.h"
#include "core/Tarvik_XPTable.h"
#include "core/character/Tarvik_Level.h"
#include "platform/X11Windows.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/support/DosBox.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tarvik::test {
namespace {

constexpr int Members = 8;
constexpr int EffectsPerMember = 20;
constexpr int ItemsPerMember = 16;
// Items link to the next by the far pointer at byte 42 (games other than 7, 10).
constexpr int ItemLinkPos = 42;

const char* const Names[Members] = {"ALIAS", "BRANDT", "CORWIN",   "DELLA",
                                    "EMBER", "FARL",   "GRISWOLD", "HALE"};

// Effect record Index of a chain: type 1..5 (named below), a duration on
// every other record, the link at the end left to the chain.
Bytes EffectRecordAt(int size, int index) {
    Bytes r(static_cast<std::size_t>(size), 0);
    r[0] = static_cast<std::uint8_t>(1 + index % 5);
    if (index % 2 == 0)
        r[1] = static_cast<std::uint8_t>(10 + index);
    return r;
}

// Item record Index: its type and an amount in the game's data block.
Bytes ItemRecordAt(const TGameData& g, int index) {
    Bytes r(static_cast<std::size_t>(g.item_record_size), 0);
    const int data = g.item_data_start;
    r[data + g.item_type_pos] = static_cast<std::uint8_t>(20 + index);
    r[data + g.item_amount_pos] = 1;
    return r;
}

// Stores a far pointer to a game offset in a 4-byte field of a record.
void PointField(CharacterRecord& r, const TGameData& g, int fieldId, std::int64_t target) {
    const Bytes link = FarPointerBytes(target);
    std::copy(link.begin(), link.end(), r.bytes().begin() + g.field_table[fieldId].offset);
}

// One DOSBox with the party for all benchmarks of this file, started on
// first use. Every member has its own effect and item chains.
struct PartyEmulator {
    GameDatBuilder game = PartyGameDat();
    std::unique_ptr<MemoryImage> image;
    Xvfb xvfb;
    std::unique_ptr<DosBox> dosbox;
    ProcessAddress base = 0;
    std::string error;

    PartyEmulator() {
        image = std::make_unique<MemoryImage>(game.data());
        image->signatures().value(game.data().indoors_flag_pos, 1, 1);
        std::vector<PartyMember> members;
        for (int i = 0; i < Members; ++i)
            members.push_back(PartyMember{Member(i).bytes()});
        LayOutParty(*image, game.data(), std::move(members));
        if (!xvfb.Start()) {
            error = "Xvfb could not be started";
            return;
        }
        dosbox = std::make_unique<DosBox>(
            DosBox::Options{.program = "START", .image = image->fileBytes()});
        if (!dosbox->Start()) {
            error = "DOSBox could not be started";
            return;
        }
        base = dosbox->WaitForImage(game.data());
        if (base == 0)
            error = "the memory image did not load in DOSBox";
    }

    // A fighter of level 4 with 20 of 24 hit points, in action, with its
    // chains of effects and items.
    CharacterRecord Member(int i) {
        const TGameData& g = game.data();
        CharacterRecord r(g);
        r.name(Names[i]).set(FieldClass, ClassFighter).set(FieldLevelFighter, 4);
        r.set(FieldHitPointsMaximum, 24)
            .set(FieldHitPointsCurrent, 20)
            .set(FieldEnabled, 1)
            .set(FieldExperience, 9000);
        r.set(FieldNumberOfItems, ItemsPerMember);
        std::vector<Bytes> effects, items;
        for (int k = 0; k < EffectsPerMember; ++k)
            effects.push_back(EffectRecordAt(g.effect_size, k));
        for (int k = 0; k < ItemsPerMember; ++k)
            items.push_back(ItemRecordAt(g, k));
        PointField(r, g, FieldEffectsAddress, image->chain(0, effects, g.effect_size - 4).front());
        PointField(r, g, FieldItemsAddress, image->chain(0, items, ItemLinkPos).front());
        return r;
    }

    // Makes this emulator and its game current (the memory benchmarks of
    // this program attach to a DOSBox of their own) and loads the party as
    // the main loop does. Empty when all members and their chains were read.
    std::string Install() {
        if (!error.empty())
            return error;
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
        UseEmulatorTitle();
        GameData = game.data();
        ValueNames = game.lines();
        InitExperienceTable();
        MaxLevels.fill(0);
        EffectNames = {"- held", "bless", "prayer", "protection from evil", "strength"};
        Settings.auto_id = Settings.auto_ammo = 0;
        DetachGameMemory();
        ScanProcessId = dosbox->Pid();
        if (!AttachGameMemory(base))
            return "could not attach to DOSBox's memory";
        ResetParty();
        PartyCount = Members;
        LoadParty();
        if (PartyCount != Members || Party[Members].address == 0)
            return "the party was not loaded";
        EffectRefreshCountdown = 0;
        ReadEffects();
        ReadItems();
        if (EffectLists[Members].size() != EffectsPerMember ||
            ItemCounts[Members] != ItemsPerMember)
            return "the effect or item chains were not read whole";
        return {};
    }
};

PartyEmulator* ThePartyEmulator() {
    static PartyEmulator emulator;
    return &emulator;
}

bool Ready(benchmark::State& state) {
    const std::string error = ThePartyEmulator()->Install();
    if (error.empty())
        return true;
    state.SkipWithError(error.c_str());
    return false;
}

void CountRoundTrips(benchmark::State& state, std::uint64_t before) {
    state.counters["X_round_trips_per_call"] =
        static_cast<double>(platform::XRoundTrips() - before) /
        static_cast<double>(state.iterations());
}

// One refresh of all 8 members as the main loop makes it each tick. The
// effect read it makes on every 16th call is kept out (ReadEffects is
// measured on its own below).
void PartyRefreshEightMembers(benchmark::State& state) {
    if (!Ready(state))
        return;
    const std::uint64_t before = platform::XRoundTrips();
    for (auto _ : state) {
        EffectRefreshCountdown = 1000;
        benchmark::DoNotOptimize(RefreshParty());
    }
    CountRoundTrips(state, before);
}
BENCHMARK(PartyRefreshEightMembers)->Unit(benchmark::kMicrosecond);

// One effect read of Arg members, each with a chain of 20 records; the
// countdown is cleared first so that every call reads.
void PartyReadEffects(benchmark::State& state) {
    if (!Ready(state))
        return;
    PartyCount = static_cast<std::int32_t>(state.range(0));
    const std::uint64_t before = platform::XRoundTrips();
    for (auto _ : state) {
        EffectRefreshCountdown = 0;
        benchmark::DoNotOptimize(ReadEffects());
    }
    CountRoundTrips(state, before);
    PartyCount = Members;
}
BENCHMARK(PartyReadEffects)
    ->ArgName("members")
    ->Arg(1)
    ->Arg(Members)
    ->Unit(benchmark::kMicrosecond);

// One item read of Arg members, each with a chain of 16 items.
void PartyReadItems(benchmark::State& state) {
    if (!Ready(state))
        return;
    PartyCount = static_cast<std::int32_t>(state.range(0));
    const std::uint64_t before = platform::XRoundTrips();
    for (auto _ : state)
        ReadItems();
    CountRoundTrips(state, before);
    PartyCount = Members;
}
BENCHMARK(PartyReadItems)->ArgName("members")->Arg(1)->Arg(Members)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarvik::test
