/*
 * Points the shared game data and folders at a test tree, so save-game code looks for SAVGAM files
 * whose position bytes sit at offsets 10 to 13.
 */
#include "tests/support/SaveGames.h"

#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"

namespace tarvik::test {

void UseSaveGameLayout(int number, const TempTree& tree) {
    GameData.game_number = number;
    GameData.save_name_format = "SAVGAM%s.DAT";
    GameData.save_geo1_pos = 10;
    GameData.save_geo2_pos = 11;
    GameData.save_ecl_pos = 12;
    GameData.save_area_pos = 13;
    SaveFolder = tree.folder("SAVE");
    GameFolder = tree.path();
}

} // namespace tarvik::test
