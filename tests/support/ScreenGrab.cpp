/*
 * Reads the test's X screen into a QImage, moves the pointer through an xdotool child process, and
 * finds a top-level window's outer rectangle by exact title. GrabScreen opens and closes its own
 * display connection on every call, so it shares no X state with the program under test.
 */
#include "tests/support/ScreenGrab.h"

#include "platform/X11Windows.h"
#include "tests/support/ChildProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace tarvik::test {

QImage GrabScreen(const QRect& area) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    // An empty area means the whole root window; any other area is clipped to the root, so a
    // rectangle wholly off screen yields a null picture.
    QRect wanted = area.isEmpty() ? QRect(0, 0, attributes.width, attributes.height) : area;
    wanted = wanted.intersected(QRect(0, 0, attributes.width, attributes.height));
    QImage picture;
    if (!wanted.isEmpty()) {
        XImage* image =
            XGetImage(display, root, wanted.x(), wanted.y(), static_cast<unsigned>(wanted.width()),
                      static_cast<unsigned>(wanted.height()), AllPlanes, ZPixmap);
        if (image != nullptr) {
            picture = QImage(wanted.width(), wanted.height(), QImage::Format_RGB32);
            for (int y = 0; y < wanted.height(); ++y)
                for (int x = 0; x < wanted.width(); ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    // Only the low 24 bits of each X pixel are kept as red, green and blue, and
                    // alpha is forced opaque to match Format_RGB32.
                    picture.setPixel(x, y, 0xFF000000u | static_cast<unsigned>(p & 0xFFFFFF));
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return picture;
}

bool MoveMouse(int x, int y) {
    ChildProcess xdotool;
    ChildProcess::Options options;
    options.arguments = {"xdotool", "mousemove", std::to_string(x), std::to_string(y)};
    if (!xdotool.Start(options))
        return false;
    // Succeeds only if xdotool ends within WaitUntil's default wait and exits with code 0.
    return WaitUntil([&] { return !xdotool.Running(); }) && xdotool.ExitCode() == 0;
}

QRect WindowRect(const std::string& title) {
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows()) {
        platform::ScreenRect r;
        if (w.title == title && platform::GetWindowRect(w.window, r))
            return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    }
    return {};
}

} // namespace tarvik::test
