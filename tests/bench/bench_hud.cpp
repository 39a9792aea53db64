// The HUD's part of a main-loop tick: LayoutHUD, DrawHUDPage with the party
// panel of 8 members with icons and effect lines, the paint, and the map
// window's drawing and paint, on Qt's offscreen platform. Reports the CPU
// time per tick (median, 95th and 99th percentile) and, with --seconds, the resident
// memory every minute of a long run (ticks every 40 ms).
//
//   tarvik_bench_hud [--ticks N]       N ticks as fast as they go (default 1500)
//   tarvik_bench_hud --seconds S       S seconds at one tick per 40 ms
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/bench/bench_stats.h"
#include "tests/support/FontStandIns.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

using namespace tarvik;
using namespace tarvik::test;

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void PartyOfEight() {
    PartyCount = 8;
    MostEffectLines = 4;
    for (int i = 1; i <= 8; ++i) {
        tcharacter& c = Party[i];
        c.name = "MEMBER " + std::to_string(i);
        c.address = 0x1000u * static_cast<unsigned>(i);
        c.hit_points_current = 3 * i;
        c.hit_points_maximum = 30;
        c.enabled = 1;
        c.experience = 1000 * i;
        c.next_level_xp = 9000;
        EffectLists[static_cast<std::size_t>(i)] = {"+ bless (12)", "- poisoned", "+ prayer (3)",
                                                    "- slowed (5)"};
        for (int k = 1; k <= 8; ++k) {
            IconPictures[i][k] = QImage(48, 48, QImage::Format_RGB32);
            IconPictures[i][k].fill(qRgb(20 * k, 10 * i, 90));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    tarvik::test::UseFontStandIns();
    int ticks = 1500;
    int seconds = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--ticks")
            ticks = std::stoi(argv[i + 1]);
        if (std::string(argv[i]) == "--seconds")
            seconds = std::stoi(argv[i + 1]);
    }
    InitGlobals("/tmp");
    SetDefaultSettings();
    Settings.game_slot = 1;
    GameWindowRect = {100, 300, 1380, 1100};
    GameWindowWidth = 1280;
    GameWindowHeight = 800;
    PartyOfEight();
    THUD_Form hud;
    HUD_Form = &hud;
    TMap_Form map;
    Map_Form = &map;
    hud.show();
    ResizeMapBitmaps();
    HUDPage = 1;
    std::vector<double> cpu;
    const auto start = std::chrono::steady_clock::now();
    long firstKiB = -1;
    for (int n = 0; seconds > 0 || n < ticks; ++n) {
        const double before = ThreadCpuMs();
        LayoutHUD();
        DrawHUDPage();
        hud.HUD_PaintBoxPaint();
        map.PlaceMapWindow();
        DrawDungeonMap(0, 0);
        map.Map_PaintBoxPaint();
        QCoreApplication::processEvents();
        cpu.push_back(ThreadCpuMs() - before);
        if (seconds <= 0)
            continue;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (n % 1500 == 0) {
            if (firstKiB < 0 && n > 0)
                firstKiB = ResidentKiB();
            std::printf("after %4.0f s: resident %ld KiB\n", elapsed, ResidentKiB());
            std::fflush(stdout);
        }
        if (elapsed >= seconds)
            break;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (n + 1)));
    }
    std::printf("ticks %zu: CPU per tick median %.3f ms, 95th percentile %.3f ms, 99th "
                "percentile %.3f ms; resident %ld KiB\n",
                cpu.size(), Percentile(cpu, 0.5), Percentile(cpu, 0.95), Percentile(cpu, 0.99),
                ResidentKiB());
    HUD_Form = nullptr;
    Map_Form = nullptr;
    return 0;
}
