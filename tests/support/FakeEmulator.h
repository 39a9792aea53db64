#pragma once
// FakeEmulator: drives the tarvik_fake_emulator program, a stand-in for the
// emulator with an X11 window (title as told, _NET_WM_PID set) and a block of
// memory inside an anonymous rw-p mapping. Every command waits for the
// program's answer, so a test never sleeps and hopes.
//
//   Xvfb x; ASSERT_TRUE(x.Start());
//   FakeEmulator fake;
//   ASSERT_TRUE(fake.Start("DOSBox 0.74-3, Program:    START"));
//   fake.Write(0x20030, signatureBytes);           // block offset = game offset
//   ProcessAddress base = fake.Base();             // where offset 0 lies
//   fake.Load(image);                              // a whole MemoryImage
//
// Block offsets are MemoryBase-relative, like GameData offsets: a MemoryImage
// loads at its own offsets.
#include "core/Tarvik_Types.h"
#include "platform/X11Windows.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempTree.h"

#include <cstdint>
#include <string>

namespace tarvik::test {

class MemoryImage;

class FakeEmulator {
  public:
    FakeEmulator() = default;
    ~FakeEmulator() { Stop(); }

    // Starts it on DISPLAY with a block of BlockBytes (1 MiB + 32 by default,
    // room for a whole MemoryImage) and waits until its window is listed.
    // RunAs, when given, is a command that runs it as another user (see
    // AsUser in TarvikProcess.h).
    bool Start(const std::string& title, std::uint64_t blockBytes = 0,
               const StringList& runAs = {});
    void Stop() { process_.Stop(); }
    void Kill() { process_.Kill(); }
    bool Running() { return process_.Running(); }
    int Pid() const { return process_.Pid(); }
    platform::WindowHandle Window() const { return window_; }
    // Process address of block offset 0 (the MemoryBase of this "emulator").
    ProcessAddress Base() const { return base_; }
    std::uint64_t BlockSize() const { return blockSize_; }

    bool SetTitle(const std::string& title);
    bool Write(std::uint64_t offset, const Bytes& bytes);
    // The bytes as the fake emulator itself sees them; empty on failure.
    Bytes Read(std::uint64_t offset, std::size_t count);
    bool Load(const MemoryImage& image);
    // A new mapping with permissions "r--", "rw-" or "rwx" holding Bytes at
    // its start; returns its address (0 on failure).
    ProcessAddress Region(const std::string& perms, const Bytes& bytes);
    // Bytes laid across the border of two separate rw-p mappings, the first K
    // ending the first one; returns the address of Bytes (0 on failure).
    ProcessAddress Split(const Bytes& bytes, std::size_t k);
    bool Iconify();
    // From now on processes of its own user may not read its memory either.
    bool Undumpable() { return Command("undumpable"); }
    // Asks it to end and waits until it has.
    bool Exit();

    // Sends one command line; returns the answer after "ok" (without it), or
    // fails the running test and returns "" on "error ..." or no answer.
    bool Command(const std::string& line, std::string* answer = nullptr);

  private:
    ChildProcess process_;
    TempTree tree_{"fake-emulator"};
    platform::WindowHandle window_ = 0;
    ProcessAddress base_ = 0;
    std::uint64_t blockSize_ = 0;
};

// "12ab..." of Bytes (lower-case hex, no blanks).
std::string HexText(const Bytes& bytes);

} // namespace tarvik::test
