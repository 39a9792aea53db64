#pragma once
// The X screen as a player sees it: pixels grabbed from the root window of
// DISPLAY, the mouse and keys sent through the X server (xdotool), and the
// outer rectangle of a window.
#include "platform/X11Windows.h"

#include <QImage>
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace tarvik::test {

// A connection of its own to the display the test runs on (DISPLAY); null
// when there is none. The caller closes it.
_XDisplay* OpenTestDisplay();

// The root window's pixels in (x, y, width, height); a null image when the
// display cannot be reached.
QImage GrabScreen(int x, int y, int width, int height);
// The whole screen.
QImage GrabScreen();

// Runs xdotool with Arguments and waits for it; false when it failed.
bool XDoTool(const std::vector<std::string>& arguments);
// Mouse to (x, y) in screen pixels, moved as a mouse moves it (XTest); a
// click of Button there.
bool MouseTo(int x, int y);
bool ClickAt(int x, int y, int button = 1);
// Mouse to (x, y) by a warp (XWarpPointer), as the emulator does when it
// lets the mouse go and as automation tools do: the server makes the
// crossing and motion events of the move for the windows it leaves and
// enters, but no raw device event. False when the pointer is not there.
bool WarpPointerTo(int x, int y);

// Switches the server's key repeat on, a held key repeating after DelayMs
// every IntervalMs (as "xset r rate DelayMs 1000/IntervalMs" would).
bool SetKeyRepeat(int delayMs, int intervalMs);

// One pixel of the screen; 0 when it cannot be grabbed.
QRgb ScreenPixel(int x, int y);

// The first top-level window of process Pid whose title contains Title;
// 0 when none.
platform::WindowHandle FindWindowOf(int pid, const std::string& title);
// Every top-level window of process Pid whose title is exactly Title (with a
// window manager: the mapped ones, bottom first).
std::vector<platform::WindowHandle> WindowsOf(int pid, const std::string& title);
// The window manager's active window (_NET_ACTIVE_WINDOW); 0 when none.
platform::WindowHandle ActiveWindow();
// Its outer rectangle (frame included); an empty one when it is gone.
platform::ScreenRect OuterRect(platform::WindowHandle window);
// Its client area (frame left out) in screen pixels; empty when it is gone.
platform::ScreenRect ClientRect(platform::WindowHandle window);
// Tells the program of Client that its window stands at (X, Y) of the screen
// without moving it: the synthetic ConfigureNotify a window manager sends
// after it moved a frame. The program's idea of its place is then wrong
// until it asks the server.
bool TellWindowItStandsAt(platform::WindowHandle client, int x, int y);
// The actions the window manager offers on the window
// (_NET_WM_ALLOWED_ACTIONS), by atom name ("_NET_WM_ACTION_CLOSE", ...).
std::vector<std::string> AllowedActions(platform::WindowHandle window);
// Asks the window manager to close the window (_NET_CLOSE_WINDOW), which it
// does as for a click on the window's close button: it asks the window's
// program (WM_DELETE_WINDOW).
bool CloseByWindowManager(platform::WindowHandle window);
// The window manager's frame of a client window: its ancestor just below
// the root window; the window itself when it stands unframed on the root;
// 0 when it is gone.
platform::WindowHandle FrameOf(platform::WindowHandle window);
// The window manager's check window (_NET_SUPPORTING_WM_CHECK of the root
// window), which names the manager that runs now; 0 when none is set.
platform::WindowHandle WindowManagerCheck();
// A click of Button at (X, Y) of the window's client area.
bool ClickInWindow(platform::WindowHandle window, int x, int y, int button = 1);

// A connection of its own to the X server that hears a window's structure
// notices (map, unmap, configure) from the moment it is made: what the
// watches below read.
class StructureWatch {
  public:
    explicit StructureWatch(platform::WindowHandle window);
    ~StructureWatch();
    StructureWatch(const StructureWatch&) = delete;
    StructureWatch& operator=(const StructureWatch&) = delete;

  protected:
    // Hands each notice that came since the last call to Take, in order.
    void Drain(const std::function<void(const _XEvent&)>& take);
    platform::WindowHandle window_;

  private:
    _XDisplay* display_;
};

// Whether a window was unmapped (taken off the screen) since the watch
// began, told by the server's own notice: an absence too short for polling
// to see is not missed.
class UnmapWatch : public StructureWatch {
  public:
    using StructureWatch::StructureWatch;
    bool Unmapped();

  private:
    bool unmapped_ = false;
};

// The places the X server gave a window (its ConfigureNotify events, in
// the order they came) since the watch began: every step of a move is seen,
// however short it stood there.
class ConfigureWatch : public StructureWatch {
  public:
    using StructureWatch::StructureWatch;
    // Every top-left corner (in its parent) the server reported so far.
    const std::vector<QPoint>& Places();

  private:
    std::vector<QPoint> places_;
};

} // namespace tarvik::test
