#pragma once
// Opening documents and folders with the desktop's own programs, and running
// the program's own scripts. Every text reaches the started program as one
// argument of a list, never through a shell command line, so no name can
// inject commands.
#include <string>

namespace tarvik::platform {

// Opens Path with the desktop's default program (xdg-open), detached, in
// Folder as working folder (the current one when empty). False when the
// opener could not be started.
bool OpenWithDesktop(const std::string& path, const std::string& folder);

// Runs a shell script of the program's own (/bin/sh Script [Argument]),
// detached, in Folder. False when it could not be started.
bool RunScript(const std::string& script, const std::string& argument, const std::string& folder);

} // namespace tarvik::platform
