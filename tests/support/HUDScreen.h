#pragma once
// The HUD strip's main page as the player meets it on the X screen: where
// its buttons are and a click on one of them once the page shows it.
#include "platform/X11Windows.h"

#include <QPoint>
#include <QRgb>

namespace tarvik::test {

// The frame of a main-page button: enabled, under the mouse, disabled.
constexpr QRgb HUDButtonFrame = 0xFF888888u;
constexpr QRgb HUDHoveredButtonFrame = 0xFFBBBBBBu;
constexpr QRgb HUDDisabledButtonFrame = 0xFF444444u;

// The screen point of main-page button Slot's (1..15) top-left corner on the
// strip whose outer rectangle is Strip: eight buttons a row, 6 pixels apart,
// 20 pixels high, rows 26 pixels apart from 32 pixels above the bottom.
QPoint HUDButtonCorner(const platform::ScreenRect& strip, int slot);

// Moves the mouse onto main-page button Slot of the strip window Hud, waits
// until the page shows it enabled (the page follows the mouse on the next
// tick) and clicks it. False when the button never showed enabled.
bool ClickHUDButton(platform::WindowHandle hud, int slot);

} // namespace tarvik::test
