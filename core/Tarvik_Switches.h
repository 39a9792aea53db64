#pragma once
// What sets the three programs apart: the two build switches and the music
// player's part of the session. Each program defines them in a small unit of
// its own (session/Tarvik_Switches_<program>.cpp, the music steps of the two
// builds without music in session/Tarvik_Switches_NoMusic.cpp); every other unit is
// compiled once, the same in all three, and asks these.
#include <cstdint>

namespace tarvik {

// Tarvik_Audio is built with both, Tarvik_Edit with WithEditing, Tarvik with
// neither.
extern const bool WithMusic;
extern const bool WithEditing;

// The music player's steps (the full build's only: they do nothing in the
// others, whose programs hold no music code and link no audio library).
// Starts audio; logs "Can not initialize audio!" when it cannot.
void InitProgramMusic();
// Reads the music configuration of the game or module (for a construction
// kit module first writing its default one).
void LoadProgramMusic();
// Shuts the player down at the end of the session.
void DoneProgramMusic();
// Stops the music and forgets the situation.
void StopProgramMusic();
// The main loop's step: passes on the HUD's key and plays on.
void UpdateProgramMusic(std::int32_t hudKey);

} // namespace tarvik
