#pragma once
// What every window shares: the games and their files hold 8-bit texts (one
// byte a character), fonts are given in pixels, not points, and where our
// own windows stand is asked of the window server.
#include <QFont>
#include <QRect>
#include <QString>

#include <string>

namespace tarvik {

// An 8-bit text (one byte a character) as a QString.
QString Latin1Text(const std::string& text);

// The font Family at a height of Pixels pixels.
QFont PixelFont(const char* family, int pixels);

// The outer rectangle (frame included) where the window server has our own
// window Id, or Cached (Qt's frame geometry) while the window has no native
// window or cannot be measured. Qt's cached position can be left behind when
// a window manager reparents the window while it moves the frame (it has been
// seen stuck at 0,0 with the window docked elsewhere), so hit tests and saved
// positions ask the server.
QRect OuterRectOnScreen(quintptr id, const QRect& cached);

// Whether the mouse lies inside our window Id's outer rectangle, edges
// included, with the pointer asked of the server relative to the window
// itself (one round trip, whatever Qt's cached place says). Frame and Client
// are Qt's frame and client geometry: only the sizes and the frame's margins
// are taken from them.
bool MouseInsideWindow(quintptr id, const QRect& frame, const QRect& client);

} // namespace tarvik
