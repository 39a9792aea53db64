#pragma once
// The project's own demo game: a party of four with combat icons, effects
// and carried items (named by the item words of its "Game.dat", with weight
// and value one byte each as its item layout has them), standing in a small
// dungeon map that is partly explored, laid out by the same builders the
// tests use (a generated "Game.dat", generated tile pictures, the test DOS
// program's memory image).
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

#include <QColor>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::test {

// The lines the demo's DOSBox window shows while the demo game runs
// (DosBox::Options::banner).
StringList DemoBanner();

// The demo's journal entries: entry 1 has a picture ("JE_001.jpg"), entry 2
// only its text; the picture is DemoJournalPicture's size, its ground (inside
// a frame of 12 pixels) DemoJournalGround.
constexpr int DemoJournalEntries = 2;
constexpr int DemoJournalPictureWidth = 480;
constexpr int DemoJournalPictureHeight = 270;
constexpr QRgb DemoJournalGround = 0xFFE8D8A8u;

// The member who may advance (BORIS, a fighter of level 3 with the
// experience for level 4) and the "Levels.txt" that lets him.
constexpr int DemoReadyMember = 2;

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
    StringList levelRules;                          // the lines of "Levels.txt"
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
// Body.bmp, Head.bmp, Death_1.bmp, Death_2.bmp, Effects.txt, Levels.txt,
// JE_001.jpg) and the game
// folder with its save folder and the explored cells ("SAVE/Explored.dat").
// Both folders end in "/". False when a file could not be written.
bool WriteDemoFolders(const DemoGame& demo, const std::string& programFolder,
                      const std::string& gameFolder);

} // namespace tarvik::test
