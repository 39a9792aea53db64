// The real program at work: Xvfb with openbox, real DOSBox running the test
// DOS program with a generated game (waiting for a key as the old games do,
// polling the keyboard in a tight loop, so that DOSBox runs every cycle as a
// player's does; --halting-game runs the tests' program instead, which halts
// between polls and leaves DOSBox idle), and the deliverable Tarvik_Audio as a
// second process on Qt's xcb platform, put into a steady state as a player
// would (the mouse moved and buttons clicked through the X server). For each
// state and each program it reports:
//
//   - CPU per tick, median and 99th percentile: the CPU time of every thread
//     of the process (/proc/PID/task/TID/schedstat, nanoseconds), sampled
//     every millisecond and cut into ticks where the main thread wakes after
//     being idle, a tick taking everything up to the next wake at least 30 ms
//     later;
//   - the whole process's CPU time per second beside DOSBox's (and the X
//     server's) over the same interval (/proc/PID/stat);
//   - system calls per tick: `strace -f -c` attached to every thread of the
//     process for a second interval, divided by the ticks of that interval;
//   - X round trips per tick over every connection of the process (its own
//     Xlib one and Qt's): a small library loaded with LD_PRELOAD
//     (xcount_preload.cpp) counts every wait for the server's answer to a
//     request;
//   - the resident memory at the end;
//   - where the process's CPU goes: each thread's CPU time per second over
//     the clean interval (/proc/PID/task/TID/schedstat, threads of one name
//     summed, the main thread as "main"), and the window manager's beside
//     the X server's.
//
// The states: the dungeon with the HUD strip and the map (a party of four
// with icons and effects; a 10 x 10 map explored whole, and a 50 x 50 one
// explored whole with 500 notes), the same 10 x 10 dungeon with a changing
// game (busy: every member's hit points change on every tick; walking: the
// party steps one cell on every tick; the bench writes into DOSBox's memory
// as the game would), combat with 80 combatants, the grid and the statistics
// window of the monster under the mouse, and the character editor open over
// the dungeon.
//
//   tarvik_bench_program [--seconds S] [--strace-seconds S] [--before PROGRAM]
//                        [--with LABEL=PROGRAM]... [--env LABEL VAR=VALUE]...
//                        [--only NAME] [--soak SECONDS] [--floor] [--halting-game]
//
// --before runs another build of Tarvik_Audio (e.g. main's, copied aside)
// through the same states in the same run, for figures side by side; --with
// does the same for any program under a label of its own (the builds
// without music: --with Edit=build/Tarvik_Edit --with Tarvik=build/Tarvik).
// --env gives the program of one label (or of a floor row: "floor") one
// more environment variable, e.g. to run the same build on another Qt
// event dispatcher (--with unix=build/Tarvik_Audio --env unix QT_NO_GLIB=1).
// --soak runs the dungeon for that long and prints the resident memory
// every minute. --floor adds two programs measured the same way beside the
// same DOSBox: a Qt program on the xcb platform with one shown window that
// only wakes every 40 ms, and the same asking the server for the pointer
// once a tick: no tick of Tarvik can cost less than they do.
#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Text.h"
#include "session/Tarvik_Main.h"
#include "tests/bench/bench_stats.h"
#include "tests/bench/xcount_file.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DemoGame.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include "platform/X11Windows.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tarvik::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double TickMs = 40.0;
// The --env variables of the program being measured now.
std::vector<std::string> ExtraEnvironment;
// How the game in DOSBox waits for a key (--halting-game: halting).
DosWait GameWait = DosWait::Polling;
// The mouse rests here between the states' own places: over no window.
constexpr int RestX = 5;
constexpr int RestY = 5;

// ---- What /proc says ------------------------------------------------------------

// CPU nanoseconds of one thread (the first field of its schedstat).
std::uint64_t ThreadRuntimeNs(int pid, int tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                     "/schedstat");
    std::uint64_t ns = 0;
    in >> ns;
    return ns;
}

// CPU milliseconds of a whole process, every thread (user and system).
double ProcessCpuMs(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The name a thread gave itself (/proc/PID/task/TID/comm).
std::string ThreadName(int pid, int tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// CPU nanoseconds of every thread of Pid, by thread id.
struct ThreadTime {
    std::string name;
    std::uint64_t ns = 0;
};
std::map<int, ThreadTime> ThreadTimes(int pid) {
    std::map<int, ThreadTime> threads;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const int tid = std::atoi(entry.path().filename().c_str());
        if (tid > 0)
            threads[tid] = {tid == pid ? "main" : ThreadName(pid, tid), ThreadRuntimeNs(pid, tid)};
    }
    return threads;
}

// CPU milliseconds per second of each thread name between two pictures of
// the threads (a thread born meanwhile counts from 0), the busiest first.
std::vector<std::pair<std::string, double>> ThreadRates(const std::map<int, ThreadTime>& before,
                                                        const std::map<int, ThreadTime>& after,
                                                        double seconds) {
    std::map<std::string, double> byName;
    for (const auto& [tid, now] : after) {
        const auto then = before.find(tid);
        const std::uint64_t start = then == before.end() ? 0 : then->second.ns;
        byName[now.name] += static_cast<double>(now.ns - std::min(now.ns, start)) / 1e6 / seconds;
    }
    std::vector<std::pair<std::string, double>> rates(byName.begin(), byName.end());
    std::stable_sort(rates.begin(), rates.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return rates;
}

long ResidentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

XCountFile ReadCounts(const std::string& path) {
    XCountFile counts;
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&counts), sizeof counts);
    return counts;
}

// ---- Ticks from the main thread's CPU time ---------------------------------------

struct RuntimeSample {
    double ms;           // since the first sample
    std::uint64_t cpuNs; // the main thread's CPU time
    std::uint64_t allNs; // the CPU time of every thread of the process
};

// The CPU nanoseconds of every thread of Pid, summed.
std::uint64_t ProcessRuntimeNs(int pid) {
    std::uint64_t ns = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const int tid = std::atoi(entry.path().filename().c_str());
        if (tid > 0)
            ns += ThreadRuntimeNs(pid, tid);
    }
    return ns;
}

// Samples the main thread and the whole process every millisecond for Seconds.
std::vector<RuntimeSample> SampleMainThread(int pid, double seconds) {
    std::vector<RuntimeSample> samples;
    const auto start = Clock::now();
    for (auto next = start;; next += 1ms) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        samples.push_back({ms, ThreadRuntimeNs(pid, pid), ProcessRuntimeNs(pid)});
        if (ms >= seconds * 1000.0)
            break;
        std::this_thread::sleep_until(next + 1ms);
    }
    return samples;
}

// The CPU milliseconds of each whole tick, every thread of the process
// counted: a tick starts where the main thread wakes after a sample without
// progress, unless that is less than 30 ms after the start of the current
// tick (a preempted tick, or the paint that follows it); the partial ticks at
// both ends are dropped.
std::vector<double> TicksOf(const std::vector<RuntimeSample>& samples) {
    std::vector<double> ticks;
    double tickStart = -1;
    double cpu = 0;
    for (std::size_t i = 2; i < samples.size(); ++i) {
        const std::uint64_t delta = samples[i].cpuNs - samples[i - 1].cpuNs;
        const bool wakes = delta > 0 && samples[i - 1].cpuNs == samples[i - 2].cpuNs;
        if (wakes && (tickStart < 0 || samples[i - 1].ms - tickStart >= 30.0)) {
            if (tickStart >= 0)
                ticks.push_back(cpu);
            tickStart = samples[i - 1].ms;
            cpu = 0;
        }
        if (tickStart >= 0)
            cpu += static_cast<double>(samples[i].allNs - samples[i - 1].allNs) / 1e6;
    }
    if (!ticks.empty())
        ticks.erase(ticks.begin()); // may have started before the first sample
    return ticks;
}

// ---- System calls ----------------------------------------------------------------

// The calls of `strace -c` attached to every thread of Pid for Seconds;
// -1 when strace could not run. Ticks gets the ticks seen meanwhile.
long CountSystemCalls(int pid, double seconds, const std::string& folder, std::size_t& ticks) {
    const std::string out = folder + "strace.txt";
    ChildProcess strace;
    ChildProcess::Options run;
    run.arguments = {"strace", "-f", "-c", "-o", out, "-p", std::to_string(pid)};
    run.logFile = folder + "strace-log.txt";
    if (!strace.Start(run))
        return -1;
    std::this_thread::sleep_for(1s); // attached to every thread
    ticks = TicksOf(SampleMainThread(pid, seconds)).size();
    strace.Signal(SIGINT);
    WaitUntil([&] { return !strace.Running(); }, 10s);
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w((std::istream_iterator<std::string>(words)),
                                   std::istream_iterator<std::string>());
        // "100.00 seconds usecs/call calls [errors] total"
        if (w.size() >= 5 && w.back() == "total")
            return std::stol(w[3]);
    }
    return -1;
}

// ---- One program in one state -----------------------------------------------------

struct Figures {
    bool measured = false;
    std::string failure;
    std::vector<double> ticks; // CPU ms of each tick
    double expectedTicks = 0;
    double tarvikMsPerS = 0, dosboxMsPerS = 0, xserverMsPerS = 0;
    double roundTripsPerTick = 0;
    double syscallsPerTick = -1;
    long residentKiB = 0;
    std::vector<std::pair<std::string, double>> threadMsPerS; // busiest first
    double windowManagerMsPerS = 0;
};

struct Stage {
    Stage() { screen.emulatorWait = GameWait; }
    TarvikOnScreen screen;
    std::string counts; // the round-trip counter's file
    // A changing game: called every 40 ms with the tick's number while the
    // state is measured, it changes the game's memory as the game would.
    std::function<void(Stage&, int tick)> drive;
    int pid() const { return screen.tarvik.Pid(); }
};

// Runs the stage's drive every 40 ms on a thread of its own for as long as
// it lives.
class Driver {
  public:
    explicit Driver(Stage& stage) {
        if (!stage.drive)
            return;
        thread_ = std::thread([this, &stage] {
            auto next = Clock::now();
            for (int tick = 0; !stop_; ++tick) {
                stage.drive(stage, tick);
                next += std::chrono::milliseconds(static_cast<int>(TickMs));
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~Driver() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Options {
    double seconds = 20;
    double straceSeconds = 10;
    std::string before;
    std::vector<std::pair<std::string, std::string>> with; // label, program
    std::multimap<std::string, std::string> environment;   // label, VAR=VALUE
    std::string only;
    double soak = 0;
    bool floor = false;
    bool haltingGame = false;
};

// The figures of a process that sits in its state: a clean interval for CPU
// and round trips, then one under strace.
Figures Measure(Stage& stage, const Options& options) {
    Figures f;
    const int pid = stage.pid();
    const int dosbox = stage.screen.dosbox->Pid();
    const int xserver = stage.screen.x.Pid();
    const int manager = stage.screen.x.WindowManagerPid();
    const XCountFile counts0 = ReadCounts(stage.counts);
    const std::map<int, ThreadTime> threads0 = ThreadTimes(pid);
    const double t0 = ProcessCpuMs(pid), d0 = ProcessCpuMs(dosbox), x0 = ProcessCpuMs(xserver),
                 m0 = ProcessCpuMs(manager);
    const auto start = Clock::now();
    const std::vector<RuntimeSample> samples = SampleMainThread(pid, options.seconds);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double t1 = ProcessCpuMs(pid), d1 = ProcessCpuMs(dosbox), x1 = ProcessCpuMs(xserver),
                 m1 = ProcessCpuMs(manager);
    const std::map<int, ThreadTime> threads1 = ThreadTimes(pid);
    const XCountFile counts1 = ReadCounts(stage.counts);
    f.threadMsPerS = ThreadRates(threads0, threads1, seconds);
    f.windowManagerMsPerS = (m1 - m0) / seconds;
    f.ticks = TicksOf(samples);
    f.expectedTicks = seconds * 1000.0 / TickMs;
    f.tarvikMsPerS = (t1 - t0) / seconds;
    f.dosboxMsPerS = (d1 - d0) / seconds;
    f.xserverMsPerS = (x1 - x0) / seconds;
    // Per tick of the interval: every 40 ms, whether or not a tick was seen.
    f.roundTripsPerTick =
        static_cast<double>(counts1.roundTrips - counts0.roundTrips) / f.expectedTicks;
    std::size_t straceTicks = 0;
    const long calls =
        options.straceSeconds > 0
            ? CountSystemCalls(pid, options.straceSeconds, stage.screen.tree.path(), straceTicks)
            : -1;
    if (calls >= 0 && straceTicks > 0)
        f.syscallsPerTick = static_cast<double>(calls) / static_cast<double>(straceTicks);
    f.residentKiB = ResidentKiB(pid);
    f.measured = true;
    return f;
}

// ---- The games ----------------------------------------------------------------------

// The demo's party of four (icons, effects, items) standing in a square
// map of Side cells, explored whole, with Notes notes.
struct Dungeon {
    std::unique_ptr<DemoGame> demo;
    int side;
    int notes;
};

MapPlanes HallMap(int side) {
    MapPlanes map(side, side);
    map.border(7);
    // Rooms of five cells with a door in every wall between them.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x % 5 == 4 && x + 1 < side) {
                const bool door = y % 5 == 2;
                map.wall(x, y, SideE, door ? 9 : 8).wall(x + 1, y, SideW, door ? 9 : 8);
                if (door)
                    map.door(x, y, SideE, 1).door(x + 1, y, SideW, 1);
            }
            if (y % 5 == 4 && y + 1 < side && x % 5 != 2)
                map.wall(x, y, SideS, 8).wall(x, y + 1, SideN, 8);
        }
    return map;
}

// The game offsets of the party members' current hit points (2 bytes each).
std::vector<std::int64_t> HitPointOffsets(const DemoGame& demo) {
    std::vector<std::int64_t> offsets;
    const FieldDescriptor& hp = demo.game.data().field_table[50];
    for (std::size_t i = 0; i < demo.party.records.size(); ++i)
        offsets.push_back((hp.offset >= PartyCharacterSize && i < demo.party.extras.size()
                               ? demo.party.extras[i] - PartyCharacterSize
                               : demo.party.records[i]) +
                          hp.offset);
    return offsets;
}

// Busy: every member's hit points change on every tick, each to its own
// value between 1 and 12 (every member has at least 12).
std::function<void(Stage&, int)> ChangingHitPoints(const DemoGame& demo) {
    return [offsets = HitPointOffsets(demo)](Stage& stage, int tick) {
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const int hp = 1 + (tick + static_cast<int>(i) * 3) % 12;
            stage.screen.Poke(offsets[i], {static_cast<std::uint8_t>(hp), 0});
        }
    };
}

// Walking: the party steps one cell on every tick, round the ring of cells
// one inside the map's border, facing the way it goes.
std::function<void(Stage&, int)> WalkingParty(const DemoGame& demo, int side) {
    return [at = demo.game.data().indoor_pos, side](Stage& stage, int tick) {
        const int edge = side - 3; // steps along one side of the ring
        const int step = tick % (4 * edge);
        const int along = step % edge;
        int x = 1, y = 1, facing = 2;
        switch (step / edge) {
        case 0:
            x = 1 + along, y = 1, facing = 2;
            break; // east
        case 1:
            x = side - 2, y = 1 + along, facing = 4;
            break; // south
        case 2:
            x = side - 2 - along, y = side - 2, facing = 6;
            break; // west
        default:
            x = 1, y = side - 2 - along, facing = 0;
            break; // north
        }
        stage.screen.Poke(at, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(facing)});
    };
}

Dungeon MakeDungeon(int side, int notes) {
    Dungeon d{BuildDemoGame(), side, notes};
    const MapPlanes map = HallMap(side);
    AddMap(d.demo->game, 1, "Bench Hall", 1, 2, map);
    LayOutMap(*d.demo->image, d.demo->game.data(), 1, map);
    d.demo->image->put(d.demo->game.data().indoor_pos, {2, 2, 2});
    return d;
}

// Game folders: the demo's, the map explored whole and the notes.
bool WriteDungeonFolders(const Dungeon& d, TarvikOnScreen& screen) {
    if (!WriteDemoFolders(*d.demo, screen.program, screen.gameFolder))
        return false;
    ExploredMaps = ExploredBlank;
    for (int x = 0; x < d.side; ++x)
        for (int y = 0; y < d.side; ++y)
            ExploredMaps[1].explored[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = 1;
    const Bytes explored = ExploredToBytes();
    ExploredMaps = ExploredBlank;
    StringList lines;
    for (int n = 0; n < d.notes; ++n) {
        const int cell = n * (d.side * d.side) / std::max(d.notes, 1);
        lines.push_back(Format("#%d,%d,%d", 2, cell % d.side, cell / d.side));
        lines.push_back(Format("%d", n + 1));
        lines.push_back(Format("Note %d of the bench hall", n + 1));
    }
    return WriteFileAtomic(screen.gameFolder + "SAVE/Explored.dat", explored) &&
           (lines.empty() || SaveLines(screen.gameFolder + "SAVE/Notes.txt", lines));
}

// A combat of 80 combatants: 8 members, then 72 monsters spread over a
// field 40 cells wide, a few of them larger than one cell.
constexpr int CombatMembers = 8;
constexpr int Combatants = 80;
constexpr std::int64_t CombatListOffset = GameOffsetOf(0x30100);
constexpr std::int64_t ActivePtr = GameOffsetOf(0x30020);

struct Combat {
    GameDatBuilder game;
    std::unique_ptr<MemoryImage> image;
};

Combat MakeCombat() {
    Combat c;
    c.game = GameInImage(PartyGameDat(), 1);
    c.game.set([](TGameData& g) {
        g.combat_pos = static_cast<std::int32_t>(CombatListOffset);
        g.active_ptr = static_cast<std::int32_t>(ActivePtr);
    });
    c.game.field(122, 0xD1, 1).field(125, 0xD3, 1);
    c.image = std::make_unique<MemoryImage>(c.game.data());
    c.image->signatures().value(c.game.data().indoors_flag_pos, 1, 1);
    c.image->value(c.game.data().party_size_pos, CombatMembers, 1);
    std::vector<Bytes> records;
    for (int i = 1; i <= Combatants; ++i) {
        CharacterRecord r(c.game.data());
        r.name((i <= CombatMembers ? "HERO" : "MONSTER") + std::to_string(i));
        r.set(49, 40).set(50, 10 + i % 30).set(54, 1).set(5, 0x00010001);
        r.set(150, i > CombatMembers ? 1 : 0).set(122, 56).set(125, 45);
        records.push_back(r.bytes());
    }
    const auto at = c.image->chain(c.game.data().first_ptr, records, 0);
    c.image->farPointer(ActivePtr, at[CombatMembers + 2]);
    Bytes list;
    for (int slot = 1; slot <= Combatants; ++slot) {
        const int x = slot <= CombatMembers ? 2 * slot : (slot * 7) % 40;
        const int y = slot <= CombatMembers ? 2 : 4 + (slot * 3) % 20;
        const int size = slot % 9 == 0 ? 4 : 1;
        list.insert(list.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(size)});
    }
    c.image->put(CombatListOffset, list);
    return c;
}

// ---- Starting the program -------------------------------------------------------------

std::string PreloadLibrary() {
    return TARVIK_XCOUNT_PRELOAD;
}

bool StartProgram(Stage& stage, const std::string& program) {
    TarvikOnScreen& s = stage.screen;
    const std::string target = s.program + "Tarvik_Audio";
    std::error_code error;
    std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error)
        return false;
    stage.counts = s.tree.path() + "xcount.bin";
    ChildProcess::Options run;
    run.arguments = {target, "1", s.gameFolder};
    run.environment = {"SDL_AUDIODRIVER=dummy", "QT_QPA_PLATFORM=xcb",
                       "QT_ENABLE_HIGHDPI_SCALING=0", "LD_PRELOAD=" + PreloadLibrary(),
                       "TARVIK_XCOUNT_FILE=" + stage.counts};
    run.environment.insert(run.environment.end(), ExtraEnvironment.begin(), ExtraEnvironment.end());
    run.logFile = s.program + "output.txt";
    return s.tarvik.Start(run);
}

bool OpenedWithParty(Stage& stage, int members) {
    return stage.screen.WaitForLog(Format("Opening HUD. Party size is %d.", members)) &&
           WaitUntil([&] { return !stage.screen.Window("Map").isEmpty(); });
}

// ---- The states -------------------------------------------------------------------------

struct State {
    const char* name;
    // Starts the emulator with its game, then Program, and brings it into
    // the state; a failure text, or empty.
    std::function<std::string(Stage&, const std::string& program)> enter;
    // Whether the state still holds after the measurement.
    std::function<bool(Stage&)> holds;
};

// What changes in the dungeon while it is measured.
enum class Motion { Still, Busy, Walking };

std::string EnterDungeon(Stage& stage, const std::string& program, int side, int notes,
                         Motion motion = Motion::Still) {
    const Dungeon d = MakeDungeon(side, notes);
    if (motion == Motion::Busy)
        stage.drive = ChangingHitPoints(*d.demo);
    if (motion == Motion::Walking)
        stage.drive = WalkingParty(*d.demo, side);
    if (!stage.screen.StartEmulator(d.demo->game.data(), d.demo->image->fileBytes()))
        return "the emulator did not start";
    if (!WriteDungeonFolders(d, stage.screen))
        return "the game folders could not be written";
    if (!StartProgram(stage, program) || !OpenedWithParty(stage, DemoMembers))
        return "the program did not open its HUD and map" + stage.screen.Report();
    MouseTo(RestX, RestY);
    std::this_thread::sleep_for(3s); // the map title's time is over
    return {};
}

// A pixel of a hostile box (#CC0000) inside the map window, found on the
// screen; the middle of the box holding it is where the mouse goes.
QPoint HostileBoxCentre(const QRect& map) {
    const QImage picture = TarvikOnScreen::Grab(map);
    const QRgb hostile = qRgb(0xCC, 0x00, 0x00);
    for (int y = picture.height() / 3; y < picture.height(); ++y)
        for (int x = picture.width() / 3; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != hostile)
                continue;
            int right = x;
            while (right + 1 < picture.width() && picture.pixel(right + 1, y) == hostile)
                ++right;
            return map.topLeft() + QPoint((x + right) / 2, y);
        }
    return {};
}

std::string EnterCombat(Stage& stage, const std::string& program) {
    const Combat c = MakeCombat();
    if (!stage.screen.StartEmulator(c.game.data(), c.image->fileBytes()))
        return "the emulator did not start";
    if (c.game.write(stage.screen.DataFolder(GameTitles[1])).empty())
        return "Game.dat could not be written";
    if (!StartProgram(stage, program) || !OpenedWithParty(stage, CombatMembers))
        return "the program did not open its HUD and map" + stage.screen.Report();
    QPoint mouse;
    if (!WaitUntil([&] {
            mouse = HostileBoxCentre(stage.screen.Window("Map"));
            return !mouse.isNull();
        }))
        return "no monster on the combat grid";
    MouseTo(mouse.x(), mouse.y());
    if (!WaitUntil([&] { return !stage.screen.Window("Statistics").isEmpty(); }))
        return "the statistics window did not show under the mouse";
    std::this_thread::sleep_for(2s);
    return {};
}

std::string EnterEditor(Stage& stage, const std::string& program) {
    const std::string failure = EnterDungeon(stage, program, 10, 0);
    if (!failure.empty())
        return failure;
    if (!stage.screen.ClickStripButton(13, 8) ||
        !WaitUntil([&] { return !stage.screen.Window("Editor").isEmpty(); }))
        return "the editor did not open from its strip button";
    MouseTo(RestX, RestY);
    std::this_thread::sleep_for(3s);
    return {};
}

// ---- The floor ---------------------------------------------------------------------------

// The program of the floor (this program run again with --floor-child): a
// shown window and a 40 ms timer that does nothing, or asks for the pointer.
int FloorChild(const std::string& mode) {
    int argc = 1;
    char name[] = "tarvik_floor";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Floor");
    window.resize(320, 80);
    window.show();
    QTimer timer;
    timer.setInterval(static_cast<int>(TickMs));
    QObject::connect(&timer, &QTimer::timeout, [&mode] {
        int x = 0, y = 0;
        if (mode == "pointer")
            (void)platform::GetPointerPosition(x, y);
    });
    timer.start();
    return application.exec();
}

std::string EnterFloor(Stage& stage, const std::string& mode) {
    const Dungeon d = MakeDungeon(10, 0);
    if (!stage.screen.StartEmulator(d.demo->game.data(), d.demo->image->fileBytes()))
        return "the emulator did not start";
    stage.counts = stage.screen.tree.path() + "xcount.bin";
    ChildProcess::Options run;
    run.arguments = {std::filesystem::read_symlink("/proc/self/exe").string(), "--floor-child",
                     mode};
    run.environment = {"QT_QPA_PLATFORM=xcb", "QT_ENABLE_HIGHDPI_SCALING=0",
                       "LD_PRELOAD=" + PreloadLibrary(), "TARVIK_XCOUNT_FILE=" + stage.counts};
    run.environment.insert(run.environment.end(), ExtraEnvironment.begin(), ExtraEnvironment.end());
    run.logFile = stage.screen.tree.path() + "floor.txt";
    if (!stage.screen.tarvik.Start(run))
        return "the floor program did not start";
    MouseTo(RestX, RestY);
    std::this_thread::sleep_for(3s);
    return {};
}

bool Shows(Stage& stage, const char* window) {
    return !stage.screen.Window(window).isEmpty();
}

const std::vector<State>& States() {
    static const std::vector<State> states = {
        {"dungeon 10x10", [](Stage& s, const std::string& p) { return EnterDungeon(s, p, 10, 0); },
         [](Stage& s) { return Shows(s, "Map"); }},
        {"dungeon 50x50, 500 notes",
         [](Stage& s, const std::string& p) { return EnterDungeon(s, p, 50, 500); },
         [](Stage& s) { return Shows(s, "Map"); }},
        {"busy: 4 hit points a tick",
         [](Stage& s, const std::string& p) { return EnterDungeon(s, p, 10, 0, Motion::Busy); },
         [](Stage& s) { return Shows(s, "Map"); }},
        {"walking: a step a tick",
         [](Stage& s, const std::string& p) { return EnterDungeon(s, p, 10, 0, Motion::Walking); },
         [](Stage& s) { return Shows(s, "Map"); }},
        {"combat 80, statistics shown", EnterCombat,
         [](Stage& s) { return Shows(s, "Statistics"); }},
        {"editor open", EnterEditor, [](Stage& s) { return Shows(s, "Editor"); }},
    };
    return states;
}

const std::vector<State>& FloorStates() {
    static const std::vector<State> states = {
        {"floor: Qt timer only",
         [](Stage& s, const std::string&) { return EnterFloor(s, "empty"); },
         [](Stage& s) { return s.screen.tarvik.Running(); }},
        {"floor: timer + pointer",
         [](Stage& s, const std::string&) { return EnterFloor(s, "pointer"); },
         [](Stage& s) { return s.screen.tarvik.Running(); }},
    };
    return states;
}

Figures Run(const State& state, const std::string& label, const std::string& program,
            const Options& options) {
    ExtraEnvironment.clear();
    const auto [first, last] = options.environment.equal_range(label);
    for (auto it = first; it != last; ++it)
        ExtraEnvironment.push_back(it->second);
    Stage stage;
    Figures f;
    f.failure = state.enter(stage, program);
    if (!f.failure.empty())
        return f;
    {
        const Driver driver(stage);
        f = Measure(stage, options);
    }
    if (!state.holds(stage))
        f.failure = "the state did not hold to the end";
    return f;
}

// ---- Report -------------------------------------------------------------------------------

void PrintHeader() {
    std::printf("%-28s %-7s %6s %8s %8s %8s | %8s %8s %6s %7s | %9s %9s | %7s\n", "state",
                "program", "ticks", "median", "p99", "mean", "Tarvik", "DOSBox", "ratio", "X srv",
                "syscalls", "X trips", "RSS");
    std::printf("%-28s %-7s %6s %8s %8s %8s | %8s %8s %6s %7s | %9s %9s | %7s\n", "", "", "seen",
                "ms/tick", "ms/tick", "ms/tick", "ms/s", "ms/s", "", "ms/s", "/tick", "/tick",
                "MiB");
}

void PrintRow(const char* state, const char* program, const Figures& f) {
    if (!f.measured) {
        std::printf("%-28s %-7s NOT MEASURED: %s\n", state, program, f.failure.c_str());
        return;
    }
    double sum = 0;
    for (double t : f.ticks)
        sum += t;
    const double mean = f.ticks.empty() ? 0 : sum / static_cast<double>(f.ticks.size());
    std::printf(
        "%-28s %-7s %6zu %8.3f %8.3f %8.3f | %8.1f %8.1f %6.3f %7.1f | %9.1f %9.2f | %7.1f%s%s\n",
        state, program, f.ticks.size(), Percentile(f.ticks, 0.5), Percentile(f.ticks, 0.99), mean,
        f.tarvikMsPerS, f.dosboxMsPerS, f.dosboxMsPerS > 0 ? f.tarvikMsPerS / f.dosboxMsPerS : 0.0,
        f.xserverMsPerS, f.syscallsPerTick, f.roundTripsPerTick,
        static_cast<double>(f.residentKiB) / 1024.0, f.failure.empty() ? "" : "  ! ",
        f.failure.c_str());
    std::printf("%-28s threads ms/s:", "");
    for (const auto& [name, rate] : f.threadMsPerS)
        std::printf(" %s %.2f", name.c_str(), rate);
    std::printf("; window manager %.2f\n", f.windowManagerMsPerS);
    std::fflush(stdout);
}

int Soak(const Options& options) {
    Stage stage;
    const std::string failure = EnterDungeon(stage, BuiltDeliverable("Tarvik_Audio"), 50, 500);
    if (!failure.empty()) {
        std::printf("soak: %s\n", failure.c_str());
        return 1;
    }
    const auto start = Clock::now();
    for (;;) {
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("after %4.0f s: resident %.1f MiB\n", s,
                    static_cast<double>(ResidentKiB(stage.pid())) / 1024.0);
        std::fflush(stdout);
        if (s >= options.soak)
            break;
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::min(60.0, options.soak - s + 0.01)));
    }
    return 0;
}

bool ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--seconds" && value)
            o.seconds = std::stod(argv[++i]);
        else if (a == "--strace-seconds" && value)
            o.straceSeconds = std::stod(argv[++i]);
        else if (a == "--before" && value)
            o.before = argv[++i];
        else if (a == "--with" && value && std::strchr(argv[i + 1], '=') != nullptr) {
            const std::string labelled = argv[++i];
            const auto equals = labelled.find('=');
            o.with.emplace_back(labelled.substr(0, equals), labelled.substr(equals + 1));
        } else if (a == "--env" && i + 2 < argc) {
            const std::string label = argv[++i];
            o.environment.emplace(label, argv[++i]);
        } else if (a == "--only" && value)
            o.only = argv[++i];
        else if (a == "--soak" && value)
            o.soak = std::stod(argv[++i]);
        else if (a == "--floor")
            o.floor = true;
        else if (a == "--halting-game")
            o.haltingGame = true;
        else
            return false;
    }
    return true;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    using namespace tarvik::test;
    if (argc == 3 && std::string(argv[1]) == "--floor-child")
        return FloorChild(argv[2]);
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::printf("usage: %s [--seconds S] [--strace-seconds S] [--before PROGRAM] "
                    "[--with LABEL=PROGRAM]... [--env LABEL VAR=VALUE]... [--only NAME] "
                    "[--soak SECONDS] [--floor] [--halting-game]\n",
                    argv[0]);
        return 2;
    }
    EnsureApplication();
    GameWait = options.haltingGame ? DosWait::Halting : DosWait::Polling;
    if (options.soak > 0)
        return Soak(options);
    std::printf("Tarvik_Audio on Qt's xcb platform beside DOSBox 0.74 (3000 cycles) running the "
                "%s, Xvfb + openbox; %.0f s a state (%.0f s more under strace); ratio = Tarvik "
                "ms/s / DOSBox ms/s\n",
                options.haltingGame
                    ? "halting game (hlt between keyboard polls: DOSBox idles)"
                    : "polling game (keyboard polled in a tight loop, as the games wait)",
                options.seconds, options.straceSeconds);
    PrintHeader();
    for (const State& state : States()) {
        if (!options.only.empty() &&
            std::string(state.name).find(options.only) == std::string::npos)
            continue;
        if (!options.before.empty())
            PrintRow(state.name, "before", Run(state, "before", options.before, options));
        const char* built = options.before.empty() ? "" : "after";
        PrintRow(state.name, built, Run(state, built, BuiltDeliverable("Tarvik_Audio"), options));
        for (const auto& [label, program] : options.with)
            PrintRow(state.name, label.c_str(), Run(state, label, program, options));
    }
    if (options.floor)
        for (const State& state : FloorStates()) {
            PrintRow(state.name, "", Run(state, "", {}, options));
            if (options.environment.count("floor") > 0)
                PrintRow(state.name, "floor", Run(state, "floor", {}, options));
        }
    return 0;
}
