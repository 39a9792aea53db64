#pragma once
// The program's only door to the running game: finds the emulator window by
// its title, opens the process that owns it, reads and writes bytes at
// process addresses, scans the process's memory for the game definition's
// byte signatures and turns the game's DOS far pointers into process
// addresses.
//
// No process handle is kept between calls: each read, write and scan finds
// the window again, opens the process, transfers and lets the handle go;
// only inside one main-loop tick (GameTickAccess) is one handle shared.
// Once attached (AttachedProcessId set, or MemoryBase set after a scan) only
// windows of the attached process count as the game window, and every write
// must lie wholly inside the emulated memory.
#include "core/Tarvik_Types.h"
#include "platform/ProcessMemory.h"
#include "platform/X11Windows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tarvik {

using GameWindowHandle = platform::WindowHandle;
// The handle OpenGameProcess gives; it lets go of the process when it ends.
using GameProcess = platform::ProcessHandle;

// The highest process address: scans and resumed searches run up to it.
constexpr ProcessAddress EndOfAddressSpace = ~ProcessAddress{0};
// DOS linear address 0 lies this many bytes above MemoryBase.
constexpr ProcessAddress DosAddressZeroOffset = 32;

// ---- Unit variables ---------------------------------------------------------

// The bytes of the last ReadGameMemory; valid only until the next call and
// only as far as that call's count says.
extern Bytes ReadBuffer;
// Process address of the emulated memory; 0 = not attached.
extern ProcessAddress MemoryBase;
// Bytes from MemoryBase to the end of the memory mapping that holds the
// emulated memory; bounds FindInGameRegion and every write.
extern std::int64_t GameRegionSize;
// Where the last successful ScanForSignature read the region of its hit from
// (the region's start, or the scan's start address inside it) and the bytes
// from there to the region's end; both 0 when the last scan found nothing.
extern ProcessAddress ScanRegionBase;
extern std::int64_t ScanRegionSize;
// The process the last successful ScanForSignature searched; 0 when none.
extern int ScanProcessId;
// The process Tarvik is attached to; 0 = none. While it is set, windows of
// other processes are never taken for the game window.
extern int AttachedProcessId;
// The longest partial match of the last FindBestMatch.
extern std::int32_t BestMatchOffset;
extern std::int32_t BestMatchLength;
// Full title of the window the last FindGameWindow accepted by title and
// program name; of the window the last FindWindowByTitle found.
extern std::string GameWindowTitle;
extern std::string DOSBoxWindowTitle;

// The program name the emulator shows in its title while game n (1..15)
// runs; empty for 0 and 11..15 (such a game's window is never found).
extern const std::array<std::string, 16> GameProgramNames;

// ---- Attaching --------------------------------------------------------------

// Attaches to the emulated memory at Base in the process of the last
// successful scan: sets MemoryBase, AttachedProcessId and GameRegionSize
// (from Base to the end of the mapping that holds DOS address 0). False, and
// nothing changed, when that process or mapping cannot be found.
bool AttachGameMemory(ProcessAddress base);
// Forgets the attachment: MemoryBase, GameRegionSize and AttachedProcessId 0;
// the next attachment logs its own first failed write.
void DetachGameMemory();
// True when [Address, Address + Size) lies wholly inside the emulated memory
// of the attached game: from DOS address 0 (MemoryBase + 32) to
// MemoryBase + GameRegionSize. Always false before attachment.
bool IsInsideGameMemory(ProcessAddress address, std::uint64_t size);

// ---- Windows and process ----------------------------------------------------

// The emulator window of the current game: the first top-level window, top
// first, whose title contains Title and the game's program name (for game
// numbers 1..15; otherwise Title alone); game 10 also takes "DOSBox 0.74"
// with "CKIT". Stores the accepted title in GameWindowTitle. 0 when none.
GameWindowHandle FindGameWindow(const std::string& title);
// The first top-level window whose title contains Title; its title goes to
// DOSBoxWindowTitle. 0 when none.
GameWindowHandle FindWindowByTitle(const std::string& title);
// Finds the game window and opens the process that owns it. A closed handle
// when there is no window or the process may not be opened (a refusal by
// the system is logged once in words the player understands).
GameProcess OpenGameProcess(const std::string& title);
// True when the last opening of the game's process was refused by the system
// (the player's user may not read it); the reason, in words that say what is
// true on this machine, is GameAccessRefusedMessage.
bool GameAccessRefused();
std::string GameAccessRefusedMessage();

// One main-loop tick's access to the game, for as long as it lives: the game
// window and its process are looked up and checked once, at the tick's first
// access, and every later access of the tick reuses that window and one
// process handle. A process that ends or refuses access during the tick is
// told from a transfer's own error (not from a probe before each one); for
// the rest of the tick it then counts as not opened. The check of the
// process at the tick's first access reads, in the same transfer, the
// memory windows the tick before read from: a steady tick reaches the game
// once. Scopes do not nest: an inner one leaves the outer one in charge.
class GameTickAccess {
  public:
    GameTickAccess();
    ~GameTickAccess();
    GameTickAccess(const GameTickAccess&) = delete;
    GameTickAccess& operator=(const GameTickAccess&) = delete;

  private:
    bool owner_;
};

// ---- Reading and writing ----------------------------------------------------

// Reads Size bytes at Address into ReadBuffer; returns the bytes copied.
// When the process cannot be opened (no window, process gone, access
// refused) returns 0 and leaves ReadBuffer as it was; otherwise ReadBuffer
// gets Size bytes, those not copied zero.
[[nodiscard]] std::int32_t ReadGameMemory(const std::string& title, ProcessAddress address,
                                          std::int32_t size);
// The same through a handle OpenGameProcess gave, for a pass that reads many
// records: the window is found once for the whole pass.
[[nodiscard]] std::int32_t ReadGameMemoryWith(const GameProcess& process, ProcessAddress address,
                                              std::int32_t size);
// Reads several pieces in order, as GameProcess::ReadPieces does, through a
// handle OpenGameProcess gave: inside a tick, pieces the tick's read windows
// hold come from them. Returns how many pieces arrived whole from the first
// on.
[[nodiscard]] std::size_t ReadGamePiecesWith(const GameProcess& process,
                                             const platform::ReadPiece* pieces, std::size_t count);
// Writes the low Size (1..4) bytes of Value little-endian at Address.
// Returns the bytes written; 0 when the write does not lie wholly inside the
// emulated memory, before attachment, or when the process cannot be opened.
[[nodiscard]] std::int32_t WriteGameValue(const std::string& title, ProcessAddress address,
                                          std::int32_t value, std::int32_t size);
// Writes the whole array at Address, under the same rules.
[[nodiscard]] std::int32_t WriteGameBytes(const std::string& title, ProcessAddress address,
                                          const Bytes& bytes);
// The same through a handle OpenGameProcess gave (for callers that transfer
// several times through one handle). The handle must be the attached game's.
// Every write into the game ends here: one that does not land whole (not
// attached, outside the emulated memory, no process, a short transfer) is
// logged through LogFailedGameWriteOnce.
[[nodiscard]] std::int32_t WriteGameBytesWith(const GameProcess& process, ProcessAddress address,
                                              const std::uint8_t* data, std::size_t size);

// The low Size (1..4) bytes of Value little-endian at Address through a
// handle OpenGameProcess gave, under the rules of WriteGameBytesWith. True
// when every byte was written.
[[nodiscard]] bool WriteGameValueWith(const GameProcess& process, ProcessAddress address,
                                      std::int32_t value, std::int32_t size);
// The first write of the attachment that did not land whole is logged
// ("Could not write game memory."), later ones are not, so a tick that
// repeats it cannot flood the log. The writers above call it; a caller that
// meant to write but could not open the process calls it too.
void LogFailedGameWriteOnce();

// ---- Pattern searches -------------------------------------------------------

// Offset of the first full occurrence of Pattern in Data, -1 if none; leaves
// the longest partial match (earliest on ties) in BestMatchOffset/Length.
std::int32_t FindBestMatch(const Bytes& data, const Bytes& pattern);
// Offset of the first occurrence; -1 if none (or Pattern empty).
std::int32_t FindPattern(const Bytes& data, const Bytes& pattern);
// Offset of the first occurrence at or after From; -1 if none.
std::int32_t FindPatternFrom(const Bytes& data, const Bytes& pattern, std::int32_t from);
// How many positions of Pattern equal Data from Offset on; 0 when Pattern is
// empty, Offset negative or the pattern does not fit into Data there.
std::int32_t CountEqualBytes(const Bytes& data, const Bytes& pattern, std::int32_t offset);

// The first occurrence of Pattern in Data[From, Size) as an offset, -1 if
// none: a fast search with the result of a naive left-to-right one.
std::int64_t SearchBytes(const std::uint8_t* data, std::size_t size, const std::uint8_t* pattern,
                         std::size_t length, std::size_t from);
// The naive byte-by-byte search (kept as the benchmark's yardstick).
std::int64_t SearchBytesNaive(const std::uint8_t* data, std::size_t size,
                              const std::uint8_t* pattern, std::size_t length, std::size_t from);

// ---- Signatures -------------------------------------------------------------

// The pattern of a signature: the bytes of Raw when it is not empty, else the
// hex text Hex (blanks ignored, two digits a byte, a trailing odd digit
// ignored). False, and Pattern empty, when there is no pattern (empty text,
// or a pair that is not hexadecimal).
bool BuildSignaturePattern(const std::string& raw, const std::string& hex, Bytes& pattern);
// Scans every rw-p region of the game process from Start on (0 = from the
// lowest address) for the pattern; returns the address of the first
// occurrence, or 0. No hit is taken before Start + From in the first region
// examined. On success sets ScanRegionBase, ScanRegionSize, ScanProcessId.
// A hit that straddles two regions is not found.
ProcessAddress ScanForSignature(const std::string& raw, const std::string& hex,
                                ProcessAddress start, std::int64_t from);
// True when the bytes at Address equal the pattern (all of them read).
bool MatchSignatureAt(const std::string& raw, const std::string& hex, ProcessAddress address);
// Offset from MemoryBase of the first occurrence of Pattern in the game
// region; -1 when not found or the search cannot be made.
std::int64_t FindInGameRegion(const Bytes& pattern);

// ---- Far pointers -----------------------------------------------------------

// A far pointer read big-endian from its 4 stored bytes (offset low, offset
// high, segment low, segment high) as process address MemoryBase + 32 +
// segment * 16 + offset; 0 when the segment is 0 or before attachment.
ProcessAddress FarPointerToAddress(std::uint32_t value);
// The far pointer stored in the 4 bytes at offset At of Bytes (a record, a
// chain cell, ReadBuffer), decoded as FarPointerToAddress does; 0 when the
// segment is 0 or the 4 bytes do not lie inside Bytes.
ProcessAddress StoredPointer(std::span<const std::uint8_t> bytes, std::int64_t at);
// The far pointer stored at field FieldId's offset in CharacterBytes[Slot];
// 0 when the segment is 0 or the 4 bytes do not lie inside those bytes.
ProcessAddress FieldPointerAddress(int slot, int fieldId);
// The far pointer at Offset of ReadBuffer; 0 when the segment is 0 or the 4
// bytes do not lie inside ReadBuffer.
ProcessAddress BufferPointerAddress(std::int32_t offset);

} // namespace tarvik
