#pragma once
// Access to the memory of another process (the emulator): a small handle on
// a process id, reads and writes that report the bytes actually copied, and
// the list of the process's memory regions.
//
// This header names no system header on purpose: the layers above it see
// only plain types.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::platform {

// Why an open, read or write failed.
enum class ProcessError {
    None,
    NotFound,         // no such process (it ended, or the id was never valid)
    PermissionDenied, // the system forbids access (ptrace rules, other user)
    BadAddress,       // nothing readable/writable at the address
    Other,
};

// One line of the process's memory map.
struct MemoryRegion {
    std::uint64_t start = 0; // first address
    std::uint64_t end = 0;   // one past the last address
    std::string permissions; // "rw-p", "r-xp", ...
    std::uint64_t fileOffset = 0;
    std::uint64_t inode = 0;
    std::string path; // file or pseudo name ("[heap]"); empty when anonymous
    std::uint64_t Size() const { return end - start; }
    bool Contains(std::uint64_t address) const { return address >= start && address < end; }
};

// One piece of a scattered read: Size bytes at Address into Buffer.
struct ReadPiece {
    std::uint64_t address = 0;
    void* buffer = nullptr;
    std::size_t size = 0;
};

// A handle on another process for reading and writing its memory. It holds
// no system resource (memory is copied by process id), but it is only ever
// valid when Open succeeded, which checked that the process exists and that
// this process may access its memory.
class ProcessHandle {
  public:
    ProcessHandle() = default;

    // Checks that process Pid exists and that its memory may be accessed.
    // On failure the handle stays closed and Error() tells why.
    bool Open(int pid);
    void Close();
    bool IsOpen() const { return pid_ != 0; }
    int Pid() const { return pid_; }
    explicit operator bool() const { return IsOpen(); }

    // Copies up to Size bytes; returns the number actually copied (a short
    // count when the range runs into unmapped memory, 0 on failure).
    std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const;
    std::size_t Write(std::uint64_t address, const void* data, std::size_t size) const;
    // Reads several pieces with one transfer, in order; returns how many
    // pieces arrived whole from the first on (the transfer stops at the first
    // piece that cannot be read whole, so the later ones are not read).
    std::size_t ReadPieces(const ReadPiece* pieces, std::size_t count) const;

    // Open whose check is a read of Pieces (as ReadPieces): one transfer both
    // checks the process, with the same outcome as Open, and reads. Whole
    // gets how many pieces arrived whole from the first on (0 when the open
    // failed).
    bool OpenReading(int pid, const ReadPiece* pieces, std::size_t count, std::size_t& whole);

    // The reason of the last failed Open, Read or Write of this handle.
    ProcessError Error() const { return error_; }

  private:
    int pid_ = 0;
    mutable ProcessError error_ = ProcessError::None;
};

// The memory map of a process, lowest address first. False when the map
// cannot be read (Error says why); Regions is then empty.
bool ReadMemoryRegions(int pid, std::vector<MemoryRegion>& regions, ProcessError* error = nullptr);

// The region that holds Address; nullptr when none does.
const MemoryRegion* FindRegion(const std::vector<MemoryRegion>& regions, std::uint64_t address);

// Whether a process with this id exists (it may still be one we cannot read).
bool ProcessExists(int pid);

// The id of this process.
int CurrentProcessId();

// Who may read whose memory, for telling the player why access was refused:
// the real user id of process Pid (-1 when unknown), this process's real user
// id, a user id's login name (the number as text when it has none), and the
// kernel's Yama ptrace scope (kernel.yama.ptrace_scope, 0..3; -1 when the
// kernel has no Yama).
int ProcessUserId(int pid);
int CurrentUserId();
std::string UserName(int uid);
int YamaPtraceScope();

} // namespace tarvik::platform
