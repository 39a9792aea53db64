#include "tests/support/Xvfb.h"

#include "platform/X11Windows.h"

#include <cstdlib>

namespace tarvik::test {

bool Xvfb::Start() {
    // The server picks a free display itself and names it on its stdout
    // (-displayfd), so tests running side by side never race for one.
    ChildProcess::Options server;
    server.arguments = {
        "Xvfb",      "-displayfd",
        "1",         "-screen",
        "0",         std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24",
        "-nolisten", "tcp"};
    server.talk = true;
    server.logFile = logs_.path() + "xvfb.log";
    std::string number;
    if (!server_.Start(server) || !server_.ReadLine(number, std::chrono::seconds(20)) ||
        number.empty()) {
        server_.Stop();
        return false;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    if (!WaitUntil([] { return platform::DisplayAvailable(); }))
        return false;
    if (!options_.windowManager)
        return true;
    ChildProcess::Options manager;
    manager.arguments = {"openbox", "--sm-disable"};
    manager.environment = Environment();
    manager.logFile = logs_.path() + "openbox.log";
    return manager_.Start(manager) && WaitUntil([] { return platform::WindowManagerRunning(); });
}

void Xvfb::Stop() {
    platform::CloseDisplay();
    manager_.Stop();
    server_.Stop();
}

} // namespace tarvik::test
