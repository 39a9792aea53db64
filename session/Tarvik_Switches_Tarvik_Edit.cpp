// The editing build: editing, no music.
#include "core/Tarvik_Switches.h"

namespace tarvik {

const bool WithMusic = false;
const bool WithEditing = true;

void InitProgramMusic() {}
void LoadProgramMusic() {}
void DoneProgramMusic() {}
void StopProgramMusic() {}
void UpdateProgramMusic(std::int32_t) {}

} // namespace tarvik
