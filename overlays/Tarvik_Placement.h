#pragma once
// Where one of our own top-level windows (the strip, the map) is asked to
// stand. A target, the outer top-left corner (frame included) and the size
// of the window's own area, is requested when it differs from the last
// request, and again when the window server has the window somewhere else
// than the target and somewhere else than it stood when last asked. So a
// window that a window manager framed anew after its border changed, or put
// by a frame size it no longer has, is placed again, while a manager that
// insists on a place of its own is not fought on every tick.
//
// Qt's own idea of a window's place can lag behind the window manager (it
// can also believe the window stands where it was asked to when it does
// not), so the comparison is with the window server's answer.
#include "core/Tarvik_Global_Widgets.h"
#include "platform/X11Windows.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

class QEvent;
class QHideEvent;
class QObject;
class QWidget;

namespace tarvik {

class TWindowPlacement {
  public:
    explicit TWindowPlacement(QWidget& window);

    // Where the window stands now (Qt's idea while it cannot be measured).
    // A window that is hidden and is to be framed counts the frame it had
    // when last seen framed: the window manager frames it around its own
    // area once it is shown again, and it is asked for its place by that.
    WindowFrame Measure() const;
    // Asks for the outer top-left corner At (none: wherever the window
    // stands) and the own area's size Size; nothing when that is the last
    // request and the window stands there, or stands where it stood when
    // last asked.
    void Request(std::optional<QPoint> at, QSize size);
    // Whether the window stands at At (none: anywhere) with Size.
    bool StandsAt(std::optional<QPoint> at, QSize size) const;

    // Whether the window is to have a frame (title bar and border): a
    // window stands at its target only with the frame it is to have. Only a
    // change counts.
    void ExpectFrame(bool framed);
    // Whether the window manager has given the window the frame it is to
    // have, or has let a second of ticks (calls) pass without doing so.
    bool FrameSettled();
    // The outer top-left corner of the window: the requested one while the
    // window is on its way there (asked, not yet seen there with its frame,
    // for a second of requests at most), else where it stands. A window
    // manager framing a window around its still client moves the outer
    // corner; that is not where the window is meant to be.
    QPoint Where() const;
    // Whether the window, once it stood where it was last asked to (or was
    // given its second to get there), stands somewhere else: someone else
    // (the player dragging it) moved it since.
    bool MovedSinceAsked() const;
    // The window, off the screen until now, is shown again: it is on its
    // way to where it was last asked to stand, as after a fresh request. The
    // window manager framing it anew (by the frame it lacked while it was
    // off the screen) does not count as someone moving it.
    void ShownAgain();

  private:
    struct Target {
        std::optional<QPoint> at;
        QSize size;
        bool operator==(const Target&) const = default;
    };
    bool Stands(const WindowFrame& frame, const Target& target) const;
    bool Framed(const WindowFrame& frame) const;
    void Ask(const WindowFrame& now, const Target& target);

    QWidget& window_;
    std::optional<Target> requested_;
    WindowFrame seenWhenAsked_;
    std::optional<bool> framed_; // the frame the window is to have
    int frameTicks_ = 0;         // calls of FrameSettled since it changed
    bool arrived_ = false;       // seen at the requested target since asked
    int requestsSinceAsked_ = 0;
    int requestsSinceLastAsk_ = 0; // calls of Request since the last ask
    int asksAgain_ = 0;            // asks of the target for a window that stood still
    // The frame's borders when the window was last seen framed.
    mutable std::optional<QMargins> lastFrame_;
};

// Whether one of our windows is still on the screen, asked a little after
// the window server may have taken it off behind Tarvik's back: a hide that
// did not come from us (minimised, unmapped) is checked at once; a window
// that lost its exposure while meant to be shown (unmapped while Qt still
// counts it shown, or just shown and not yet exposed) after a grace of a
// second. Of two checks asked for, the sooner holds.
class TShownCheck {
  public:
    // Check runs when a check's time is up.
    explicit TShownCheck(std::function<void()> check);
    void AfterHide(const QHideEvent& event);
    // Event is one of Watched's, Window's native window; Shown says whether
    // Tarvik means the window to be shown.
    void AfterExpose(const QWidget& window, const QObject* watched, const QEvent& event,
                     bool shown);
    // A check asked for before belongs to the window as it was then.
    void Forget() { timer_.stop(); }

  private:
    void Ask(int afterMs);
    QTimer timer_;
};

// Asks the window manager to keep Window as Stacking says; Current is the
// wish last given, and only a change is sent. A wish waits until the window
// is on the screen: one sent before the window manager took the window on
// would be lost (and Qt sets the window's state anew when it maps it).
void KeepStacking(QWidget& window, platform::WindowStacking& current,
                  platform::WindowStacking stacking);

// How a window of ours stands among the others: above them where the player
// asked for it (OnTop) or where it stands over the emulator (which would
// cover it); docked beside the emulator, below the others, so that the
// player dragging the emulator toward it is not held at its edge by the
// window manager (it follows the emulator within a tick); free, with them.
platform::WindowStacking StackingOf(bool onTop, bool docked, bool overEmulator);

// Whether Qt runs on its X11 platform (not on the tests' offscreen one),
// so the window server can be asked about our windows.
bool OnX11();

// The emulator window's outer rectangle (frame included) as last measured.
QRect EmulatorRect();

// The screen that holds the emulator window (empty when there is none): the
// strip and the map docked to the emulator stay on it.
QRect EmulatorScreen();

// The emulator window as the docked windows see it: its frame, the height
// of its title bar, and the screen that holds it (empty: none known).
struct DockingArea {
    QRect frame;
    int caption = 0;
    QRect screen;
};
// The emulator as last measured.
DockingArea EmulatorDockingArea();

// Where the docked strip stands when it is wanted at Wanted (above the
// emulator): there, moved sideways onto the screen, when the screen has room
// above the emulator. Otherwise it has to stand over the emulator: over the
// top rows of the emulator's own area, so that the title bar stays free for
// the player to move the emulator; and where that would cover all of the
// emulator still on the screen, below the emulator.
QRect DockedStripPlace(const DockingArea& area, const QRect& wanted);

// Where the docked map stands when it is wanted at Wanted (beside the
// emulator) and the docked strip stands at Strip (empty: none): as near to
// Wanted as the screen allows, wholly on the screen, leaving the emulator's
// title bar free and some of the emulator uncovered, and beside the strip,
// never over or under it. Where no place keeps all of that, the strip is
// given up first, then the title bar.
QRect DockedMapPlace(const DockingArea& area, const QRect& wanted, const QRect& strip);

} // namespace tarvik
