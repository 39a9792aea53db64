// The plain build: neither music (Tarvik_Switches_NoMusic.cpp) nor editing.
#include "core/Tarvik_Switches.h"

namespace tarvik {

const bool WithEditing = false;

} // namespace tarvik
