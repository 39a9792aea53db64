// The full build: music and editing.
#include "core/Tarvik_Switches.h"

#include "core/Tarvik_Global.h"
#include "music/Tarvik_Music.h"

namespace tarvik {

const bool WithMusic = true;
const bool WithEditing = true;

void InitProgramMusic() {
    InitMusic();
    if (!MusicReady)
        WriteLog("Can not initialize audio!", true);
}

void LoadProgramMusic() {
    // Only for a FRUA module whose first name setting is non-empty is the module's music config
    // written, and always before LoadMusicConfig runs.
    if (GameData.frua_module != 0 && !Settings.names[0].empty())
        WriteModuleMusicConfig();
    LoadMusicConfig();
}

void DoneProgramMusic() {
    DoneMusic();
}

void StopProgramMusic() {
    StopMusic();
}

void UpdateProgramMusic(std::int32_t hudKey) {
    // Without initialised audio, the HUD key is not passed on and no music update runs.
    if (!MusicReady)
        return;
    TakeMusicKey(hudKey);
    UpdateMusic();
}

} // namespace tarvik
