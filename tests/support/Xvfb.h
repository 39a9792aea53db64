#pragma once
// Xvfb: an X server of the test's own on a free display, optionally with the
// openbox window manager. Start() points DISPLAY of this process at it (the
// program under test takes its display from DISPLAY); Stop() ends both by
// their process ids.
//
//   Xvfb x({.windowManager = true});
//   ASSERT_TRUE(x.Start());            // DISPLAY is now x.Display()
#include "tests/support/ChildProcess.h"
#include "tests/support/TempTree.h"

#include <string>

namespace tarvik::test {

class Xvfb {
  public:
    struct Options {
        bool windowManager = false;
        int width = 1280;
        int height = 1024;
    };

    Xvfb() : Xvfb(Options{}) {}
    explicit Xvfb(Options options) : options_(options) {}
    ~Xvfb() { Stop(); }

    // Starts the server (and the manager) and waits until both serve.
    bool Start();
    // Closes Tarvik's own display connection, then ends manager and server.
    void Stop();

    // ":N"
    const std::string& Display() const { return display_; }
    int Pid() const { return server_.Pid(); }
    int WindowManagerPid() const { return manager_.Pid(); }
    // Where the server's and the manager's messages go.
    std::string LogFolder() const { return logs_.path(); }
    // Environment entries for a child that is to use this display.
    std::vector<std::string> Environment() const { return {"DISPLAY=" + display_}; }

  private:
    Options options_;
    TempTree logs_{"xvfb"};
    ChildProcess server_;
    ChildProcess manager_;
    std::string display_;
};

} // namespace tarvik::test
