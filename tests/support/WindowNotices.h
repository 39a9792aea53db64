#pragma once
// What the X server tells about windows, taken in the order the server made
// it, on a connection of the test's own (DISPLAY):
//
// WindowNotices: each time a watched window was mapped, moved or resized,
// and where its own area stood then in root coordinates, as far as the
// notices tell it (a window inside a manager's frame is told its place only
// by the manager's synthetic configure notices). A window shown for a moment
// at a wrong place is not missed, as polling would miss it.
//
//   WindowNotices notices({frame, strip});
//   WindowNotices::Notice n;
//   while (notices.Next(n, 2s)) if (n.kind == WindowNotices::Kind::Mapped) ...
//
// RefusingWindowManager: takes the display over from the running window
// manager (which leaves, as for `--replace`) and then refuses every place
// and size a window asks for (each answered by the synthetic configure
// notice of its unchanged place, as ICCCM asks of a manager that refuses),
// while it maps what asks to be mapped. It counts the refused requests per
// window. It runs on the test's thread: it serves only inside Serve.
#include "platform/X11Windows.h"

#include <QRect>

#include <chrono>
#include <map>
#include <vector>

struct _XDisplay;

namespace tarvik::test {

class WindowNotices {
  public:
    enum class Kind { Configured, Mapped, Unmapped, Reparented };
    struct Notice {
        platform::WindowHandle window = 0;
        Kind kind = Kind::Configured;
        // The window's own area in root coordinates: its size as last told,
        // its place as last told in root coordinates (a real configure
        // notice while the root is its parent, a reparenting to the root, or
        // a manager's synthetic notice); a real notice from inside a frame
        // tells the size only.
        QRect at;
    };

    // Watches Windows from now on; where each stands is asked once here.
    explicit WindowNotices(const std::vector<platform::WindowHandle>& windows);
    ~WindowNotices();
    WindowNotices(const WindowNotices&) = delete;
    WindowNotices& operator=(const WindowNotices&) = delete;

    // The next notice about a watched window, waiting for it up to Timeout;
    // false when none came.
    bool Next(Notice& notice, std::chrono::milliseconds timeout);

  private:
    struct Track {
        unsigned long parent = 0;
        QRect at;
    };
    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    std::map<unsigned long, Track> tracks_;
};

class RefusingWindowManager {
  public:
    RefusingWindowManager() = default;
    ~RefusingWindowManager();
    RefusingWindowManager(const RefusingWindowManager&) = delete;
    RefusingWindowManager& operator=(const RefusingWindowManager&) = delete;

    // Takes over screen 0 of DISPLAY; false when the running manager did not
    // give it up within 10 s.
    bool Start();
    // Answers the requests that come within For.
    void Serve(std::chrono::milliseconds forAtMost);
    // Moves a window's own area to (X, Y) as the manager itself (not
    // refused).
    bool Move(platform::WindowHandle window, int x, int y);
    // The place and size requests refused for Window so far.
    int Refused(platform::WindowHandle window) const;

  private:
    _XDisplay* display_ = nullptr;
    std::map<unsigned long, int> refused_;
};

} // namespace tarvik::test
