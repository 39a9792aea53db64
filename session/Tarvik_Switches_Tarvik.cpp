// The plain build: neither music nor editing.
#include "core/Tarvik_Switches.h"

namespace tarvik {

const bool WithMusic = false;
const bool WithEditing = false;

void InitProgramMusic() {}
void LoadProgramMusic() {}
void DoneProgramMusic() {}
void StopProgramMusic() {}
void UpdateProgramMusic(std::int32_t) {}

} // namespace tarvik
