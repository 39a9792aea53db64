#pragma once
// TarvikOnScreen: a Tarvik deliverable as a real second process on the test's
// own X server (Xvfb with openbox), beside real DOSBox running the test DOS
// program with a memory image of the test. The emulator is moved to a fixed
// place first, so that the strip above it and a map docked beside it lie
// wholly on the 1280 x 1024 screen.
//
//   TarvikOnScreen screen;
//   ASSERT_TRUE(screen.StartEmulator(game.data(), image.fileBytes()));
//   ASSERT_TRUE(game.write(screen.DataFolder(GameTitles[1])).size() > 0);
//   ASSERT_TRUE(screen.StartTarvik({"1", screen.gameFolder}));
//   ASSERT_TRUE(screen.WaitForLog("Opening HUD. Party size is 2.")) << screen.Report();
//   QRect map = screen.Window("Map");      // Tarvik's window by title, empty when hidden
//   screen.Poke(offset, {5, 0});            // game memory, behind Tarvik's back
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Types.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DosBox.h"
#include "tests/support/TempTree.h"
#include "tests/support/Xvfb.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <memory>
#include <string>

namespace tarvik::test {

class TarvikOnScreen {
  public:
    // Where the emulator window's frame is put (the strip docks above it, a
    // docked map beside it).
    static constexpr int EmulatorLeft = 20;
    static constexpr int EmulatorTop = 300;

    TarvikOnScreen();
    ~TarvikOnScreen();

    // Starts Xvfb with openbox and DOSBox with Image under Program's name
    // (the DOS program waiting as `emulatorWait` says), waits for the image
    // (MemoryBase in `base`) and moves the emulator to (EmulatorLeft,
    // EmulatorTop). False, with the reason as a test failure, when something
    // did not start.
    bool StartEmulator(const TGameData& game, const Bytes& image,
                       const std::string& program = "START");
    // Runs Deliverable ("Tarvik_Edit", "Tarvik_Audio" or "Tarvik") from the
    // program folder with Arguments on Qt's X11 platform and SDL's silent
    // "dummy" audio output; an entry of Environment ("NAME=value") replaces
    // the default of its name or adds one.
    bool StartTarvik(const StringList& arguments, const std::string& deliverable = "Tarvik_Edit",
                     const StringList& environment = {});
    // The data folder of a game (made when missing): "Games/<Title>/" of the
    // program folder.
    std::string DataFolder(const std::string& title) const;

    // Waits until "Log.txt" holds Message.
    bool WaitForLog(const std::string& message,
                    std::chrono::milliseconds timeout = std::chrono::seconds(40)) const;
    // "Log.txt" and the program's own output, for failure messages.
    std::string Report() const;

    // The outer rectangle of Tarvik's window whose title contains Title as
    // it stands on the screen (viewable, not minimised); empty when there is
    // none.
    QRect Window(const std::string& title) const;
    // One pixel of the screen (0 when it cannot be read).
    static QRgb Pixel(QPoint at);
    // The screen inside Area.
    static QImage Grab(const QRect& area);

    // The screen rectangle of button Slot of the strip's button page with
    // PerRow buttons a row (8 on the main and settings pages, 25 on the
    // journal page); the first row is the lowest.
    QRect StripButton(int slot, int perRow) const;
    // Points the mouse at that button and clicks it once the strip shows it
    // highlighted (the page under the mouse is drawn on the next tick, and
    // the button under the mouse is found when the mouse moves over a
    // button page: the mouse moves by a pixel until then).
    bool ClickStripButton(int slot, int perRow) const;
    // The strip: the first window "Tarvik" of the process; 0 while there is
    // none.
    platform::WindowHandle StripWindow() const;
    // Clicks the middle of cell (Column, Row) of the dungeon map in window
    // Map (16 x 16 cells and 10 pixels before the first column and row,
    // centred in the window): the mouse comes from 30 pixels right of it, so
    // that the map sees it move in.
    static bool ClickMapCell(platform::WindowHandle map, int column, int row);

    // Game memory at a game offset, written and read behind Tarvik's back.
    bool Poke(std::int64_t offset, const Bytes& bytes);
    Bytes Peek(std::int64_t offset, std::size_t size);
    // The whole emulated memory (DosBox::EmulatedMemory), for comparing
    // before and after with MemoryChanges.
    Bytes EmulatedMemory() const;

    TempTree tree{"on-screen"};
    std::string program;    // the program folder (ends in "/")
    std::string gameFolder; // the game folder with its "SAVE/" (ends in "/")
    Xvfb x{Xvfb::Options{.windowManager = true}};
    DosWait emulatorWait = DosWait::Halting; // set before StartEmulator
    std::unique_ptr<DosBox> dosbox;
    ProcessAddress base = 0;
    ChildProcess tarvik;
};

} // namespace tarvik::test
