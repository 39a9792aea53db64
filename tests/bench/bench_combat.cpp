// The main-loop tick in a combat of 80 combatants (8 members, 72 monsters)
// with the combat grid and the statistics window drawn: the real session
// (start-up, game search, the 40 ms timer) attached to real DOSBox on its own
// Xvfb with openbox, the HUD, map and statistics windows on Qt's xcb
// platform on that server, the mouse put over a monster's box through the X
// server (the statistics window must show in every measured tick, or the
// goal is not met). Reports the CPU time of
// each tick (median and percentiles), apart for the ticks that read the
// combat and draw the grid (every third) and for the others, and the time
// of the grid's and the statistics window's drawing alone.
//
//   tarvik_bench_combat [--ticks N]      measure N ticks (default 1500)
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Combat.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Statistics.h"
#include "overlays/Tarvik_Viewer.h"
#include "tests/bench/bench_stats.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/FontStandIns.h"
#include "tests/support/PartyImage.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace tarvik::test {
namespace {

constexpr int Members = 8;
constexpr int Combatants = 80;
constexpr int HoveredSlot = 40;
constexpr std::int64_t CombatListOffset = GameOffsetOf(0x30100);
constexpr std::int64_t ActivePtr = GameOffsetOf(0x30020);

// Every record says "in combat"; members first, then the monsters, each
// with an armour class and THAC0 for the statistics window.
std::vector<Bytes> CombatRecords(const TGameData& game) {
    std::vector<Bytes> records;
    for (int i = 1; i <= Combatants; ++i) {
        CharacterRecord r(game);
        r.name((i <= Members ? "HERO" : "MONSTER") + std::to_string(i));
        r.set(49, 40).set(50, 10 + i % 30).set(54, 1).set(5, 0x00010001);
        r.set(150, i > Members ? 1 : 0).set(122, 56).set(125, 45);
        records.push_back(r.bytes());
    }
    return records;
}

// 4-byte entries x, y, slot, size code: the members in a row, the monsters
// spread over a field 40 cells wide (a grid of 45 cells), a few of them
// larger than one cell.
Bytes CombatList() {
    Bytes list;
    for (int slot = 1; slot <= Combatants; ++slot) {
        const int x = slot <= Members ? 2 * slot : (slot * 7) % 40;
        const int y = slot <= Members ? 2 : 4 + (slot * 3) % 20;
        const int size = slot % 9 == 0 ? 4 : 1;
        list.insert(list.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(size)});
    }
    return list;
}

bool Fail(const char* why) {
    std::fprintf(stderr, "bench_combat: %s\n", why);
    return false;
}

struct Bench {
    GameDatBuilder game;
    std::unique_ptr<MemoryImage> image;
    std::unique_ptr<DosBox> dosbox;
    Session session;
    std::unique_ptr<TStatistics_Form> statistics;
    std::unique_ptr<THUD_Form> hud;
    std::unique_ptr<TMap_Form> map;
    std::unique_ptr<TViewer_Form> viewer;

    bool Start() {
        game = GameInImage(PartyGameDat(), 1);
        game.set([](TGameData& g) {
            g.combat_pos = static_cast<std::int32_t>(CombatListOffset);
            g.active_ptr = static_cast<std::int32_t>(ActivePtr);
        });
        game.field(122, 0xD1, 1).field(125, 0xD3, 1);
        image = std::make_unique<MemoryImage>(game.data());
        image->signatures().value(game.data().indoors_flag_pos, 1, 1);
        image->value(game.data().party_size_pos, Members, 1);
        const auto records = image->chain(game.data().first_ptr, CombatRecords(game.data()), 0);
        image->farPointer(ActivePtr, records[Members + 2]);
        image->put(CombatListOffset, CombatList());
        dosbox = std::make_unique<DosBox>(
            DosBox::Options{.program = "START", .image = image->fileBytes()});
        if (dosbox->StartAndWaitForImage(game.data()) == 0)
            return Fail("DOSBox did not load the image");
        if (!session.Create(1, game))
            return Fail("start-up failed");
        // The windows, in the order the program creates them.
        statistics = std::make_unique<TStatistics_Form>();
        Statistics_Form = statistics.get();
        hud = std::make_unique<THUD_Form>();
        HUD_Form = hud.get();
        map = std::make_unique<TMap_Form>();
        Map_Form = map.get();
        viewer = std::make_unique<TViewer_Form>();
        Viewer_Form = viewer.get();
        session.form().SearchGame_TimerTimer();
        if (MemoryBase == 0)
            return Fail("the game search did not attach");
        if (!session.RunUntil([] {
                return PartyCount == Members && InCombat && MapVisible &&
                       CombatantCount == Combatants;
            }))
            return Fail("the party was not loaded in combat");
        return true;
    }
    ~Bench() {
        Statistics_Form = nullptr;
        HUD_Form = nullptr;
        Map_Form = nullptr;
        Viewer_Form = nullptr;
    }
};

// The mouse over the hovered monster's box, moved through the X server: the
// map window's own mouse handler takes the combatant under it.
bool HoverMonster(TMain_Form& form) {
    form.Verify_TimerTimer(); // the grid's screen boxes of this map size
    const auto& box = Party[HoveredSlot].screen_box;
    const QPoint at = Map_Form->mapToGlobal(QPoint((box[0] + box[2]) / 2, (box[1] + box[3]) / 2));
    if (!MouseTo(at.x(), at.y()))
        return false;
    return WaitUntil([&] {
        QApplication::processEvents();
        return HoveredCombatant == HoveredSlot;
    });
}

void Report(const char* what, const std::vector<double>& ms) {
    if (ms.empty())
        return;
    std::printf("%-34s %5zu  median %.3f  p90 %.3f  p99 %.3f  max %.3f ms\n", what, ms.size(),
                Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()));
}

int Run(Bench& bench, std::uint64_t ticks) {
    std::vector<double> all, drawing, other, grid, stats;
    int statisticsShown = 0;
    QEventLoop loop;
    TMain_Form& form = bench.session.form();
    QObject::disconnect(&form.Verify_Timer, &QTimer::timeout, &form,
                        &TMain_Form::Verify_TimerTimer);
    if (!HoverMonster(form)) {
        std::printf("The mouse over monster %d did not hover it: nothing measured\n", HoveredSlot);
        return 1;
    }
    QObject::connect(&form.Verify_Timer, &QTimer::timeout, &form, [&] {
        const double cpu = ThreadCpuMs();
        form.Verify_TimerTimer();
        const double used = ThreadCpuMs() - cpu;
        all.push_back(used);
        // A tick that read the combat sets the countdown to 2.
        (CombatReadCountdown == 2 ? drawing : other).push_back(used);
        statisticsShown += Statistics_Form->isVisible() ? 1 : 0;
        if (all.size() >= ticks)
            loop.quit();
    });
    QTimer::singleShot(std::chrono::milliseconds(ticks * 40 * 3 + 10000), &loop, &QEventLoop::quit);
    loop.exec();
    // The two drawings alone, as often again.
    for (std::uint64_t i = 0; i < ticks / 3; ++i) {
        double cpu = ThreadCpuMs();
        DrawCombatGrid();
        grid.push_back(ThreadCpuMs() - cpu);
        cpu = ThreadCpuMs();
        BuildCombatantStatistics();
        stats.push_back(ThreadCpuMs() - cpu);
    }
    if (all.empty())
        return Fail("no tick ran") ? 0 : 1;
    std::printf("Combat of %d combatants (%d members), grid of %d cells on a %d x %d map, "
                "statistics window shown in %d of %zu ticks\n",
                CombatantCount, PartyCount, CombatGridCells(std::max(BattleWidth, BattleHeight)),
                MapPaintBoxWidth, MapPaintBoxHeight, statisticsShown, all.size());
    std::printf("CPU time (this thread):\n");
    Report("every tick", all);
    Report("ticks that read and draw the grid", drawing);
    Report("the other ticks", other);
    Report("DrawCombatGrid alone", grid);
    Report("BuildCombatantStatistics alone", stats);
    const bool shown = statisticsShown == static_cast<int>(all.size());
    std::printf("Goal: median tick under 3 ms with the statistics window shown: %s\n",
                !shown                       ? "NOT met (the window did not show in every tick)"
                : Percentile(all, 0.5) < 3.0 ? "met"
                                             : "NOT met");
    return 0;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    std::uint64_t ticks = 1500;
    int exitCode = 0;
    if (!tarvik::test::ReadTicksOption(argc, argv, ticks, exitCode))
        return exitCode;
    // The windows on the benchmark's own X server, where the mouse is moved.
    tarvik::test::Xvfb x{tarvik::test::Xvfb::Options{.windowManager = true}};
    if (!x.Start()) {
        std::fprintf(stderr, "bench_combat: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("SDL_AUDIODRIVER", "dummy");
    static int qtArgc = 1;
    static char name[] = "tarvik_bench_combat";
    static char* qtArgv[] = {name, nullptr};
    QApplication application(qtArgc, qtArgv);
    tarvik::test::UseFontStandIns();
    tarvik::test::Bench bench;
    if (!bench.Start())
        return 1;
    return tarvik::test::Run(bench, ticks);
}
