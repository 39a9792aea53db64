/*
 * Runs a real DOSBox process for tests. The constructor fixes a temporary tree holding the C:
 * folder and the log path. Start writes the test DOS program, IMAGE.BIN and a generated
 * dosbox.conf into that tree, launches DOSBox, and waits for its window title to name the program.
 * WaitForImage scans the process's writable private memory for the game's first signature to find
 * MemoryBase. LoadCount, EmulatedMemory and MemoryChanges then count DOS address 0 as 32 bytes
 * above that base.
 */
#include "tests/support/DosBox.h"

#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"
#include "platform/ProcessMemory.h"
#include "tests/support/MemoryImage.h"

#include <filesystem>
#include <fstream>

namespace tarvik::test {

// The slot is stored before the title; at() throws std::out_of_range when the slot lies beyond
// dosbox_titles.
void UseEmulatorTitle(const std::string& title, int slot) {
    Settings.game_slot = slot;
    Settings.dosbox_titles.at(static_cast<std::size_t>(slot)) = title;
}

// For example, ("START", Polling) gives <build>/tests/support/dos/polling/START.COM, and Halting
// drops the "polling/" part.
std::string DosProgramPath(const std::string& program, DosWait wait) {
    return std::string(TARVIK_BUILD_DIR) + "/tests/support/dos/" +
           (wait == DosWait::Polling ? "polling/" : "") + program + ".COM";
}

namespace {

// The autoexec lines that clear the screen and show the banner's lines.
std::string Banner(const StringList& lines) {
    // With no lines, no commands are added, so DOSBox's own startup screen stays; "@echo off"
    // keeps the echo commands themselves from showing.
    if (lines.empty())
        return {};
    std::string commands = "@echo off\ncls\n";
    for (const std::string& line : lines)
        commands += "echo " + line + "\n";
    return commands;
}

// The autoexec mounts the drive folder as C:, switches to it, prints the banner and runs the
// program by its bare name, which DOSBox then shows after "Program:" in its title. Memory size and
// fixed cycles come from Options.
std::string Config(const DosBox::Options& o, const std::string& drive) {
    return "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
           "[dosbox]\nmachine=svga_s3\nmemsize=" +
           std::to_string(o.memoryMiB) +
           "\n"
           "[render]\nframeskip=0\n"
           "[cpu]\ncore=normal\ncputype=auto\ncycles=fixed " +
           std::to_string(o.cycles) +
           "\n"
           "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n"
           "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[joystick]\njoysticktype=none\n[serial]\nserial1=disabled\nserial2=disabled\n"
           "serial3=disabled\nserial4=disabled\n[dos]\nxms=true\nems=false\numb=true\n"
           "[ipx]\nipx=false\n"
           "[autoexec]\nmount c \"" +
           drive + "\"\nc:\n" + Banner(o.banner) + o.program + "\n";
}

// Every address in the process's rw-p memory where Pattern starts.
std::vector<ProcessAddress> FindEverywhere(int pid, const Bytes& pattern) {
    std::vector<ProcessAddress> hits;
    platform::ProcessHandle process;
    std::vector<platform::MemoryRegion> regions;
    // When the process cannot be opened or its regions cannot be listed, the result is empty
    // rather than partial.
    if (!process.Open(pid) || !platform::ReadMemoryRegions(pid, regions))
        return hits;
    Bytes buffer;
    for (const platform::MemoryRegion& region : regions) {
        // Only private writable mappings are searched; other regions are skipped.
        if (region.permissions != "rw-p")
            continue;
        buffer.resize(region.Size());
        // Only the bytes actually read (got) are searched, so a short read searches just that
        // prefix.
        const std::size_t got = process.Read(region.start, buffer.data(), buffer.size());
        // Each search resumes one byte past the last hit, so overlapping occurrences are all
        // reported.
        for (std::int64_t k = SearchBytes(buffer.data(), got, pattern.data(), pattern.size(), 0);
             k >= 0; k = SearchBytes(buffer.data(), got, pattern.data(), pattern.size(),
                                     static_cast<std::size_t>(k) + 1))
            hits.push_back(region.start + static_cast<ProcessAddress>(k));
    }
    return hits;
}

} // namespace

DosBox::DosBox(Options options) : options_(std::move(options)) {
    // tree_ is declared before drive_ and log_, so it already exists when these paths are taken
    // from it.
    drive_ = tree_.folder("c");
    log_ = tree_.path() + "dosbox.log";
}

bool DosBox::WriteFiles() {
    namespace fs = std::filesystem;
    std::error_code error;
    // overwrite_existing lets a repeated Start reuse the same tree; a failed copy returns before
    // the image or config is written.
    fs::copy_file(DosProgramPath(options_.program, options_.wait),
                  drive_ + options_.program + ".COM", fs::copy_options::overwrite_existing, error);
    if (error)
        return false;
    std::ofstream image(drive_ + "IMAGE.BIN", std::ios::binary);
    image.write(reinterpret_cast<const char*>(options_.image.data()),
                static_cast<std::streamsize>(options_.image.size()));
    std::ofstream config(tree_.path() + "dosbox.conf");
    config << Config(options_, drive_);
    // The result depends on both streams, so a failed image or config write makes Start fail.
    return image.good() && config.good();
}

bool DosBox::Start(std::chrono::milliseconds timeout) {
    if (!WriteFiles())
        return false;
    ChildProcess::Options o;
    o.arguments = {"dosbox", "-conf", tree_.path() + "dosbox.conf"};
    // Its own HOME so that it never writes the user's config; no audio device.
    o.environment = {"HOME=" + tree_.folder("home"), "SDL_AUDIODRIVER=dummy"};
    o.workingFolder = tree_.path();
    o.logFile = log_;
    if (!process_.Start(o))
        return false;
    // A DOSBox that quit at once (no display, a refused config) is not
    // waited for.
    bool shown = false;
    // The wait ends either when the title names the program or when the process has exited. shown
    // tells the two apart, so a DOSBox that quits early yields false instead of waiting for the
    // deadline.
    WaitUntil(
        [this, &shown] {
            const std::string title = Title();
            shown = title.find("Program:") != std::string::npos &&
                    title.find(options_.program) != std::string::npos;
            return shown || !process_.Running();
        },
        timeout);
    return shown;
}

platform::WindowHandle DosBox::Window() {
    if (Pid() == 0)
        return 0;
    // The first titled top-level window owned by DOSBox's pid wins; before Start (pid 0) no window
    // is searched.
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (!w.title.empty() && platform::GetWindowProcessId(w.window) == Pid())
            return w.window;
    return 0;
}

std::string DosBox::Title() {
    std::string title;
    const platform::WindowHandle window = Window();
    return window != 0 && platform::GetWindowTitle(window, title) ? title : std::string();
}

// The counter is a little-endian word: the bytes 0x03, 0x01 give 0x0103 = 259.
int DosBox::LoadCount(ProcessAddress memoryBase) const {
    platform::ProcessHandle process;
    std::uint8_t word[2] = {};
    if (memoryBase == 0 || !process.Open(Pid()) ||
        process.Read(memoryBase + 32 + DosLoadCounterAddress, word, 2) != 2)
        return -1;
    return word[0] | word[1] << 8;
}

Bytes DosBox::Read(ProcessAddress address, std::size_t size) const {
    platform::ProcessHandle process;
    Bytes bytes(size);
    if (!process.Open(Pid()) || process.Read(address, bytes.data(), size) != size)
        return {};
    return bytes;
}

Bytes DosBox::EmulatedMemory(ProcessAddress memoryBase) const {
    // The size comes from memoryMiB shifted by 20 bits: 16 MiB gives 16777216 bytes.
    return Read(memoryBase + 32, static_cast<std::size_t>(options_.memoryMiB) << 20);
}

bool DosBox::Write(ProcessAddress address, const Bytes& bytes) const {
    platform::ProcessHandle process;
    return process.Open(Pid()) &&
           process.Write(address, bytes.data(), bytes.size()) == bytes.size();
}

ProcessAddress DosBox::WaitForImage(const TGameData& game, std::chrono::milliseconds timeout) {
    Bytes signature;
    if (!BuildSignaturePattern("", game.identifier_1, signature))
        return 0;
    ProcessAddress base = 0;
    WaitUntil(
        [&] {
            const std::vector<ProcessAddress> hits = FindEverywhere(Pid(), signature);
            // The base is accepted only with exactly one hit; with none or several, the scan
            // repeats every 100 ms. The hit minus the signature's game offset is the base: a hit
            // at 0x7f0000001000 with identifier_1_pos 0x100 gives 0x7f0000000f00.
            base =
                hits.size() == 1 ? hits[0] - static_cast<ProcessAddress>(game.identifier_1_pos) : 0;
            return (base != 0 && LoadCount(base) >= 1) || !process_.Running();
        },
        timeout, std::chrono::milliseconds(100));
    // Both conditions are checked again because WaitUntil also returns at the deadline or when
    // DOSBox exits.
    return base != 0 && LoadCount(base) >= 1 ? base : 0;
}

ProcessAddress DosBox::StartAndWaitForImage(const TGameData& game) {
    return Start() ? WaitForImage(game) : 0;
}

std::map<std::int64_t, std::uint8_t> MemoryChanges(const Bytes& before, const Bytes& after) {
    std::map<std::int64_t, std::uint8_t> changes;
    // Snapshots of different sizes cannot be compared byte by byte, so one entry at key -1 with
    // value 0 signals the mismatch.
    if (before.size() != after.size()) {
        changes[-1] = 0;
        return changes;
    }
    // The BIOS timer: the tick count (0x46C..0x46F) and the midnight flag.
    constexpr std::size_t TimerFirst = 0x46C, TimerLast = 0x470;
    const auto waitingPCWrites = [](std::size_t k) {
        // The timer range is inclusive (five bytes, 0x46C..0x470), while the stack range is
        // half-open.
        return (k >= TimerFirst && k <= TimerLast) || (k >= DosStackStart && k < DosStackEnd);
    };
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (before[k] != after[k] && !waitingPCWrites(k))
            changes[static_cast<std::int64_t>(k) + 32] = after[k];
    }
    return changes;
}

} // namespace tarvik::test
