// The automap's costs against real DOSBox on its own Xvfb: a 50 x 50 map in
// game memory, every cell explored, a note on every fifth cell, the map
// window shown (Qt offscreen) and a party of one standing in it.
//
//   tarvik_bench_map [--ticks N]   (default 500)
//
// Reports, as CPU time of this thread:
//   - DetectMapChange while the location is pending (plane 1 differs from its
//     reference, so each call reads the 20480 bytes and searches all planes);
//   - one DrawDungeonMap of the whole map with its notes, drawn anew;
//   - a steady DrawDungeonMap (nothing changed), of the 50 x 50 map and of
//     its 10 x 10 corner: a steady tick's map work should not grow with
//     the map;
//   - the main-loop tick with the map window shown (median, 99th percentile).
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "overlays/Tarvik_Map_Form.h"
#include "tests/bench/bench_stats.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/Xvfb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tarvik::test {
namespace {

// Walls of every kind all over the map.
MapPlanes BigMap() {
    MapPlanes map(50, 50);
    map.border(7);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            map.wall(x, y, (x + y) % 4, (x * 7 + y) % 10);
            if ((x + y) % 6 == 0)
                map.wall(x, y, SideE, 8).door(x, y, SideE, 1);
            map.area(x, y, 1 + (x + y) % 100);
        }
    return map;
}

void Report(const char* what, std::vector<double> ms) {
    std::printf("%-44s median %7.3f ms  p99 %7.3f ms  (%zu runs)\n", what, Percentile(ms, 0.5),
                Percentile(ms, 0.99), ms.size());
}

int Run(std::uint64_t ticks) {
    Xvfb x({.windowManager = true});
    if (!x.Start())
        return std::printf("Xvfb did not start\n"), 1;
    GameDatBuilder game = GameInImage(MapGameDat(PartyGameDat()), 1);
    const MapPlanes map = BigMap();
    AddMap(game, 1, "Big hall", 1, 2, map);
    MemoryImage image(game.data());
    const MapPlacement placement = LayOutPartyInMap(image, game.data(), 1, map, {20, 20, 0});
    DosBox dosbox({.program = "START", .image = image.fileBytes()});
    const ProcessAddress base = dosbox.StartAndWaitForImage(game.data());
    if (base == 0)
        return std::printf("DOSBox did not load the image (%s)\n", dosbox.LogFile().c_str()), 1;

    Session session;
    if (!session.Create(1, game))
        return std::printf("the session did not start\n"), 1;
    Settings.map_window_on = 1;
    Settings.map_docking = 1;
    Settings.map_size = 600;
    TMap_Form form;
    Map_Form = &form;
    session.form().SearchGame_TimerTimer();
    if (!session.RunUntil([] { return MapVisible && CurrentMapIndex == 1 && !MapRereadPending; }))
        return std::printf("the map was not shown\n"), 1;
    for (auto& column : ExploredMaps[1].explored)
        column.fill(1);
    StringList& notes = ChangeNoteLines();
    notes.clear();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            if ((x + y * 50) % 5 == 0)
                notes.insert(notes.end(), {Format("#2,%d,%d", x, y),
                                           std::to_string((x + y * 50) / 5 + 1), "A note"});
    ParseNotes();

    // The whole tick with the map shown.
    std::vector<double> tickMs;
    QEventLoop loop;
    QObject::disconnect(&session.form().Verify_Timer, &QTimer::timeout, &session.form(),
                        &TMain_Form::Verify_TimerTimer);
    QObject::connect(&session.form().Verify_Timer, &QTimer::timeout, &session.form(), [&] {
        const double cpu = ThreadCpuMs();
        session.form().Verify_TimerTimer();
        tickMs.push_back(ThreadCpuMs() - cpu);
        if (tickMs.size() >= ticks)
            loop.quit();
    });
    loop.exec();

    // A replaced picture is drawn anew; an unchanged one only checked.
    const auto draws = [](bool anew) {
        std::vector<double> ms;
        for (int i = 0; i < 200; ++i) {
            if (anew)
                MapRenderBitmap = MapRenderBitmap.copy();
            const double cpu = ThreadCpuMs();
            DrawDungeonMap(0, 0);
            ms.push_back(ThreadCpuMs() - cpu);
        }
        return ms;
    };
    const std::vector<double> drawMs = draws(true);
    const std::vector<double> steadyMs = draws(false);
    MapWidth = MapHeight = 10;
    DrawDungeonMap(0, 0);
    const std::vector<double> smallSteadyMs = draws(false);
    MapWidth = MapHeight = 50;

    // A pending location: plane 1 moved elsewhere with one byte changed.
    session.form().Verify_Timer.stop();
    const std::int64_t moved = placement.data + 0x6000;
    Bytes planes = image.get(placement.data, 0x3000);
    planes[FirstPlaneOffset + 2400] ^= 0x11;
    platform::ProcessHandle process;
    if (!process.Open(dosbox.Pid()))
        return std::printf("DOSBox cannot be written\n"), 1;
    static_cast<void>(
        process.Write(base + static_cast<ProcessAddress>(moved), planes.data(), planes.size()));
    const Bytes pointer = FarPointerBytes(moved);
    static_cast<void>(process.Write(base + static_cast<ProcessAddress>(MapDataPtrPos),
                                    pointer.data(), pointer.size()));
    DetectMapChange();
    if (!MapRereadPending)
        return std::printf("the location did not stay pending\n"), 1;
    std::vector<double> detectMs;
    for (int i = 0; i < 200; ++i) {
        const double cpu = ThreadCpuMs();
        DetectMapChange();
        detectMs.push_back(ThreadCpuMs() - cpu);
    }

    Report("DetectMapChange, location pending", detectMs);
    Report("DrawDungeonMap, 50 x 50 explored, 500 notes", drawMs);
    Report("  steady, 50 x 50", steadyMs);
    Report("  steady, 10 x 10", smallSteadyMs);
    Report("main-loop tick, map window shown", tickMs);
    Map_Form = nullptr;
    return 0;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    std::uint64_t ticks = 500;
    int exitCode = 0;
    if (!tarvik::test::ReadTicksOption(argc, argv, ticks, exitCode))
        return exitCode;
    return tarvik::test::Run(std::max<std::uint64_t>(ticks, 1));
}
