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

namespace tarvik {

namespace {

// A second of main-loop ticks: how long a window manager is given to frame
// a window or to put it where it was asked.
constexpr int SettleTicks = 25;

} // namespace

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void KeepAbove(QWidget& window, bool& current, bool onTop) {
    if (onTop == current)
        return;
    if (OnX11() && (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()))
        return;
    current = onTop;
    if (OnX11())
        platform::SetWindowKeepAbove(window.winId(), onTop);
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
