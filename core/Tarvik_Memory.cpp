#include "core/Tarvik_Memory.h"

#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarvik {

Bytes ReadBuffer;
ProcessAddress MemoryBase = 0;
std::int64_t GameRegionSize = 0;
ProcessAddress ScanRegionBase = 0;
std::int64_t ScanRegionSize = 0;
int ScanProcessId = 0;
int AttachedProcessId = 0;
std::int32_t BestMatchOffset = 0;
std::int32_t BestMatchLength = 0;
std::string GameWindowTitle;
std::string DOSBoxWindowTitle;

const std::array<std::string, 16> GameProgramNames = {
    "",     "START", "START", "START", "GAME", "START", "START", "DQK",
    "GAME", "GAME",  "CKIT",  "",      "",     "",      "",      ""};

namespace {

// The construction kit's emulator build also runs under the plain title.
constexpr const char* KitFallbackTitle = "DOSBox 0.74";
constexpr const char* KitProgramName = "CKIT";
constexpr int KitGameNumber = 10;

// Bytes read per step of a scan: small enough to stay in the caches, large
// enough that the per-read cost does not matter.
constexpr std::size_t ScanChunkBytes = std::size_t{1} << 18;

bool PermissionLogged = false;
bool LastOpenRefused = false;
std::string RefusedMessage;

// Why the system refuses access to process Pid, in what the player can do
// about it on this machine: another user's DOSBox can only be read by that
// user (or root); the Yama setting is named only where the kernel has it.
std::string AccessRefusedText(int pid) {
    const std::string refused =
        "Tarvik may not read the memory of the DOSBox process (permission denied).";
    const int owner = platform::ProcessUserId(pid);
    const int self = platform::CurrentUserId();
    if (owner >= 0 && owner != self) {
        const std::string user = platform::UserName(owner);
        return refused + Format(" DOSBox runs as user \"%s\" and Tarvik as \"%s\": start Tarvik "
                                "as \"%s\", DOSBox's user.",
                                user, platform::UserName(self), user);
    }
    switch (platform::YamaPtraceScope()) {
    case 1:
    case 2:
        return refused + " Allow it with: sudo sysctl kernel.yama.ptrace_scope=0";
    case 3:
        return refused + " The kernel forbids it until the next restart "
                         "(kernel.yama.ptrace_scope is 3).";
    case 0:
        return refused + " kernel.yama.ptrace_scope is 0 already, so leave it: start Tarvik as "
                         "root or with the CAP_SYS_PTRACE capability.";
    default:
        return refused + " This kernel has no kernel.yama.ptrace_scope setting, so there is "
                         "nothing to change there: start Tarvik as root or with the "
                         "CAP_SYS_PTRACE capability.";
    }
}

// The window last taken for the game and its owner: checked with one title
// and one owner request per call instead of walking every window.
GameWindowHandle CachedWindow = 0;
int CachedProcessId = 0;

// Case-sensitive; an empty text is never contained in anything.
bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// The process the game window must belong to: the attached one, or after a
// successful scan that set MemoryBase, the scanned one.
int RequiredProcessId() {
    if (AttachedProcessId != 0)
        return AttachedProcessId;
    return MemoryBase != 0 ? ScanProcessId : 0;
}

struct WindowRule {
    std::string title;
    std::string program; // empty = title alone
};

bool Accepts(const WindowRule& rule, const std::string& windowTitle) {
    return Contains(windowTitle, rule.title) &&
           (rule.program.empty() || Contains(windowTitle, rule.program));
}

// The rules FindGameWindow tries, in order. A game whose program name is
// empty gets no first rule: its window is never found. Kept until the title
// or the game changes: every tick asks for them.
const std::vector<WindowRule>& GameWindowRules(const std::string& title) {
    static std::vector<WindowRule> rules;
    static std::string rulesTitle;
    static int rulesGame = -1;
    const int game = GameData.game_number;
    if (game == rulesGame && title == rulesTitle)
        return rules;
    rules.clear();
    if (game < 1 || game > 15)
        rules.push_back({title, {}});
    else if (const std::string& program = GameProgramNames[static_cast<std::size_t>(game)];
             !program.empty())
        rules.push_back({title, program});
    if (game == KitGameNumber)
        rules.push_back({KitFallbackTitle, KitProgramName});
    rulesTitle = title;
    rulesGame = game;
    return rules;
}

struct FoundWindow {
    GameWindowHandle window = 0;
    int pid = 0;
    std::string title;
    // The attached process, opened when it was checked with the window; a
    // closed handle before attachment or when access was refused.
    GameProcess process;
};

// One main-loop tick's access (see GameTickAccess): the window found at the
// tick's first access and the process handle every later access reuses.
struct TickAccessState {
    bool active = false;
    bool located = false; // Title's game window was looked up in this tick
    std::string title;
    FoundWindow found;
    std::string gameWindowTitle;
    bool opened = false; // Process is the outcome of this tick's one opening
    GameProcess process;
};

TickAccessState Tick;

// Within one tick, the game's memory is read in windows of a few pages: the
// many small reads of a tick (signatures, keys, pointers, records lying
// together) are then answered from the same few transfers. A write, and the
// end of the tick, forget them.
constexpr ProcessAddress ReadWindowSize = 16384;
constexpr ProcessAddress ReadWindowAlign = 4096;
constexpr std::size_t ReadWindowCount = 16;

struct ReadWindow {
    ProcessAddress start = 0;
    Bytes bytes;            // the room is kept from tick to tick
    std::size_t valid = 0;  // bytes actually copied
    ProcessAddress key = 0; // the span the window's reads are noted under
};
std::array<ReadWindow, ReadWindowCount> ReadWindows;
std::size_t ReadWindowsUsed = 0;

// The bytes the ticks read, by window: a steady tick reads the same few
// bytes every time, so the next tick's check of the process reads them
// again in the same transfer, and only them. A span no tick has read for a
// second is dropped.
struct UsedSpan {
    ProcessAddress key = 0; // the start of the window first read for it
    ProcessAddress from = 0;
    ProcessAddress to = 0;
    bool used = false; // read in this tick
    int idleTicks = 0;
};
constexpr int SpanIdleTicks = 25;
std::array<UsedSpan, ReadWindowCount> Spans;
std::size_t SpanCount = 0;

void NoteUse(ProcessAddress key, ProcessAddress address, std::size_t size) {
    const ProcessAddress end = address + size;
    for (std::size_t i = 0; i < SpanCount; ++i) {
        UsedSpan& span = Spans[i];
        if (span.key != key)
            continue;
        span.from = std::min(span.from, address);
        span.to = std::max(span.to, end);
        span.used = true;
        return;
    }
    if (SpanCount < Spans.size())
        Spans[SpanCount++] = {key, address, end, true, 0};
}

// At a tick's end: the spans it read are kept, the others age.
void AgeSpans() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < SpanCount; ++i) {
        UsedSpan span = Spans[i];
        span.idleTicks = span.used ? 0 : span.idleTicks + 1;
        span.used = false;
        if (span.idleTicks <= SpanIdleTicks)
            Spans[kept++] = span;
    }
    SpanCount = kept;
}

void ForgetSpans() {
    SpanCount = 0;
}

void ForgetReadWindows() {
    ReadWindowsUsed = 0;
}

// The window that starts at Start: up to ReadWindowSize bytes, inside the
// emulated memory.
ProcessAddress WindowLength(ProcessAddress start) {
    const ProcessAddress end = MemoryBase + static_cast<ProcessAddress>(GameRegionSize);
    return std::min(ReadWindowSize, end - start);
}

// Opens process Pid for the tick. Inside a tick of the attached game the
// check is a read of the bytes the ticks before read: the transfer tells
// what Open's probe tells (the process is gone, or refuses access) and
// fills this tick's windows at the same time.
bool OpenReadingWindows(GameProcess& process, int pid) {
    if (!Tick.active || pid != AttachedProcessId || SpanCount == 0)
        return process.Open(pid);
    std::array<platform::ReadPiece, ReadWindowCount> pieces;
    std::size_t count = 0;
    ForgetReadWindows();
    for (std::size_t i = 0; i < SpanCount; ++i) {
        const UsedSpan& span = Spans[i];
        if (!IsInsideGameMemory(span.from, span.to - span.from))
            continue;
        ReadWindow& w = ReadWindows[count];
        w.start = span.from;
        w.key = span.key;
        w.bytes.resize(static_cast<std::size_t>(span.to - span.from));
        w.valid = 0;
        pieces[count++] = {w.start, w.bytes.data(), w.bytes.size()};
    }
    std::size_t whole = 0;
    if (!process.OpenReading(pid, pieces.data(), count, whole))
        return false;
    for (std::size_t i = 0; i < whole; ++i)
        ReadWindows[i].valid = ReadWindows[i].bytes.size();
    ReadWindowsUsed = whole;
    return true;
}

// The remembered window when it still exists, still belongs to the required
// process and its title is still accepted by the first rule that accepts it.
bool CachedWindowStillGame(const std::vector<WindowRule>& rules, int requiredPid,
                           FoundWindow& found) {
    if (CachedWindow == 0 || requiredPid == 0 || CachedProcessId != requiredPid)
        return false;
    std::string title;
    int pid = 0;
    if (!platform::WatchWindowTitleAndProcess(CachedWindow, title, pid) || pid != requiredPid)
        return false;
    if (std::none_of(rules.begin(), rules.end(),
                     [&](const WindowRule& r) { return Accepts(r, title); }))
        return false;
    found = {CachedWindow, pid, title, {}};
    return true;
}

// The full walk: rule by rule, windows top first, the first accepted wins.
bool WalkForGameWindow(const std::vector<WindowRule>& rules, int requiredPid, FoundWindow& found) {
    const std::vector<platform::TopLevelWindow> windows = platform::ListTopLevelWindows();
    for (const WindowRule& rule : rules)
        for (const platform::TopLevelWindow& w : windows) {
            if (!Accepts(rule, w.title))
                continue;
            const int pid = requiredPid != 0 ? platform::GetWindowProcessId(w.window) : 0;
            if (requiredPid != 0 && pid != requiredPid)
                continue; // another process's window is never the game's
            found = {w.window, pid, w.title, {}};
            return true;
        }
    return false;
}

void ForgetCachedWindow() {
    CachedWindow = 0;
    CachedProcessId = 0;
}

// The window walk and checks behind FindGameWindow. Once attached, the
// attached process is checked first with one probe (the X server may still
// list the window of a process that has ended, a zombie included); the handle
// of that probe goes with the window.
FoundWindow SearchGameWindow(const std::string& title) {
    const std::vector<WindowRule>& rules = GameWindowRules(title);
    const int requiredPid = RequiredProcessId();
    GameProcess process;
    if (requiredPid != 0 && !OpenReadingWindows(process, requiredPid) &&
        process.Error() == platform::ProcessError::NotFound) {
        ForgetCachedWindow();
        return {};
    }
    FoundWindow found;
    if (!CachedWindowStillGame(rules, requiredPid, found) &&
        !WalkForGameWindow(rules, requiredPid, found)) {
        ForgetCachedWindow();
        return {};
    }
    CachedWindow = found.window;
    CachedProcessId = found.pid;
    found.process = process;
    return found;
}

bool TickKnows(const std::string& title) {
    return Tick.active && Tick.located && Tick.title == title;
}

FoundWindow LocateGameWindow(const std::string& title) {
    if (TickKnows(title)) {
        GameWindowTitle = Tick.gameWindowTitle;
        return Tick.found;
    }
    GameWindowTitle.clear();
    const FoundWindow found = SearchGameWindow(title);
    // The title is kept only when it was accepted together with a program
    // name (game numbers 1..15, or the kit's second walk).
    if (found.window != 0 && GameData.game_number >= 1 && GameData.game_number <= 15)
        GameWindowTitle = found.title;
    if (Tick.active) {
        Tick.located = true;
        Tick.title = title;
        Tick.found = found;
        Tick.gameWindowTitle = GameWindowTitle;
    }
    return found;
}

// A transfer found the process gone or refusing access: for the rest of the
// tick it counts as not opened (and a gone one as having no window).
void NoteProcessFailure(const GameProcess& process) {
    if (!Tick.active || !Tick.opened || Tick.process.Pid() != process.Pid())
        return;
    Tick.process.Close();
    if (process.Error() == platform::ProcessError::NotFound)
        Tick.found = {};
}

bool ProcessRefusedOrGone(const GameProcess& process) {
    return process.Error() == platform::ProcessError::NotFound ||
           process.Error() == platform::ProcessError::PermissionDenied;
}

void ReportOpenFailure(const GameProcess& process, int pid) {
    LastOpenRefused = process.Error() == platform::ProcessError::PermissionDenied;
    if (!LastOpenRefused)
        return;
    RefusedMessage = AccessRefusedText(pid);
    if (!PermissionLogged) {
        PermissionLogged = true;
        WriteLog(RefusedMessage, true);
    }
}

GameProcess OpenProcessOf(FoundWindow& found) {
    GameProcess process = found.process;
    if (found.window == 0 || process)
        return process;
    if (found.pid == 0)
        found.pid = platform::GetWindowProcessId(found.window);
    LastOpenRefused = false;
    if (found.pid != 0 && !process.Open(found.pid))
        ReportOpenFailure(process, found.pid);
    return process;
}

// Scans [ReadFrom, End) of one region chunk by chunk; consecutive chunks
// overlap by the pattern's length - 1 so that no hit inside the region is
// missed. No hit before MinHit is taken. Returns the hit address or 0.
ProcessAddress ScanRange(const GameProcess& process, ProcessAddress readFrom, ProcessAddress end,
                         ProcessAddress minHit, const Bytes& pattern, Bytes& buffer) {
    const std::size_t length = pattern.size();
    const std::size_t overlap = length - 1;
    buffer.resize(ScanChunkBytes + overlap);
    std::size_t carried = 0;            // bytes at the buffer's start from the previous chunk
    ProcessAddress bufferAt = readFrom; // process address of buffer[0]
    for (ProcessAddress at = readFrom; at < end;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<ProcessAddress>(ScanChunkBytes, end - at));
        const std::size_t got = process.Read(at, buffer.data() + carried, want);
        const std::size_t total = carried + got;
        const std::size_t skip =
            minHit > bufferAt ? static_cast<std::size_t>(minHit - bufferAt) : 0;
        if (total >= length && skip < total) {
            const std::int64_t k = SearchBytes(buffer.data(), total, pattern.data(), length, skip);
            if (k >= 0)
                return bufferAt + static_cast<ProcessAddress>(k);
        }
        if (got < want)
            break; // the rest of the region cannot be read
        const std::size_t keep = std::min(overlap, total);
        std::memmove(buffer.data(), buffer.data() + total - keep, keep);
        carried = keep;
        at += got;
        bufferAt = at - keep;
    }
    return 0;
}

bool IsScannedRegion(const platform::MemoryRegion& region) {
    // Committed, private, read-write memory, and nothing else.
    return region.permissions == "rw-p";
}

// The mapping that holds the emulated memory of the attached process.
bool GameMapping(int pid, platform::MemoryRegion& mapping) {
    std::vector<platform::MemoryRegion> regions;
    if (MemoryBase == 0 || !platform::ReadMemoryRegions(pid, regions))
        return false;
    const platform::MemoryRegion* region =
        platform::FindRegion(regions, MemoryBase + DosAddressZeroOffset);
    if (!region)
        return false;
    mapping = *region;
    return true;
}

ProcessAddress DecodeFarPointer(std::uint32_t offset, std::uint32_t segment) {
    if (segment == 0 || MemoryBase == 0)
        return 0;
    return MemoryBase + DosAddressZeroOffset + ProcessAddress{segment} * 16 + offset;
}

// A write into the attached game that did not land has been logged.
bool FailedGameWriteLogged = false;

} // namespace

// ---- Attaching --------------------------------------------------------------

bool AttachGameMemory(ProcessAddress base) {
    if (base == 0 || ScanProcessId == 0)
        return false;
    const ProcessAddress oldBase = MemoryBase;
    MemoryBase = base;
    platform::MemoryRegion mapping;
    if (!GameMapping(ScanProcessId, mapping)) {
        MemoryBase = oldBase;
        return false;
    }
    GameRegionSize = static_cast<std::int64_t>(mapping.end - base);
    AttachedProcessId = ScanProcessId;
    ForgetSpans();
    return true;
}

void DetachGameMemory() {
    MemoryBase = 0;
    GameRegionSize = 0;
    AttachedProcessId = 0;
    FailedGameWriteLogged = false;
    ForgetCachedWindow();
    Tick.located = Tick.opened = false;
    ForgetReadWindows();
    ForgetSpans();
}

bool IsInsideGameMemory(ProcessAddress address, std::uint64_t size) {
    if (MemoryBase == 0 || GameRegionSize <= 0 || size == 0)
        return false;
    const ProcessAddress first = MemoryBase + DosAddressZeroOffset;
    const ProcessAddress end = MemoryBase + static_cast<ProcessAddress>(GameRegionSize);
    return address >= first && address < end && size <= end - address;
}

// ---- Windows and process ----------------------------------------------------

GameWindowHandle FindGameWindow(const std::string& title) {
    return LocateGameWindow(title).window;
}

GameWindowHandle FindWindowByTitle(const std::string& title) {
    DOSBoxWindowTitle.clear();
    if (title.empty())
        return 0;
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (Contains(w.title, title)) {
            DOSBoxWindowTitle = w.title;
            return w.window;
        }
    return 0;
}

GameProcess OpenGameProcess(const std::string& title) {
    if (TickKnows(title) && Tick.opened)
        return Tick.process;
    FoundWindow found = LocateGameWindow(title);
    const GameProcess process = OpenProcessOf(found);
    if (TickKnows(title)) {
        Tick.opened = true;
        Tick.process = process;
    }
    return process;
}

bool GameAccessRefused() {
    return LastOpenRefused;
}

std::string GameAccessRefusedMessage() {
    return RefusedMessage;
}

GameTickAccess::GameTickAccess() : owner_(!Tick.active) {
    if (owner_) {
        Tick = TickAccessState{};
        Tick.active = true;
    }
}

GameTickAccess::~GameTickAccess() {
    if (owner_) {
        Tick = TickAccessState{};
        ForgetReadWindows();
        AgeSpans();
    }
}

namespace {

// Size bytes at Address from this tick's windows, reading a new window
// when none holds them and Fetch allows; nullptr when the read is not one
// for the windows (outside a tick, another process, beyond the emulated
// memory) or the window came back too short, so that the caller reads
// directly.
const std::uint8_t* WindowBytes(const GameProcess& process, ProcessAddress address,
                                std::size_t size, bool fetch) {
    if (!Tick.active || !Tick.opened || !process || process.Pid() != Tick.process.Pid() ||
        size == 0 || size > ReadWindowSize || !IsInsideGameMemory(address, size))
        return nullptr;
    for (std::size_t i = 0; i < ReadWindowsUsed; ++i) {
        const ReadWindow& w = ReadWindows[i];
        if (address >= w.start && address + size <= w.start + w.valid) {
            NoteUse(w.key, address, size);
            return w.bytes.data() + (address - w.start);
        }
    }
    // A new window from the page that holds Address, inside the emulated
    // memory; the oldest one makes room when all are taken.
    const ProcessAddress first = MemoryBase + DosAddressZeroOffset;
    const ProcessAddress start = std::max(first, address - address % ReadWindowAlign);
    const ProcessAddress length = WindowLength(start);
    if (address + size > start + length)
        return nullptr;
    if (!fetch) {
        // Read by the caller this time; the next tick's first transfer
        // brings its bytes.
        NoteUse(start, address, size);
        return nullptr;
    }
    if (ReadWindowsUsed == ReadWindowCount) {
        std::rotate(ReadWindows.begin(), ReadWindows.begin() + 1, ReadWindows.end());
        ReadWindowsUsed -= 1;
    }
    ReadWindow& w = ReadWindows[ReadWindowsUsed];
    w.start = start;
    w.key = start;
    w.bytes.resize(static_cast<std::size_t>(length));
    w.valid = process.Read(start, w.bytes.data(), w.bytes.size());
    if (address + size > w.start + w.valid)
        return nullptr; // read directly: the caller learns how much there is
    ReadWindowsUsed += 1;
    NoteUse(start, address, size);
    return w.bytes.data() + (address - w.start);
}

// Size bytes at Address from this tick's windows into Out, as WindowBytes
// answers them; false when the caller reads directly.
bool ReadThroughWindows(const GameProcess& process, ProcessAddress address, std::size_t size,
                        Bytes& out) {
    const std::uint8_t* from = WindowBytes(process, address, size, true);
    if (from == nullptr)
        return false;
    out.assign(from, from + size);
    return true;
}

} // namespace

// ---- Reading and writing ----------------------------------------------------

std::int32_t ReadGameMemory(const std::string& title, ProcessAddress address, std::int32_t size) {
    const GameProcess process = OpenGameProcess(title);
    if (!process)
        return 0;
    return ReadGameMemoryWith(process, address, size);
}

std::int32_t ReadGameMemoryWith(const GameProcess& process, ProcessAddress address,
                                std::int32_t size) {
    if (!process)
        return 0;
    // The previous buffer's room is reused: no allocation per read in the tick.
    static Bytes scratch;
    if (size > 0 && ReadThroughWindows(process, address, static_cast<std::size_t>(size), scratch)) {
        ReadBuffer.swap(scratch);
        return size;
    }
    scratch.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
    const std::size_t copied = process.Read(address, scratch.data(), scratch.size());
    // A process that ended or refuses access could not be opened after all:
    // the buffer stays as it was.
    if (copied == 0 && ProcessRefusedOrGone(process)) {
        ReportOpenFailure(process, process.Pid());
        NoteProcessFailure(process);
        return 0;
    }
    ReadBuffer.swap(scratch);
    return static_cast<std::int32_t>(copied);
}

std::size_t ReadGamePiecesWith(const GameProcess& process, const platform::ReadPiece* pieces,
                               std::size_t count) {
    std::size_t served = 0;
    for (; served < count; ++served) {
        const platform::ReadPiece& piece = pieces[served];
        const std::uint8_t* from = WindowBytes(process, piece.address, piece.size, false);
        if (from == nullptr)
            break;
        std::memcpy(piece.buffer, from, piece.size);
    }
    if (served == count)
        return count;
    // The rest in one transfer, as before; their windows are noted for the
    // next tick.
    for (std::size_t i = served + 1; i < count; ++i)
        (void)WindowBytes(process, pieces[i].address, pieces[i].size, false);
    return served + process.ReadPieces(pieces + served, count - served);
}

namespace {

std::size_t WriteIntoGame(const GameProcess& process, ProcessAddress address,
                          const std::uint8_t* data, std::size_t size) {
    if (!process || !IsInsideGameMemory(address, size))
        return 0;
    if (AttachedProcessId != 0 && process.Pid() != AttachedProcessId)
        return 0;
    ForgetReadWindows(); // the tick's later reads see what was written
    const std::size_t written = process.Write(address, data, size);
    if (written == 0 && ProcessRefusedOrGone(process))
        NoteProcessFailure(process);
    return written;
}

} // namespace

// Every write into the game comes here: one that does not land whole is
// logged (the first of the attachment), whoever asked for it.
std::int32_t WriteGameBytesWith(const GameProcess& process, ProcessAddress address,
                                const std::uint8_t* data, std::size_t size) {
    const std::size_t written = WriteIntoGame(process, address, data, size);
    if (written != size)
        LogFailedGameWriteOnce();
    return static_cast<std::int32_t>(written);
}

namespace {

// The low Size (1..4) bytes of Value, little-endian.
Bytes ValueBytes(std::int32_t value, std::int32_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    return bytes;
}

} // namespace

std::int32_t WriteGameValue(const std::string& title, ProcessAddress address, std::int32_t value,
                            std::int32_t size) {
    if (size < 1 || size > 4)
        return 0;
    return WriteGameBytes(title, address, ValueBytes(value, size));
}

bool WriteGameValueWith(const GameProcess& process, ProcessAddress address, std::int32_t value,
                        std::int32_t size) {
    if (size < 1 || size > 4)
        return false;
    const Bytes bytes = ValueBytes(value, size);
    return WriteGameBytesWith(process, address, bytes.data(), bytes.size()) == size;
}

void LogFailedGameWriteOnce() {
    if (FailedGameWriteLogged)
        return;
    FailedGameWriteLogged = true;
    WriteLog("Could not write game memory.", false);
}

std::int32_t WriteGameBytes(const std::string& title, ProcessAddress address, const Bytes& bytes) {
    // Checked before the window search so that a refused write costs nothing.
    if (!IsInsideGameMemory(address, bytes.size()))
        return 0;
    const GameProcess process = OpenGameProcess(title);
    return WriteGameBytesWith(process, address, bytes.data(), bytes.size());
}

// ---- Pattern searches -------------------------------------------------------

std::int64_t SearchBytesNaive(const std::uint8_t* data, std::size_t size,
                              const std::uint8_t* pattern, std::size_t length, std::size_t from) {
    if (length == 0 || size < length)
        return -1;
    for (std::size_t p = from; p + length <= size; ++p) {
        std::size_t i = 0;
        while (i < length && data[p + i] == pattern[i])
            ++i;
        if (i == length)
            return static_cast<std::int64_t>(p);
    }
    return -1;
}

namespace {

// The pattern position whose byte is least likely in DOS memory, which is
// mostly zeros, 0xFF fill and blanks: memchr for it skips the bulk at SIMD
// speed.
std::size_t AnchorPosition(const std::uint8_t* pattern, std::size_t length) {
    auto common = [](std::uint8_t b) { return b == 0x00 || b == 0xFF || b == 0x20; };
    for (std::size_t i = length; i-- > 0;)
        if (!common(pattern[i]))
            return i;
    return length - 1;
}

} // namespace

std::int64_t SearchBytes(const std::uint8_t* data, std::size_t size, const std::uint8_t* pattern,
                         std::size_t length, std::size_t from) {
    if (length == 0 || size < length || from > size - length)
        return -1;
    // Candidates are found by their anchor byte from left to right, so the
    // first one that matches whole is the leftmost occurrence.
    const std::size_t anchor = AnchorPosition(pattern, length);
    const std::uint8_t* next = data + from + anchor;
    const std::uint8_t* const last = data + (size - length) + anchor;
    while (next <= last) {
        const void* hit = memchr(next, pattern[anchor], static_cast<std::size_t>(last - next) + 1);
        if (hit == nullptr)
            return -1;
        const std::uint8_t* candidate = static_cast<const std::uint8_t*>(hit) - anchor;
        if (std::memcmp(candidate, pattern, length) == 0)
            return candidate - data;
        next = static_cast<const std::uint8_t*>(hit) + 1;
    }
    return -1;
}

namespace {

// For every position i of Pattern, the length of the longest common prefix
// of Pattern[i..] and Pattern (the Z array; entry 0 is the whole length).
std::vector<std::size_t> PrefixLengths(const Bytes& pattern) {
    const std::size_t m = pattern.size();
    std::vector<std::size_t> z(m, 0);
    z[0] = m;
    std::size_t left = 0, right = 0; // pattern[left, right) matches its prefix
    for (std::size_t i = 1; i < m; ++i) {
        std::size_t k = i < right ? std::min(z[i - left], right - i) : 0;
        while (i + k < m && pattern[k] == pattern[i + k])
            ++k;
        z[i] = k;
        if (i + k > right) {
            left = i;
            right = i + k;
        }
    }
    return z;
}

} // namespace

// The longest prefix of Pattern at every position of Data in one linear
// pass (each byte of Data is compared a bounded number of times), so a map
// search over a block of similar bytes costs no more than a clean one.
std::int32_t FindBestMatch(const Bytes& data, const Bytes& pattern) {
    BestMatchOffset = 0;
    BestMatchLength = 0;
    const std::size_t m = pattern.size();
    if (m == 0 || data.size() < m)
        return -1;
    const std::vector<std::size_t> z = PrefixLengths(pattern);
    std::size_t left = 0, right = 0; // data[left, right) matches pattern's prefix
    for (std::size_t p = 0; p + m <= data.size(); ++p) {
        std::size_t k = p < right ? std::min(z[p - left], right - p) : 0;
        while (k < m && data[p + k] == pattern[k])
            ++k;
        if (p + k > right) {
            left = p;
            right = p + k;
        }
        if (static_cast<std::int32_t>(k) > BestMatchLength) {
            BestMatchOffset = static_cast<std::int32_t>(p);
            BestMatchLength = static_cast<std::int32_t>(k);
        }
        if (k == m)
            return static_cast<std::int32_t>(p);
    }
    return -1;
}

std::int32_t FindPattern(const Bytes& data, const Bytes& pattern) {
    return FindPatternFrom(data, pattern, 0);
}

std::int32_t FindPatternFrom(const Bytes& data, const Bytes& pattern, std::int32_t from) {
    return static_cast<std::int32_t>(SearchBytes(data.data(), data.size(), pattern.data(),
                                                 pattern.size(),
                                                 static_cast<std::size_t>(std::max(from, 0))));
}

std::int32_t CountEqualBytes(const Bytes& data, const Bytes& pattern, std::int32_t offset) {
    if (pattern.empty() || offset < 0 ||
        static_cast<std::uint64_t>(offset) + pattern.size() > data.size())
        return 0;
    std::int32_t equal = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        equal += pattern[i] == data[static_cast<std::size_t>(offset) + i] ? 1 : 0;
    return equal;
}

// ---- Signatures -------------------------------------------------------------

bool BuildSignaturePattern(const std::string& raw, const std::string& hex, Bytes& pattern) {
    pattern.clear();
    if (!raw.empty()) {
        pattern.assign(raw.begin(), raw.end());
        return true;
    }
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (std::size_t k = 0; k + 1 < digits.size(); k += 2) {
        // Appended, not "$" + a temporary: GCC 12 at -O3 warns falsely
        // (-Wrestrict) on a literal put in front of a temporary string.
        const std::int32_t value = StrToIntDef(std::string("$").append(digits, k, 2), -1);
        if (value < 0 || value > 255) {
            pattern.clear();
            return false;
        }
        pattern.push_back(static_cast<std::uint8_t>(value));
    }
    return !pattern.empty();
}

ProcessAddress ScanForSignature(const std::string& raw, const std::string& hex,
                                ProcessAddress start, std::int64_t from) {
    ScanRegionBase = 0;
    ScanRegionSize = 0;
    Bytes pattern;
    if (!BuildSignaturePattern(raw, hex, pattern))
        return 0;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    std::vector<platform::MemoryRegion> regions;
    if (!process || !platform::ReadMemoryRegions(process.Pid(), regions))
        return 0;
    Bytes buffer;
    bool first = true; // From applies to the first region examined only
    for (const platform::MemoryRegion& region : regions) {
        if (region.end <= start)
            continue;
        const ProcessAddress readFrom = std::max(region.start, start);
        const ProcessAddress minHit =
            first ? readFrom + static_cast<ProcessAddress>(std::max<std::int64_t>(from, 0))
                  : readFrom;
        first = false;
        if (!IsScannedRegion(region) || minHit >= region.end)
            continue;
        const ProcessAddress hit =
            ScanRange(process, readFrom, region.end, minHit, pattern, buffer);
        if (hit != 0) {
            ScanRegionBase = readFrom;
            ScanRegionSize = static_cast<std::int64_t>(region.end - readFrom);
            ScanProcessId = process.Pid();
            return hit;
        }
    }
    return 0;
}

namespace {

// BuildSignaturePattern's answer for the signatures asked for last: the
// main loop checks the same two on every tick.
const Bytes* SignaturePattern(const std::string& raw, const std::string& hex) {
    struct Parsed {
        bool used = false;
        std::string raw;
        std::string hex;
        bool valid = false;
        Bytes pattern;
    };
    static std::array<Parsed, 2> parsed;
    static std::size_t next = 0;
    for (const Parsed& p : parsed)
        if (p.used && p.raw == raw && p.hex == hex)
            return p.valid ? &p.pattern : nullptr;
    Parsed& p = parsed[next];
    next = (next + 1) % parsed.size();
    p.used = true;
    p.raw = raw;
    p.hex = hex;
    p.valid = BuildSignaturePattern(raw, hex, p.pattern);
    return p.valid ? &p.pattern : nullptr;
}

} // namespace

bool MatchSignatureAt(const std::string& raw, const std::string& hex, ProcessAddress address) {
    const Bytes* parsed = SignaturePattern(raw, hex);
    if (parsed == nullptr)
        return false;
    const Bytes& pattern = *parsed;
    const std::int32_t size = static_cast<std::int32_t>(pattern.size());
    return ReadGameMemory(EmulatorTitle(), address, size) == size &&
           FindBestMatch(ReadBuffer, pattern) == 0;
}

std::int64_t FindInGameRegion(const Bytes& pattern) {
    if (MemoryBase == 0 || pattern.empty() ||
        static_cast<std::int64_t>(pattern.size()) > GameRegionSize)
        return -1;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    platform::MemoryRegion mapping;
    if (!process || !GameMapping(process.Pid(), mapping))
        return -1;
    // Clamped to the mapping that holds the emulated memory.
    const ProcessAddress from = std::max(MemoryBase, mapping.start);
    const ProcessAddress end =
        std::min(MemoryBase + static_cast<ProcessAddress>(GameRegionSize), mapping.end);
    if (from >= end)
        return -1;
    Bytes buffer;
    const ProcessAddress hit = ScanRange(process, from, end, from, pattern, buffer);
    return hit != 0 ? static_cast<std::int64_t>(hit - MemoryBase) : -1;
}

// ---- Far pointers -----------------------------------------------------------

ProcessAddress FarPointerToAddress(std::uint32_t value) {
    const std::uint32_t segment = (value & 0xFF) * 256 + ((value >> 8) & 0xFF);
    const std::uint32_t offset = ((value >> 16) & 0xFF) * 256 + (value >> 24);
    return DecodeFarPointer(offset, segment);
}

ProcessAddress StoredPointer(std::span<const std::uint8_t> bytes, std::int64_t at) {
    if (at < 0 || static_cast<std::uint64_t>(at) + 4 > bytes.size())
        return 0;
    const std::size_t i = static_cast<std::size_t>(at);
    return DecodeFarPointer(bytes[i + 1] * 256u + bytes[i], bytes[i + 3] * 256u + bytes[i + 2]);
}

ProcessAddress FieldPointerAddress(int slot, int fieldId) {
    if (slot < 1 || slot > MaxSlots || fieldId < 1 || fieldId >= FieldCount)
        return 0;
    const FieldDescriptor& field = GameData.field_table[static_cast<std::size_t>(fieldId)];
    // A field the game lacks holds no pointer (its offset 0 is no place).
    if (field.size == 0)
        return 0;
    return StoredPointer(CharacterBytes[static_cast<std::size_t>(slot)], field.offset);
}

ProcessAddress BufferPointerAddress(std::int32_t offset) {
    return StoredPointer(ReadBuffer, offset);
}

} // namespace tarvik
