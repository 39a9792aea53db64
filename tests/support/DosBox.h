#pragma once
// DosBox: the real emulator (DOSBox 0.74-3) under the test's Xvfb, with a
// config of its own: no sound, 16 MiB of memory, fixed cycles, a temporary
// folder mounted as C: and the test DOS program started under a game's
// program name, so the window title reads like
// "DOSBox 0.74-3, Cpu speed:     3000 cycles, Frameskip  0, Program:    START".
// The program loads the MemoryImage into DOS memory (linear 0x20000..) and
// waits.
//
//   Xvfb x; ASSERT_TRUE(x.Start());
//   DosBox dosbox({.program = "START", .image = image.fileBytes()});
//   ProcessAddress base = dosbox.StartAndWaitForImage(game.data());  // MemoryBase, 0 = failed
//   ASSERT_NE(base, 0u) << "see " << dosbox.LogFile();
//   UseEmulatorTitle();   // Settings: game slot 1, title "DOSBox 0.74"
//   dosbox.Kill();        // the emulator "crashes"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Types.h"
#include "platform/X11Windows.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempTree.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tarvik::test {

// The text every DOSBox 0.74 title contains (Tarvik's default emulator title).
inline const std::string DosBoxTitle = "DOSBox 0.74";

// Points Tarvik's settings at the emulator: game slot Slot with Title.
void UseEmulatorTitle(const std::string& title = DosBoxTitle, int slot = 1);

// How the test DOS program waits for a key: halting between keyboard polls
// (the tests' program: DOSBox idles, cheap even under load), or polling in a
// tight loop as the old games do (DOSBox runs every cycle, as a player's
// DOSBox costs; for the benchmarks).
enum class DosWait { Halting, Polling };

// The built test DOS program for a program name (START, GAME, DQK, CKIT).
std::string DosProgramPath(const std::string& program, DosWait wait = DosWait::Halting);

class DosBox {
  public:
    struct Options {
        std::string program = "START"; // START, GAME, DQK or CKIT
        Bytes image;                   // IMAGE.BIN: MemoryImage::fileBytes()
        int cycles = 3000;
        int memoryMiB = 16;
        // Lines the emulator's screen shows, from its top, while the
        // program runs (the screen is cleared first); none: DOSBox's own.
        // No empty line ("ECHO is off." would show), no "<", ">" or "|"
        // (DOS would take them for redirections).
        StringList banner{};
        DosWait wait = DosWait::Halting;
    };

    explicit DosBox(Options options);
    ~DosBox() { Stop(); }

    // Writes the config, the program and the image and starts DOSBox on
    // DISPLAY; waits until its window shows the program's name (false at
    // the deadline, or at once when DOSBox has ended).
    bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends it politely (SIGTERM, then SIGKILL) / at once (SIGKILL).
    void Stop() { process_.Stop(); }
    void Kill() { process_.Kill(); }
    bool Running() { return process_.Running(); }
    int Pid() const { return process_.Pid(); }

    // DOSBox's window and its current title (empty when gone).
    platform::WindowHandle Window();
    std::string Title();

    // Waits until the image is loaded and returns MemoryBase: the process
    // address 32 bytes below DOS address 0, found from the game's first
    // signature (which must occur exactly once). 0 at the deadline, or as
    // soon as DOSBox has ended.
    ProcessAddress WaitForImage(const TGameData& game,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Start, then WaitForImage: MemoryBase once the image is loaded; 0 when
    // DOSBox did not start (LogFile() tells why) or the image did not load.
    ProcessAddress StartAndWaitForImage(const TGameData& game);
    // How often the DOS program has finished loading the image (the word at
    // linear DosLoadCounterAddress); -1 when it cannot be read.
    int LoadCount(ProcessAddress memoryBase) const;
    // Size bytes of the emulator's memory at Address (MemoryBase plus a game
    // offset, say), read behind Tarvik's back; empty unless all were read.
    Bytes Read(ProcessAddress address, std::size_t size) const;
    // The whole emulated memory: every byte DOSBox was given, from DOS
    // address 0 (32 bytes above MemoryBase); empty when it cannot be read.
    Bytes EmulatedMemory(ProcessAddress memoryBase) const;
    // Writes Bytes there; false unless all of them were written.
    bool Write(ProcessAddress address, const Bytes& bytes) const;

    // The folder mounted as C: (ends in "/"), and DOSBox's own output.
    std::string DriveFolder() const { return drive_; }
    std::string LogFile() const { return log_; }

  private:
    bool WriteFiles();

    Options options_;
    TempTree tree_{"dosbox"};
    std::string drive_;
    std::string log_;
    ChildProcess process_;
};

// The bytes in which two pictures of the emulated memory differ: game offset
// (DOS address + 32) -> the byte After holds. The bytes that the emulated PC
// itself changes while the test DOS program waits, the BIOS timer's tick
// count and midnight flag (DOS 0x46C..0x470) and the program's stack, where
// the interrupts push their frames (DosStackStart..DosStackEnd), are left
// out; a size mismatch gives one entry at offset -1.
std::map<std::int64_t, std::uint8_t> MemoryChanges(const Bytes& before, const Bytes& after);

} // namespace tarvik::test
