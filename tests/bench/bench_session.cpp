// The session's tick under load: the real session (main window, start-up,
// game search, the 40 ms main-loop timer in Qt's event loop) attached to real
// DOSBox on its own Xvfb with openbox, an 8-member party in combat with four
// monsters. Reports the CPU time of each tick (median, 99th percentile) and
// the X round trips per tick; with --strace also the system calls per tick,
// counted by "strace -c -f" attached to this process for the measured ticks
// only (start-up, DOSBox and the X server are not counted); in soak mode, the
// resident memory and open file descriptors at the start and the end of a
// long run.
//
//   tarvik_bench_session [--ticks N]        measure N ticks (default 1500)
//   tarvik_bench_session --seconds S        measure the ticks of S seconds
//   tarvik_bench_session --strace ...       and count their system calls
//   tarvik_bench_session --soak SECONDS     run that long, party reloaded every 5 s
#include "tests/bench/bench_stats.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DosBox.h"
#include "tests/support/PartyImage.h"
#include "tests/support/Xvfb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <unistd.h>

namespace tarvik::test {
namespace {

constexpr int Members = 8;
constexpr int Monsters = 4;
constexpr std::int64_t CombatListOffset = GameOffsetOf(0x30100);

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

long OpenDescriptors() {
    std::error_code error;
    long count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// Party members and monsters in one chain; every record says "in combat".
std::vector<Bytes> CombatRecords(const TGameData& game, const char* prefix) {
    std::vector<Bytes> records;
    for (int i = 1; i <= Members + Monsters; ++i) {
        CharacterRecord r(game);
        r.set(49, 20).set(50, 20).set(54, 1).set(5, 0x00010001);
        r.set(150, i > Members ? 1 : 0);
        r.name(std::string(prefix) + std::to_string(i));
        records.push_back(r.bytes());
    }
    return records;
}

// 4-byte entries x, y, slot, size code; a slot of 0 ends the list.
Bytes CombatList() {
    Bytes list;
    for (int slot = 1; slot <= Members + Monsters; ++slot) {
        const int x = slot <= Members ? 2 + slot : 14;
        const int y = slot <= Members ? 3 : slot;
        list.insert(list.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(slot), 1});
    }
    list.insert(list.end(), {0, 0, 0, 0});
    return list;
}

struct Bench {
    std::unique_ptr<Xvfb> x;
    GameDatBuilder game;
    std::unique_ptr<MemoryImage> image;
    std::unique_ptr<DosBox> dosbox;
    ProcessAddress base = 0;
    std::vector<std::int64_t> chainA, chainB;
    Session session;

    bool Start() {
        x = std::make_unique<Xvfb>(Xvfb::Options{.windowManager = true});
        if (!x->Start())
            return Fail("Xvfb did not start");
        game = GameInImage(PartyGameDat(), 1);
        game.set([](TGameData& g) { g.combat_pos = static_cast<std::int32_t>(CombatListOffset); });
        image = std::make_unique<MemoryImage>(game.data());
        image->signatures().value(game.data().indoors_flag_pos, 1, 1);
        image->value(game.data().party_size_pos, Members, 1);
        chainA = image->chain(game.data().first_ptr, CombatRecords(game.data(), "HERO"), 0);
        chainB = image->chain(0, CombatRecords(game.data(), "HERO"), 0);
        image->put(CombatListOffset, CombatList());
        dosbox = std::make_unique<DosBox>(
            DosBox::Options{.program = "START", .image = image->fileBytes()});
        if (!dosbox->Start())
            return Fail("DOSBox did not start");
        base = dosbox->WaitForImage(game.data());
        if (base == 0)
            return Fail("the memory image did not load");
        if (!session.Create(1, game))
            return Fail("start-up failed");
        session.form().SearchGame_TimerTimer();
        if (MemoryBase != base)
            return Fail("the game search did not attach");
        if (!session.RunUntil([] { return PartyCount == Members && InCombat && MapVisible; }))
            return Fail("the party was not loaded in combat");
        return true;
    }

    // Points the first-character pointer at the other copy of the chain, so
    // that the next tick reloads the party.
    void MoveParty(bool toB) {
        platform::ProcessHandle process;
        if (!process.Open(dosbox->Pid()))
            return;
        const Bytes pointer = FarPointerBytes(toB ? chainB[0] : chainA[0]);
        process.Write(base + static_cast<ProcessAddress>(game.data().first_ptr), pointer.data(),
                      pointer.size());
    }

    static bool Fail(const char* why) {
        std::fprintf(stderr, "bench_session: %s\n", why);
        return false;
    }
};

// Replaces the main-loop timer's connection by one that measures each tick
// and ends Loop after MaxTicks. The clock reads are the only system calls it
// adds (two clock_gettime per tick, listed apart in the strace summary).
void MeasureTicks(TMain_Form& form, QEventLoop& loop, std::uint64_t maxTicks,
                  std::vector<double>& cpuMs, std::vector<double>& trips) {
    QObject::disconnect(&form.Verify_Timer, &QTimer::timeout, &form,
                        &TMain_Form::Verify_TimerTimer);
    QObject::connect(&form.Verify_Timer, &QTimer::timeout, &form,
                     [&form, &loop, maxTicks, &cpuMs, &trips] {
                         const double cpu = ThreadCpuMs();
                         const std::uint64_t x = platform::XRoundTrips();
                         form.Verify_TimerTimer();
                         cpuMs.push_back(ThreadCpuMs() - cpu);
                         trips.push_back(static_cast<double>(platform::XRoundTrips() - x));
                         if (cpuMs.size() >= maxTicks)
                             loop.quit();
                     });
}

// The process tracing this one (TracerPid of /proc/self/status); 0 = none.
int TracerPid() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10);
    return 0;
}

// "strace -c -f" attached to this process (all its threads) while it lives;
// its summary table goes to a file.
class SyscallCounter {
  public:
    bool Start() {
        path_ = std::filesystem::temp_directory_path() /
                ("tarvik_bench_strace_" + std::to_string(getpid()) + ".txt");
        if (!strace_.Start({.arguments = {"strace", "-c", "-f", "-o", path_.string(), "-p",
                                          std::to_string(getpid())},
                            .environment = {},
                            .workingFolder = {},
                            .talk = false,
                            .logFile = {}}))
            return false;
        return WaitUntil([] { return TracerPid() != 0; }, std::chrono::seconds(10));
    }
    // Detaches strace; the total number of calls in its summary, -1 when none.
    long Stop() {
        strace_.Stop(std::chrono::seconds(10));
        std::ifstream summary(path_);
        std::string line, word;
        long total = -1;
        while (std::getline(summary, line)) {
            if (line.size() < 5 || line.substr(line.size() - 5) != "total")
                continue;
            std::istringstream columns(line);
            double percent = 0, seconds = 0;
            long perCall = 0;
            columns >> percent >> seconds >> perCall >> total;
        }
        return total;
    }
    const std::filesystem::path& SummaryPath() const { return path_; }

  private:
    ChildProcess strace_;
    std::filesystem::path path_;
};

struct Measure {
    std::uint64_t ticks = 1500; // used when seconds is 0
    int seconds = 0;
    bool strace = false;
};

int RunTicks(Bench& bench, const Measure& measure) {
    std::vector<double> cpuMs, trips;
    SyscallCounter counter;
    if (measure.strace && !counter.Start())
        return Bench::Fail("strace did not attach (is it installed?)");
    // A plain event loop: nothing but the session's own timers wakes it.
    QEventLoop loop;
    const std::uint64_t maxTicks = measure.seconds > 0 ? UINT64_MAX : measure.ticks;
    MeasureTicks(bench.session.form(), loop, maxTicks, cpuMs, trips);
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(measure.seconds > 0
                           ? std::chrono::milliseconds(measure.seconds * 1000)
                           : std::chrono::milliseconds(measure.ticks * 40 * 3 + 10000),
                       &loop, &QEventLoop::quit);
    loop.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long calls = measure.strace ? counter.Stop() : 0;
    if (cpuMs.empty())
        return Bench::Fail("no tick ran");
    const double mean = std::accumulate(cpuMs.begin(), cpuMs.end(), 0.0) / cpuMs.size();
    const double meanTrips = std::accumulate(trips.begin(), trips.end(), 0.0) / trips.size();
    std::printf("Main-loop ticks: %zu in %.1f s (party of %d in combat, %d combatants read, "
                "openbox)\n",
                cpuMs.size(), wall, PartyCount, CombatantCount);
    std::printf("CPU time per tick: median %.3f ms, p99 %.3f ms, max %.3f ms, mean %.3f ms\n",
                Percentile(cpuMs, 0.5), Percentile(cpuMs, 0.99),
                *std::max_element(cpuMs.begin(), cpuMs.end()), mean);
    std::printf("X round trips per tick: median %.0f, p99 %.0f, mean %.1f\n",
                Percentile(trips, 0.5), Percentile(trips, 0.99), meanTrips);
    std::printf("Goal: median < 1 ms, p99 < 5 ms: %s\n",
                Percentile(cpuMs, 0.5) < 1.0 && Percentile(cpuMs, 0.99) < 5.0 ? "met" : "NOT met");
    if (measure.strace) {
        if (calls < 0)
            return Bench::Fail("no strace summary");
        const double perTick = static_cast<double>(calls) / static_cast<double>(cpuMs.size());
        std::printf("System calls (strace -c -f, the whole process, event loop included): %ld "
                    "in %zu ticks = %.1f per tick (summary in %s)\n",
                    calls, cpuMs.size(), perTick, counter.SummaryPath().c_str());
        std::printf("Goal: no X round trip in a steady tick, at most 25 system calls: %s\n",
                    Percentile(trips, 0.5) == 0 && perTick <= 25.0 ? "met" : "NOT met");
    }
    return 0;
}

int RunSoak(Bench& bench, int seconds) {
    const long rssStart = ResidentKiB();
    const long fdsStart = OpenDescriptors();
    const std::uint64_t ticksStart = TicksRun;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool onB = false;
    int reloads = 0;
    while (std::chrono::steady_clock::now() < end) {
        const auto next = std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(5));
        bench.session.RunUntil([&] { return std::chrono::steady_clock::now() >= next; },
                               std::chrono::seconds(6));
        if (bench.session.Ended())
            return Bench::Fail("the session ended during the soak");
        onB = !onB;
        bench.MoveParty(onB);
        ++reloads;
    }
    std::printf("Soak: %d s, %llu ticks, %d party reloads, party %d in combat: %s\n", seconds,
                static_cast<unsigned long long>(TicksRun - ticksStart), reloads, PartyCount,
                InCombat ? "yes" : "no");
    std::printf("Resident memory: %ld KiB at start, %ld KiB at end\n", rssStart, ResidentKiB());
    std::printf("Open file descriptors: %ld at start, %ld at end\n", fdsStart, OpenDescriptors());
    return 0;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    tarvik::test::Measure measure;
    int soakSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            measure.ticks = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            measure.seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--strace") == 0) {
            measure.strace = true;
        } else if (std::strcmp(argv[i], "--soak") == 0 && i + 1 < argc) {
            soakSeconds = std::atoi(argv[++i]);
        } else {
            std::printf("usage: %s [--ticks N | --seconds S] [--strace] | --soak SECONDS\n",
                        argv[0]);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    tarvik::test::EnsureApplication();
    tarvik::test::Bench bench;
    if (!bench.Start())
        return 1;
    return soakSeconds > 0 ? tarvik::test::RunSoak(bench, soakSeconds)
                           : tarvik::test::RunTicks(bench, measure);
}
