#pragma once
// What the player sees on the test's X server: the whole screen (or a part
// of it) as a picture, read with an X connection of its own, and the mouse
// moved the way a player moves it.
#include <QImage>
#include <QRect>

#include <string>

namespace tarvik::test {

// The screen of DISPLAY, or the Area of it; a null picture when the server
// cannot be reached.
QImage GrabScreen(const QRect& area = {});
// Moves the mouse pointer to (X, Y) of the screen (xdotool).
bool MoveMouse(int x, int y);
// The outer rectangle (frame included) of the first top-level window whose
// title is exactly Title; empty when there is none or it is not mapped.
QRect WindowRect(const std::string& title);

} // namespace tarvik::test
