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

// The strip docked above the emulator and the map docked right of it, as
// the docking tests start them: DOSBox with the party in the dungeon,
// Tarvik_Edit beside it, and both windows standing docked to DOSBox's frame
// as the window server has them.
class DockedToEmulator : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartEmulatorWithPartyInDungeon(screen, game));
        ASSERT_NO_FATAL_FAILURE(StartTarvikToTheHUD(screen));
        emulator = screen.dosbox->Window();
        ASSERT_TRUE(WaitUntil([&] { return screen.StripWindow() != 0; }));
        ASSERT_TRUE(WaitUntil([&] { return Docked(); })) << Seen();
    }

    // The emulator's frame and its title bar's height, the strip's and the
    // map's outer rectangles, as the server has them now.
    QRect Emulator() const { return Rect(OuterRect(emulator)); }
    int Caption() const { return Rect(ClientRect(emulator)).top() - Emulator().top(); }
    QRect Strip() const { return Rect(OuterRect(screen.StripWindow())); }
    QRect Map() const { return screen.Window("Map"); }

    // Where docking puts the strip and the map beside the emulator standing at
    // Frame with a title bar Caption high: the strip as wide as the frame,
    // its bottom on the frame's top; the map right of the frame, below its
    // title bar, square, as high as the frame below the title bar.
    static QRect StripPlace(const QRect& frame, int stripHeight) {
        return QRect(frame.left(), frame.top() - stripHeight, frame.width(), stripHeight);
    }
    static QRect MapPlace(const QRect& frame, int caption) {
        const int side = frame.height() - caption;
        return QRect(frame.right() + 1, frame.top() + caption, side, side);
    }

    bool Docked() const {
        const QRect frame = Emulator();
        const int caption = Caption();
        const QRect strip = Strip();
        return caption > 0 && !strip.isEmpty() && strip == StripPlace(frame, strip.height()) &&
               Map() == MapPlace(frame, caption);
    }

    std::string Seen() const {
        const QRect frame = Emulator();
        const QRect strip = Strip();
        return "emulator " + Text(frame) + " with a title bar " + std::to_string(Caption()) +
               " high; strip " + Text(strip) + " (docked " +
               Text(StripPlace(frame, strip.height())) + "); map " + Text(Map()) + " (docked " +
               Text(MapPlace(frame, Caption())) + ")" + screen.Report();
    }

    GameDatBuilder game;
    TarvikOnScreen screen;
    platform::WindowHandle emulator = 0;
};

} // namespace tarvik::test
