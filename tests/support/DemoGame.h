#pragma once
// The project's own demo game: a party of four with combat icons, effects
// and carried items, standing in a small dungeon map that is partly
// explored, laid out by the same builders the tests use (a generated
// "Game.dat", generated tile pictures, the test DOS program's memory image).
// Nothing of any real game is in it. The demo tool and the HUD's end-to-end
// tests run it.
//
//   auto demo = BuildDemoGame();
//   WriteDemoFolders(*demo, programFolder, gameFolder);
//   DosBox dosbox({.program = "START", .image = demo->image->fileBytes()});
//   dosbox.StartAndWaitForImage(demo->game.data());
//   // then: <programFolder>/Tarvik_Audio 1 <gameFolder>
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MapImage.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/PartyImage.h"

#include <memory>
#include <string>
#include <vector>

namespace tarvik::test {

// Effect types of the demo ("Effects.txt" line type - 1).
constexpr int DemoPoisoned = 2; // "- poisoned": the encamp fix may end it
constexpr int DemoCursed = 3;   // "- cursed": not one the encamp fix ends
constexpr int DemoBless = 5;    // "+ bless"
constexpr int DemoHeld = 11;    // "- held": may be ended, and holds the member
constexpr int DemoMembers = 4;
// The party's cell in the dungeon map and the map's size.
constexpr int DemoMapSide = 12;
constexpr int DemoPartyX = 4;
constexpr int DemoPartyY = 6;

struct DemoGame {
    GameDatBuilder game;
    std::unique_ptr<MemoryImage> image;
    PartyLayout party;                              // the four records
    std::vector<std::vector<std::int64_t>> effects; // per member: its effect records
    std::vector<std::vector<std::int64_t>> items;   // per member: its item records
    StringList effectNames;                         // the lines of "Effects.txt"
};

struct DemoOptions {
    // The game keeps the hit points (fields 49, maximum, and 50, current, two
    // bytes each) in an extra block of DemoExtraSize bytes after the record,
    // at DemoExtraMaxHp and DemoExtraHp; every member has its block
    // (DemoGame::party.extras).
    bool hitPointsInExtraBlock = false;
};
constexpr int DemoExtraSize = 16;
constexpr int DemoExtraMaxHp = 0;
constexpr int DemoExtraHp = 2;

// The demo's game definition and memory image (game 1, program "START").
std::unique_ptr<DemoGame> BuildDemoGame(DemoOptions options = {});

// The program folder's data folder ("Games/01. Pool of Radiance/": Game.dat,
// Body.bmp, Head.bmp, Death_1.bmp, Death_2.bmp, Effects.txt) and the game
// folder with its save folder and the explored cells ("SAVE/Explored.dat").
// Both folders end in "/". False when a file could not be written.
bool WriteDemoFolders(const DemoGame& demo, const std::string& programFolder,
                      const std::string& gameFolder);

} // namespace tarvik::test
