#include "tests/support/WindowNotices.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <cstdlib>
#include <thread>

namespace tarvik::test {

namespace {

Display* OpenOwnDisplay() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? XOpenDisplay(name) : nullptr;
}

// Waits until the connection has an event to read or Deadline passes.
bool WaitForEvent(Display* display, std::chrono::steady_clock::time_point deadline) {
    while (XPending(display) == 0) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval wait{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait);
    }
    return true;
}

// The window's own area in root coordinates as the server has it now.
QRect AreaNow(Display* display, Window window) {
    Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child))
        return {};
    return QRect(rootX, rootY, static_cast<int>(width), static_cast<int>(height));
}

// Records a redirect refused because another client holds it.
bool RedirectRefused = false;
int NoteAccessError(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        RedirectRefused = true;
    return 0; // every other error (a window gone meanwhile) is ignored
}

} // namespace

WindowNotices::WindowNotices(const std::vector<platform::WindowHandle>& windows) {
    display_ = OpenOwnDisplay();
    if (display_ == nullptr)
        return;
    root_ = DefaultRootWindow(display_);
    for (const platform::WindowHandle handle : windows)
        XSelectInput(display_, static_cast<Window>(handle), StructureNotifyMask);
    XSync(display_, False);
    // Asked after the notices were asked for: no change after it is missed.
    for (const platform::WindowHandle handle : windows) {
        const auto window = static_cast<Window>(handle);
        Window treeRoot = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, window, &treeRoot, &parent, &children, &count) && children)
            XFree(children);
        tracks_[window] = Track{parent, AreaNow(display_, window)};
    }
}

WindowNotices::~WindowNotices() {
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

bool WindowNotices::Next(Notice& notice, std::chrono::milliseconds timeout) {
    if (display_ == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (WaitForEvent(display_, deadline)) {
        XEvent event{};
        XNextEvent(display_, &event);
        const auto track = tracks_.find(event.xany.window);
        if (track == tracks_.end())
            continue;
        Track& t = track->second;
        Kind kind = Kind::Configured;
        switch (event.type) {
        case ConfigureNotify: {
            const XConfigureEvent& c = event.xconfigure;
            t.at.setSize(QSize(c.width, c.height));
            if (c.send_event || t.parent == root_)
                t.at.moveTo(c.x + c.border_width, c.y + c.border_width);
            break;
        }
        case ReparentNotify:
            kind = Kind::Reparented;
            t.parent = event.xreparent.parent;
            if (t.parent == root_)
                t.at.moveTo(event.xreparent.x, event.xreparent.y);
            break;
        case MapNotify:
            kind = Kind::Mapped;
            break;
        case UnmapNotify:
            kind = Kind::Unmapped;
            break;
        default:
            continue;
        }
        notice = Notice{static_cast<platform::WindowHandle>(track->first), kind, t.at};
        return true;
    }
    return false;
}

RefusingWindowManager::~RefusingWindowManager() {
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

bool RefusingWindowManager::Start() {
    // The program's own connection (and its handler of errors) first, so
    // that the handler set here stays.
    static_cast<void>(platform::WindowManagerRunning());
    display_ = OpenOwnDisplay();
    if (display_ == nullptr)
        return false;
    XSetErrorHandler(NoteAccessError);
    const Window root = DefaultRootWindow(display_);
    // The running manager leaves when another client takes its selection.
    const Window own = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display_, "WM_S0", False);
    XSetSelectionOwner(display_, selection, own, CurrentTime);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        RedirectRefused = false;
        XSelectInput(display_, root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(display_, False);
        if (!RedirectRefused)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void RefusingWindowManager::Serve(std::chrono::milliseconds forAtMost) {
    if (display_ == nullptr)
        return;
    const auto deadline = std::chrono::steady_clock::now() + forAtMost;
    while (WaitForEvent(display_, deadline)) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type == MapRequest) {
            XMapWindow(display_, event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
            const Window window = event.xconfigurerequest.window;
            refused_[window] += 1;
            const QRect at = AreaNow(display_, window);
            XEvent answer{};
            answer.xconfigure.type = ConfigureNotify;
            answer.xconfigure.display = display_;
            answer.xconfigure.event = window;
            answer.xconfigure.window = window;
            answer.xconfigure.x = at.x();
            answer.xconfigure.y = at.y();
            answer.xconfigure.width = at.width();
            answer.xconfigure.height = at.height();
            XSendEvent(display_, window, False, StructureNotifyMask, &answer);
        }
        XFlush(display_);
    }
}

bool RefusingWindowManager::Move(platform::WindowHandle window, int x, int y) {
    if (display_ == nullptr)
        return false;
    XMoveWindow(display_, static_cast<Window>(window), x, y);
    XSync(display_, False);
    return true;
}

int RefusingWindowManager::Refused(platform::WindowHandle window) const {
    const auto found = refused_.find(static_cast<unsigned long>(window));
    return found != refused_.end() ? found->second : 0;
}

} // namespace tarvik::test
