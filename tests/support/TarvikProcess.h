#pragma once
// Runs a Tarvik deliverable as a real second process from a program folder
// of the test's own, and reads what it logged.
#include "core/Tarvik_Types.h"

#include <string>

namespace tarvik::test {

// "Tarvik_Audio", "Tarvik_Edit" or "Tarvik" as built.
std::string BuiltDeliverable(const std::string& name);
// Puts the deliverable into ProgramFolder (hard link, or a copy across file
// systems); returns the path of the program file there.
std::string InstallDeliverable(const std::string& name, const std::string& programFolder);

struct ProcessResult {
    int exitCode = -1; // -1 when it did not end in time or crashed
    bool timedOut = false;
    std::string output; // stdout, then stderr
    std::string errors; // stderr alone (what the console shows of its messages)
};
// Runs Program with Arguments in WorkingFolder (the program's own folder when
// empty). Extra environment entries are "NAME=value"; the Qt platform is
// offscreen and the audio output SDL's silent "dummy" device unless an entry
// (or, for the audio, the test's environment) says otherwise. Waits at most
// TimeoutMs.
ProcessResult RunProgram(const std::string& program, const StringList& arguments,
                         const StringList& environment = {}, int timeoutMs = 30000,
                         const std::string& workingFolder = {});

// The command that runs a program as User (a login name such as "nobody")
// with that user's group and no other: put before the program's arguments.
// Only root may do so (IsRoot).
StringList AsUser(const std::string& user);
bool IsRoot();

// The messages of log lines: each line of the log's line format (IsLogLine)
// with its 25-character time stamp cut off; the header lines and anything
// else not in that format are left out.
StringList LogMessagesOf(const StringList& lines);
// The messages of a "Log.txt" (LogMessagesOf its lines). Empty when the file
// is missing.
StringList LogMessages(const std::string& logPath);
// True when Line matches the log's line format (time stamp, five blanks).
bool IsLogLine(const std::string& line);

} // namespace tarvik::test
