#pragma once
// The save files the save-game tests lay out: "SAVGAM<letter>.DAT" files of a
// game that keeps its position bytes (geo1, geo2, ecl, area) at 10..13.
//
//   ResetSharedState();
//   UseSaveGameLayout(1, tree); // SaveFolder = tree's "SAVE/", GameFolder = tree
#include "tests/support/TempTree.h"

namespace tarvik::test {

// Game Number becomes the current game with that save layout; Tree's folder
// "SAVE/" is the save folder and Tree itself the game folder.
void UseSaveGameLayout(int number, const TempTree& tree);

} // namespace tarvik::test
