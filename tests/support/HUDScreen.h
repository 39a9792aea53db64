#pragma once
// The HUD strip's button pages as the player meets them on the X screen:
// where a button is and a click on it once the page shows it under the
// mouse.
#include "platform/X11Windows.h"

#include <QRect>
#include <QRgb>

namespace tarvik::test {

// The frame of a strip button: enabled, under the mouse, disabled.
constexpr QRgb HUDButtonFrame = 0xFF888888u;
constexpr QRgb HUDHoveredButtonFrame = 0xFFBBBBBBu;
constexpr QRgb HUDDisabledButtonFrame = 0xFF444444u;

// The screen rectangle of button Slot on the strip whose outer rectangle is
// Strip, on a page of PerRow buttons a row (8 on the main and settings
// pages, 25 on the journal page): 6 pixels apart, 20 pixels high, rows 26
// pixels apart from 32 pixels above the bottom; the first row is the lowest.
QRect StripButtonRect(const QRect& strip, int slot, int perRow = 8);

// Points the mouse at that button of the strip window Hud and clicks it once
// the strip shows it under the mouse (the page under the mouse is drawn on
// the next tick, and the button under the mouse is found when the mouse
// moves over a button page: the mouse moves by a pixel until then). False
// when it never does.
bool ClickStripButton(platform::WindowHandle hud, int slot, int perRow = 8);

} // namespace tarvik::test
