#pragma once
// Loading the party from game memory when the main loop sees a new party, and
// recognising the games' intro and demonstration parties, which count as no
// party at all.
#include <array>
#include <cstdint>

namespace tarvik {

// What marks a game's intro: the ECL byte while the intro runs, and the
// demonstration party (its leader's name and the most members it has).
struct tdemo_marker {
    std::int32_t intro_ecl; // -1 = the game has no intro value
    const char* leader;     // empty = the game has no demo party
    std::int32_t max_size;
};

// Indexed by game number 1..12 (index 0 unused).
extern const std::array<tdemo_marker, 13> DemoMarkers;

// True when the game's ECL byte shows its intro; then also DemoRunning is set
// and PartyCount is 0. False, with nothing changed, otherwise.
bool IsDemoRunning();

// Rebuilds the party of PartyCount (1..8) members from the game's chain of
// character records. Afterwards either the members are loaded and
// SelectedCharacter is the member that is still the character selected
// before (its record holding the same name), else 1; or PartyCount is 0 and
// DemoRunning is set.
void LoadParty();

} // namespace tarvik
