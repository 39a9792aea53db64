#pragma once
// Opening documents and folders with the desktop's own programs, and running
// the program's own scripts. Every text reaches the started program as one
// argument of a list, never through a shell command line, so no name can
// inject commands.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::platform {

// Opens Path with the desktop's default program (xdg-open), detached, in
// Folder as working folder (the current one when empty). False when the
// opener could not be started.
bool OpenWithDesktop(const std::string& path, const std::string& folder);

// Runs a shell script of the program's own (/bin/sh Script [Argument]),
// detached, in Folder. False when it could not be started.
bool RunScript(const std::string& script, const std::string& argument, const std::string& folder);

// Starts Program itself (no shell) with Arguments, detached, in Folder, its
// standard input closed. False, with the reason in Error, when it could not
// be started (missing, not executable).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, std::string* error = nullptr);

// For a program about to be started, in its own process between fork and
// exec: no file it writes may grow past MaxBytes. A write that would pass
// the limit fails (the program sees an error and ends as on a full disk)
// instead of the program being killed by the signal the system would send.
// Only calls that are safe between fork and exec.
void LimitFileSizeOfThisProcess(std::int64_t maxBytes);

} // namespace tarvik::platform
