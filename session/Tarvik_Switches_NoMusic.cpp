// The builds without music (Tarvik_Edit and Tarvik): the music player's
// steps do nothing, and no music code or audio library is linked.
#include "core/Tarvik_Switches.h"

namespace tarvik {

const bool WithMusic = false;

void InitProgramMusic() {}
void LoadProgramMusic() {}
void DoneProgramMusic() {}
void StopProgramMusic() {}
void UpdateProgramMusic(std::int32_t) {}

} // namespace tarvik
