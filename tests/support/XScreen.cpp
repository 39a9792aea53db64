/*
 * Test helpers that drive and inspect the X server named by DISPLAY. Each free function opens its
 * own connection through OpenTestDisplay, does one job (grabbing pixels, moving or clicking the
 * pointer, reading root or window properties, sending synthetic events) and closes the connection
 * before returning, so no connection outlives a call. StructureWatch is the exception: it keeps
 * one connection open for its lifetime, so that the structure notices selected in its constructor
 * queue up until UnmapWatch or ConfigureWatch drains them.
 */
#include "tests/support/XScreen.h"

#include "tests/support/ChildProcess.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace tarvik::test {

Display* OpenTestDisplay() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? XOpenDisplay(name) : nullptr;
}

namespace {

// The window named by the root window's property `atomName` (one window id,
// as the window manager keeps it); 0 when there is none or no display.
platform::WindowHandle RootWindowProperty(const char* atomName) {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    platform::WindowHandle window = 0;
    // Asks for one 32-bit item of type XA_WINDOW; any other type, format or count leaves the
    // result 0.
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, atomName, False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        window = static_cast<platform::WindowHandle>(*reinterpret_cast<Window*>(data));
    // The buffer is freed whenever Xlib returned one, even when the checks above rejected its
    // contents.
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return window;
}

} // namespace

QImage GrabScreen(int x, int y, int width, int height) {
    Display* display = OpenTestDisplay();
    // Non-positive sizes return a null image before XGetImage is asked, and the connection already
    // opened is still closed.
    if (display == nullptr || width <= 0 || height <= 0) {
        if (display != nullptr)
            XCloseDisplay(display);
        return {};
    }
    XImage* grabbed =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    QImage image;
    // A failed grab (for example, a rectangle outside the screen) leaves the image null.
    if (grabbed != nullptr) {
        image = QImage(width, height, QImage::Format_RGB32);
        // The low 24 bits of each pixel value, as on the 24-bit screen Xvfb is started with,
        // become RGB with alpha forced to FF: 0x00336699 becomes 0xFF336699.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                image.setPixel(column, row,
                               0xFF000000u | (XGetPixel(grabbed, column, row) & 0xFFFFFFu));
        XDestroyImage(grabbed);
    }
    XCloseDisplay(display);
    return image;
}

QImage GrabScreen() {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return {};
    // The connection here only reads the screen size; it is closed before the grab, which opens
    // its own.
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return GrabScreen(0, 0, width, height);
}

QRgb ScreenPixel(int x, int y) {
    const QImage pixel = GrabScreen(x, y, 1, 1);
    // Grabbed pixels always carry alpha FF, so the 0 returned on failure never equals a real
    // pixel.
    return pixel.isNull() ? 0 : pixel.pixel(0, 0);
}

bool XDoTool(const std::vector<std::string>& arguments) {
    ChildProcess tool;
    ChildProcess::Options options;
    options.arguments = {"xdotool"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    if (!tool.Start(options))
        return false;
    // Waits up to ten seconds for the tool to end; success means exit code 0.
    WaitUntil([&] { return !tool.Running(); }, std::chrono::seconds(10));
    return tool.ExitCode() == 0;
}

bool MouseTo(int x, int y) {
    // Moved through the XTest extension, as a mouse moves it: the server
    // tells its clients of the move as it tells of a real mouse's (raw
    // motion events), which a warp (xdotool's mousemove) would not. The
    // server takes the motion in its own time: waited for until the pointer
    // is there.
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    // Screen -1 moves the pointer on the screen it is already on; without XTest nothing is sent
    // and the wait below is skipped.
    bool there = XTestQueryExtension(display, &event, &error, &major, &minor) &&
                 XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    // XSync sends the fake motion before the polling starts.
    XSync(display, False);
    there =
        there && WaitUntil(
                     [&] {
                         Window root = 0, child = 0;
                         int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
                         unsigned int mask = 0;
                         // The position is compared in root coordinates, which are screen pixels
                         // here.
                         return XQueryPointer(display, DefaultRootWindow(display), &root, &child,
                                              &rootX, &rootY, &windowX, &windowY, &mask) &&
                                rootX == x && rootY == y;
                     },
                     std::chrono::seconds(10));
    XCloseDisplay(display);
    return there;
}

bool SetKeyRepeat(int delayMs, int intervalMs) {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return false;
    // Turns repeat on globally first; XkbSetAutoRepeatRate sets only the timing. Delay 250 with
    // interval 33 gives about 30 repeats a second after a quarter second.
    XAutoRepeatOn(display);
    const bool set = XkbSetAutoRepeatRate(display, XkbUseCoreKbd, static_cast<unsigned>(delayMs),
                                          static_cast<unsigned>(intervalMs)) != False;
    XSync(display, False);
    XCloseDisplay(display);
    return set;
}

bool WarpPointerTo(int x, int y) {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return false;
    // Source None makes the warp unconditional; the destination is absolute root coordinates.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // Checked once with no polling: XSync has already made the server process the warp.
    const bool there = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX,
                                     &rootY, &windowX, &windowY, &mask) &&
                       rootX == x && rootY == y;
    XCloseDisplay(display);
    return there;
}

bool ClickAt(int x, int y, int button) {
    // The click goes wherever the pointer stands, so it is sent only after MouseTo confirmed the
    // position.
    return MouseTo(x, y) && XDoTool({"click", std::to_string(button)});
}

platform::WindowHandle FindWindowOf(int pid, const std::string& title) {
    // Substring match on the title, so an empty title matches every window of the process; the
    // first match in list order wins.
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (w.title.find(title) != std::string::npos &&
            platform::GetWindowProcessId(w.window) == pid)
            return w.window;
    return 0;
}

std::vector<platform::WindowHandle> WindowsOf(int pid, const std::string& title) {
    std::vector<platform::WindowHandle> windows;
    // Unlike FindWindowOf, the title must match exactly, and every match is kept.
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (w.title == title && platform::GetWindowProcessId(w.window) == pid)
            windows.push_back(w.window);
    return windows;
}

platform::WindowHandle ActiveWindow() {
    return RootWindowProperty("_NET_ACTIVE_WINDOW");
}

bool TellWindowItStandsAt(platform::WindowHandle client, int x, int y) {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return false;
    XWindowAttributes attributes{};
    bool sent = false;
    // A window that is gone fails here, and nothing is sent.
    if (XGetWindowAttributes(display, static_cast<Window>(client), &attributes)) {
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.display = display;
        event.xconfigure.event = static_cast<Window>(client);
        event.xconfigure.window = static_cast<Window>(client);
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        // The real size and border are copied so that only the position in the event differs from
        // the truth.
        event.xconfigure.width = attributes.width;
        event.xconfigure.height = attributes.height;
        event.xconfigure.border_width = attributes.border_width;
        event.xconfigure.above = None;
        event.xconfigure.override_redirect = False;
        // Sent only to clients that selected StructureNotify on the window itself, with no
        // propagation; the server marks it as sent, the way a window manager's notice is.
        sent = XSendEvent(display, static_cast<Window>(client), False, StructureNotifyMask,
                          &event) != 0;
        XSync(display, False);
    }
    XCloseDisplay(display);
    return sent;
}

std::vector<std::string> AllowedActions(platform::WindowHandle window) {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return {};
    std::vector<std::string> actions;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units: at most 64 atoms are read, and any beyond that are dropped.
    if (XGetWindowProperty(display, static_cast<Window>(window),
                           XInternAtom(display, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            // Atoms without a name are skipped instead of yielding an empty entry.
            char* atomName = XGetAtomName(display, atoms[i]);
            if (atomName != nullptr) {
                actions.emplace_back(atomName);
                XFree(atomName);
            }
        }
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return actions;
}

bool CloseByWindowManager(platform::WindowHandle window) {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager-like tool, as a player's own action
    // Sent to the root with the redirect mask, where the window manager listens for such requests.
    const bool sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

platform::ScreenRect OuterRect(platform::WindowHandle window) {
    platform::ScreenRect rect;
    // A zero handle is refused without asking the platform layer.
    if (window == 0 || !platform::GetWindowRect(window, rect))
        return {};
    return rect;
}

platform::ScreenRect ClientRect(platform::WindowHandle window) {
    Display* display = OpenTestDisplay();
    if (display == nullptr || window == 0) {
        if (display != nullptr)
            XCloseDisplay(display);
        return {};
    }
    platform::ScreenRect rect;
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translating the window's own origin to the root gives the client area's screen corner; a
    // 320x200 window whose origin lands at (100, 50) yields {100, 50, 420, 250}.
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0 &&
        XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0,
                              0, &x, &y, &child) != 0)
        rect = {x, y, x + attributes.width, y + attributes.height};
    XCloseDisplay(display);
    return rect;
}

platform::WindowHandle FrameOf(platform::WindowHandle window) {
    Display* display = OpenTestDisplay();
    if (display == nullptr)
        return 0;
    Window current = static_cast<Window>(window);
    Window frame = 0;
    // Up the tree until the parent is the root (a few steps at most).
    for (int depth = 0; current != 0 && depth < 16; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            break;
        // Only the parent is needed, so the child list is freed at each step.
        if (children != nullptr)
            XFree(children);
        // The window whose parent is the root is the frame; that is the window itself when it is
        // unframed.
        if (parent == root) {
            frame = current;
            break;
        }
        current = parent;
    }
    XCloseDisplay(display);
    return frame;
}

platform::WindowHandle WindowManagerCheck() {
    return RootWindowProperty("_NET_SUPPORTING_WM_CHECK");
}

bool ClickInWindow(platform::WindowHandle window, int x, int y, int button) {
    const platform::ScreenRect client = ClientRect(window);
    // An empty rectangle means the window is gone: nothing is clicked.
    if (client.right <= client.left)
        return false;
    // (x, y) are offsets from the client area's top-left corner.
    return ClickAt(client.left + x, client.top + y, button);
}

StructureWatch::StructureWatch(platform::WindowHandle window)
    : window_(window), display_(OpenTestDisplay()) {
    if (display_ == nullptr)
        return;
    // Selects on this connection only, so the mask of any other client is left alone.
    XSelectInput(display_, static_cast<Window>(window), StructureNotifyMask);
    // The selection takes effect at the server before the constructor returns, so no later notice
    // is lost.
    XSync(display_, False);
}

StructureWatch::~StructureWatch() {
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

void StructureWatch::Drain(const std::function<void(const XEvent&)>& take) {
    // XPending reads what has arrived without blocking; the loop stops once the queue is empty.
    while (display_ != nullptr && XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        take(event);
    }
}

bool UnmapWatch::Unmapped() {
    Drain([this](const XEvent& event) {
        // The flag stays set once seen, so later calls still report an unmap that has already been
        // drained.
        if (event.type == UnmapNotify && event.xunmap.window == static_cast<Window>(window_))
            unmapped_ = true;
    });
    return unmapped_;
}

const std::vector<QPoint>& ConfigureWatch::Places() {
    Drain([this](const XEvent& event) {
        // Real and synthetic notices are both kept: one sent by TellWindowItStandsAt lands here
        // like a server-made one.
        if (event.type == ConfigureNotify &&
            event.xconfigure.window == static_cast<Window>(window_))
            places_.emplace_back(event.xconfigure.x, event.xconfigure.y);
    });
    return places_;
}

} // namespace tarvik::test
