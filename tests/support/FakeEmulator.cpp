/*
 * Drives the fake emulator child process over a line protocol, one command line out and one reply
 * line back. Start must run first: it launches the program (after any runAs prefix) and reads its
 * "ready" line for the window, the base address and the block size. It then waits until the
 * platform lists that window. Every other method formats one command and goes through Command,
 * which accepts only replies starting with "ok". Byte payloads travel as lower-case hex text from
 * HexText, and addresses come back as hex text.
 */
#include "tests/support/FakeEmulator.h"

#include "tests/support/MemoryImage.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

namespace tarvik::test {

std::string HexText(const Bytes& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t b : bytes) {
        // A buffer of 3 holds two hex digits and the terminator; byte 0x0A gives "0a".
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

bool FakeEmulator::Start(const std::string& title, std::uint64_t blockBytes,
                         const StringList& runAs) {
    ChildProcess::Options o;
    o.arguments = runAs;
    o.arguments.push_back(TARVIK_FAKE_EMULATOR);
    o.arguments.push_back(title);
    // With 0 the size argument is left off, so the program uses its own default block size.
    if (blockBytes != 0)
        o.arguments.push_back(std::to_string(blockBytes));
    o.talk = true;
    // The child's stderr goes to a log inside this emulator's temporary tree.
    o.logFile = tree_.path() + "stderr.log";
    std::string ready, word;
    if (!process_.Start(o) || !process_.ReadLine(ready, std::chrono::seconds(20)))
        return false;
    std::istringstream in(ready);
    unsigned long long window = 0;
    in >> word >> window >> std::hex >> base_ >> std::dec >> blockSize_;
    window_ = window;
    // A short or malformed line leaves the window or base at 0, which is rejected here.
    if (word != "ready" || window_ == 0 || base_ == 0)
        return false;
    // Listed once the window manager (if any) manages it. A manager that was
    // still starting when the window was mapped may never take it: map it
    // once more then.
    const auto listed = [this] {
        const auto windows = platform::ListTopLevelWindows();
        return std::any_of(
            windows.begin(), windows.end(),
            [this](const platform::TopLevelWindow& w) { return w.window == window_; });
    };
    // First wait 5 seconds; if the window is not listed, send "remap" and wait again with
    // WaitUntil's own limit.
    if (WaitUntil(listed, std::chrono::seconds(5)))
        return true;
    return Command("remap") && WaitUntil(listed);
}

bool FakeEmulator::Command(const std::string& line, std::string* answer) {
    std::string reply;
    if (!process_.WriteLine(line) || !process_.ReadLine(reply)) {
        ADD_FAILURE() << "fake emulator: no answer to \"" << line.substr(0, 60) << "\"";
        return false;
    }
    // rfind at position 0 is a prefix test, so "ok" and "ok <value>" both pass and "error ..."
    // fails.
    if (reply.rfind("ok", 0) != 0) {
        ADD_FAILURE() << "fake emulator: \"" << line.substr(0, 60) << "\" gave \"" << reply << "\"";
        return false;
    }
    if (answer)
        *answer = reply.size() > 3 ? reply.substr(3) : "";
    return true;
}

bool FakeEmulator::SetTitle(const std::string& title) {
    return Command("title " + title);
}

bool FakeEmulator::Write(std::uint64_t offset, const Bytes& bytes) {
    std::ostringstream line;
    line << "write " << std::hex << offset << " " << HexText(bytes);
    return Command(line.str());
}

Bytes FakeEmulator::Read(std::uint64_t offset, std::size_t count) {
    std::ostringstream line;
    // The stream is still in hex after the offset, so std::dec keeps the count decimal.
    line << "read " << std::hex << offset << " " << std::dec << count;
    std::string hex;
    Bytes bytes;
    if (!Command(line.str(), &hex))
        return bytes;
    // Takes two hex digits at a time; a trailing odd digit is ignored, and an empty answer gives
    // no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool FakeEmulator::Load(const MemoryImage& image) {
    const std::string path = tree_.path() + "IMAGE.BIN";
    // The image goes through a file in the temporary tree, which the program loads by path.
    return image.writeFile(path) && Command("load " + path);
}

ProcessAddress FakeEmulator::Region(const std::string& perms, const Bytes& bytes) {
    std::string address;
    if (!Command("region " + perms + " " + HexText(bytes), &address))
        return 0;
    return std::stoull(address, nullptr, 16);
}

ProcessAddress FakeEmulator::Split(const Bytes& bytes, std::size_t k) {
    std::string address;
    if (!Command("split " + HexText(bytes) + " " + std::to_string(k), &address))
        return 0;
    return std::stoull(address, nullptr, 16);
}

bool FakeEmulator::Iconify() {
    return Command("iconify");
}

bool FakeEmulator::Exit() {
    if (!Command("exit"))
        return false;
    // The reply to "exit" can come before the process has ended, so wait for it to stop running.
    return WaitUntil([this] { return !Running(); });
}

} // namespace tarvik::test
