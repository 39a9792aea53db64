// A stand-in for the emulator in tests: an X11 window with a title it is
// told (and _NET_WM_PID set), and a block of "emulated memory" inside an
// anonymous read-write mapping (not at the mapping's start, as in DOSBox).
//
// Usage: tarvik_fake_emulator TITLE [BLOCK_BYTES]
// It prints "ready WINDOW BASE SIZE" (window id decimal, base address hex),
// then answers one line per command read from stdin, "ok ..." or "error ...":
//   title TEXT                 set the window title
//   write OFFSET HEX           bytes into the block at OFFSET (hex)
//   read OFFSET COUNT          "ok HEX" of COUNT bytes at OFFSET
//   load PATH                  a MemoryImage file (bytes XOR FFh) into the
//                              block at offset 0x20020 (DOS linear 0x20000)
//   region PERMS HEX           a new mapping ("r--", "rw-", "rwx") holding
//                              the bytes at its start: "ok ADDRESS"
//   split HEX K                two separate adjacent rw-p mappings with the
//                              first K bytes ending the first: "ok ADDRESS"
//   iconify                    ask the window manager to minimise the window
//   remap                      unmap and map the window again (a manager that
//                              was still starting may have missed it)
//   undumpable                 refuse other processes of the same user access
//                              to the memory (as a privileged program is)
//   exit                       answer and end
// Raw bytes given as hex are decoded straight into their destination, so no
// other copy of them exists in this process's memory.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr std::size_t PageSize = 4096;
constexpr std::size_t BlockLead = PageSize + 16; // block base inside its mapping
constexpr std::size_t ImageOffset = 0x20020;     // DOS linear 0x20000 above the base

Display* TheDisplay = nullptr;
Window TheWindow = 0;
unsigned char* Block = nullptr;
std::size_t BlockSize = 0;

void Reply(const std::string& text) {
    const std::string line = text + "\n";
    if (write(1, line.data(), line.size()) < 0)
        std::exit(1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ValidHex(const std::string& hex) {
    if (hex.empty() || hex.size() % 2 != 0)
        return false;
    for (char c : hex)
        if (HexDigit(c) < 0)
            return false;
    return true;
}

// Decodes straight into Target: no temporary copy of the raw bytes.
void DecodeInto(const std::string& hex, unsigned char* target) {
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        target[i / 2] = static_cast<unsigned char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
}

std::string Hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

void SetTitle(const std::string& title) {
    XStoreName(TheDisplay, TheWindow, title.c_str());
    XChangeProperty(TheDisplay, TheWindow, XInternAtom(TheDisplay, "_NET_WM_NAME", False),
                    XInternAtom(TheDisplay, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XSync(TheDisplay, False);
}

bool OpenWindow(const std::string& title) {
    TheDisplay = XOpenDisplay(nullptr);
    if (!TheDisplay)
        return false;
    const int screen = DefaultScreen(TheDisplay);
    TheWindow = XCreateSimpleWindow(TheDisplay, RootWindow(TheDisplay, screen), 40, 40, 320, 200, 0,
                                    BlackPixel(TheDisplay, screen), BlackPixel(TheDisplay, screen));
    const long pid = getpid();
    XChangeProperty(TheDisplay, TheWindow, XInternAtom(TheDisplay, "_NET_WM_PID", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                    1);
    XClassHint hint{const_cast<char*>("fake_emulator"), const_cast<char*>("FakeEmulator")};
    XSetClassHint(TheDisplay, TheWindow, &hint);
    SetTitle(title);
    XMapWindow(TheDisplay, TheWindow);
    XSync(TheDisplay, False);
    return true;
}

bool MakeBlock(std::size_t size) {
    const std::size_t mapped = (BlockLead + size + PageSize - 1) / PageSize * PageSize + PageSize;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return false;
    Block = static_cast<unsigned char*>(area) + BlockLead;
    BlockSize = size;
    return true;
}

void Write(const std::string& args) {
    char hex[1 << 16] = {};
    unsigned long long offset = 0;
    if (std::sscanf(args.c_str(), "%llx %65535s", &offset, hex) != 2 || !ValidHex(hex) ||
        offset + std::strlen(hex) / 2 > BlockSize)
        return Reply("error bad write");
    DecodeInto(hex, Block + offset);
    Reply("ok");
}

void Read(const std::string& args) {
    unsigned long long offset = 0, count = 0;
    if (std::sscanf(args.c_str(), "%llx %llu", &offset, &count) != 2 || offset + count > BlockSize)
        return Reply("error bad read");
    std::string text = "ok ";
    for (unsigned long long i = 0; i < count; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", Block[offset + i]);
        text += pair;
    }
    Reply(text);
}

void Load(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return Reply("error cannot open");
    // read(2) straight into the block: no buffer holds the file's bytes.
    std::size_t total = 0;
    for (ssize_t n;
         total < BlockSize - ImageOffset &&
         (n = read(fd, Block + ImageOffset + total, BlockSize - ImageOffset - total)) > 0;)
        total += static_cast<std::size_t>(n);
    close(fd);
    for (std::size_t i = 0; i < total; ++i)
        Block[ImageOffset + i] ^= 0xFF;
    Reply("ok " + std::to_string(total));
}

int Protection(const std::string& perms) {
    if (perms == "r--")
        return PROT_READ;
    if (perms == "rw-")
        return PROT_READ | PROT_WRITE;
    if (perms == "rwx")
        return PROT_READ | PROT_WRITE | PROT_EXEC;
    return -1;
}

void Region(const std::string& args) {
    char perms[8] = {}, hex[1 << 12] = {};
    if (std::sscanf(args.c_str(), "%7s %4095s", perms, hex) != 2 || Protection(perms) < 0 ||
        !ValidHex(hex))
        return Reply("error bad region");
    // Guard pages around it keep it from merging with a neighbour.
    auto* area = static_cast<unsigned char*>(
        mmap(nullptr, 3 * PageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (area == MAP_FAILED)
        return Reply("error mmap");
    unsigned char* page = area + PageSize;
    mprotect(page, PageSize, PROT_READ | PROT_WRITE);
    DecodeInto(hex, page);
    mprotect(page, PageSize, Protection(perms));
    Reply("ok " + Hex(reinterpret_cast<std::uintptr_t>(page)));
}

void Split(const std::string& args) {
    char hex[1 << 12] = {};
    std::size_t k = 0;
    if (std::sscanf(args.c_str(), "%4095s %zu", hex, &k) != 2 || !ValidHex(hex) ||
        k > std::strlen(hex) / 2)
        return Reply("error bad split");
    auto* area = static_cast<unsigned char*>(
        mmap(nullptr, 4 * PageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (area == MAP_FAILED)
        return Reply("error mmap");
    unsigned char* first = area + PageSize;
    mprotect(first, 2 * PageSize, PROT_READ | PROT_WRITE);
    // Same permissions, but a different flag on the second page keeps the
    // kernel from merging the two into one mapping.
    madvise(first + PageSize, PageSize, MADV_DONTDUMP);
    unsigned char* at = first + PageSize - k;
    DecodeInto(hex, at);
    Reply("ok " + Hex(reinterpret_cast<std::uintptr_t>(at)));
}

void Iconify() {
    XIconifyWindow(TheDisplay, TheWindow, DefaultScreen(TheDisplay));
    XSync(TheDisplay, False);
    Reply("ok");
}

void Remap() {
    XUnmapWindow(TheDisplay, TheWindow);
    XSync(TheDisplay, False);
    XMapWindow(TheDisplay, TheWindow);
    XSync(TheDisplay, False);
    Reply("ok");
}

void Handle(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string args = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "title") {
        SetTitle(args);
        Reply("ok");
    } else if (verb == "write") {
        Write(args);
    } else if (verb == "read") {
        Read(args);
    } else if (verb == "load") {
        Load(args);
    } else if (verb == "region") {
        Region(args);
    } else if (verb == "split") {
        Split(args);
    } else if (verb == "iconify") {
        Iconify();
    } else if (verb == "remap") {
        Remap();
    } else if (verb == "undumpable") {
        Reply(prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 ? "ok" : "error prctl");
    } else if (verb == "exit") {
        Reply("ok");
        std::exit(0);
    } else {
        Reply("error unknown command");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::size_t size = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 0x100020;
    if (!MakeBlock(size) || !OpenWindow(argv[1]))
        return 1;
    Reply("ready " + std::to_string(TheWindow) + " " +
          Hex(reinterpret_cast<std::uintptr_t>(Block)) + " " + std::to_string(BlockSize));
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(TheDisplay), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        while (XPending(TheDisplay)) {
            XEvent event;
            XNextEvent(TheDisplay, &event);
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char chunk[1 << 16];
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n <= 0)
            return 0; // the test ended
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            Handle(line);
        }
    }
}
