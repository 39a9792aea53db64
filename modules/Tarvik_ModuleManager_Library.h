#pragma once
// The module library's files outside any window: the construction kit's
// record of the module to play ("START.DAT" in the designs folder).
#include <string>

namespace tarvik {

// Size of "START.DAT": the module folder name from byte 0, the rest zeros.
constexpr int StartDatSize = 35;

// Replaces DesignsFolder + "START.DAT" with Name's first 35 characters and
// zeros after them (35 zeros for an empty Name). A link in the file's place
// is refused, not followed. False, with "Can not write file \"...\"!
// Closing Tarvik!" logged and saved, when the file could not be written.
// With a Name, logs which module the kit now plays (not saved); the caller
// has set Settings.names[0] to Name first.
bool WriteModuleName(const std::string& name);

} // namespace tarvik
