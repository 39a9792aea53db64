/*
 * Drives a Tarvik process and DOSBox side by side on a private X server for on-screen tests. The
 * constructor lays out the program and game folders in the temporary tree. StartEmulator comes
 * first: it starts Xvfb, records the emulated memory base that Poke, Peek and EmulatedMemory add
 * their offsets to, and places the emulator window. StartTarvik then launches the deliverable with
 * its output logged in the program folder. Window lookups go through the Tarvik process id, so
 * they find nothing until StartTarvik has succeeded.
 */
#include "tests/support/TarvikOnScreen.h"

#include "core/Tarvik_Global_Files.h"
#include "platform/ProcessMemory.h"
#include "platform/X11Windows.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvik::test {

TarvikOnScreen::TarvikOnScreen()
    : program(IncludeTrailingSlash(tree.folder("Tarvik"))),
      gameFolder(IncludeTrailingSlash(tree.folder("Game"))) {
    // The game folder needs its SAVE subfolder before the program is started on it.
    tree.folder("Game/SAVE");
}

// Tarvik is stopped before the emulator whose memory it reads is destroyed.
TarvikOnScreen::~TarvikOnScreen() {
    tarvik.Stop();
    dosbox.reset();
}

bool TarvikOnScreen::StartEmulator(const TGameData& game, const Bytes& image,
                                   const std::string& dosProgram) {
    if (!x.Start()) {
        ADD_FAILURE() << "Xvfb did not start, see " << x.LogFolder();
        return false;
    }
    dosbox = std::make_unique<DosBox>(
        DosBox::Options{.program = dosProgram, .image = image, .wait = emulatorWait});
    // A base of 0 means the image was never found in DOSBox's memory.
    base = dosbox->StartAndWaitForImage(game);
    if (base == 0) {
        ADD_FAILURE() << "DOSBox did not load the image, see " << dosbox->LogFile();
        return false;
    }
    const platform::WindowHandle window = dosbox->Window();
    // Moving is asynchronous under the window manager, so success also waits for the frame's left
    // edge to reach EmulatorLeft.
    if (!XDoTool({"windowmove", std::to_string(window), std::to_string(EmulatorLeft),
                  std::to_string(EmulatorTop)}) ||
        !WaitUntil([&] { return OuterRect(window).left == EmulatorLeft; })) {
        ADD_FAILURE() << "the emulator window did not move";
        return false;
    }
    return true;
}

bool TarvikOnScreen::StartTarvik(const StringList& arguments, const std::string& deliverable,
                                 const StringList& environment) {
    ChildProcess::Options options;
    options.arguments = {InstallDeliverable(deliverable, program)};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = {"SDL_AUDIODRIVER=dummy", "QT_QPA_PLATFORM=xcb",
                           "QT_ENABLE_HIGHDPI_SCALING=0"};
    // An entry without '=' counts as a name on its own. For example, "QT_QPA_PLATFORM=offscreen"
    // removes the default "QT_QPA_PLATFORM=xcb" and is then appended.
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (const std::string& entry : environment) {
        std::erase_if(options.environment,
                      [&](const std::string& e) { return nameOf(e) == nameOf(entry); });
        options.environment.push_back(entry);
    }
    options.logFile = program + "output.txt";
    if (!tarvik.Start(options)) {
        ADD_FAILURE() << deliverable << " did not start";
        return false;
    }
    return true;
}

std::string TarvikOnScreen::DataFolder(const std::string& title) const {
    return IncludeTrailingSlash(tree.folder("Tarvik/Games/" + title));
}

bool TarvikOnScreen::WaitForLog(const std::string& message,
                                std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [&] {
            // The log file is read again on every poll, so lines written after the wait began are
            // seen.
            const StringList messages = LogMessages(program + "Log.txt");
            return std::find(messages.begin(), messages.end(), message) != messages.end();
        },
        timeout);
}

std::string TarvikOnScreen::Report() const {
    Bytes log, output;
    // Read failures are ignored; a missing file simply contributes an empty section to the report.
    static_cast<void>(ReadFileBytes(program + "Log.txt", log));
    static_cast<void>(ReadFileBytes(program + "output.txt", output));
    return "\nLog.txt:\n" + std::string(log.begin(), log.end()) + "\noutput:\n" +
           std::string(output.begin(), output.end());
}

QRect TarvikOnScreen::Window(const std::string& title) const {
    // A window the manager is still framing is in its list before it is
    // placed and mapped (for a moment in a frame at 0,0): only a viewable
    // window stands on the screen.
    const platform::WindowHandle window = FindWindowOf(tarvik.Pid(), title);
    if (window == 0 || !platform::IsWindowShown(window))
        return {};
    const platform::ScreenRect r = OuterRect(window);
    if (r.right <= r.left || r.bottom <= r.top)
        return {};
    // Width and height are right minus left and bottom minus top, because ScreenRect's far edges
    // are exclusive.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QRgb TarvikOnScreen::Pixel(QPoint at) {
    return ScreenPixel(at.x(), at.y());
}

QImage TarvikOnScreen::Grab(const QRect& area) {
    return GrabScreen(area.x(), area.y(), area.width(), area.height());
}

QRect TarvikOnScreen::StripButton(int slot, int perRow) const {
    return StripButtonRect(Window("Tarvik"), slot, perRow);
}

bool TarvikOnScreen::ClickStripButton(int slot, int perRow) const {
    platform::WindowHandle strip = 0;
    // WaitUntil's result is not used; the handle itself is checked afterwards.
    WaitUntil([&] { return (strip = StripWindow()) != 0; });
    return strip != 0 && test::ClickStripButton(strip, slot, perRow);
}

platform::WindowHandle TarvikOnScreen::StripWindow() const {
    const std::vector<platform::WindowHandle> strips = WindowsOf(tarvik.Pid(), "Tarvik");
    return strips.empty() ? 0 : strips.front();
}

bool TarvikOnScreen::ClickMapCell(platform::WindowHandle map, int column, int row) {
    const platform::ScreenRect m = ClientRect(map);
    const int width = m.right - m.left;
    // Cells fill the client width less 10 pixels of margin on each side, and the remainder is
    // split evenly. For example, width 345 gives cell 20 and offset 2, so column 3 lands at left
    // plus 82.
    const int cell = (width - 20) / 16;
    const int offset = (width - (cell * 16 + 20)) / 2;
    const int x = m.left + offset + 10 + cell * column + cell / 2;
    const int y = m.top + offset + 10 + cell * row + cell / 2;
    // Coming in from 30 pixels to the right gives the map a real movement onto the cell before the
    // click.
    return MouseTo(x + 30, y) && MouseTo(x, y) && ClickAt(x, y);
}

bool TarvikOnScreen::Poke(std::int64_t offset, const Bytes& bytes) {
    // Fails when no emulator was started; Offset is relative to the base that StartEmulator found.
    return dosbox && dosbox->Write(base + static_cast<ProcessAddress>(offset), bytes);
}

Bytes TarvikOnScreen::Peek(std::int64_t offset, std::size_t size) {
    // Gives empty bytes when no emulator was started.
    return dosbox ? dosbox->Read(base + static_cast<ProcessAddress>(offset), size) : Bytes{};
}

Bytes TarvikOnScreen::EmulatedMemory() const {
    return dosbox ? dosbox->EmulatedMemory(base) : Bytes{};
}

} // namespace tarvik::test
