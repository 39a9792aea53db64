#pragma once
// ChildProcess: a program the test starts and later stops by its own process
// id (never by name). Optionally talks to it by lines over its stdin and
// stdout. WaitUntil: polls a condition up to a deadline; Reaches: waits for a
// count that then stays.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::test {

// Polls Condition every PollInterval until it holds (true) or Timeout has
// passed (false). Tests wait with it instead of sleeping and hoping.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20),
               std::chrono::milliseconds pollInterval = std::chrono::milliseconds(20));

// Waits until Count() reaches at least Least (ten seconds at most), then for
// a second that it stays so; Seen is the count last taken.
bool Reaches(const std::function<int()>& count, int least, int& seen);

// Runs Body in a forked child of this test process (for what must not touch
// the test itself: a resource limit, a crash) and returns the child's wait
// status; Body's result becomes its exit code (0 = all its checks held).
int RunInChild(const std::function<int()>& body);

class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> arguments;   // arguments[0] is the program (found on PATH)
        std::vector<std::string> environment; // "NAME=value" added to (or replacing in) ours
        std::string workingFolder;            // empty = ours
        bool talk = false;                    // stdin/stdout become pipes for WriteLine/ReadLine
        std::string logFile; // stdout (unless talk) and stderr go here; empty = /dev/null
    };

    ChildProcess() = default;
    ~ChildProcess(); // Stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const Options& options);
    int Pid() const { return pid_; }
    // True while the process has not ended (reaps it when it has).
    bool Running();
    // SIGTERM, up to Grace for it to end, then SIGKILL; reaps it.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // SIGKILL at once (the emulator "crashes"); reaps it.
    void Kill();
    // Sends Signal (SIGTERM, SIGINT, SIGHUP ...) and leaves the process to
    // act on it; false when it is not running.
    bool Signal(int signal);
    // The exit status once ended (-1 while running or when killed by a signal).
    int ExitCode() const { return exitCode_; }
    // The signal that ended it once ended (0 while running or when it exited).
    int EndSignal() const { return endSignal_; }

    bool WriteLine(const std::string& line);
    // The next line of its stdout without the line end; false at the deadline
    // or when the process closed its stdout.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    void Reaped(int status);
    int pid_ = 0;
    int exitCode_ = -1;
    int endSignal_ = 0;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_; // read but not yet returned
};

} // namespace tarvik::test
