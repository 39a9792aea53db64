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
// ShownPlaces: each place a window was shown at, from the notices about it
// and about the manager's frame that holds it (a frame made anew each time
// the window is mapped again is followed too), in the server's order:
// whenever the window and its frame are both mapped and a notice maps or
// moves either, its outer rectangle (the frame's, or its own area without
// one) and its own area in root coordinates, and whether it was off the
// screen since the watch began (a manager may move or shrink the frame on
// the way off, before it unmaps it). It sees what a player sees,
// where a look at the window's place and the manager's frame extents,
// asked one after the other, may meet them halfway through a change.
//
//   ShownPlaces shown(strip);
//   ... hide and show it ...
//   for (const ShownPlaces::Place& p : shown.Take(2s)) if (p.again) EXPECT_EQ(p.outer, kept);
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

class ShownPlaces {
  public:
    struct Place {
        QRect outer;        // the frame's rectangle, or the window's own area without one
        QRect own;          // the window's own area
        bool again = false; // shown after it was off the screen since the watch began
    };

    // Watches Window (and the frames that hold it) from now on.
    explicit ShownPlaces(platform::WindowHandle window);
    ~ShownPlaces();
    ShownPlaces(const ShownPlaces&) = delete;
    ShownPlaces& operator=(const ShownPlaces&) = delete;

    // The places the window was shown at by the notices that come within
    // For (each change once, in order).
    std::vector<Place> Take(std::chrono::milliseconds forAtMost);

  private:
    struct Box {
        QRect rect; // in the parent's coordinates, border included
        int border = 0;
        bool mapped = false;
    };
    void Note(std::vector<Place>& places);

    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    unsigned long window_ = 0;
    unsigned long parent_ = 0;
    Box own_;
    std::map<unsigned long, Box> tops_; // the root's children: frames
    bool shown_ = false;
    bool wasOff_ = false;
    Place last_;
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
