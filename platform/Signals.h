#pragma once
// The system's requests to end the program (SIGTERM from a logout or `kill`,
// SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal goes away)
// reach the event loop as ordinary events. The signal handler itself only
// writes the signal's number into a pipe; everything else, the orderly end
// of the session included, runs in the event loop where any code may run.
#include <functional>
#include <string>

namespace tarvik::platform {

// Catches SIGTERM, SIGINT and SIGHUP from now on and calls Handler in the
// event loop of the running Qt application, once per signal received, with
// the signal's name ("SIGTERM", "SIGINT", "SIGHUP"). A signal that the
// program was started with ignored (nohup) stays ignored. A later call
// replaces the handler. False when the pipe or a handler could not be set
// up; the system's default action then stays in force.
bool WatchTerminationSignals(std::function<void(const std::string&)> handler);

} // namespace tarvik::platform
