#include "platform/X11Windows.h"
#include "platform/X11Notices.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

namespace tarvik::platform {

namespace {

// ---- The one connection ---------------------------------------------------

enum AtomIndex {
    NET_CLIENT_LIST_STACKING,
    NET_SUPPORTING_WM_CHECK,
    NET_WM_NAME,
    NET_WM_PID,
    NET_WM_STATE,
    NET_WM_STATE_HIDDEN,
    NET_FRAME_EXTENTS,
    NET_ACTIVE_WINDOW,
    WM_STATE,
    UTF8_STRING,
    ATOM_COUNT
};

const char* const AtomNames[ATOM_COUNT] = {"_NET_CLIENT_LIST_STACKING",
                                           "_NET_SUPPORTING_WM_CHECK",
                                           "_NET_WM_NAME",
                                           "_NET_WM_PID",
                                           "_NET_WM_STATE",
                                           "_NET_WM_STATE_HIDDEN",
                                           "_NET_FRAME_EXTENTS",
                                           "_NET_ACTIVE_WINDOW",
                                           "WM_STATE",
                                           "UTF8_STRING"};

struct Connection {
    Display* display = nullptr;
    std::string name;    // the DISPLAY it was opened for
    bool broken = false; // the server went away; drop it on the next call
    Atom atoms[ATOM_COUNT] = {};
};

Connection Current;
std::uint64_t RoundTrips = 0;

// Errors of single requests (a window that vanished between two requests)
// are expected here; each caller looks at its request's result. Without this
// handler Xlib would end the whole program.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The server went away: forget the connection instead of letting Xlib end
// the program.
void ConnectionLost(Display*, void*) {
    Current.broken = true;
}

// The one window whose title, owner and placement are followed by events
// (see WatchWindowTitleAndProcess, WatchWindowPlacement). Each part is known
// while no event says otherwise.
struct Watch {
    Window window = 0;
    std::string title;
    int pid = 0;
    bool known = false; // title and pid are as the server has them
    // The window's own area in root coordinates (frame not included).
    ScreenRect client;
    bool clientKnown = false;
    // Frame extents left, right, top, bottom; all 0 without a frame.
    long extents[4] = {0, 0, 0, 0};
    bool extentsKnown = false;
    bool minimized = false;
    bool stateKnown = false;
    // The windows between the window and the root, the manager's frame
    // last: followed for their own configure events too. A manager moves
    // the frame, not the window inside it, so the window learns of a move
    // only from the manager's synthetic ConfigureNotify, which openbox sends
    // when a drag ends, not while the frame follows the mouse.
    std::vector<Window> ancestors;
    bool ancestorsKnown = false;
    // Where the window's area stands inside the frame: a frame's
    // ConfigureNotify carries where the frame stands now, and the window
    // stands there plus this.
    int frameOffsetX = 0;
    int frameOffsetY = 0;
    bool frameOffsetKnown = false;
};

Watch Watched;

// This program's own windows whose places are followed (GetOwnWindowFrame).
struct OwnWindow {
    ScreenRect outer;
    ScreenRect client;
    bool known = false; // no notice came since the rect was measured
};
std::map<Window, OwnWindow> Own;

// The pointer as last asked of the server, and whether it may have moved
// since: XInput2 raw motion and button events, selected on the root window,
// reach this connection whatever window the pointer is over and whoever
// grabs it. A warp (XWarpPointer) makes no raw event: onto or off our own
// windows it makes the toolkit's pointer events there (NotePointerEvent);
// elsewhere an answer is given again at most PointerAnswerKept times, so
// that such a move is seen within a second of ticks too.
constexpr int PointerAnswerKept = 24;
struct Pointer {
    bool selected = false;         // raw events are selected (false: asked every call)
    bool tried = false;            // selecting them was tried on this connection
    int opcode = 0;                // the XInput extension's major opcode
    bool stale = true;             // an input event came after the last answer
    unsigned long askedSerial = 0; // the serial of the last question
    int kept = 0;                  // calls answered since the last question
    bool found = false;
    int x = 0;
    int y = 0;
};
Pointer Mouse;

void Drop() {
    Watched = Watch{};
    Own.clear();
    Mouse = Pointer{};
    if (Current.display && !Current.broken)
        XCloseDisplay(Current.display);
    // A broken connection is left as it is: closing it would talk to a
    // server that is gone.
    Current = Connection{};
}

Display* Dpy() {
    // Asked many times a tick: the name is compared where it stands.
    const char* env = std::getenv("DISPLAY");
    const std::string_view name = env ? env : "";
    if (Current.display && (Current.broken || Current.name != name))
        Drop();
    if (Current.display || name.empty())
        return Current.display;
    static bool handlerSet = false;
    if (!handlerSet) {
        XSetErrorHandler(IgnoreXError);
        handlerSet = true;
    }
    Display* display = XOpenDisplay(env);
    if (!display)
        return nullptr;
    XSetIOErrorExitHandler(display, ConnectionLost, nullptr);
    Current.display = display;
    Current.name = std::string(name);
    ++RoundTrips;
    XInternAtoms(display, const_cast<char**>(AtomNames), ATOM_COUNT, False, Current.atoms);
    return display;
}

Atom A(AtomIndex index) {
    return Current.atoms[index];
}

// ---- Properties -----------------------------------------------------------

// Reads a whole property (up to 64 KiB). False when the window is gone or the
// property is missing; Type gives its type, Format its item size.
bool GetProperty(Window window, Atom property, Atom requested, std::vector<unsigned char>& data,
                 Atom* type = nullptr, int* format = nullptr, unsigned long* items = nullptr) {
    Display* display = Dpy();
    data.clear();
    if (!display || window == 0)
        return false;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    ++RoundTrips;
    const int status = XGetWindowProperty(display, window, property, 0, 16384, False, requested,
                                          &actualType, &actualFormat, &count, &after, &value);
    if (status != Success || actualType == None) {
        if (value)
            XFree(value);
        return false;
    }
    // Xlib hands 32-bit items back as longs.
    const std::size_t itemBytes = actualFormat == 32 ? sizeof(long) : actualFormat / 8;
    if (value)
        data.assign(value, value + count * itemBytes);
    if (value)
        XFree(value);
    if (type)
        *type = actualType;
    if (format)
        *format = actualFormat;
    if (items)
        *items = count;
    return true;
}

// The property's 32-bit items (windows, atoms, cardinals).
bool GetLongs(Window window, Atom property, Atom requested, std::vector<long>& values) {
    std::vector<unsigned char> data;
    int format = 0;
    unsigned long count = 0;
    values.clear();
    if (!GetProperty(window, property, requested, data, nullptr, &format, &count) || format != 32)
        return false;
    values.resize(count);
    // An empty property (a window manager managing no window) has no bytes to
    // copy, and its data pointer may be null.
    if (count > 0)
        std::memcpy(values.data(), data.data(), count * sizeof(long));
    return true;
}

// UTF-8 to the program's 8-bit text: characters beyond Latin-1 become "?".
std::string Utf8ToLatin1(const std::vector<unsigned char>& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const unsigned char c = in[i];
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        unsigned code = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length && i + k < in.size(); ++k)
            code = (code << 6) | (in[i + k] & 0x3F);
        out += code < 256 ? static_cast<char>(code) : '?';
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string Cut(std::string title) {
    if (auto zero = title.find('\0'); zero != std::string::npos)
        title.resize(zero);
    if (title.size() > MaxTitleLength)
        title.resize(MaxTitleLength);
    return title;
}

// WM_NAME first (8-bit STRING as the program's text is), _NET_WM_NAME when a
// window has only that. False when the window is gone or has no title.
bool ReadTitle(Window window, std::string& title) {
    std::vector<unsigned char> data;
    Atom type = None;
    title.clear();
    if (GetProperty(window, XA_WM_NAME, AnyPropertyType, data, &type)) {
        title = Cut(type == A(UTF8_STRING) ? Utf8ToLatin1(data)
                                           : std::string(data.begin(), data.end()));
        return true;
    }
    if (GetProperty(window, A(NET_WM_NAME), A(UTF8_STRING), data)) {
        title = Cut(Utf8ToLatin1(data));
        return true;
    }
    return false;
}

bool WindowExists(Window window) {
    Display* display = Dpy();
    XWindowAttributes attributes;
    ++RoundTrips;
    return display && XGetWindowAttributes(display, window, &attributes) != 0;
}

// The manager's check window names itself (a stale property left by a
// manager that ended points to a window that is gone).
bool ManagerCheckPasses(Display* display) {
    std::vector<long> check, self;
    const Window root = DefaultRootWindow(display);
    return GetLongs(root, A(NET_SUPPORTING_WM_CHECK), XA_WINDOW, check) && !check.empty() &&
           GetLongs(static_cast<Window>(check[0]), A(NET_SUPPORTING_WM_CHECK), XA_WINDOW, self) &&
           !self.empty() && self[0] == check[0];
}

// The manager's stacking list, top first; false when no EWMH manager runs or
// it has not published the list yet (it is still starting).
bool ManagerStacking(Display* display, std::vector<Window>& windows) {
    std::vector<long> list;
    windows.clear();
    if (!ManagerCheckPasses(display) ||
        !GetLongs(DefaultRootWindow(display), A(NET_CLIENT_LIST_STACKING), XA_WINDOW, list))
        return false;
    for (auto it = list.rbegin(); it != list.rend(); ++it) // the list has the bottom first
        windows.push_back(static_cast<Window>(*it));
    return true;
}

std::vector<Window> Children(Display* display, Window parent) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    ++RoundTrips;
    if (XQueryTree(display, parent, &root, &up, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

} // namespace

bool DisplayAvailable() {
    return Dpy() != nullptr;
}

bool WindowManagerRunning() {
    Display* display = Dpy();
    std::vector<Window> windows;
    return display && ManagerStacking(display, windows);
}

std::vector<TopLevelWindow> ListTopLevelWindows() {
    std::vector<TopLevelWindow> result;
    Display* display = Dpy();
    if (!display)
        return result;
    std::vector<Window> windows;
    const bool fromTree = !ManagerStacking(display, windows);
    if (fromTree) {
        windows = Children(display, DefaultRootWindow(display));
        std::reverse(windows.begin(), windows.end()); // the tree lists the bottom first
    }
    for (Window window : windows) {
        TopLevelWindow entry{window, {}};
        if (ReadTitle(window, entry.title) || !fromTree) {
            result.push_back(entry);
            continue;
        }
        // A manager without the stacking list puts clients into frames: the
        // client is the titled child of the frame.
        for (Window child : Children(display, window))
            if (ReadTitle(child, entry.title)) {
                entry.window = child;
                break;
            }
        result.push_back(entry);
    }
    return result;
}

bool GetWindowTitle(WindowHandle window, std::string& title) {
    if (ReadTitle(static_cast<Window>(window), title))
        return true;
    // A window without a title still exists; only a vanished one fails.
    return Dpy() && WindowExists(static_cast<Window>(window));
}

int GetWindowProcessId(WindowHandle window) {
    std::vector<long> values;
    if (!Dpy() || !GetLongs(static_cast<Window>(window), A(NET_WM_PID), XA_CARDINAL, values) ||
        values.empty())
        return 0;
    return static_cast<int>(values[0]);
}

namespace {

// A ConfigureNotify of the watched window. The window manager's synthetic one
// (ICCCM: sent when it moves the frame) carries root coordinates; a real one
// is relative to the parent, which is the frame under a manager, so its
// position is measured again.
void TakeConfigure(const XConfigureEvent& event) {
    if (!event.send_event) {
        Watched.clientKnown = false;
        Watched.frameOffsetKnown = false;
        return;
    }
    Watched.client = {event.x, event.y, event.x + event.width, event.y + event.height};
    Watched.clientKnown = true;
}

void TakeProperty(const XPropertyEvent& event) {
    const Atom atom = event.atom;
    if (atom == XA_WM_NAME || atom == A(NET_WM_NAME) || atom == A(NET_WM_PID))
        Watched.known = false;
    else if (atom == A(NET_FRAME_EXTENTS))
        Watched.extentsKnown = false;
    else if (atom == A(NET_WM_STATE) || atom == A(WM_STATE))
        Watched.stateKnown = false;
}

// Takes the events the server has sent so far without waiting for more (no
// round trip): each makes stale, or updates, what is known of the watched
// window; a destroyed window is forgotten.
// A notice about one of our own windows: its place is measured again when
// next asked for; a destroyed window is forgotten.
void TakeOwnEvent(std::map<Window, OwnWindow>::iterator own, const XEvent& event) {
    switch (event.type) {
    case DestroyNotify:
        Own.erase(own);
        break;
    case PropertyNotify:
        if (event.xproperty.atom == A(NET_FRAME_EXTENTS))
            own->second.known = false;
        break;
    case ConfigureNotify:
    case ReparentNotify:
    case MapNotify:
    case UnmapNotify:
        own->second.known = false;
        break;
    default:
        break;
    }
}

// A raw input event: the pointer may have moved since the last answer when
// the server made the event after it answered (the event's serial is that of
// the last request the server had taken then).
void TakePointerEvent(const XGenericEventCookie& cookie) {
    if (!Mouse.selected || cookie.extension != Mouse.opcode)
        return;
    if (cookie.serial >= Mouse.askedSerial)
        Mouse.stale = true;
}

// A notice about a window between the watched window and the root: a frame
// moved, resized or restacked moves the window on the screen with it; a
// frame given another parent or destroyed is no longer the window's.
void TakeAncestorEvent(const XEvent& event) {
    switch (event.type) {
    case ConfigureNotify: {
        const XConfigureEvent& frame = event.xconfigure;
        // The frame (its parent is the root) tells where it stands on the
        // screen; a window inside it moved within it is measured again.
        if (frame.window == Watched.ancestors.back() && Watched.clientKnown &&
            Watched.frameOffsetKnown) {
            const int width = Watched.client.right - Watched.client.left;
            const int height = Watched.client.bottom - Watched.client.top;
            Watched.client.left = frame.x + frame.border_width + Watched.frameOffsetX;
            Watched.client.top = frame.y + frame.border_width + Watched.frameOffsetY;
            Watched.client.right = Watched.client.left + width;
            Watched.client.bottom = Watched.client.top + height;
        } else {
            Watched.clientKnown = false;
        }
        break;
    }
    case ReparentNotify:
    case DestroyNotify:
        Watched.clientKnown = false;
        Watched.ancestorsKnown = false;
        Watched.frameOffsetKnown = false;
        break;
    case MapNotify: // the frame taken off the screen or put back
    case UnmapNotify:
        Watched.stateKnown = false;
        break;
    default:
        break;
    }
}

// The open batch of notices (X11Notices.h): whether one is open and whether
// its one read of the socket was made.
struct Batch {
    bool open = false;
    bool read = false;
};
Batch Notices;

void TakeWatchEvents(Display* display) {
    // Inside a batch only the first call reads the socket.
    const int mode = Notices.open && Notices.read ? QueuedAlready : QueuedAfterReading;
    Notices.read = Notices.open;
    while (XEventsQueued(display, mode) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == GenericEvent) {
            TakePointerEvent(event.xcookie);
            continue;
        }
        if (auto own = Own.find(event.xany.window); own != Own.end()) {
            TakeOwnEvent(own, event);
            continue;
        }
        if (event.xany.window != Watched.window) {
            if (std::find(Watched.ancestors.begin(), Watched.ancestors.end(), event.xany.window) !=
                Watched.ancestors.end())
                TakeAncestorEvent(event);
            continue;
        }
        switch (event.type) {
        case DestroyNotify:
            Watched = Watch{};
            break;
        case PropertyNotify:
            TakeProperty(event.xproperty);
            break;
        case ConfigureNotify:
            TakeConfigure(event.xconfigure);
            break;
        case ReparentNotify: // framed or unframed: position, frame and extents change
            Watched.clientKnown = false;
            Watched.extentsKnown = false;
            Watched.ancestorsKnown = false;
            Watched.frameOffsetKnown = false;
            break;
        case MapNotify: // minimised or restored: the manager may place it anew
        case UnmapNotify:
            Watched.stateKnown = false;
            Watched.clientKnown = false;
            break;
        default:
            break;
        }
    }
}

// Starts following Window (and stops following the previous one), then takes
// the events so far. False when the window no longer exists.
bool FollowWindow(Display* display, Window window) {
    if (Watched.window != window) {
        if (Watched.window != 0)
            XSelectInput(display, Watched.window, NoEventMask);
        for (Window ancestor : Watched.ancestors)
            XSelectInput(display, ancestor, NoEventMask);
        Watched = Watch{};
        // Selected before anything is measured, so no change after that is
        // missed.
        XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        Watched.window = window;
    }
    TakeWatchEvents(display);
    return Watched.window == window;
}

// The windows between Window and the root, the manager's frame last. A few
// levels at most (a frame, perhaps a window inside it); the bound only keeps
// a broken tree from holding the tick. False when the tree could not be
// walked to the root (Ancestors holds the levels found).
bool AncestorsOf(Display* display, Window window, std::vector<Window>& ancestors) {
    ancestors.clear();
    Window current = window;
    const Window root = DefaultRootWindow(display);
    for (int depth = 0; depth < 8; ++depth) {
        Window treeRoot = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        ++RoundTrips;
        const Status status = XQueryTree(display, current, &treeRoot, &parent, &children, &count);
        if (children)
            XFree(children);
        if (!status)
            return false;
        if (parent == 0 || parent == root)
            return true;
        ancestors.push_back(parent);
        current = parent;
    }
    return true;
}

// Follows the windows between the watched window and the root (the
// manager's frame), selected before the window's place is measured again,
// so that no move of the frame after that measurement is missed. Windows
// that no longer stand between them are let go.
void FollowAncestors(Display* display) {
    std::vector<Window> now;
    static_cast<void>(AncestorsOf(display, Watched.window, now));
    for (Window old : Watched.ancestors)
        if (std::find(now.begin(), now.end(), old) == now.end())
            XSelectInput(display, old, NoEventMask);
    for (Window ancestor : now)
        if (std::find(Watched.ancestors.begin(), Watched.ancestors.end(), ancestor) ==
            Watched.ancestors.end())
            XSelectInput(display, ancestor, StructureNotifyMask);
    Watched.ancestors = std::move(now);
    Watched.ancestorsKnown = true;
    Watched.clientKnown = false;
}

// The window's own area in root coordinates.
bool MeasureClient(Display* display, Window window, ScreenRect& client) {
    Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    ++RoundTrips;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    ++RoundTrips;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child))
        return false;
    client = {rootX, rootY, rootX + static_cast<int>(width), rootY + static_cast<int>(height)};
    return true;
}

// Where the watched window's area stands inside its frame (from the inner
// corner of the frame's border). Moves of the frame do not change it, so a
// frame that moves while this is asked gives no wrong answer.
void MeasureFrameOffset(Display* display) {
    Watched.frameOffsetKnown = false;
    if (Watched.ancestors.empty())
        return;
    int x = 0, y = 0;
    Window child = 0;
    ++RoundTrips;
    if (!XTranslateCoordinates(display, Watched.window, Watched.ancestors.back(), 0, 0, &x, &y,
                               &child))
        return;
    Watched.frameOffsetX = x;
    Watched.frameOffsetY = y;
    Watched.frameOffsetKnown = true;
}

// Left, right, top, bottom of the manager's frame; all 0 without one.
void MeasureExtents(Window window, long extents[4]) {
    std::vector<long> values;
    const bool framed =
        GetLongs(window, A(NET_FRAME_EXTENTS), XA_CARDINAL, values) && values.size() == 4;
    for (std::size_t i = 0; i < 4; ++i)
        extents[i] = framed ? values[i] : 0;
}

bool MeasureMinimized(Window window) {
    std::vector<long> values;
    if (GetLongs(window, A(NET_WM_STATE), XA_ATOM, values) &&
        std::find(values.begin(), values.end(), static_cast<long>(A(NET_WM_STATE_HIDDEN))) !=
            values.end())
        return true;
    constexpr long IconicStateValue = 3; // ICCCM IconicState
    return GetLongs(window, A(WM_STATE), A(WM_STATE), values) && !values.empty() &&
           values[0] == IconicStateValue;
}

// Whether the window and every window around it are mapped.
bool MeasureViewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    ++RoundTrips;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

ScreenRect Framed(const ScreenRect& client, const long extents[4]) {
    return {client.left - static_cast<int>(extents[0]), client.top - static_cast<int>(extents[2]),
            client.right + static_cast<int>(extents[1]),
            client.bottom + static_cast<int>(extents[3])};
}

// The outer rectangle and the window's own area, measured now.
bool MeasureFrame(WindowHandle window, ScreenRect& outer, ScreenRect& client) {
    Display* display = Dpy();
    if (!display || window == 0 || !MeasureClient(display, static_cast<Window>(window), client))
        return false;
    long extents[4];
    MeasureExtents(static_cast<Window>(window), extents);
    outer = Framed(client, extents);
    return true;
}

} // namespace

bool WatchWindowTitleAndProcess(WindowHandle handle, std::string& title, int& pid) {
    Display* display = Dpy();
    if (!display || handle == 0 || !FollowWindow(display, static_cast<Window>(handle)))
        return false;
    if (!Watched.known) {
        if (!GetWindowTitleAndProcess(handle, Watched.title, Watched.pid))
            return false;
        Watched.known = true;
    }
    title = Watched.title;
    pid = Watched.pid;
    return true;
}

bool WatchWindowPlacement(WindowHandle handle, WindowPlacement& placement) {
    Display* display = Dpy();
    const auto window = static_cast<Window>(handle);
    if (!display || handle == 0 || !FollowWindow(display, window))
        return false;
    if (!Watched.ancestorsKnown)
        FollowAncestors(display);
    if (!Watched.clientKnown) {
        if (!MeasureClient(display, window, Watched.client))
            return false;
        Watched.clientKnown = true;
        MeasureFrameOffset(display);
    }
    if (!Watched.extentsKnown) {
        MeasureExtents(window, Watched.extents);
        Watched.extentsKnown = true;
    }
    if (!Watched.stateKnown) {
        // A window the manager unmapped without minimising it (the desktop
        // shown, another desktop switched to) is off the screen as well.
        Watched.minimized = MeasureMinimized(window) || !MeasureViewable(display, window);
        Watched.stateKnown = true;
    }
    placement.rect = Framed(Watched.client, Watched.extents);
    placement.captionHeight =
        Watched.extents[2] > 0 ? static_cast<int>(Watched.extents[2]) : DefaultCaptionHeight;
    placement.minimized = Watched.minimized;
    return true;
}

bool GetWindowTitleAndProcess(WindowHandle window, std::string& title, int& pid) {
    pid = 0;
    title.clear();
    if (!ReadTitle(static_cast<Window>(window), title))
        return false;
    pid = GetWindowProcessId(window);
    return pid != 0;
}

bool GetWindowRect(WindowHandle window, ScreenRect& rect) {
    ScreenRect client;
    return MeasureFrame(window, rect, client);
}

bool MoveResizeWindow(WindowHandle window, int left, int top, int width, int height) {
    Display* display = Dpy();
    if (!display || window == 0 || width <= 0 || height <= 0)
        return false;
    XMoveResizeWindow(display, static_cast<Window>(window), left, top,
                      static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    XFlush(display);
    return true;
}

bool BeginNoticeBatch() {
    if (Notices.open)
        return false;
    Notices = Batch{true, false};
    return true;
}

void EndNoticeBatch() {
    // Raw input events keep coming while the pointer is followed: a tick
    // that read no notices takes them now, so they never pile up unread.
    if (Notices.open && !Notices.read && Mouse.selected && Current.display && !Current.broken)
        TakeWatchEvents(Current.display);
    Notices = Batch{};
}

bool GetOwnWindowFrame(WindowHandle handle, ScreenRect& outer, ScreenRect& client) {
    Display* display = Dpy();
    const auto window = static_cast<Window>(handle);
    if (!display || window == 0)
        return false;
    if (Own.find(window) == Own.end()) {
        // Selected before the first measurement, so no change after it is
        // missed.
        XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
        Own.emplace(window, OwnWindow{});
    }
    TakeWatchEvents(display);
    const auto own = Own.find(window);
    if (own == Own.end())
        return false; // destroyed meanwhile
    if (!own->second.known) {
        if (!MeasureFrame(handle, own->second.outer, own->second.client))
            return false;
        own->second.known = true;
    }
    outer = own->second.outer;
    client = own->second.client;
    return true;
}

bool IsWindowMinimized(WindowHandle window) {
    return Dpy() && MeasureMinimized(static_cast<Window>(window));
}

bool IsWindowShown(WindowHandle handle) {
    Display* display = Dpy();
    const auto window = static_cast<Window>(handle);
    if (!display || window == 0)
        return false;
    return MeasureViewable(display, window) && !MeasureMinimized(window);
}

bool FrameHoldsWindow(WindowHandle handle) {
    Display* display = Dpy();
    const auto window = static_cast<Window>(handle);
    ScreenRect client;
    if (!display || window == 0 || !MeasureClient(display, window, client))
        return false;
    std::vector<Window> ancestors;
    if (!AncestorsOf(display, window, ancestors))
        return false;
    if (ancestors.empty())
        return true; // nobody frames it
    const Window frame = ancestors.back();
    Window treeRoot = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    ++RoundTrips;
    if (!XGetGeometry(display, frame, &treeRoot, &x, &y, &width, &height, &border, &depth))
        return false;
    const int left = x + static_cast<int>(border);
    const int top = y + static_cast<int>(border);
    return client.left >= left && client.top >= top &&
           client.right <= left + static_cast<int>(width) &&
           client.bottom <= top + static_cast<int>(height);
}

int GetCaptionHeight(WindowHandle window) {
    long extents[4] = {0, 0, 0, 0};
    if (Dpy())
        MeasureExtents(static_cast<Window>(window), extents);
    return extents[2] > 0 ? static_cast<int>(extents[2]) : DefaultCaptionHeight;
}

bool ActivateWindow(WindowHandle handle) {
    Display* display = Dpy();
    const Window window = static_cast<Window>(handle);
    if (!display || window == 0 || !WindowExists(window))
        return false;
    const Window root = DefaultRootWindow(display);
    XMapRaised(display, window); // also brings an iconic window back
    std::vector<Window> managed;
    if (ManagerStacking(display, managed)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = A(NET_ACTIVE_WINDOW);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager-like tool: honour it
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    ++RoundTrips;
    XSync(display, False);
    return true;
}

namespace {

// One _NET_WM_STATE request (action 0 remove, 1 add) for one or two states,
// sent as a pager-like tool, which the manager honours.
void SendWindowState(Display* display, Window window, long action, const char* first,
                     const char* second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = A(NET_WM_STATE);
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, first, False));
    event.xclient.data.l[2] =
        second != nullptr ? static_cast<long>(XInternAtom(display, second, False)) : 0;
    event.xclient.data.l[3] = 2;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

bool SetWindowStacking(WindowHandle handle, WindowStacking stacking) {
    Display* display = Dpy();
    const Window window = static_cast<Window>(handle);
    if (!display || window == 0)
        return false;
    constexpr long Remove = 0, Add = 1;
    switch (stacking) {
    case WindowStacking::Normal:
        SendWindowState(display, window, Remove, "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW");
        break;
    case WindowStacking::AboveOthers:
        SendWindowState(display, window, Remove, "_NET_WM_STATE_BELOW", nullptr);
        SendWindowState(display, window, Add, "_NET_WM_STATE_ABOVE", nullptr);
        break;
    case WindowStacking::BelowOthers:
        SendWindowState(display, window, Remove, "_NET_WM_STATE_ABOVE", nullptr);
        SendWindowState(display, window, Add, "_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR");
        break;
    }
    XFlush(display);
    return true;
}

bool SetWindowDecorated(WindowHandle handle, bool decorated, bool borderIcons) {
    Display* display = Dpy();
    const Window window = static_cast<Window>(handle);
    if (!display || window == 0)
        return false;
    // The Motif hints: flags (1 functions given, 2 decorations given),
    // functions (4 move), decorations (0 none, 1 all, 2 border, 8 title),
    // input mode, status.
    constexpr long FunctionsGiven = 1, DecorationsGiven = 2;
    constexpr long MoveOnly = 4;
    constexpr long AllDecorations = 1, Border = 2, Title = 8;
    long hints[5] = {DecorationsGiven, 0, decorated ? AllDecorations : 0, 0, 0};
    if (!borderIcons) {
        hints[0] = FunctionsGiven | DecorationsGiven;
        hints[1] = MoveOnly;
        hints[2] = decorated ? Border | Title : 0;
    }
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(display);
    return true;
}

bool GetPointerPositionIn(WindowHandle window, int& x, int& y) {
    Display* display = Dpy();
    if (!display || window == 0)
        return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int mask = 0;
    ++RoundTrips;
    return XQueryPointer(display, static_cast<Window>(window), &root, &child, &rootX, &rootY, &x,
                         &y, &mask) != False;
}

bool GetPointerPosition(int& x, int& y) {
    // Relative to the root window is in screen pixels.
    Display* display = Dpy();
    return display && GetPointerPositionIn(DefaultRootWindow(display), x, y);
}

namespace {

// Selects XInput2 raw motion and button events on the root window, once per
// connection. Before XInput 2.1 another client's grab kept raw events from
// this one: with such a server the pointer is asked on every call.
void SelectPointerEvents(Display* display) {
    if (Mouse.tried)
        return;
    Mouse.tried = true;
    int event = 0, error = 0;
    ++RoundTrips;
    if (!XQueryExtension(display, "XInputExtension", &Mouse.opcode, &event, &error))
        return;
    int major = 2, minor = 2;
    ++RoundTrips;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1))
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    Mouse.selected = XISelectEvents(display, DefaultRootWindow(display), &mask, 1) == Success;
}

} // namespace

bool WatchPointerPosition(int& x, int& y) {
    Display* display = Dpy();
    if (!display)
        return false;
    SelectPointerEvents(display);
    TakeWatchEvents(display);
    if (!Mouse.selected || Mouse.stale || Mouse.kept >= PointerAnswerKept) {
        // Events the server makes from here on are newer than the answer.
        Mouse.askedSerial = NextRequest(display);
        Mouse.kept = 0;
        Mouse.found = GetPointerPosition(Mouse.x, Mouse.y);
        Mouse.stale = !Mouse.found; // asked again on the next call
    } else {
        Mouse.kept += 1;
    }
    x = Mouse.x;
    y = Mouse.y;
    return Mouse.found;
}

void NotePointerEvent() {
    Mouse.stale = true;
}

std::uint64_t XRoundTrips() {
    return RoundTrips;
}

void CloseDisplay() {
    Drop();
}

} // namespace tarvik::platform
