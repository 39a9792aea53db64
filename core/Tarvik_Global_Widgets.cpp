#include "core/Tarvik_Global_Widgets.h"

#include "platform/X11Notices.h"
#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace tarvik {

QString Latin1Text(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Latin1Bytes(const QString& text) {
    return text.toLatin1().toStdString();
}

QFont PixelFont(const char* family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

QRect OuterRectOnScreen(quintptr id, const QRect& cached) {
    return WindowFrameOnScreen(id, cached, cached).outer;
}

WindowFrame WindowFrameOnScreen(quintptr id, const QRect& cachedOuter, const QRect& cachedClient) {
    platform::ScreenRect outer;
    platform::ScreenRect client;
    if (id == 0 ||
        !platform::GetOwnWindowFrame(static_cast<platform::WindowHandle>(id), outer, client))
        return {cachedOuter, cachedClient};
    const auto rect = [](const platform::ScreenRect& r) {
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    return {rect(outer), rect(client)};
}

namespace {

// The mouse position of the running main-loop tick.
struct TickMouse {
    bool active = false; // a tick runs
    bool known = false;  // asked in this tick
    bool found = false;
    bool noticeBatch = false; // the tick opened the batch of notices
    int x = 0;
    int y = 0;
};
TickMouse Mouse;

// Every pointer event on our own windows tells the pointer watch that the
// pointer may have moved: a warp (the emulator releasing the mouse, an
// automation or accessibility tool) moves it without a raw device event, and
// a handler that acted on the new place must not be undone by an answer
// kept from before.
class PointerEventWatch : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            platform::NotePointerEvent();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Installed once per application, by the first tick.
void WatchOwnPointerEvents() {
    static QPointer<PointerEventWatch> watch;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || (watch && watch->parent() == application))
        return;
    watch = new PointerEventWatch(application);
    application->installEventFilter(watch);
}

} // namespace

// The tick's notices about the windows are read once, too.
MouseTickScope::MouseTickScope() : owner_(!Mouse.active) {
    if (owner_) {
        WatchOwnPointerEvents();
        Mouse = TickMouse{};
        Mouse.active = true;
        Mouse.noticeBatch = platform::BeginNoticeBatch();
    }
}

MouseTickScope::~MouseTickScope() {
    if (!owner_)
        return;
    if (Mouse.noticeBatch)
        platform::EndNoticeBatch();
    Mouse = TickMouse{};
}

bool MousePosition(int& x, int& y) {
    if (!Mouse.active) {
        Mouse.found = platform::GetPointerPosition(Mouse.x, Mouse.y);
    } else if (!Mouse.known) {
        // Ticks ask the server only after the pointer moved.
        Mouse.found = platform::WatchPointerPosition(Mouse.x, Mouse.y);
        Mouse.known = true;
    }
    x = Mouse.x;
    y = Mouse.y;
    return Mouse.found;
}

bool MouseInsideWindow(quintptr id, const QRect& frame, const QRect&) {
    int x = 0;
    int y = 0;
    if (!MousePosition(x, y))
        return false;
    const QRect outer = OuterRectOnScreen(id, frame);
    x -= outer.left();
    y -= outer.top();
    return x >= 0 && x <= outer.width() && y >= 0 && y <= outer.height();
}

} // namespace tarvik
