/*
 * RunBounded forks the test and runs the work in the child. The child sends back, over a pipe, a
 * header line of three numbers (bytes read, seconds, memory growth) and then the work's output.
 * The parent reads the pipe until end of file or the deadline, kills the child if the deadline
 * came first, reaps it and parses the header. The child takes its figures with BytesReadSoFar and
 * StatusBytes. MakeFifo and the two MakeSparseFile overloads build files for such work to read;
 * the pieces overload starts from the head overload.
 */
#include "tests/support/Bounded.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tarvik::test {

namespace {

// This process's "rchar" of /proc/self/io; read with plain system calls so
// that the reading itself is not counted as the work's.
std::int64_t BytesReadSoFar() {
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Reading one byte less than the zeroed buffer keeps a terminating zero, so strstr cannot run
    // past the text read.
    char text[512] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    const char* at = std::strstr(text, "rchar:");
    // Six skips "rchar:" and strtoll skips the spaces after it: "rchar: 12345" gives 12345. A
    // failed open or read, or a missing key, gives 0.
    return at == nullptr ? 0 : std::strtoll(at + 6, nullptr, 10);
}

// A "Vm...:" value of /proc/self/status in bytes (the file gives kB).
std::int64_t StatusBytes(const char* key) {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    const char* at = std::strstr(text, key);
    // "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152; strtoll stops at " kB".
    return at == nullptr ? 0 : std::strtoll(at + std::strlen(key), nullptr, 10) * 1024;
}

void WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A write error or a zero-byte write ends the loop silently; partial writes go on from
        // where they stopped.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

BoundedRun RunBounded(const std::function<std::string()>& work, std::chrono::milliseconds limit) {
    BoundedRun run;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::int64_t rss = StatusBytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t before = BytesReadSoFar();
        const std::string output = work();
        const std::int64_t read = BytesReadSoFar() - before;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const std::int64_t growth = StatusBytes("VmHWM:") - rss;
        // The parent splits at the first newline, so the work's output may itself hold newlines.
        WriteAll(pipeFds[1], std::to_string(read) + " " + std::to_string(took.count()) + " " +
                                 std::to_string(growth) + "\n" + output);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // When the deadline passes, the loop leaves with ended still false, which leads to the
        // kill below.
        if (left.count() <= 0)
            break;
        pollfd fd{pipeFds[0], POLLIN, 0};
        // On a poll timeout or interruption, the loop recomputes the time left instead of reading.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // Zero bytes means the child closed its end (it exited); a read error also ends the loop.
        if (n <= 0)
            ended = true;
        else
            reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // The child is killed only at the deadline, but it is reaped on every path.
    if (!ended)
        ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // A child that crashed, was killed or exited non-zero counts as not finished even if it wrote
    // a reply.
    run.finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::size_t newline = reply.find('\n');
    if (run.finished && newline != std::string::npos) {
        char* rest = nullptr;
        // Each parse continues from where the last stopped: "4096 0.012 8192\n..." gives 4096
        // bytes, 0.012 s and 8192 bytes of growth.
        run.bytesRead = std::strtoll(reply.c_str(), &rest, 10);
        run.seconds = std::strtod(rest, &rest);
        run.memoryGrowth = std::strtoll(rest, nullptr, 10);
        run.output = reply.substr(newline + 1);
    } else {
        run.finished = false;
    }
    return run;
}

bool MakeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0644) == 0;
}

bool MakeSparseFile(const std::string& path, std::int64_t size, const std::string& head) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    WriteAll(fd, head);
    // Extending past the head leaves a hole; a size smaller than the head cuts the head short.
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return ok;
}

bool MakeSparseFile(const std::string& path, std::int64_t size,
                    const std::vector<std::pair<std::int64_t, std::string>>& pieces) {
    // With an empty head, this creates or truncates the file to Size bytes.
    if (!MakeSparseFile(path, size))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    // Once a write fails or is short, ok is false and the remaining writes are skipped; a piece
    // past Size extends the file.
    for (const auto& [offset, bytes] : pieces)
        ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

} // namespace tarvik::test
