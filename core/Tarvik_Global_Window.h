#pragma once
// The emulator window as the overlay windows need it: taken on every
// main-loop tick (measured once, then followed by the window system's events),
// and brought to the front on request.
#include "core/Tarvik_Types.h"
#include "platform/X11Windows.h"

#include <cstdint>

namespace tarvik {

// Outer rectangle of the emulator window in screen pixels (frame included).
extern platform::ScreenRect GameWindowRect;
extern std::int32_t GameWindowWidth;  // right - left
extern std::int32_t GameWindowHeight; // bottom - top
// Height of the emulator window's caption (0 when no window manager frames it).
extern std::int32_t CaptionHeight;
extern bool GameWindowMinimized;

// Measures the game window (FindGameWindow with the configured emulator
// title). False, and the five values unchanged, when it is not found.
bool GetGameWindowRect();
// The game window's outer rectangle as the window server has it at this
// moment (asked now, not followed by events): a window manager's animation
// moves a frame without telling the window. False when it is not found,
// and while its frame does not hold it whole (openbox's animation moves a
// frame shrunk to its title bar).
bool MeasureGameWindowNow(platform::ScreenRect& rect);
// Restores, raises and focuses the game window, or when there is none the
// first emulator window; nothing when neither exists.
void ActivateGameWindow();

} // namespace tarvik
