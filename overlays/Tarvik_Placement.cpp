#include "overlays/Tarvik_Placement.h"

#include "core/Tarvik_Global_Window.h"
#include "platform/X11Windows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tarvik {

namespace {

// A second of main-loop ticks: how long a window manager is given to frame
// a window or to put it where it was asked.
constexpr int SettleTicks = 25;

} // namespace

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void KeepStacking(QWidget& window, platform::WindowStacking& current,
                  platform::WindowStacking stacking) {
    if (stacking == current)
        return;
    if (OnX11() && (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()))
        return;
    current = stacking;
    if (OnX11())
        platform::SetWindowStacking(window.winId(), stacking);
}

platform::WindowStacking StackingOf(bool onTop, bool docked, bool overEmulator) {
    using platform::WindowStacking;
    if (onTop || (docked && overEmulator))
        return WindowStacking::AboveOthers;
    return docked ? WindowStacking::BelowOthers : WindowStacking::Normal;
}

QRect EmulatorRect() {
    return QRect(QPoint(GameWindowRect.left, GameWindowRect.top),
                 QPoint(GameWindowRect.right - 1, GameWindowRect.bottom - 1));
}

QRect EmulatorScreen() {
    const QPoint centre((GameWindowRect.left + GameWindowRect.right) / 2,
                        (GameWindowRect.top + GameWindowRect.bottom) / 2);
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect();
}

DockingArea EmulatorDockingArea() {
    return DockingArea{EmulatorRect(), CaptionHeight, EmulatorScreen()};
}

namespace {

// Where a window Size long starting at At goes to lie within [Low, High)
// as near to At as it can (at Low when it is longer).
int Within(int at, int size, int low, int high) {
    return std::max(std::min(at, high - size), low);
}

// Wanted moved onto the screen, as near as it can be.
QRect OnScreen(const DockingArea& area, const QRect& wanted) {
    const QRect& s = area.screen;
    return QRect(QPoint(Within(wanted.left(), wanted.width(), s.left(), s.right() + 1),
                        Within(wanted.top(), wanted.height(), s.top(), s.bottom() + 1)),
                 wanted.size());
}

// A window at Place leaves the emulator within the player's reach: the part
// of its title bar on the screen is free, and not all of what is on the
// screen of it is covered.
bool LeavesEmulatorReachable(const DockingArea& area, const QRect& place) {
    const QRect titleBar =
        QRect(area.frame.left(), area.frame.top(), area.frame.width(), area.caption)
            .intersected(area.screen);
    const QRect seen = area.frame.intersected(area.screen);
    return !place.intersects(titleBar) && (seen.isEmpty() || !place.contains(seen));
}

} // namespace

QRect DockedStripPlace(const DockingArea& area, const QRect& wanted) {
    if (area.screen.isEmpty())
        return wanted;
    QRect place = OnScreen(area, wanted);
    if (wanted.top() >= area.screen.top())
        return place;
    place.moveTop(std::max(area.frame.top() + area.caption, area.screen.top()));
    if (LeavesEmulatorReachable(area, place))
        return place;
    QRect below = place;
    below.moveTop(area.frame.bottom() + 1);
    return area.screen.contains(below) ? below : place;
}

QRect DockedMapPlace(const DockingArea& area, const QRect& wanted, const QRect& strip) {
    if (area.screen.isEmpty())
        return wanted;
    const QRect place = OnScreen(area, wanted);
    const int side = place.height();
    const auto nearest = [&](bool besideStrip) -> std::optional<QRect> {
        const auto fits = [&](const QRect& r) {
            return area.screen.contains(r) && LeavesEmulatorReachable(area, r) &&
                   (!besideStrip || !r.intersects(strip));
        };
        if (fits(place))
            return place;
        // Below the emulator's title bar or above it, below the emulator, or
        // beside the strip (below or above it): the nearest that fits.
        const int top = area.frame.top();
        std::vector<int> tops = {top + area.caption, top - side, area.frame.bottom() + 1};
        if (!strip.isEmpty())
            tops.insert(tops.end(), {strip.bottom() + 1, strip.top() - side});
        std::optional<QRect> best;
        for (const int y : tops) {
            const QRect r(QPoint(place.left(), y), place.size());
            const auto distance = [&](const QRect& q) { return std::abs(q.top() - wanted.top()); };
            if (fits(r) && (!best || distance(r) < distance(*best)))
                best = r;
        }
        return best;
    };
    if (const std::optional<QRect> r = nearest(!strip.isEmpty()))
        return *r;
    if (const std::optional<QRect> r = nearest(false))
        return *r;
    return place;
}

TWindowPlacement::TWindowPlacement(QWidget& window) : window_(window) {}

WindowFrame TWindowPlacement::Measure() const {
    const quintptr id = OnX11() ? window_.internalWinId() : 0;
    WindowFrame frame = WindowFrameOnScreen(id, window_.frameGeometry(), window_.geometry());
    if (frame.outer != frame.client) {
        lastFrame_ = QMargins(frame.client.left() - frame.outer.left(),
                              frame.client.top() - frame.outer.top(),
                              frame.outer.right() - frame.client.right(),
                              frame.outer.bottom() - frame.client.bottom());
    } else if (!window_.isVisible() && framed_.value_or(false) && lastFrame_) {
        // Off the screen the window has no frame; asked by none, it would
        // be framed a border aside (and a title bar lower) of its place.
        frame.outer = frame.client.marginsAdded(*lastFrame_);
    }
    return frame;
}

bool TWindowPlacement::Framed(const WindowFrame& frame) const {
    return !framed_ || (frame.outer != frame.client) == *framed_;
}

bool TWindowPlacement::Stands(const WindowFrame& frame, const Target& target) const {
    return frame.client.size() == target.size && Framed(frame) &&
           (!target.at || frame.outer.topLeft() == *target.at);
}

void TWindowPlacement::ExpectFrame(bool framed) {
    if (framed_ == framed)
        return;
    framed_ = framed;
    frameTicks_ = 0;
    // The window is meant to stay where it was last asked to stand while
    // the window manager frames it anew (a manager may put the new frame
    // around the still client): the request counts as fresh again.
    arrived_ = false;
    requestsSinceAsked_ = 0;
}

bool TWindowPlacement::FrameSettled() {
    if (Framed(Measure()) || frameTicks_ >= SettleTicks)
        return true;
    ++frameTicks_;
    return false;
}

QPoint TWindowPlacement::Where() const {
    const WindowFrame now = Measure();
    if (requested_ && requested_->at && !arrived_ && requestsSinceAsked_ < SettleTicks &&
        !Stands(now, *requested_))
        return *requested_->at;
    return now.outer.topLeft();
}

bool TWindowPlacement::MovedSinceAsked() const {
    return requested_ && requested_->at && Where() != *requested_->at;
}

void TWindowPlacement::ShownAgain() {
    arrived_ = false;
    requestsSinceAsked_ = 0;
}

bool TWindowPlacement::StandsAt(std::optional<QPoint> at, QSize size) const {
    return Stands(Measure(), Target{at, size});
}

void TWindowPlacement::Request(std::optional<QPoint> at, QSize size) {
    const Target target{at, QSize(std::max(1, size.width()), std::max(1, size.height()))};
    const WindowFrame now = Measure();
    if (requested_ == target) {
        ++requestsSinceAsked_;
        ++requestsSinceLastAsk_;
        arrived_ = arrived_ || Stands(now, target);
        if (Stands(now, target))
            return;
        // Asked once, the window manager is left to act: a window that still
        // stands as it stood when asked has not been handled yet. A window
        // manager that is just taking over (the old one unframed the
        // window, the new one frames it) may drop a request it gets
        // meanwhile: a window that stays as it stood for a second after the
        // ask is asked again, a few times at most (a manager that refuses
        // the place is not asked every tick).
        constexpr int AsksAgain = 5;
        const bool askAgain = requestsSinceLastAsk_ >= SettleTicks && asksAgain_ < AsksAgain;
        if (now == seenWhenAsked_ && !askAgain)
            return;
        if (now == seenWhenAsked_)
            ++asksAgain_;
    }
    Ask(now, target);
}

// The own area goes where the outer corner is wanted, by the frame the
// window has now; when the frame changes on the way, the next request
// corrects it.
void TWindowPlacement::Ask(const WindowFrame& now, const Target& target) {
    const QPoint frameOffset = now.client.topLeft() - now.outer.topLeft();
    const QPoint client = target.at ? *target.at + frameOffset : now.client.topLeft();
    const QRect wanted(client, target.size);
    if (requested_ != target) {
        arrived_ = false;
        requestsSinceAsked_ = 0;
        asksAgain_ = 0;
    }
    requested_ = target;
    seenWhenAsked_ = now;
    requestsSinceLastAsk_ = 0;
    const quintptr id = OnX11() ? window_.internalWinId() : 0;
    if (id != 0 && window_.geometry() == wanted) {
        // Qt believes the window is there already and would ask nothing.
        platform::MoveResizeWindow(static_cast<platform::WindowHandle>(id), wanted.left(),
                                   wanted.top(), wanted.width(), wanted.height());
        return;
    }
    window_.setGeometry(wanted);
    // Without a window server between (Qt's offscreen platform) the window
    // stands there at once.
    arrived_ = Stands(Measure(), target);
}

TShownCheck::TShownCheck(std::function<void()> check) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, std::move(check));
}

void TShownCheck::AfterHide(const QHideEvent& event) {
    if (event.spontaneous())
        Ask(0);
}

void TShownCheck::AfterExpose(const QWidget& window, const QObject* watched, const QEvent& event,
                              bool shown) {
    // How long a window just shown may stay unexposed before it counts as
    // taken off the screen.
    constexpr int UnexposedGraceMs = 1000;
    if (watched == window.windowHandle() && event.type() == QEvent::Expose && shown &&
        window.isVisible() && !window.windowHandle()->isExposed())
        Ask(UnexposedGraceMs);
}

void TShownCheck::Ask(int afterMs) {
    if (!timer_.isActive() || timer_.remainingTime() > afterMs)
        timer_.start(afterMs);
}

} // namespace tarvik
