/*
 * Three watchers of the X server, each on its own connection from OpenTestDisplay, closed by its
 * destructor. WindowNotices asks for structure events on the given windows and records each
 * window's parent and area; Next turns the events that follow into Notices and updates the areas
 * as it goes. ShownPlaces also watches the root's children to follow frames; after each event it
 * accepts, it works out where the window is shown. RefusingWindowManager takes the manager
 * selection and the root's redirect, then maps windows and answers configure requests with their
 * unchanged place.
 */
#include "tests/support/WindowNotices.h"

#include "tests/support/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <thread>

namespace tarvik::test {

namespace {

// Waits until the connection has an event to read or Deadline passes.
bool WaitForEvent(Display* display, std::chrono::steady_clock::time_point deadline) {
    // select's result is not checked. The loop tests XPending and the time left again after every
    // wake.
    while (XPending(display) == 0) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        // For example, 1.5 s left gives {1, 500000}.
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
    // XTranslateCoordinates of (0, 0) gives the corner inside the border, so the area leaves the
    // border out. If either call fails, for example because the window is gone, the result is an
    // empty rectangle.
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
// BadAccess is what the server reports when another client already asks for the root's
// substructure redirect.
int NoteAccessError(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        RedirectRefused = true;
    return 0; // every other error (a window gone meanwhile) is ignored
}

} // namespace

// Without a connection, display_ stays null and Next always returns false.
WindowNotices::WindowNotices(const std::vector<platform::WindowHandle>& windows) {
    display_ = OpenTestDisplay();
    if (display_ == nullptr)
        return;
    root_ = DefaultRootWindow(display_);
    for (const platform::WindowHandle handle : windows)
        XSelectInput(display_, static_cast<Window>(handle), StructureNotifyMask);
    // XSync returns only after the server has handled the XSelectInput requests.
    XSync(display_, False);
    // Asked after the notices were asked for: no change after it is missed.
    for (const platform::WindowHandle handle : windows) {
        const auto window = static_cast<Window>(handle);
        Window treeRoot = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // The parent decides later whether the coordinates of a real configure notice are root
        // coordinates. The child list is not needed and is freed.
        if (XQueryTree(display_, window, &treeRoot, &parent, &children, &count) && children)
            XFree(children);
        // If the queries fail, the parent stays 0 and the area stays empty.
        tracks_[window] = Track{parent, AreaNow(display_, window)};
    }
}

WindowNotices::~WindowNotices() {
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

// Events about windows that are not watched, and events of other types, are dropped while the wait
// goes on toward the same deadline. The timeout therefore bounds the whole call.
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
            // After reparenting into a frame, the coordinates are the frame's, so the last root
            // place is kept.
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

// The root's substructure shows the frames as the root's children; the window's own structure
// shows its mapping and its reparenting.
ShownPlaces::ShownPlaces(platform::WindowHandle window) : window_(window) {
    display_ = OpenTestDisplay();
    if (display_ == nullptr)
        return;
    root_ = DefaultRootWindow(display_);
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSelectInput(display_, window_, StructureNotifyMask);
    XSync(display_, False);
    // Asked after the notices were asked for: no change after it is missed.
    const auto boxOf = [&](Window w, Box& box) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, w, &a))
            return;
        box = Box{QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width),
                  a.border_width, a.map_state != IsUnmapped};
    };
    Window treeRoot = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window_, &treeRoot, &parent_, &children, &count) && children)
        XFree(children);
    boxOf(window_, own_);
    // parent_ stays 0 when XQueryTree failed.
    if (parent_ != root_ && parent_ != 0)
        boxOf(parent_, tops_[parent_]);
    // Note is called once with a list that is thrown away. This sets shown_ and last_ from the
    // state at the start, so Take reports only later changes.
    std::vector<Place> none;
    Note(none);
    wasOff_ = false; // counted from the watch's beginning
}

ShownPlaces::~ShownPlaces() {
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

// Where the window stands now by the notices so far; a new place while it
// is shown is added to Places.
void ShownPlaces::Note(std::vector<Place>& places) {
    // The window counts as shown only when it is mapped and, if it is in a frame, that frame is
    // known in tops_ and mapped.
    const bool framed = parent_ != root_;
    const auto frame = tops_.find(parent_);
    const bool shown = own_.mapped && (!framed || (frame != tops_.end() && frame->second.mapped));
    if (!shown) {
        shown_ = false;
        wasOff_ = true;
        return;
    }
    // With a frame at (100,50) with a border of 1 and the window at (4,20), 202 wide with a border
    // of 1, inner is (101,51) and own becomes (106,72), 200 wide.
    const QPoint inner =
        framed ? frame->second.rect.topLeft() + QPoint(frame->second.border, frame->second.border)
               : QPoint();
    const QRect own = own_.rect.translated(inner).marginsRemoved(
        QMargins(own_.border, own_.border, own_.border, own_.border));
    const Place now{framed ? frame->second.rect : own, own, wasOff_};
    // A place is recorded when the window is newly shown or when either rectangle changed; a
    // repeat of the same place is skipped.
    if (!shown_ || now.outer != last_.outer || now.own != last_.own)
        places.push_back(now);
    shown_ = true;
    last_ = now;
}

std::vector<ShownPlaces::Place> ShownPlaces::Take(std::chrono::milliseconds forAtMost) {
    std::vector<Place> places;
    if (display_ == nullptr)
        return places;
    const auto deadline = std::chrono::steady_clock::now() + forAtMost;
    while (WaitForEvent(display_, deadline)) {
        XEvent event{};
        XNextEvent(display_, &event);
        // The window a notice is about and the one it was sent to: each
        // notice is taken once, the window's own from its structure, the
        // frames' from the root's substructure. Synthetic notices (a
        // manager's word about a place, a client's withdrawal) move nothing.
        Window about = 0, to = 0;
        switch (event.type) {
        case CreateNotify:
            about = event.xcreatewindow.window, to = event.xcreatewindow.parent;
            break;
        case DestroyNotify:
            about = event.xdestroywindow.window, to = event.xdestroywindow.event;
            break;
        case ConfigureNotify:
            about = event.xconfigure.window, to = event.xconfigure.event;
            break;
        case ReparentNotify:
            about = event.xreparent.window, to = event.xreparent.event;
            break;
        case MapNotify:
            about = event.xmap.window, to = event.xmap.event;
            break;
        case UnmapNotify:
            about = event.xunmap.window, to = event.xunmap.event;
            break;
        default:
            continue;
        }
        const bool own = about == window_;
        if (event.xany.send_event || (own ? to != window_ : to != root_))
            continue;
        // tops_[about] makes a default, unmapped Box for a child of the root not seen before.
        Box& box = own ? own_ : tops_[about];
        switch (event.type) {
        case CreateNotify: {
            const XCreateWindowEvent& c = event.xcreatewindow;
            box = Box{QRect(c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width),
                      c.border_width, false};
            break;
        }
        // Destroying the window itself leaves own_ unchanged.
        case DestroyNotify:
            if (!own)
                tops_.erase(about);
            break;
        case ConfigureNotify: {
            const XConfigureEvent& c = event.xconfigure;
            box.rect = QRect(c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width);
            box.border = c.border_width;
            break;
        }
        case ReparentNotify:
            if (own) {
                // The new parent makes Note look up the new frame in tops_; its CreateNotify
                // reached tops_ through the root's substructure. Only the position changes, not
                // the size.
                parent_ = event.xreparent.parent;
                box.rect.moveTo(event.xreparent.x, event.xreparent.y);
            }
            break;
        case MapNotify:
            box.mapped = true;
            break;
        case UnmapNotify:
            box.mapped = false;
            break;
        default:
            break;
        }
        // Note runs after every accepted event, including events about other frames, but it
        // records a place only when the window's own place changed.
        Note(places);
    }
    return places;
}

RefusingWindowManager::~RefusingWindowManager() {
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

bool RefusingWindowManager::Start() {
    // The program's own connection (and its handler of errors) first, so
    // that the handler set here stays.
    static_cast<void>(platform::WindowManagerRunning());
    display_ = OpenTestDisplay();
    if (display_ == nullptr)
        return false;
    XSetErrorHandler(NoteAccessError);
    const Window root = DefaultRootWindow(display_);
    // The running manager leaves when another client takes its selection.
    const Window own = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display_, "WM_S0", False);
    XSetSelectionOwner(display_, selection, own, CurrentTime);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The flag is cleared and the redirect asked for again. XSync makes any BadAccess reach the
    // handler before the flag is read. While the old manager still holds the redirect, this
    // retries every 20 ms for up to 10 s.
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

// A MapRequest is granted as it came. A ConfigureRequest is never carried out: it is counted and
// answered with a synthetic notice. Other events are ignored. XFlush sends each answer at once.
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
            // AreaNow leaves the border out and border_width stays 0, so the x and y sent are the
            // corner of the window's own area.
            answer.xconfigure.x = at.x();
            answer.xconfigure.y = at.y();
            answer.xconfigure.width = at.width();
            answer.xconfigure.height = at.height();
            // The answer goes to the clients that asked for structure events on the window.
            XSendEvent(display_, window, False, StructureNotifyMask, &answer);
        }
        XFlush(display_);
    }
}

// The client holding the redirect is not redirected itself, so the move takes effect. XSync makes
// sure it has been applied before returning.
bool RefusingWindowManager::Move(platform::WindowHandle window, int x, int y) {
    if (display_ == nullptr)
        return false;
    XMoveWindow(display_, static_cast<Window>(window), x, y);
    XSync(display_, False);
    return true;
}

// A window with no refused requests gives 0.
int RefusingWindowManager::Refused(platform::WindowHandle window) const {
    const auto found = refused_.find(static_cast<unsigned long>(window));
    return found != refused_.end() ? found->second : 0;
}

} // namespace tarvik::test
