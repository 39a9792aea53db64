#pragma once
// What every window shares: the games and their files hold 8-bit texts (one
// byte a character), fonts are given in pixels, not points, and where our
// own windows stand is asked of the window server.
#include <QFont>
#include <QRect>
#include <QString>

#include <string>
#include <string_view>

namespace tarvik {

// The one way from the games' and our own 8-bit text (one byte a character)
// to a QString: byte N is character U+00NN, every byte kept as it stands
// (no markup, no code page), and the text ends at its first NUL byte as the
// games end theirs.
QString Latin1Text(std::string_view text);
// A QString as 8-bit text: one byte a character, "?" for a character beyond
// U+00FF.
std::string Latin1Bytes(const QString& text);

// The font Family at a height of Pixels pixels.
QFont PixelFont(const char* family, int pixels);

// The outer rectangle (frame included) where the window server has our own
// window Id, or Cached (Qt's frame geometry) while the window has no native
// window or cannot be measured. Qt's cached position can be left behind when
// a window manager reparents the window while it moves the frame (it has been
// seen stuck at 0,0 with the window docked elsewhere), so hit tests and saved
// positions take the place from the window server: measured there once, and
// again after each notice of a change it sends (no round trip while the
// window stands still).
QRect OuterRectOnScreen(quintptr id, const QRect& cached);

// Where our own window stands: its outer rectangle (frame included) and its
// own area (the client), in screen pixels.
struct WindowFrame {
    QRect outer;
    QRect client;
    bool operator==(const WindowFrame&) const = default;
};
// Both rectangles of window Id as the window server has them, followed as
// OuterRectOnScreen follows the outer one (measured again only after a
// notice of a change); CachedOuter and CachedClient (Qt's frame and client
// geometry) while the window has no native window or cannot be measured.
WindowFrame WindowFrameOnScreen(quintptr id, const QRect& cachedOuter, const QRect& cachedClient);

// Inside a main-loop tick the mouse is asked of the window server once, and
// the strip, the map and the statistics window share that answer.
class MouseTickScope {
  public:
    MouseTickScope();
    ~MouseTickScope();
    MouseTickScope(const MouseTickScope&) = delete;
    MouseTickScope& operator=(const MouseTickScope&) = delete;

  private:
    bool owner_;
};
// The mouse position on the screen; false without a display. Inside a
// MouseTickScope it is taken once per tick, and asked of the window server
// only when the pointer may have moved since the last tick's answer: after a
// raw move of the pointer, or any pointer event (enter, leave, motion,
// button) on one of our own windows, which the first tick starts watching.
bool MousePosition(int& x, int& y);

// Whether the mouse lies inside our window Id's outer rectangle, edges
// included, both as the window server has them (OuterRectOnScreen, whatever
// Qt's cached place says). Frame is Qt's frame geometry, taken while the
// window has no native window; Client is not needed.
bool MouseInsideWindow(quintptr id, const QRect& frame, const QRect& client);

} // namespace tarvik
