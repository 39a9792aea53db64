#pragma once
// The 800 character field names. A field id 1..799 is an index into
// FieldNames; Levels.txt keys, the editor and the class evaluation name
// fields by these texts. Entry 0 is empty.
#include "core/Tarvik_Types.h"

#include <string_view>

namespace tarvik {

// FieldNames[id] for id 0..799 (800 entries). Built during static
// initialisation: use it only at run time, not from other static initialisers.
extern const StringList FieldNames;

// The field id of a name compared ignoring ASCII letter case (the index that
// IndexOfText would give in FieldNames); -1 when no field has that name. An
// empty name gives 0, like the empty entry 0. Looks the name up in a table
// built once, without copying or lower-casing the 800 names per call.
int FieldIdOf(std::string_view name);

} // namespace tarvik
