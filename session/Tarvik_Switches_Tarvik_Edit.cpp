// The editing build: editing, no music (Tarvik_Switches_NoMusic.cpp).
#include "core/Tarvik_Switches.h"

namespace tarvik {

const bool WithEditing = true;

} // namespace tarvik
