#include "tests/support/XScreen.h"

#include "tests/support/ChildProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace tarvik::test {

QImage GrabScreen(int x, int y, int width, int height) {
    const char* name = std::getenv("DISPLAY");
    Display* display = name != nullptr ? XOpenDisplay(name) : nullptr;
    if (display == nullptr || width <= 0 || height <= 0) {
        if (display != nullptr)
            XCloseDisplay(display);
        return {};
    }
    XImage* grabbed =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    QImage image;
    if (grabbed != nullptr) {
        image = QImage(width, height, QImage::Format_RGB32);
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
    const char* name = std::getenv("DISPLAY");
    Display* display = name != nullptr ? XOpenDisplay(name) : nullptr;
    if (display == nullptr)
        return {};
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return GrabScreen(0, 0, width, height);
}

bool XDoTool(const std::vector<std::string>& arguments) {
    ChildProcess tool;
    ChildProcess::Options options;
    options.arguments = {"xdotool"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    if (!tool.Start(options))
        return false;
    WaitUntil([&] { return !tool.Running(); }, std::chrono::seconds(10));
    return tool.ExitCode() == 0;
}

bool MouseTo(int x, int y) {
    return XDoTool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

bool ClickAt(int x, int y, int button) {
    return MouseTo(x, y) && XDoTool({"click", std::to_string(button)});
}

platform::WindowHandle FindWindowOf(int pid, const std::string& title) {
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (w.title.find(title) != std::string::npos &&
            platform::GetWindowProcessId(w.window) == pid)
            return w.window;
    return 0;
}

platform::ScreenRect OuterRect(platform::WindowHandle window) {
    platform::ScreenRect rect;
    if (window == 0 || !platform::GetWindowRect(window, rect))
        return {};
    return rect;
}

} // namespace tarvik::test
