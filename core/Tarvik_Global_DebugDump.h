#pragma once
// The debug dump: a text report of where the running game keeps its data in
// the emulator's memory, for whoever prepares a game definition: the memory
// base, the addresses of the definition's pointers and coordinates, each
// character's record, item list, effect list and extra block, and the raw
// data bytes of every party member's items.
#include "core/Tarvik_Types.h"

#include <string>

namespace tarvik {

// The report's file name in the program folder.
inline constexpr const char* DebugDumpFileName = "Debug_Dump.txt";

// The lines of the report from the state as it is (the items as last read).
StringList DebugDumpLines();

// Reads the items, writes the report to ExeFolder + "Debug_Dump.txt" and
// opens it with the desktop's program. A report that could not be written
// is logged and nothing is opened, so an older report is never shown as
// this one.
void WriteDebugDump();

} // namespace tarvik
