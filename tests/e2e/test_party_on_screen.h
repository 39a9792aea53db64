#pragma once
// The set-up the on-screen docking and stacking tests share: the real
// program (Tarvik_Edit) on the test's Xvfb with openbox beside real DOSBox,
// a party of one standing in a dungeon map, and the small helpers they use
// to look at window rectangles.
//
//   ASSERT_NO_FATAL_FAILURE(StartEmulatorWithPartyInDungeon(screen, game));
//   // ... place the emulator where the test wants it ...
//   ASSERT_NO_FATAL_FAILURE(StartTarvikToTheHUD(screen));
#include "core/Tarvik_Global_Files.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/MapImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvik::test {

// A rectangle of the window server as Qt's QRect.
inline QRect Rect(const platform::ScreenRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// "left,top widthxheight", for failure messages.
inline std::string Text(const QRect& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d %dx%d", r.left(), r.top(), r.width(), r.height());
    return text;
}

// Saves the screen as a PNG into $TARVIK_TEST_SCREENS (for a look; nothing
// is written when it is not set).
inline void KeepScreen(const std::string& name) {
    const char* folder = std::getenv("TARVIK_TEST_SCREENS");
    if (folder != nullptr)
        GrabScreen().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"), "PNG");
}

// Builds game 1 into Game with a party of one standing at (3, 4) facing 2 in
// map 1, "Cellar" (16 x 16, walled round), starts DOSBox with that memory
// image and writes the game's data into Tarvik's program folder. Fatal test
// failures when something did not start.
inline void StartEmulatorWithPartyInDungeon(TarvikOnScreen& screen, GameDatBuilder& game) {
    EnsureApplication();
    game = GameInImage(MapGameDat(PartyGameDat()), 1);
    MapPlanes map(16, 16);
    map.border(7);
    AddMap(game, 1, "Cellar", 1, 2, map);
    MemoryImage image(game.data());
    LayOutPartyInMap(image, game.data(), 1, map, {3, 4, 2});
    ASSERT_TRUE(screen.StartEmulator(game.data(), image.fileBytes()));
    ASSERT_FALSE(game.write(screen.DataFolder(GameTitles[1])).empty());
}

// Starts Tarvik_Edit on game 1 beside the emulator and waits until it has
// opened the HUD for the party of one.
inline void StartTarvikToTheHUD(TarvikOnScreen& screen) {
    ASSERT_TRUE(screen.StartTarvik({"1", screen.gameFolder}));
    ASSERT_TRUE(screen.WaitForLog("Opening HUD. Party size is 1.")) << screen.Report();
}

} // namespace tarvik::test
