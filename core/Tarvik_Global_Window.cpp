/*
 * Holds the emulator window's place in five shared values that GetGameWindowRect refills from the
 * followed placement, while MeasureGameWindowNow asks for the rectangle directly and
 * ActivateGameWindow brings the window forward.
 */
#include "core/Tarvik_Global_Window.h"

#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Memory.h"

#include <string>

namespace tarvik {

platform::ScreenRect GameWindowRect;
std::int32_t GameWindowWidth = 0;
std::int32_t GameWindowHeight = 0;
std::int32_t CaptionHeight = 0;
bool GameWindowMinimized = false;

bool GetGameWindowRect() {
    const GameWindowHandle window = FindGameWindow(EmulatorTitle());
    platform::WindowPlacement placement;
    // Either failure returns before any of the five values is written, so callers keep the last
    // measured place.
    if (window == 0 || !platform::WatchWindowPlacement(window, placement))
        return false;
    const platform::ScreenRect& rect = placement.rect;
    GameWindowRect = rect;
    GameWindowWidth = rect.right - rect.left;
    GameWindowHeight = rect.bottom - rect.top;
    CaptionHeight = placement.captionHeight;
    GameWindowMinimized = placement.minimized;
    return true;
}

bool MeasureGameWindowNow(platform::ScreenRect& rect) {
    const GameWindowHandle window = FindGameWindow(EmulatorTitle());
    return window != 0 && platform::GetWindowRect(window, rect) &&
           platform::FrameHoldsWindow(window);
}

void ActivateGameWindow() {
    const std::string title = EmulatorTitle();
    GameWindowHandle window = FindGameWindow(title);
    // Falls back to the first listed window whose title merely contains the title, with no
    // program-name or process check.
    if (window == 0)
        window = FindWindowByTitle(title);
    if (window != 0)
        platform::ActivateWindow(window);
}

} // namespace tarvik
