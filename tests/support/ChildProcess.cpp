/*
 * ChildProcess holds one started program through pid_, plus its two pipe ends when talking. Start
 * forks and execs it, Running polls it without blocking, and Stop and Kill end it. Every path that
 * learns the child has ended goes through Reaped, which records the exit code or signal, clears
 * pid_ and closes the pipes. ReadLine keeps any bytes past a line end in pending_ for the next
 * call. RunInChild, WaitUntil and Reaches stand apart: Reaches builds on WaitUntil to require a
 * count that reaches a threshold and then holds it.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarvik::test {

int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // _exit ends the forked copy without running the test's exit handlers or flushing its stdio
    // buffers.
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This is the raw wait status; callers decode it with WIFEXITED and WEXITSTATUS.
    return status;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pollInterval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked once more after the last sleep, so one that becomes true during
    // that sleep still counts; a zero timeout still checks once.
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

bool Reaches(const std::function<int()>& count, int least, int& seen) {
    // Each evaluation stores the count in seen, so seen holds the last value taken.
    const auto there = [&] { return (seen = count()) >= least; };
    // The second wait looks for the count to drop; Reaches is true only when that wait times out.
    // With least 3, a count of 3 that falls to 2 after 400 ms gives false, with seen 2.
    return WaitUntil(there, std::chrono::seconds(10)) &&
           !WaitUntil([&] { return !there(); }, std::chrono::seconds(1));
}

namespace {

// Our environment with Extra added; an entry of Extra replaces ours of the
// same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    // The name is the text before the first '='; an entry without '=' is its own name.
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || nameOf(x) == nameOf(entry);
        if (!replaced)
            result.push_back(entry);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// The pointers point into Strings, so that vector must outlive them unchanged; the final null ends
// the list as execvpe requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const Options& options) {
    // Start refuses while a child is held or when there is no program to run.
    if (pid_ != 0 || options.arguments.empty())
        return false;
    // Everything is built before fork because the child may only make async-signal-safe calls,
    // which rules out allocation.
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = MergedEnvironment(options.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (options.talk && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
        return false;
    const std::string log = options.logFile.empty() ? "/dev/null" : options.logFile;
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        const int nullIn = open("/dev/null", O_RDONLY);
        // The pipe and log descriptors carry O_CLOEXEC, so their originals close at exec while the
        // dup2 copies on 0, 1 and 2 stay open.
        dup2(options.talk ? in[0] : nullIn, 0);
        dup2(options.talk ? out[1] : logFd, 1);
        dup2(logFd, 2);
        if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0)
            _exit(127);
        execvpe(argv[0], argv.data(), envp.data());
        // Exit code 127 reports a failed chdir or exec through ExitCode.
        _exit(127);
    }
    if (logFd >= 0)
        close(logFd);
    if (options.talk) {
        // Closing the parent's copies of the child's ends lets ReadLine see end of file once the
        // child exits.
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    if (pid < 0)
        return false;
    pid_ = pid;
    exitCode_ = -1;
    endSignal_ = 0;
    return true;
}

void ChildProcess::Reaped(int status) {
    // A child ended by a signal gets exit code -1; one that exited gets signal 0.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    pid_ = 0;
    if (toChild_ >= 0)
        close(toChild_);
    if (fromChild_ >= 0)
        close(fromChild_);
    toChild_ = fromChild_ = -1;
}

bool ChildProcess::Running() {
    if (pid_ == 0)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; it returns the pid once the child has ended, and the
    // child is then reaped here.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        Reaped(status);
        return false;
    }
    return true;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (!Running())
        return;
    kill(pid_, SIGTERM);
    // Running reaps the child as soon as it ends, which is checked every 10 ms.
    if (!WaitUntil([this] { return !Running(); }, grace, std::chrono::milliseconds(10)))
        Kill();
}

void ChildProcess::Kill() {
    if (pid_ == 0)
        return;
    kill(pid_, SIGKILL);
    int status = 0;
    // The wait blocks, because SIGKILL cannot be caught; it is retried only when a signal
    // interrupts it.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Reaped(status);
}

bool ChildProcess::Signal(int signal) {
    // Running first reaps a child that already ended, so no signal goes to a pid that has been
    // given up.
    return pid_ != 0 && Running() && kill(pid_, signal) == 0;
}

bool ChildProcess::WriteLine(const std::string& line) {
    if (toChild_ < 0)
        return false;
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(toChild_, data.data() + done, data.size() - done);
        if (n <= 0 && errno != EINTR)
            return false;
        // An interrupted write adds nothing and is tried again.
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

bool ChildProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A buffered line is returned before any polling, so several lines from one read come back
        // one call each.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (fromChild_ < 0 || left.count() <= 0)
            return false;
        pollfd fd{fromChild_, POLLIN, 0};
        // On a poll timeout or interruption, the loop recomputes the time left, which ends the
        // call once it reaches zero.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(fromChild_, chunk, sizeof chunk);
        // At end of file, an unterminated tail stays in pending_; a read error is ignored and the
        // read is tried again.
        if (n == 0)
            return false;
        if (n > 0)
            pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace tarvik::test
