#pragma once
// The top-level windows of the X display named by DISPLAY: listing them top
// first with their titles and owning processes, measuring, raising and
// focusing one. Works with and without a window manager.
//
// One connection to the display stays open between calls (and is reopened
// when DISPLAY changes or the server went away), so a call costs only the
// requests it makes. Every request that waits for the server's answer is
// counted (XRoundTrips) so that callers and benchmarks can see the cost.
//
// This header names no X11 header on purpose: the layers above it see only
// plain types.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::platform {

// An X window id; 0 = none.
using WindowHandle = std::uint64_t;

// Screen pixels; left and top included, right and bottom excluded.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct TopLevelWindow {
    WindowHandle window = 0;
    std::string title; // 8-bit text, at most MaxTitleLength characters
};

constexpr std::size_t MaxTitleLength = 254;

// Caption height when the window has no frame drawn by a window manager
// (no manager runs, or it gives no frame extents): such a window has no
// caption at all.
constexpr int DefaultCaptionHeight = 0;

// Whether the display can be reached.
bool DisplayAvailable();

// The top-level (client) windows, top of the stacking order first: the
// manager's _NET_CLIENT_LIST_STACKING when a manager runs, else the root's
// children. Empty when the display cannot be reached.
std::vector<TopLevelWindow> ListTopLevelWindows();

// The window's title; false when the window no longer exists.
bool GetWindowTitle(WindowHandle window, std::string& title);

// The id of the process that owns the window (_NET_WM_PID); 0 when unknown or
// when the window no longer exists.
int GetWindowProcessId(WindowHandle window);

// Title and owner in one call, for checking a remembered window; false when
// the window no longer exists.
bool GetWindowTitleAndProcess(WindowHandle window, std::string& title, int& pid);

// The same for the one window a caller keeps coming back to: after the first
// call its title and owner are followed by the server's events (destroyed,
// title or owner changed), so later calls ask the server nothing while
// nothing changed. False when the window no longer exists.
bool WatchWindowTitleAndProcess(WindowHandle window, std::string& title, int& pid);

// The outer rectangle of the window in root coordinates: the window itself
// plus the frame a window manager draws around it.
bool GetWindowRect(WindowHandle window, ScreenRect& rect);
// Asks for the window's own area at (Left, Top) of the root window with the
// size Width x Height (the window manager frames it around that place).
bool MoveResizeWindow(WindowHandle window, int left, int top, int width, int height);

// Where the window stands as the player sees it.
struct WindowPlacement {
    ScreenRect rect;                          // outer rectangle, frame included
    int captionHeight = DefaultCaptionHeight; // top frame extent
    // Off the screen: minimised, or unmapped by the manager without being
    // minimised (the desktop shown, another desktop switched to).
    bool minimized = false;
};

// The placement of the one window a caller keeps coming back to (the same one
// WatchWindowTitleAndProcess follows). Measured once; after that its
// geometry, frame extents and state are followed by the server's events
// (ConfigureNotify real and synthetic, PropertyNotify of _NET_FRAME_EXTENTS,
// _NET_WM_STATE and WM_STATE, reparenting), and only what an event made stale
// is measured again. False when the window no longer exists.
bool WatchWindowPlacement(WindowHandle window, WindowPlacement& placement);

// Whether the window is minimised (_NET_WM_STATE_HIDDEN, or ICCCM iconic).
bool IsWindowMinimized(WindowHandle window);

// Whether the window is on the screen as the window server has it now:
// mapped (viewable) and not minimised. Asked each time (round trips).
bool IsWindowShown(WindowHandle window);

// Whether the window manager's frame around the window holds all of it, as
// the server has them now (round trips): a manager's minimise or restore
// animation moves a frame shrunk to its title bar. True for a window nobody
// frames; false when it cannot be measured.
bool FrameHoldsWindow(WindowHandle window);

// The height of the window's caption: the top frame extent the manager
// reports, else DefaultCaptionHeight.
int GetCaptionHeight(WindowHandle window);

// Restores, raises and focuses the window (_NET_ACTIVE_WINDOW when a manager
// runs, else map, raise and set the input focus directly).
bool ActivateWindow(WindowHandle window);

// Where the window manager keeps a window among the others: with them
// (Normal), above them (_NET_WM_STATE_ABOVE), or below them and out of the
// taskbar (_NET_WM_STATE_BELOW and _NET_WM_STATE_SKIP_TASKBAR), which a
// window manager such as openbox takes for a desktop gadget: a window moved
// by the player passes its edges without being held there.
enum class WindowStacking { Normal, AboveOthers, BelowOthers };

// Asks the window manager to keep the window as Stacking says. False when
// the display cannot be reached.
bool SetWindowStacking(WindowHandle window, WindowStacking stacking);

// Asks the window manager to frame the window with a title bar and border,
// or to draw none (Motif decoration hints). Without BorderIcons the title
// bar carries no buttons and the manager offers no close, minimise or
// maximise: the window can only be moved.
bool SetWindowDecorated(WindowHandle window, bool decorated, bool borderIcons = true);

// The outer rectangle (frame included) and the own area (client) of one of
// this program's own windows in root coordinates. Measured once; then kept until the window server
// tells of a change to the window (any configure notice, real or sent by
// someone, reparenting, mapping, unmapping, new frame extents), when it is
// measured again. A window that stands still costs no round trip, and a
// notice that tells a wrong place only makes it be measured. False when the
// window cannot be measured.
bool GetOwnWindowFrame(WindowHandle window, ScreenRect& outer, ScreenRect& client);

// The mouse position in root (screen) pixels; false without a display.
bool GetPointerPosition(int& x, int& y);
// The mouse position relative to the top left corner of Window's own area,
// as the server has the window now (one round trip); false without a
// display or when the window is gone.
bool GetPointerPositionIn(WindowHandle window, int& x, int& y);

// Whether an EWMH window manager runs on the display and lists its clients.
bool WindowManagerRunning();

// Requests to the X server that waited for an answer, since the start.
std::uint64_t XRoundTrips();

// Closes the connection to the display (the next call opens it again).
// Call before the X server is stopped on purpose.
void CloseDisplay();

} // namespace tarvik::platform
